// kx-ipconfig: prints this PC's IP configuration for the monitor's IP configuration window, and
// renews or releases the DHCP leases through NetworkManager.
//
//   kx-ipconfig [/all]   the configuration (the first line is the heading)
//   kx-ipconfig /renew   renews the lease of every device with an active connection
//   kx-ipconfig /release drops the lease of every device with an active connection
//
// Every line is written as soon as it is known, so that a caller that stops the program still
// shows what it had done. The caller's time limit (KX_TIME_LIMIT_MS, 30000 when unset) bounds the
// waits for NetworkManager, so that the program ends on its own, saying what it did not finish.
// Its words follow the monitor's language choice, which it shares through the user's locale.

#include "common/LanguageText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

QString Tr(const char* english, const char* german) {
    return kx::PickLanguageText(QString::fromUtf8(english), QString::fromUtf8(german));
}

// One line of output, passed on at once.
void Print(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void Row(const QString& label, const QString& value) {
    // The layout of the system's own tool: dotted labels, values from column 39.
    QString dotted = label;
    while (dotted.size() < 35)
        dotted += dotted.size() % 2 == 0 ? QLatin1Char(' ') : QLatin1Char('.');
    Print(QStringLiteral("   ") + dotted + QStringLiteral(": ") + value);
}

QString Heading() {
    return Tr("Kestrix IP Configuration", "Kestrix IP-Konfiguration");
}

QStringList DnsServers() {
    QStringList servers;
    QFile f(QStringLiteral("/etc/resolv.conf"));
    if (!f.open(QIODevice::ReadOnly))
        return servers;
    for (const QByteArray& raw : f.read(64 * 1024).split('\n')) {
        const QList<QByteArray> words = raw.simplified().split(' ');
        if (words.size() >= 2 && words[0] == "nameserver")
            servers << QString::fromLatin1(words[1]);
    }
    return servers;
}

// Default gateways per interface from the kernel's routing tables.
QMultiMap<QString, QString> DefaultGateways() {
    QMultiMap<QString, QString> gateways;
    QFile v4(QStringLiteral("/proc/net/route"));
    if (v4.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = v4.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].simplified().split(' ');
            if (f.size() < 4 || f[1] != "00000000")
                continue;
            bool ok = false;
            const quint32 raw = f[2].toUInt(&ok, 16);
            const int flags = f[3].toInt(nullptr, 16);
            if (ok && (flags & 0x2)) { // RTF_GATEWAY; the address is in network byte order
                const quint32 host =
                    ((raw & 0xFF) << 24) | ((raw & 0xFF00) << 8) | ((raw >> 8) & 0xFF00) | (raw >> 24);
                gateways.insert(QString::fromLatin1(f[0]), QHostAddress(host).toString());
            }
        }
    }
    QFile v6(QStringLiteral("/proc/net/ipv6_route"));
    if (v6.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : v6.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() < 10 || f[0] != QByteArray(32, '0') || f[1] != "00" || f[4] == QByteArray(32, '0'))
                continue;
            Q_IPV6ADDR addr;
            for (int b = 0; b < 16; ++b)
                addr[b] = static_cast<quint8>(f[4].mid(b * 2, 2).toUInt(nullptr, 16));
            gateways.insert(QString::fromLatin1(f[9]), QHostAddress(addr).toString());
        }
    }
    return gateways;
}

int PrintAll() {
    Print(Heading());
    Print(QString());
    Row(Tr("Host Name", "Hostname"), QHostInfo::localHostName());
    Row(Tr("DNS Servers", "DNS-Server"), DnsServers().join(QStringLiteral(", ")));
    const QMultiMap<QString, QString> gateways = DefaultGateways();
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        Print(QString());
        Print(i.humanReadableName() + QLatin1Char(':'));
        Print(QString());
        const bool up = i.flags().testFlag(QNetworkInterface::IsUp);
        Row(Tr("State", "Status"), up ? Tr("up", "aktiv") : Tr("down", "inaktiv"));
        if (!i.hardwareAddress().isEmpty())
            Row(Tr("Physical Address", "Physische Adresse"),
                QString(i.hardwareAddress()).replace(QLatin1Char(':'), QLatin1Char('-')));
        bool dynamic = false;
        for (const QNetworkAddressEntry& e : i.addressEntries())
            dynamic = dynamic || (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.isPermanent());
        Row(Tr("DHCP Enabled", "DHCP aktiviert"), dynamic ? Tr("Yes", "Ja") : Tr("No", "Nein"));
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            const bool v4 = e.ip().protocol() == QAbstractSocket::IPv4Protocol;
            Row(v4 ? Tr("IPv4 Address", "IPv4-Adresse") : Tr("IPv6 Address", "IPv6-Adresse"),
                e.ip().toString() + QLatin1Char('/') + QString::number(e.prefixLength()));
        }
        for (const QString& gateway : gateways.values(i.name()))
            Row(Tr("Default Gateway", "Standardgateway"), gateway);
    }
    return 0;
}

// The time the caller gives this program, in milliseconds.
int TimeLimitMs() {
    bool ok = false;
    const int limit = qEnvironmentVariableIntValue("KX_TIME_LIMIT_MS", &ok);
    return ok && limit > 0 ? limit : 30000;
}

QString Seconds(qint64 ms) {
    return QString::number(static_cast<double>(ms) / 1000.0, 'g', 3) + QStringLiteral(" s");
}

// Runs nmcli with Arguments for at most WaitMs, with texts in English, since its states are read.
// Empty when it ended with code 0, else what went wrong.
QString RunNmcli(const QString& nmcli, const QStringList& arguments, qint64 waitMs, QByteArray* output) {
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(environment);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(nmcli, arguments);
    if (!p.waitForFinished(static_cast<int>(waitMs))) {
        const bool started = p.state() != QProcess::NotRunning;
        p.kill();
        p.waitForFinished(1000);
        return started ? Tr("NetworkManager did not answer within ",
                            "Keine Antwort von NetworkManager innerhalb von ") +
                             Seconds(waitMs)
                       : Tr("nmcli could not be started: ", "nmcli konnte nicht gestartet werden: ") +
                             p.errorString();
    }
    if (output)
        *output = p.readAllStandardOutput();
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return {};
    const QString error =
        QString::fromUtf8(p.readAllStandardError()).trimmed().section(QLatin1Char('\n'), 0, 0);
    return error.isEmpty()
               ? Tr("nmcli ended with code ", "nmcli endete mit Code ") + QString::number(p.exitCode())
               : error;
}

// The devices whose state is exactly "connected": those with a connection that NetworkManager
// activated. A device it only watches ("connected (externally)", e.g. docker0) is not one of them.
QStringList ActiveDevices(const QByteArray& terse) {
    QStringList devices;
    for (const QByteArray& line : terse.split('\n')) {
        // Terse fields are separated by ':', and a ':' inside a field is written "\:".
        QByteArray device;
        qsizetype i = 0;
        for (; i < line.size() && line[i] != ':'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size())
                ++i;
            device += line[i];
        }
        if (line.mid(i + 1).trimmed() == "connected" && !device.isEmpty() && device != "lo")
            devices << QString::fromUtf8(device);
    }
    return devices;
}

// Asks NetworkManager to renew (activate again) or release (disconnect) every device with an
// active connection. Each device gets a quarter of the time limit at most, all of them together
// three quarters, so that the caller always sees how each one went.
int ChangeLeases(bool renew) {
    const QString done = renew ? Tr("renewed", "erneuert") : Tr("released", "freigegeben");
    const QString notDone = Tr("not ", "nicht ") + done;
    Print(Heading());
    Print(QString());
    const QString nmcli = QStandardPaths::findExecutable(QStringLiteral("nmcli"));
    if (nmcli.isEmpty()) {
        Print(Tr("NetworkManager (nmcli) is not installed: no lease was ",
                 "NetworkManager (nmcli) ist nicht installiert: keine Adresse wurde ") +
              done + u'.');
        return 1;
    }
    const qint64 limit = TimeLimitMs();
    const qint64 perDevice = limit / 4;
    QElapsedTimer clock;
    clock.start();
    QByteArray list;
    const QString listError =
        RunNmcli(nmcli,
                 {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("DEVICE,STATE"),
                  QStringLiteral("device"), QStringLiteral("status")},
                 perDevice, &list);
    if (!listError.isEmpty()) {
        Print(Tr("The devices could not be listed: ", "Die Geräte konnten nicht aufgezählt werden: ") +
              listError);
        return 1;
    }
    const QStringList devices = ActiveDevices(list);
    if (devices.isEmpty())
        Print(Tr("No device has an active NetworkManager connection: no lease was ",
                 "Kein Gerät hat eine aktive NetworkManager-Verbindung: keine Adresse wurde ") +
              done + u'.');
    int failures = 0;
    for (const QString& device : devices) {
        const qint64 wait = std::min(perDevice, limit * 3 / 4 - clock.elapsed());
        QString error;
        if (wait <= 0) {
            error = Tr("no time was left within the limit of ", "keine Zeit mehr innerhalb der Grenze von ") +
                    Seconds(limit);
        } else {
            // nmcli's own wait ends before ours where it can, with its own message.
            const QString nmcliWait = QString::number(std::max<qint64>(1, wait / 1000));
            error = RunNmcli(nmcli,
                             {QStringLiteral("--wait"), nmcliWait, QStringLiteral("device"),
                              renew ? QStringLiteral("connect") : QStringLiteral("disconnect"), device},
                             wait, nullptr);
        }
        failures += error.isEmpty() ? 0 : 1;
        Print(device + QStringLiteral(": ") +
              (error.isEmpty() ? done : notDone + QStringLiteral(": ") + error));
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString option = args.isEmpty() ? QStringLiteral("/all") : args.front().toLower();
    if (option == QLatin1String("/all"))
        return PrintAll();
    if (option == QLatin1String("/renew"))
        return ChangeLeases(true);
    if (option == QLatin1String("/release"))
        return ChangeLeases(false);
    std::fprintf(stderr, "usage: kx-ipconfig [/all | /renew | /release]\n");
    return 2;
}
