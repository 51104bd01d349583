// Helper of posting-delay.sh: runs Kestrix (offscreen, interval 1 s) against a router simulator
// and the scripted dynamic-DNS server, changes the WAN IP at the simulator Changes times and
// prints the delay from each change to the update request at the server.
//   kx_posting_delay_bench PROGRAM SIM_PORT DDNS_PORT DDNS_LOG CHANGES
// HOME and XDG_CONFIG_HOME choose the settings store, as for the monitor. Exit code 0 when the
// targets are met (median at most half the interval + 50 ms, maximum at most interval + 200 ms).

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/tray/Settings.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kIntervalMs = 1000;
const QString kPageIP = QStringLiteral("84.133.20.7");
const QString kHost = QStringLiteral("bench.example.org");

// Seconds since the epoch, the clock of the server's log.
double Now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void Prepare(const QString& program, int simPort, int ddnsPort) {
    kx::TRegistry reg;
    reg.OpenKey(QString::fromLatin1(kx::ProductKey), true);
    reg.WriteString(QStringLiteral("Version"), kx::GetVersion());
    reg.WriteInteger(QStringLiteral("Interval"), kIntervalMs / 1000);
    reg.WriteString(QStringLiteral("LanIP"), QStringLiteral("127.0.0.1"));
    reg.WriteString(QStringLiteral("LanUsername"), QString());
    reg.WriteString(QStringLiteral("LanPort"), QString::number(simPort));
    reg.WriteBool(QStringLiteral("Sounds"), false);
    reg.WriteBool(QStringLiteral("Errors"), false);
    reg.CloseKey();
    reg.OpenKey(QString::fromLatin1(kx::ProductKey) + QStringLiteral("\\dyndns.org"), true);
    reg.WriteBool(QStringLiteral("Active"), true);
    reg.WriteString(QStringLiteral("Hostname"), kHost);
    reg.WriteString(QStringLiteral("Username"), QStringLiteral("bench"));
    reg.WriteString(
        QStringLiteral("Password"),
        kx::ScrambleText(QStringLiteral("bench"), 1, QString::fromLatin1(kx::settings::ServiceKey)));
    reg.WriteBool(QStringLiteral("Wildcard"), false);
    reg.WriteBool(QStringLiteral("BackMX"), false);
    reg.WriteString(QStringLiteral("MailExchanger"), QString());

    kx::TIniFile ini(program + QStringLiteral(".ini"));
    ini.WriteString(QStringLiteral("DynDNS.org"), QStringLiteral("NormalService"),
                    QStringLiteral("http://[un]:[pw]@127.0.0.1:%1/nic/update?system=dyndns&hostname=[id]"
                                   "&myip=[ip]&wildcard=[wc]&mx=[mx]&backmx=[bx]&offline=NO")
                        .arg(ddnsPort));
    ini.UpdateFile();
}

void Get(int port, const QByteArray& path) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!socket.waitForConnected(5000))
        throw std::runtime_error("the router simulator does not answer");
    socket.write("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        socket.readAll();
}

// The arrival times of the update requests for IP in the server's log.
std::vector<double> Arrivals(const QString& log, const QString& ip) {
    std::vector<double> times;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return times;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        const QUrlQuery q(o.value(QLatin1String("query")).toString());
        if (q.queryItemValue(QStringLiteral("hostname")) == kHost &&
            q.queryItemValue(QStringLiteral("myip")) == ip)
            times.push_back(o.value(QLatin1String("time")).toDouble());
    }
    return times;
}

// Waits (at most TimeoutMs) for the first update request for IP; its arrival time, or 0.
double WaitForUpdate(const QString& log, const QString& ip, int timeoutMs, const QProcess& monitor) {
    const double end = Now() + timeoutMs / 1000.0;
    while (Now() < end && monitor.state() == QProcess::Running) {
        const std::vector<double> t = Arrivals(log, ip);
        if (!t.empty())
            return t.front();
        QThread::msleep(2);
    }
    return 0;
}

int Run(const QString& program, int simPort, int ddnsPort, const QString& log, int changes) {
    Prepare(program, simPort, ddnsPort);
    QProcess monitor;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    monitor.setProcessEnvironment(e);
    monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    monitor.start(program, {});
    if (!monitor.waitForStarted(10000))
        throw std::runtime_error("Kestrix did not start");
    struct Stop {
        QProcess& p;
        ~Stop() {
            p.kill();
            p.waitForFinished(5000);
        }
    } stop{monitor};

    double last = WaitForUpdate(log, kPageIP, 20000, monitor);
    if (last == 0)
        throw std::runtime_error("no update for the first WAN IP within 20 s");

    std::vector<double> delays;
    int duplicates = 0;
    QStringList ips{kPageIP};
    int stride = 7;
    while (std::gcd(stride, changes) != 1)
        --stride;
    for (int k = 0; k < changes; ++k) {
        // The changes are spread evenly over the check cycle (a permutation of Changes slots after
        // the last update), so the median measures the program, not the luck of the timing.
        const double phase = ((k * stride % changes) + 0.5) / changes * kIntervalMs / 1000.0;
        while (Now() < last + phase)
            QThread::usleep(200);
        const QString ip = QStringLiteral("84.2.%1.%2").arg(k + 1).arg(k + 10);
        ips << ip;
        const double changed = Now();
        Get(simPort, "/__sim/wanip?ip=" + ip.toLatin1() + "&old=" + kPageIP.toLatin1());
        const double arrived = WaitForUpdate(log, ip, 5000, monitor);
        if (arrived == 0)
            throw std::runtime_error(qPrintable(QStringLiteral("no update for %1 within 5 s").arg(ip)));
        delays.push_back((arrived - changed) * 1000.0);
        last = arrived;
    }
    // Let one more cycle pass, then count: each IP exactly once.
    QThread::msleep(kIntervalMs + 500);
    for (const QString& ip : ips)
        duplicates += static_cast<int>(Arrivals(log, ip).size()) - 1;

    std::vector<double> sorted = delays;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    const double max = sorted.back();
    const double medianTarget = kIntervalMs / 2.0 + 50;
    const double maxTarget = kIntervalMs + 200;
    std::printf("delays (ms):");
    for (double d : delays)
        std::printf(" %.0f", d);
    std::printf("\nchanges %zu, interval %d ms: min %.1f ms, median %.1f ms (target <= %.0f), max %.1f ms "
                "(target <= %.0f), repeated updates %d\n",
                n, kIntervalMs, sorted.front(), median, medianTarget, max, maxTarget, duplicates);
    const bool met = median <= medianTarget && max <= maxTarget && duplicates == 0;
    std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: kx_posting_delay_bench PROGRAM SIM_PORT DDNS_PORT DDNS_LOG CHANGES\n");
        return 2;
    }
    try {
        return Run(QString::fromLocal8Bit(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                   QString::fromLocal8Bit(argv[4]), std::max(1, std::atoi(argv[5])));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kx_posting_delay_bench: %s\n", e.what());
        return 1;
    }
}
