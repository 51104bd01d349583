// The support report: the case-ID check, the report's bytes with every secret masked, and the
// hand-over to the mail program with support.txt when it fails.

#include "monitor/core/forms/Support.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/forms/MakerLinks.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"
#include "tests/support/FakeMailProgram.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <optional>

#include <gtest/gtest.h>

namespace kx::test {
namespace {

const QString kCaseId = QStringLiteral("2026b123456h");
const QString kSubject = QStringLiteral("Support (Case: 2026B123456H)");

TEST(CaseId, FormYearMonthAndCheckLetter) {
    struct Case {
        const char* id;
        bool valid;
    };
    const Case cases[] = {
        // Every month letter, across the year window.
        {"2025A000000i", true},
        {"2026B123456h", true},
        {"2027C987654b", true},
        {"2025D314159e", true},
        {"2026E271828k", true},
        {"2027F100001d", true},
        {"2025G555555a", true},
        {"2026H024680i", true},
        {"2027I135791a", true},
        {"2025K999999c", true},
        {"2026L000017c", true},
        {"2027M424242i", true},
        // Either case of the month and the check letter.
        {"2026b123456H", true},
        {"2026B123456H", true},
        {"2027m424242I", true},
        {"2026B123456a", false},  // wrong check letter
        {"2026J123456a", false},  // no J
        {"2024A000000i", false},  // two years back
        {"2028A000000i", false},  // two years ahead
        {"2026B12345h", false},   // 11 characters
        {"2026B1234567h", false}, // 13 characters
        {"2026B12345-h", false},  // a sign among the digits
        {"2026B12x456h", false},  // a letter among the digits
        {"20x6B123456h", false},  // a letter in the year
        {"2026N123456h", false},  // no month letter
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaseIdValid(QString::fromLatin1(c.id), 2026), c.valid) << c.id;
    // Letters and digits of other scripts that read like the ASCII ones.
    EXPECT_FALSE(
        CaseIdValid(QStringLiteral("2025K999999c").replace(4, 1, QChar(0x212A)), 2026)); // Kelvin sign
    EXPECT_FALSE(CaseIdValid(QStringLiteral("2026E271828k").replace(11, 1, QChar(0x212A)), 2026));
    EXPECT_FALSE(
        CaseIdValid(QStringLiteral("2026B123456h").replace(6, 1, QChar(0x0661)), 2026)); // Arabic-Indic one
}

TEST(SupportSystem, LanguageOfTheLocale) {
    EXPECT_EQ(GetSystemLanguageName(QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("Deutsch (Deutschland)"));
    EXPECT_EQ(GetSystemLanguageName(QLocale(QLocale::French, QLocale::France)),
              QStringLiteral("français (France)"));
    EXPECT_FALSE(GetSystemLanguageName(QLocale::c()).isEmpty());
    EXPECT_LE(GetSystemLanguageName(QLocale(QLocale::Arabic, QLocale::SaudiArabia)).size(), 49);
    EXPECT_FALSE(GetWindowsVersionName().isEmpty());
}

class SupportReport : public ::testing::Test {
protected:
    FreshUnits fresh;
    TempEnv env;
    FakeUserInterface ui;

    void SetUp() override {
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), true);
        reg.WriteString(QStringLiteral("LanIP"), QStringLiteral("192.168.0.1"));
        reg.WriteString(QStringLiteral("LanUsername"), QStringLiteral("admin-kx"));
        reg.WriteString(
            QStringLiteral("LanPassword"),
            ScrambleText(QStringLiteral("router-secret"), 1, QString::fromLatin1(settings::ProfileKey)));
        reg.WriteString(QStringLiteral("LanUsername_backup"), QString());
        reg.WriteString(QStringLiteral("LanPassword_backup"), QString());
        reg.WriteInteger(QStringLiteral("Interval"), 30);
        reg.WriteString(QStringLiteral("ProxyPASSWORD"), QStringLiteral("proxy-secret"));
        reg.WriteBinaryData(QStringLiteral("Picture"), QByteArray("\x01\x02", 2));
        reg.OpenKey(ProductSubKey(QString::fromLatin1(keys::FTP)), true);
        reg.WriteString(QStringLiteral("Password"), QStringLiteral("ftp-secret"));

        env.writeFile(QStringLiteral("program/Kestrix.ini"),
                      "[Direct]\r\nX=1\r\n[Router]\r\nBrand=Orvanta\r\nDomain=http://www.orvanta.example\r\n"
                      "StatusSite=status.htm\r\n");
        env.writeFile(QStringLiteral("program/Kestrix_con.txt"),
                      "STATUS-SITE (CONNECTED)\n<html>\r\n84.133.20.7\n");
        InstallIpConfig("printf '\\n \\nKestrix IP Configuration\\n  eth0: 192.168.0.10\\n'\n");
        eventLog = env.writeFile(QStringLiteral("program/eventlog.txt"), "-----\r\nActions from: now\r\n");
    }
    void InstallIpConfig(const QByteArray& script) const {
        const QString path = env.writeFile(QStringLiteral("program/kx-ipconfig"), "#!/bin/sh\n" + script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    static TSupportReport Report() {
        std::exception_ptr error;
        TSupportReport r = BuildSupportReport(error);
        EXPECT_FALSE(error);
        return r;
    }
    static void ExpectNoSecret(const QString& text) {
        for (const char* secret : {"admin-kx", "router-secret", "proxy-secret", "ftp-secret"})
            EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
        const QString scrambled =
            ScrambleText(QStringLiteral("router-secret"), 1, QString::fromLatin1(settings::ProfileKey));
        EXPECT_FALSE(text.contains(scrambled));
    }
    QString FallbackMessage(const QString& attachment) const {
        return QStringLiteral(
                   "There was a problem while creating the mail!\r\nPlease create a mail manualy with "
                   "the subject: \"Support (Case: 2026B123456H) \"\r\n\r\nAttach the following files "
                   "to this mail:\r\n") +
               attachment + QStringLiteral("\r\n") + env.programFolder() + QStringLiteral("support.txt");
    }

    QString eventLog;
};

TEST_F(SupportReport, BlocksAsLaidOutWithEverySecretMasked) {
    const TSupportReport r = Report();
    EXPECT_TRUE(r.System.startsWith(QStringLiteral("SYSTEM\r\n======\r\nBetriebssystem: ")));
    EXPECT_TRUE(
        r.System.endsWith(QStringLiteral("\r\nQuorvex: Version") + GetVersion() + QStringLiteral("\r\n")));
    EXPECT_TRUE(r.System.contains(QStringLiteral("\r\nSprache: ") + GetSystemLanguageName() +
                                  QStringLiteral("\r\n")));
    EXPECT_EQ(r.Registry, QStringLiteral("REGISTRY\r\n========\r\n"
                                         "LanIP=192.168.0.1\r\n"
                                         "LanUsername=######\r\n"
                                         "LanPassword=######\r\n"
                                         "LanUsername_backup=\r\n"
                                         "LanPassword_backup=\r\n"
                                         "Interval=30\r\n"
                                         "ProxyPASSWORD=######\r\n"
                                         "Picture= ~unbekanntes Datenformat~\r\n"));
    EXPECT_EQ(r.Router, QStringLiteral("KESTRIX.INI\r\n===========\r\nBrand=Orvanta\r\n"
                                       "Domain=http://www.orvanta.example\r\nStatusSite=status.htm\r\n"));
    EXPECT_EQ(r.OnlinePage, QStringLiteral("STATUS-SITE (CONNECTED)\r\n<html>\r\n84.133.20.7\r\n\r\n\r\n"));
    EXPECT_EQ(r.OfflinePage, QString()); // no detection of the offline page
    EXPECT_EQ(r.IpConfig,
              QStringLiteral("IPCONFIG\r\n=======\r\nKestrix IP Configuration\r\n  eth0: 192.168.0.10\r\n"));

    const QString body = SupportMailBody(r);
    EXPECT_EQ(body, QStringLiteral("\r\n\r\nImportant support information (do not change!)\r\n") + r.System +
                        QStringLiteral("\r\n\r\n") + r.Registry + QStringLiteral("\r\n\r\n") + r.Router +
                        r.OnlinePage + QStringLiteral("\r\n\r\n") + r.IpConfig);
    EXPECT_EQ(SupportFileText(r), r.System + QStringLiteral("\r\n\r\n") + r.Registry +
                                      QStringLiteral("\r\n\r\n") + r.Router + r.OnlinePage +
                                      QStringLiteral("\r\n\r\n") + r.IpConfig + QStringLiteral("\r\n"));
    ExpectNoSecret(body);
    EXPECT_EQ(SupportSubject(kCaseId), kSubject);
}

// A secret planted in each place the report copies: none of them shows, and what holds it is
// still shown, masked.
TEST_F(SupportReport, NoPlantedSecretShows) {
    const QString routerPassword = QStringLiteral("ro/ut&er pw");
    const auto scrambled = [](const char* clear, const char* key) {
        return ScrambleText(QString::fromLatin1(clear), 1, QString::fromLatin1(key));
    };
    {
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), true);
        reg.WriteString(QStringLiteral("LanIP"), QStringLiteral("olduser:oldpass@192.168.0.1:80"));
        reg.WriteString(QStringLiteral("LanIP_backup"), QStringLiteral("bkuser:bk@pw@192.168.0.2"));
        reg.WriteString(QStringLiteral("LanPassword"),
                        ScrambleText(routerPassword, 1, QString::fromLatin1(settings::ProfileKey)));
        reg.WriteString(QStringLiteral("RemainOnlineSite"),
                        QStringLiteral("http://keepuser:keeppass@www.example.com/ping?to=me@example.org"));
        const struct {
            const char* subKey;
            const char* password;
            const char* key;
        } services[] = {
            {keys::FTP, "ftp-pw-1", settings::ServiceKey},
            {keys::SMTP, "mail-pw-2", settings::MailKey},
            {"Script-Dial", "script-pw-3", settings::ProfileKey},
            {keys::DtDNS, "dns-pw-4", settings::ServiceKey},
        };
        for (const auto& service : services) {
            reg.OpenKey(ProductSubKey(QString::fromLatin1(service.subKey)), true);
            reg.WriteString(QStringLiteral("Password"), scrambled(service.password, service.key));
        }
    }
    env.writeFile(QStringLiteral("program/Kestrix.ini"),
                  "[Router]\r\nBrand=Orvanta\r\n"
                  "StatusSite=http://siteuser:sitepass@192.168.0.1/status.htm\r\n"
                  "LoginSite=login.cgi?user=[un]&pass=ro/ut&er pw\r\n"
                  "LogoutSite=logout.cgi?pw=ro%2Fut%26er%20pw\r\n");
    env.writeFile(QStringLiteral("program/Kestrix_con.txt"),
                  "STATUS-SITE (CONNECTED)\n<input name=user value=admin-kx>\n"
                  "ftp=ftp-pw-1 mail=mail-pw-2\nscript=script-pw-3 dns=dns-pw-4\n");
    env.writeFile(QStringLiteral("program/Kestrix_unc.txt"),
                  "STATUS-SITE (UNCONNECTED)\nauth=" + routerPassword.toUtf8().toBase64() + "\n");

    const struct {
        const char* where;
        QString secret;
        QString shown;
    } cases[] = {
        {"LanIP in the older form", QStringLiteral("oldpass"),
         QStringLiteral("LanIP=[pw]@192.168.0.1:80\r\n")},
        {"its user", QStringLiteral("olduser"), QStringLiteral("LanIP=[pw]@192.168.0.1:80\r\n")},
        {"LanIP_backup, an @ in the password", QStringLiteral("bk@pw"),
         QStringLiteral("LanIP_backup=[pw]@192.168.0.2\r\n")},
        {"RemainOnlineSite", QStringLiteral("keeppass"),
         QStringLiteral("RemainOnlineSite=http://[pw]@www.example.com/ping?to=me@example.org\r\n")},
        {"the router password", routerPassword, QStringLiteral("LanPassword=######\r\n")},
        {"StatusSite with credentials", QStringLiteral("sitepass"),
         QStringLiteral("StatusSite=http://[pw]@192.168.0.1/status.htm\r\n")},
        {"LoginSite with the router password", routerPassword,
         QStringLiteral("LoginSite=login.cgi?user=[un]&pass=[pw]\r\n")},
        {"LogoutSite with it percent-encoded", QStringLiteral("ro%2Fut%26er%20pw"),
         QStringLiteral("LogoutSite=logout.cgi?pw=[pw]\r\n")},
        {"the router's user name in a page", QStringLiteral("admin-kx"), QStringLiteral("value=[pw]>\r\n")},
        {"the router password in base64 in a page", QString::fromLatin1(routerPassword.toUtf8().toBase64()),
         QStringLiteral("auth=[pw]\r\n")},
        {"the FTP password", QStringLiteral("ftp-pw-1"), QStringLiteral("ftp=[pw] ")},
        {"the mail password", QStringLiteral("mail-pw-2"), QStringLiteral("mail=[pw]\r\n")},
        {"a script's password", QStringLiteral("script-pw-3"), QStringLiteral("script=[pw] ")},
        {"a DNS service's password", QStringLiteral("dns-pw-4"), QStringLiteral("dns=[pw]\r\n")},
    };
    const QString body = SupportMailBody(Report());
    for (const auto& c : cases) {
        EXPECT_FALSE(body.contains(c.secret)) << c.where;
        EXPECT_TRUE(body.contains(c.shown)) << c.where;
    }
}

TEST_F(SupportReport, EmptyStoreFilesAndProgramsReportThemselves) {
    {
        TRegistry reg;
        reg.DeleteKey(QString::fromLatin1(ProductKey));
    }
    QFile::remove(env.programFolder() + QStringLiteral("Kestrix.ini"));
    env.writeFile(QStringLiteral("program/Kestrix_con.txt"), "");
    EXPECT_EQ(Report().Registry, QStringLiteral("REGISTRY\r\n========\r\nKeine Werte vorhanden!\r\n"));
    EXPECT_EQ(Report().Router, QStringLiteral("KESTRIX.INI\r\n===========\r\nDatei ist leer!\r\n"));
    EXPECT_EQ(Report().OnlinePage, QString());
    InstallIpConfig("exit 0\n");
    EXPECT_EQ(Report().IpConfig, QStringLiteral("IPCONFIG\r\n=======\r\nKeine Rückmeldung!\r\n"));
    QFile::remove(env.programFolder() + QStringLiteral("kx-ipconfig"));
    EXPECT_EQ(Report().IpConfig, QStringLiteral("IPCONFIG\r\n=======\r\nDatei nicht gefunden!\r\n"));
}

TEST_F(SupportReport, TheMailGoesToTheMailProgramWithSubjectBodyAndEventLog) {
    FakeMailProgram mailer(env.root());
    SendSupportReport(kCaseId, QStringLiteral("192.168.0.1"), QStringLiteral("80"));
    const auto calls = mailer.calls();
    ASSERT_EQ(calls.size(), 1);
    // xdg-email writes each LF as CR LF itself: the body it gets has LF only.
    const QString body = SupportMailBody(Report());
    ASSERT_TRUE(body.contains(QStringLiteral("\r\n")));
    // A support address that is a placeholder is left for the user to fill in.
    QStringList expected{QStringLiteral("--utf8"),
                         QStringLiteral("--subject"),
                         kSubject,
                         QStringLiteral("--body"),
                         QString(body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                         QStringLiteral("--attach"),
                         eventLog};
    if (IsRealContact(QString::fromLatin1(settings::SupportMailAddress)))
        expected << QString::fromLatin1(settings::SupportMailAddress);
    EXPECT_EQ(calls[0], expected);
    ExpectNoSecret(calls[0].join(u'\n'));
    EXPECT_FALSE(QFileInfo::exists(SupportFilePath()));
    EXPECT_TRUE(ui.shown.empty());

    // Without an event log there is nothing to attach.
    QFile::remove(eventLog);
    SendSupportReport(kCaseId, QStringLiteral("192.168.0.1"), QStringLiteral("80"));
    ASSERT_EQ(mailer.calls().size(), 2);
    EXPECT_FALSE(mailer.calls()[1].contains(QStringLiteral("--attach")));
}

TEST_F(SupportReport, AFailedHandOverWritesSupportTxtAndSaysHowToSendIt) {
    enum class Fault { Fails, Missing, TooLong };
    for (const Fault fault : {Fault::Fails, Fault::Missing, Fault::TooLong}) {
        ui.shown.clear();
        QFile::remove(SupportFilePath());
        if (fault == Fault::TooLong)
            env.writeFile(QStringLiteral("program/Kestrix_unc.txt"),
                          QByteArray(frmSupport::kMaxMailLinkBytes / 3 + 10, '<'));
        std::optional<FakeMailProgram> mailer;
        std::optional<NoMailProgram> none;
        if (fault == Fault::Missing)
            none.emplace(env.root());
        else
            mailer.emplace(env.root() + QStringLiteral("/") + QString::number(int(fault)),
                           fault == Fault::Fails ? 3 : 0);

        SendSupportReport(kCaseId, QStringLiteral("192.168.0.1"), QStringLiteral("80"));
        const QByteArray written = TempEnv::readFile(SupportFilePath());
        EXPECT_EQ(QString::fromUtf8(written), SupportFileText(Report())) << int(fault);
        ExpectNoSecret(QString::fromUtf8(written));
        ASSERT_EQ(ui.shown.size(), 1u) << int(fault);
        EXPECT_EQ(ui.shown[0].text, FallbackMessage(eventLog));
        EXPECT_EQ(ui.shown[0].type, TMsgDlgType::Error);
        EXPECT_EQ(ui.shown[0].buttons, TMsgDlgButtons::OK);
        if (fault == Fault::TooLong) {
            EXPECT_TRUE(mailer->calls().isEmpty());
        }
    }
}

TEST_F(SupportReport, AMailProgramThatStaysOpenHasTheMail) {
    // It would fail, but only long after the wait.
    frmSupport::Unit().MailWaitMs = 200;
    FakeMailProgram mailer(env.root(), 3, 2);
    SendSupportReport(kCaseId, QStringLiteral("192.168.0.1"), QStringLiteral("80"));
    EXPECT_FALSE(QFileInfo::exists(SupportFilePath()));
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(SupportReport, BehindAStatusProxyTheOtherCopysEventLogIsAttached) {
    auto& s = frmSettings::Unit();
    {
        QMutexLocker lock(&ShownStatus().Lock);
        ShownStatus().CachedStatusPage = QStringLiteral("<!-- StatusProxy Kestrix -->\r\n<html>");
    }
    s.Window.Fields.RouterAddress.Text = QStringLiteral("192.168.0.20");
    s.Window.Fields.RouterPort.Text = QStringLiteral("8080x"); // no number: port 80
    QStringList fetched;
    EventLogUnit().FetchRemoteLog = [&](const QString& host, int port, const QString& path) {
        fetched << host + u':' + QString::number(port) + path;
        return QByteArray("the other copy's log");
    };
    FakeMailProgram mailer(env.root());
    SendSupportReport(kCaseId);
    EXPECT_EQ(fetched, QStringList{QStringLiteral("192.168.0.20:80/dasquo_kestrix/eventlog.txt")});
    const QString copy = RemoteLogPath(QStringLiteral("192.168.0.20"), false);
    EXPECT_EQ(TempEnv::readFile(copy), QByteArray("the other copy's log"));
    ASSERT_EQ(mailer.calls().size(), 1);
    EXPECT_EQ(mailer.calls()[0].at(mailer.calls()[0].indexOf(QStringLiteral("--attach")) + 1), copy);

    // A fetch that fails ends the report without a mail.
    EventLogUnit().FetchRemoteLog = [](const QString&, int, const QString&) -> QByteArray {
        throw EEventLogError("No answer from the status proxy");
    };
    EXPECT_THROW(SendSupportReport(kCaseId), EEventLogError);
    EXPECT_EQ(mailer.calls().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(SupportFilePath()));
}

} // namespace
} // namespace kx::test
