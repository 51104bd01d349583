// Helper of status-cycle.sh: prepares the settings store of a monitor that polls a router
// simulator, and watches the WAN IP that the monitor publishes in it.
//   kx_monitor_probe prepare PORT           settings: router 127.0.0.1:PORT, interval 1 s, one
//                                           active user DNS service "bench" (its template is the
//                                           program ini's, written by the script) that holds the
//                                           page's WAN IP already, as inadyn's cache does
//   kx_monitor_probe wait-ip IP TIMEOUT_MS [PORT PATH]
//                                           GETs PATH from the simulator on 127.0.0.1:PORT (the
//                                           switch to a new WAN IP), then waits until CurrentIP
//                                           is IP; prints the milliseconds from the switch on
// HOME and XDG_CONFIG_HOME choose the store, as for the monitor.

#include "common/SharedRoutines.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/tray/Settings.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

int Prepare(const QString& port) {
    kx::TRegistry reg;
    reg.OpenKey(QString::fromLatin1(kx::ProductKey), true);
    reg.WriteString(QStringLiteral("Version"), kx::GetVersion());
    reg.WriteInteger(QStringLiteral("Interval"), 1);
    reg.WriteString(QStringLiteral("LanIP"), QStringLiteral("127.0.0.1"));
    reg.WriteString(QStringLiteral("LanUsername"), QString());
    reg.WriteString(QStringLiteral("LanPort"), port);
    reg.WriteBool(QStringLiteral("Sounds"), false);
    reg.OpenKey(kx::ProductSubKey(QStringLiteral("FreeDNS-bench")), true);
    reg.WriteBool(QStringLiteral("Active"), true);
    reg.WriteString(QStringLiteral("Hostname"), QStringLiteral("bench.example.org"));
    reg.WriteString(QStringLiteral("Username"), QStringLiteral("bench"));
    reg.WriteString(QStringLiteral("LastUpdated"), QStringLiteral("84.133.20.7"));
    return 0;
}

bool Get(int port, const QByteArray& path) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!socket.waitForConnected(5000))
        return false;
    socket.write("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        socket.readAll();
    return true;
}

int WaitIP(const QString& ip, int timeoutMs, int port, const QByteArray& path) {
    if (port > 0 && !Get(port, path)) {
        std::fprintf(stderr, "kx_monitor_probe: the simulator on port %d does not answer\n", port);
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    kx::TRegistry reg;
    while (clock.elapsed() < timeoutMs) {
        if (reg.OpenKey(QString::fromLatin1(kx::ProductKey), false) &&
            reg.ReadString(QStringLiteral("CurrentIP")) == ip) {
            std::printf("%lld\n", static_cast<long long>(clock.elapsed()));
            return 0;
        }
        QThread::msleep(2);
    }
    std::fprintf(stderr, "kx_monitor_probe: CurrentIP did not become %s within %d ms\n", qPrintable(ip),
                 timeoutMs);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        if (argc == 3 && std::strcmp(argv[1], "prepare") == 0)
            return Prepare(QString::fromLocal8Bit(argv[2]));
        if ((argc == 4 || argc == 6) && std::strcmp(argv[1], "wait-ip") == 0)
            return WaitIP(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]),
                          argc == 6 ? std::atoi(argv[4]) : 0, argc == 6 ? QByteArray(argv[5]) : QByteArray());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kx_monitor_probe: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: kx_monitor_probe prepare PORT | wait-ip IP TIMEOUT_MS [PORT PATH]\n");
    return 2;
}
