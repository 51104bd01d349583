// A real Kestrix process (offscreen, interval 1 s) polling the router simulator, with two active
// built-in dynamic-DNS services and one inactive one pointed at the scripted dynamic-DNS server:
// each new WAN IP reaches each active service exactly once, and the event log holds the report;
// what a service dialog saved with its force-update box is posted once even without a new IP.
// With the mail and the FTP upload active, each new WAN IP also reaches a real SMTP and a real
// FTP server once.

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/forms/DnsService.h"
#include "monitor/core/forms/FTP.h"
#include "monitor/core/forms/SMTP.h"
#include "monitor/core/tray/Settings.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/core/MonitorSetup.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RuntimeDir.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

const QString kFirstIP = QStringLiteral("84.133.20.7"); // the IP of the simulator's page
// The ampersand and the space have to be escaped in a URL; unescaped, the ampersand would cut the
// password short in a query.
const QString kPassword = QStringLiteral("se&cr et");

// The tests change settings after SetUp() and before StartMonitor(), because the monitor is a
// process of its own that has to find them in place.
class PostingEndToEnd : public test::MonitorWithDdnsPeer {
protected:
    void SetUp() override {
        // Goes first, since the lines below already use the peer's address and the program folder.
        MonitorWithDdnsPeer::SetUp();
        Service(QStringLiteral("dyndns.org"), QStringLiteral("org.example.org"), true);
        Service(QStringLiteral("companity"), QStringLiteral("comp.example.org"), true);
        Service(QStringLiteral("DtDNS.com"), QStringLiteral("dt.example.org"), false);

        // The update hosts are installation settings: the program's ini points them at the peer.
        const QString host = ddns->address();
        TIniFile ini(env.programFolder() + QStringLiteral("Kestrix.ini"));
        // The brackets are placeholders that the monitor fills in. Name and password stand before
        // the @, so they reach the peer as a login and not as part of the query.
        ini.WriteString(QStringLiteral("DynDNS.org"), QStringLiteral("NormalService"),
                        QStringLiteral("http://[un]:[pw]@") + host +
                            QStringLiteral("/nic/update?system=dyndns&hostname=[id]&myip=[ip]&wildcard=[wc]"
                                           "&mx=[mx]&backmx=[bx]&offline=NO"));
        ini.WriteString(QStringLiteral("companity"), QStringLiteral("NormalService"),
                        QStringLiteral("http://[un]:[pw]@") + host +
                            QStringLiteral("/nic/update?hostname=[id]&myip=[ip]&wildcard=[wc]&backmx=[bx]"));
        // This service calls its parameters id and ip where the other two use hostname and myip,
        // which is why Updates() looks for both names.
        const QString dtdns = QStringLiteral("http://") + host +
                              QStringLiteral("/api/autodns.cfm?id=[id]&pw=[pw]&ip=[ip]&client=[client]");
        ini.WriteString(QStringLiteral("DtDNS.com"), QStringLiteral("NormalService"), dtdns);
        // Both variants point at the peer, so a request from the inactive service would turn up in
        // Updates() whichever of them it used.
        ini.WriteString(QStringLiteral("DtDNS.com"), QStringLiteral("SecureService"), dtdns);
        ini.UpdateFile();
    }
    // An ASSERT in this helper ends the helper alone; SetUp() goes on after it, with the failure
    // recorded.
    static void Service(const QString& subKey, const QString& host, bool active) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(ProductKey) + QLatin1Char('\\') + subKey, true));
        reg.WriteBool(QStringLiteral("Active"), active);
        reg.WriteString(QStringLiteral("Hostname"), host);
        reg.WriteString(QStringLiteral("Username"), QStringLiteral("john"));
        // The registry holds the password scrambled, so plain text written here wouldn't come back
        // as the same password.
        reg.WriteString(QStringLiteral("Password"),
                        ScrambleText(kPassword, 1, QString::fromLatin1(settings::ServiceKey)));
        reg.WriteBool(QStringLiteral("Wildcard"), false);
        reg.WriteBool(QStringLiteral("BackMX"), false);
        reg.WriteString(QStringLiteral("MailExchanger"), QString());
    }

    // "hostname myip user password" of each request the peer received, oldest first.
    QStringList Updates() const {
        QStringList list;
        QFile f(LogPath());
        // Before the first request there may be no log yet, which counts as no updates.
        if (!f.open(QIODevice::ReadOnly))
            return list;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            const QUrlQuery q(o.value(QLatin1String("query")).toString());
            const QString name = q.hasQueryItem(QStringLiteral("hostname"))
                                     ? q.queryItemValue(QStringLiteral("hostname"))
                                     : q.queryItemValue(QStringLiteral("id"));
            const QString ip = q.hasQueryItem(QStringLiteral("myip"))
                                   ? q.queryItemValue(QStringLiteral("myip"))
                                   : q.queryItemValue(QStringLiteral("ip"));
            list << name + u' ' + ip + u' ' + o.value(QLatin1String("user")).toString() + u' ' +
                        o.value(QLatin1String("password")).toString();
        }
        return list;
    }
    // The count is the total since the start, not the number of further requests: the first test
    // waits for 2, then 4, then 6.
    bool WaitForUpdates(qsizetype count, int timeoutMs) { return WaitForRequests(count, timeoutMs); }
    // The order matters, because Updates() is compared as a list: DynDNS.org is expected to be
    // posted before companity.
    static QStringList BothServices(const QString& ip) {
        return {QStringLiteral("org.example.org ") + ip + QStringLiteral(" john ") + kPassword,
                QStringLiteral("comp.example.org ") + ip + QStringLiteral(" john ") + kPassword};
    }
    QString EventLog() const {
        return QString::fromUtf8(
            test::TempEnv::readFile(env.programFolder() + QStringLiteral("eventlog.txt")));
    }
};

TEST_F(PostingEndToEnd, EachNewWanIpReachesEachActiveServiceOnce) {
    StartMonitor();
    // The first cycle (three seconds after the start) finds the page's IP: a new one.
    ASSERT_TRUE(WaitForUpdates(2, 20000)) << monitor.readAllStandardError().toStdString();
    QStringList want = BothServices(kFirstIP);

    for (const QString& ip : {QStringLiteral("84.1.2.3"), QStringLiteral("84.9.8.7")}) {
        // The old address is the one on the simulator's own page in both rounds, not the one set
        // in the round before.
        sim->control(QStringLiteral("wanip"),
                     {{QStringLiteral("ip"), ip}, {QStringLiteral("old"), kFirstIP}});
        // Added before the wait, so that want.size() already counts the two requests this IP
        // should cause.
        want << BothServices(ip);
        ASSERT_TRUE(WaitForUpdates(want.size(), 20000)) << ip.toStdString();
    }
    // Cycles with an unchanged IP post nothing more.
    QThread::msleep(2500);
    // The wait ends as soon as enough requests are there. This comparison after the pause also
    // catches a repeated or late one, a wrong order and a request from the inactive service.
    EXPECT_EQ(Updates(), want);
    // A monitor that had crashed would post nothing more either, so the silence above counts only
    // if it still runs.
    EXPECT_EQ(monitor.state(), QProcess::Running);

    // One "Actions from:" block per new IP, both services reporting the answer, no password.
    const QString log = EventLog();
    // One for the address found at the start and one for each of the two set in the loop.
    EXPECT_EQ(log.count(QStringLiteral("Actions from:")), 3) << log.toStdString();
    const QString block = log.mid(log.lastIndexOf(QStringLiteral("Actions from:")));
    EXPECT_TRUE(block.contains(QStringLiteral("DynDNS.org:\r\n===========\r\ngood 84.9.8.7")))
        << block.toStdString();
    EXPECT_TRUE(block.contains(QStringLiteral("companity:\r\n==========\r\ngood 84.9.8.7")))
        << block.toStdString();
    EXPECT_FALSE(block.contains(QStringLiteral("DtDNS"))) << block.toStdString();
    EXPECT_FALSE(log.contains(kPassword));
    // The escaped form the password takes inside a URL, which the search for the plain text
    // wouldn't find.
    EXPECT_FALSE(log.contains(QStringLiteral("se%26cr")));
}

TEST_F(PostingEndToEnd, MailAndPageReachTheirServersOncePerNewIp) {
    const QString smtpLog = env.path(QStringLiteral("smtp.log"));
    // Both servers start before the settings are saved, because their ports are known only then.
    test::PeerProcess smtp(QStringLiteral(KX_PYTHON3),
                           {QStringLiteral(KX_SMTP_PEER), QStringLiteral("--log"), smtpLog});
    const QString root = env.path(QStringLiteral("ftp"));
    ASSERT_TRUE(QDir().mkpath(root));
    test::PeerProcess ftp(QStringLiteral(KX_PYTHON3),
                          {QStringLiteral(KX_FTP_PEER), QStringLiteral("--root"), root,
                           QStringLiteral("--user"), QStringLiteral("up"), QStringLiteral("--password"),
                           kPassword, QStringLiteral("--log"), env.path(QStringLiteral("ftp.log")),
                           QStringLiteral("--writable")});
    TSmtpFields mail;
    mail.Server = QStringLiteral("127.0.0.1");
    mail.Port = QString::number(smtp.port());
    mail.AuthType = 0;
    mail.ReturnMail = QStringLiteral("monitor@example.org");
    mail.To = QStringLiteral("me@example.org");
    mail.Subject = QStringLiteral("New IP [ip]");
    mail.Body = {QStringLiteral("Now at [ip]")};
    mail.Active = true;
    SaveSmtp(mail);
    // The values go by the order of the members, so a reordered struct would have to be followed
    // here.
    TFtpFields page{ftp.address(), QStringLiteral("up"),     kPassword,
                    QString(),     QStringLiteral("ip.txt"), {QStringLiteral("[IP]")},
                    true};
    SaveFtp(page);

    // One entry for each mail, repeats included, so the size of the list is also the number of
    // mails.
    const auto subjects = [&] {
        QStringList list;
        for (const QByteArray& line : test::TempEnv::readFile(smtpLog).split('\n'))
            if (!line.isEmpty())
                list << QJsonDocument::fromJson(line).object().value(QLatin1String("subject")).toString();
        return list;
    };
    // Counts the uploads in the server's log, since the file on disk shows its latest content and
    // not how often it was written.
    const auto stores = [&] {
        return QString::fromUtf8(test::TempEnv::readFile(env.path(QStringLiteral("ftp.log"))))
            .count(QStringLiteral("STOR /ip.txt"));
    };
    const auto arrived = [&](qsizetype count, const QString& ip) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000 && monitor.state() == QProcess::Running) {
            if (subjects().size() >= count && stores() >= count &&
                test::TempEnv::readFile(root + QStringLiteral("/ip.txt")) == ip.toUtf8() + "\r\n")
                return true;
            QThread::msleep(20);
        }
        return false;
    };

    StartMonitor();
    ASSERT_TRUE(arrived(1, kFirstIP)) << monitor.readAllStandardError().toStdString();
    const QString second = QStringLiteral("84.1.2.3");
    sim->control(QStringLiteral("wanip"),
                 {{QStringLiteral("ip"), second}, {QStringLiteral("old"), kFirstIP}});
    ASSERT_TRUE(arrived(2, second)) << EventLog().toStdString();
    QThread::msleep(2500);
    // Checked after a pause of more than two 1 s cycles, so a second mail for the same IP would
    // have had time to arrive.
    EXPECT_EQ(subjects(),
              (QStringList{QStringLiteral("New IP ") + kFirstIP, QStringLiteral("New IP ") + second}));
    EXPECT_EQ(stores(), 2);
    EXPECT_EQ(monitor.state(), QProcess::Running);
    const QString log = EventLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Upload to: ") + ftp.address() + QStringLiteral("//ip.txt")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("250 Message accepted"))) << log.toStdString();
    // The FTP login uses the same password as the dynamic-DNS services, so this covers the reports
    // of both.
    EXPECT_FALSE(log.contains(kPassword));
}

TEST_F(PostingEndToEnd, WhatADialogSavedWithForceIsPostedOnceWithoutANewIp) {
    // Both services had this IP posted by an earlier run.
    for (const char* subKey : {"dyndns.org", "companity"}) {
        TRegistry reg;
        // Opens without creating, since SetUp() has already made both keys.
        ASSERT_TRUE(reg.OpenKey(ProductSubKey(QString::fromLatin1(subKey)), false));
        reg.WriteString(QStringLiteral("LastUpdated"), kFirstIP);
    }
    const TBuiltinService& d = BuiltinService(TDialog::DynDNS_org);
    TDnsServiceFields fields = OpenDnsService(d);
    // Shows that the password scrambled in Service() comes back as plain text, before it is saved
    // again with the other fields.
    ASSERT_EQ(fields.Password, kPassword);
    // A new host name lets the request prove that it was made from the saved fields and not from
    // those of SetUp().
    fields.Hostname = QStringLiteral("saved.example.org");
    // With the current IP already recorded for both services, this flag is the one reason left to
    // post.
    fields.ForceUpdate = true;
    SaveDnsService(d, fields);

    StartMonitor();
    // A single entry: companity has the same IP recorded and no force flag, so it has to stay
    // silent.
    const QStringList want{QStringLiteral("saved.example.org ") + kFirstIP + QStringLiteral(" john ") +
                           kPassword};
    ASSERT_TRUE(WaitForUpdates(1, 20000)) << monitor.readAllStandardError().toStdString();
    // Later cycles with the same IP post nothing more, to either service.
    QThread::msleep(2500);
    // An exact comparison after more than two cycles: a force flag that stayed set would show up
    // as further entries.
    EXPECT_EQ(Updates(), want);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(DnsServiceSubKey(d), false));
    // The forced post leaves the current IP on record.
    EXPECT_EQ(reg.ReadString(QStringLiteral("LastUpdated")), kFirstIP);
}

} // namespace
} // namespace kx
