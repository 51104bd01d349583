// kx-ipconfig renews and releases only what NetworkManager has activated, passes each line on as
// it goes and ends within the time its caller gives it, however slow NetworkManager is.

#include "tests/support/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace kx::test {
namespace {

// nmcli as a stand-in: devices in every state that matters, eth0 answers at once, wlan0 never,
// wlan2 with an error. Every call is logged.
constexpr char kNmcli[] = R"(#!/bin/sh
echo "$*" >> "$NMCLI_LOG"
case "$*" in
"-t -f DEVICE,STATE device status")
    printf 'eth0:connected\nwlan0:connected\ndocker0:connected (externally)\nwlan1:disconnected\n'
    printf 'lo:unmanaged\nwlan2:connected\n' ;;
*" eth0") ;;
*" wlan0") exec sleep 30 ;;
*) echo "Error: Device '$5' not ready." >&2; exit 4 ;;
esac
)";

TEST(IpConfigProgram, ChangesOnlyActiveDevicesLineByLineWithinItsTime) {
    for (const bool renew : {true, false}) {
        SCOPED_TRACE(renew ? "renew" : "release");
        TempEnv env;
        const QString nmcli = env.writeFile(QStringLiteral("bin/nmcli"), kNmcli);
        QFile::setPermissions(nmcli, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"),
                           env.path(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
        environment.insert(QStringLiteral("NMCLI_LOG"), env.path(QStringLiteral("calls.txt")));
        environment.insert(QStringLiteral("KX_TIME_LIMIT_MS"), QStringLiteral("4000"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));

        QProcess program;
        program.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        program.start(QStringLiteral(KX_IPCONFIG),
                      {renew ? QStringLiteral("/renew") : QStringLiteral("/release")});
        ASSERT_TRUE(program.waitForStarted(5000));
        // The first device's line comes while the program still waits for the second.
        QByteArray output;
        while (!output.contains("eth0:") && clock.elapsed() < 5000 && program.waitForReadyRead(5000))
            output += program.readAllStandardOutput();
        EXPECT_TRUE(output.contains("eth0:"));
        EXPECT_EQ(program.state(), QProcess::Running) << "the output came only at the end";
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_LT(clock.elapsed(), 4000);
        output += program.readAllStandardOutput();

        const QByteArray done = renew ? "renewed" : "released";
        EXPECT_EQ(QString::fromUtf8(output),
                  QString::fromUtf8("Kestrix IP Configuration\n\neth0: " + done + "\nwlan0: not " + done +
                                    ": NetworkManager did not answer within 1 s\nwlan2: not " + done +
                                    ": Error: Device 'wlan2' not ready.\n"));
        EXPECT_EQ(program.exitCode(), 1);
        const QByteArray verb = renew ? "connect" : "disconnect";
        EXPECT_EQ(TempEnv::readFile(env.path(QStringLiteral("calls.txt"))),
                  "-t -f DEVICE,STATE device status\n--wait 1 device " + verb + " eth0\n--wait 1 device " +
                      verb + " wlan0\n--wait 1 device " + verb + " wlan2\n");
    }
}

// Its words follow the monitor's language choice, the user's locale: the heading becomes the
// window's title, so it must not stay English in German.
TEST(IpConfigProgram, ListingAndLeasesInTheLanguageOfTheLocale) {
    struct Case {
        const char* locale;
        const char* heading;
        const char* label;
        const char* noNmcli;
    } cases[] = {
        {"C", "Kestrix IP Configuration", "   Host Name", "NetworkManager (nmcli) is not installed"},
        {"en_US.UTF-8", "Kestrix IP Configuration", "   Host Name",
         "NetworkManager (nmcli) is not installed"},
        {"de_DE.UTF-8", "Kestrix IP-Konfiguration", "   Hostname",
         "NetworkManager (nmcli) ist nicht installiert"},
        {"de_AT.UTF-8", "Kestrix IP-Konfiguration", "   Hostname",
         "NetworkManager (nmcli) ist nicht installiert"},
    };
    TempEnv env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.locale));
        // No nmcli on this path.
        environment.insert(QStringLiteral("PATH"), env.path(QStringLiteral("empty")));
        const auto run = [&environment](const QString& option) {
            QProcess program;
            program.setProcessEnvironment(environment);
            program.start(QStringLiteral(KX_IPCONFIG), {option});
            EXPECT_TRUE(program.waitForFinished(10000));
            return QString::fromUtf8(program.readAllStandardOutput()).split(u'\n');
        };
        const QStringList all = run(QStringLiteral("/all"));
        ASSERT_GE(all.size(), 3);
        EXPECT_EQ(all[0], QString::fromUtf8(c.heading));
        EXPECT_TRUE(all[2].startsWith(QString::fromUtf8(c.label))) << all[2].toStdString();
        const QStringList renew = run(QStringLiteral("/renew"));
        ASSERT_GE(renew.size(), 3);
        EXPECT_EQ(renew[0], QString::fromUtf8(c.heading));
        EXPECT_TRUE(renew[2].startsWith(QString::fromUtf8(c.noNmcli))) << renew[2].toStdString();
    }
}

} // namespace
} // namespace kx::test
