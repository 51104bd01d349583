// Helper of scripts/try: prepares a fresh settings store and program ini for a monitor that polls
// the router simulator every second and posts to two dynamic-DNS services on the scripted server.
//   kx_try_settings PROGRAM SIM_PORT DDNS_PORT
// HOME and XDG_CONFIG_HOME choose the store, as for the monitor; the ini is PROGRAM.ini.

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/tray/Settings.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace {

void Service(const QString& subKey, const QString& host) {
    kx::TRegistry reg;
    reg.OpenKey(QString::fromLatin1(kx::ProductKey) + QLatin1Char('\\') + subKey, true);
    reg.WriteBool(QStringLiteral("Active"), true);
    reg.WriteString(QStringLiteral("Hostname"), host);
    reg.WriteString(QStringLiteral("Username"), QStringLiteral("try"));
    reg.WriteString(
        QStringLiteral("Password"),
        kx::ScrambleText(QStringLiteral("secret"), 1, QString::fromLatin1(kx::settings::ServiceKey)));
    reg.WriteBool(QStringLiteral("Wildcard"), false);
    reg.WriteBool(QStringLiteral("BackMX"), false);
    reg.WriteString(QStringLiteral("MailExchanger"), QString());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: kx_try_settings PROGRAM SIM_PORT DDNS_PORT\n");
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const QString server = QStringLiteral("127.0.0.1:") + QString::fromLocal8Bit(argv[3]);
    try {
        kx::TRegistry reg;
        reg.OpenKey(QString::fromLatin1(kx::ProductKey), true);
        reg.WriteString(QStringLiteral("Version"), kx::GetVersion()); // no settings window
        reg.WriteInteger(QStringLiteral("Interval"), 1);
        reg.WriteString(QStringLiteral("LanIP"), QStringLiteral("127.0.0.1"));
        reg.WriteString(QStringLiteral("LanUsername"), QString());
        reg.WriteString(QStringLiteral("LanPort"), QString::fromLocal8Bit(argv[2]));
        reg.WriteBool(QStringLiteral("Sounds"), false);
        reg.WriteBool(QStringLiteral("Errors"), false);
        Service(QStringLiteral("dyndns.org"), QStringLiteral("home.example.org"));
        Service(QStringLiteral("companity"), QStringLiteral("home.example.net"));

        // The update hosts are installation settings of the program's ini.
        kx::TIniFile ini(program + QStringLiteral(".ini"));
        ini.WriteString(QStringLiteral("DynDNS.org"), QStringLiteral("NormalService"),
                        QStringLiteral("http://[un]:[pw]@") + server +
                            QStringLiteral("/nic/update?system=dyndns&hostname=[id]&myip=[ip]&wildcard=[wc]"
                                           "&mx=[mx]&backmx=[bx]&offline=NO"));
        ini.WriteString(QStringLiteral("companity"), QStringLiteral("NormalService"),
                        QStringLiteral("http://[un]:[pw]@") + server +
                            QStringLiteral("/nic/update?hostname=[id]&myip=[ip]&wildcard=[wc]&backmx=[bx]"));
        ini.UpdateFile();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kx_try_settings: %s\n", e.what());
        return 1;
    }
    return 0;
}
