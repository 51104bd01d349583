// kx-ipconfig: prints this PC's IP configuration for the monitor's IP configuration window, and
// renews or releases the DHCP leases through NetworkManager.
//
//   kx-ipconfig [/all]   the configuration (the first line is the heading)
//   kx-ipconfig /renew   renews the lease of every connected device
//   kx-ipconfig /release drops the lease of every connected device

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

QTextStream& Out() {
    static QTextStream out(stdout);
    return out;
}

void Row(const QString& label, const QString& value) {
    // The layout of the system's own tool: dotted labels, values from column 39.
    QString dotted = label;
    while (dotted.size() < 35)
        dotted += dotted.size() % 2 == 0 ? QLatin1Char(' ') : QLatin1Char('.');
    Out() << "   " << dotted << ": " << value << "\n";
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
    Out() << "Kestrix IP Configuration\n\n";
    Row(QStringLiteral("Host Name"), QHostInfo::localHostName());
    Row(QStringLiteral("DNS Servers"), DnsServers().join(QStringLiteral(", ")));
    const QMultiMap<QString, QString> gateways = DefaultGateways();
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        Out() << "\n" << i.humanReadableName() << ":\n\n";
        const bool up = i.flags().testFlag(QNetworkInterface::IsUp);
        Row(QStringLiteral("State"), up ? QStringLiteral("up") : QStringLiteral("down"));
        if (!i.hardwareAddress().isEmpty())
            Row(QStringLiteral("Physical Address"),
                QString(i.hardwareAddress()).replace(QLatin1Char(':'), QLatin1Char('-')));
        bool dynamic = false;
        for (const QNetworkAddressEntry& e : i.addressEntries())
            dynamic = dynamic || (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.isPermanent());
        Row(QStringLiteral("DHCP Enabled"), dynamic ? QStringLiteral("Yes") : QStringLiteral("No"));
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            const bool v4 = e.ip().protocol() == QAbstractSocket::IPv4Protocol;
            Row(v4 ? QStringLiteral("IPv4 Address") : QStringLiteral("IPv6 Address"),
                e.ip().toString() + QLatin1Char('/') + QString::number(e.prefixLength()));
        }
        for (const QString& gateway : gateways.values(i.name()))
            Row(QStringLiteral("Default Gateway"), gateway);
    }
    Out().flush();
    return 0;
}

// Asks NetworkManager to renew (connect again) or release (disconnect) every connected device.
int ChangeLeases(bool renew) {
    const QString nmcli = QStandardPaths::findExecutable(QStringLiteral("nmcli"));
    if (nmcli.isEmpty()) {
        Out() << "Kestrix IP Configuration\n\n"
              << "NetworkManager (nmcli) is not installed: no lease was " << (renew ? "renewed" : "released")
              << ".\n";
        Out().flush();
        return 1;
    }
    QProcess list;
    list.start(nmcli, {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("DEVICE,STATE"),
                       QStringLiteral("device")});
    if (!list.waitForFinished(10000)) {
        Out() << "nmcli did not answer.\n";
        return 1;
    }
    int failures = 0;
    Out() << "Kestrix IP Configuration\n\n";
    for (const QByteArray& line : list.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(':');
        if (f.size() < 2 || !f[1].startsWith("connected") || f[0] == "lo")
            continue;
        const QString device = QString::fromUtf8(f[0]);
        QProcess change;
        change.start(nmcli, {QStringLiteral("device"),
                             renew ? QStringLiteral("connect") : QStringLiteral("disconnect"), device});
        const bool done = change.waitForFinished(30000) && change.exitCode() == 0;
        failures += done ? 0 : 1;
        Out() << device << ": " << (done ? (renew ? "renewed" : "released") : "failed") << "\n";
    }
    Out().flush();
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
