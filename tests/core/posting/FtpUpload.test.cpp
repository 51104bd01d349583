// The FTP page upload against a real FTP server on 127.0.0.1 (pyftpdlib): the page's bytes on
// the server, the active data connection and the passive one when active is refused, the report
// and LastUpdated after failures.

#include "monitor/core/posting/FtpUpload.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/forms/FTP.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"
#include "tests/core/ExecutorFixture.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

// Each test starts a peer process that serves a temporary folder and logs the commands it gets,
// then uploads a page and compares both ends: the files and command log on the server side, and
// the report, event log and LastUpdated value on the monitor's side. Save stores settings that
// UploadIpPage and PostingPass then work from, while the line break test hands its fields straight
// to UploadFtpPage. The peer has to run before Host() is asked for, because its port is known only
// then. The last test needs no server and checks the page text alone.
const QString kIP = QStringLiteral("203.0.113.9");
const QString kUser = QStringLiteral("up");
// The percent sign, the ampersand, the space and the non-ASCII letter would each be damaged by
// careless URL building or by a wrong character encoding, so a login with this password shows that
// it arrives unchanged.
const QString kPassword = QStringLiteral("pw&%\u00f6 x");

class FtpUploadTest : public test::ExecutorFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(Root() + QStringLiteral("/www")));
        StatusCycleUnit().WanIP = kIP;
    }

    void StartPeer(const QStringList& extra = {}) {
        peer = std::make_unique<test::PeerProcess>(
            QStringLiteral(KX_PYTHON3),
            QStringList{QStringLiteral(KX_FTP_PEER), QStringLiteral("--root"), Root(),
                        QStringLiteral("--user"), kUser, QStringLiteral("--password"), kPassword,
                        QStringLiteral("--log"), CommandLog(), QStringLiteral("--writable")} +
                extra);
    }
    QString Root() const { return env.path(QStringLiteral("ftp")); }
    QString CommandLog() const { return env.path(QStringLiteral("ftp.log")); }
    QStringList Commands() const {
        return QString::fromUtf8(test::TempEnv::readFile(CommandLog())).split(u'\n', Qt::SkipEmptyParts);
    }
    // The settings as the dialog saves them, with the design template.
    void Save(const QString& host, const QString& password = kPassword,
              const QString& folder = QStringLiteral("/www/")) {
        TFtpFields f;
        f.Host = host;
        f.UserName = kUser;
        f.Password = password;
        f.Folder = folder;
        f.FileName = QStringLiteral("/ip.js");
        f.Lines = DesignFtpTemplate();
        f.Active = true;
        SaveFtp(f);
    }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(peer->port()); }
    static QString LastUpdated() {
        TRegistry reg;
        return reg.OpenKey(ProductSubKey(QStringLiteral("FTP")), false)
                   ? reg.ReadString(QStringLiteral("LastUpdated"))
                   : QString();
    }
    QString EventLog() const {
        return QString::fromUtf8(
            test::TempEnv::readFile(env.programFolder() + QStringLiteral("eventlog.txt")));
    }

    std::unique_ptr<test::PeerProcess> peer;
};

TEST_F(FtpUploadTest, ThePageGoesUpOverAnActiveDataConnection) {
    StartPeer();
    Save(QStringLiteral("FTP://") + QStringLiteral("127.0.0.1:%1/").arg(peer->port()));
    const QString leftover = env.writeFile(QStringLiteral("program/Kestrix.tmp"), "old page");
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QString log;
    ASSERT_TRUE(frmFTP::UploadIpPage(kIP, false, log)) << log.toStdString();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const QString page = QString::fromUtf8(test::TempEnv::readFile(Root() + QStringLiteral("/www/ip.js")));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^var MyIP = \"203\\.0\\.113\\.9\";\r\nvar LastUpdatet = "
                                          "\"(\\d\\d/\\d\\d/\\d\\d\\d\\d \\d\\d:\\d\\d:\\d\\d)\";\r\n$"))
            .match(page);
    ASSERT_TRUE(m.hasMatch()) << page.toStdString();
    const QDateTime stamp = QDateTime::fromString(m.captured(1), QStringLiteral("MM/dd/yyyy HH:mm:ss"));
    EXPECT_TRUE(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after)
        << m.captured(1).toStdString();
    EXPECT_FALSE(QFile::exists(leftover));

    EXPECT_EQ(log, QStringLiteral("FTP-Upload:\r\n===========\r\n") + page.trimmed() +
                       QStringLiteral("\r\n\r\nFTP-Log:\r\n--------\r\n\r\nUpload to: %1/www/ip.js\r\n\r\n")
                           .arg(Host()));
    const QStringList commands = Commands();
    EXPECT_TRUE(commands.filter(QRegularExpression(QStringLiteral("^(EPRT|PORT) "))).size() == 1)
        << commands.join(u'|').toStdString();
    EXPECT_TRUE(commands.filter(QRegularExpression(QStringLiteral("^(EPSV|PASV)"))).isEmpty());
    EXPECT_TRUE(commands.contains(QStringLiteral("TYPE I")));
    EXPECT_TRUE(commands.contains(QStringLiteral("STOR www/ip.js")));
}

TEST_F(FtpUploadTest, PassiveWhenTheServerCannotConnectBack) {
    StartPeer({QStringLiteral("--passive-only")});
    Save(Host(), kPassword, QString()); // no folder: the file goes to the root
    QString log;
    ASSERT_TRUE(frmFTP::UploadIpPage(kIP, false, log)) << log.toStdString();
    EXPECT_TRUE(QFile::exists(Root() + QStringLiteral("/ip.js")));
    const QStringList commands = Commands();
    const qsizetype active = commands.indexOf(QRegularExpression(QStringLiteral("(EPRT|PORT) .*")));
    const qsizetype passive = commands.indexOf(QRegularExpression(QStringLiteral("(EPSV|PASV).*")));
    EXPECT_TRUE(active >= 0 && passive > active) << commands.join(u'|').toStdString();
    EXPECT_TRUE(commands.contains(QStringLiteral("STOR /ip.js"))) << commands.join(u'|').toStdString();
}

// "ftps://" before the host asks for TLS on both connections; the login goes only to a server
// whose certificate checks out. (The test server cannot finish a TLS data connection with this
// libcurl, so the store itself is not checked here.)
TEST_F(FtpUploadTest, FtpsLogsInOnlyOverACheckedConnection) {
    const test::TestCertificates certs = test::MakeTestCertificates(env.root());
    RequestExecutorUnit().CaFile = certs.CaFile;
    for (const bool trusted : {true, false}) {
        peer.reset();
        QFile::remove(CommandLog());
        StartPeer({QStringLiteral("--cert"), trusted ? certs.ServerCert : certs.UntrustedCert,
                   QStringLiteral("--key"), trusted ? certs.ServerKey : certs.UntrustedKey});
        Save(QStringLiteral("ftps://") + Host());
        QString log;
        frmFTP::UploadIpPage(kIP, false, log);
        const QStringList commands = Commands();
        EXPECT_EQ(commands.value(0), QStringLiteral("AUTH TLS")) << commands.join(u'|').toStdString();
        EXPECT_EQ(commands.contains(QStringLiteral("PASS ") + kPassword), trusted)
            << commands.join(u'|').toStdString();
        EXPECT_EQ(commands.contains(QStringLiteral("PROT P")), trusted) << commands.join(u'|').toStdString();
        if (!trusted) {
            EXPECT_TRUE(log.contains(QStringLiteral("FTP: connecting or logging in to ftps://")))
                << log.toStdString();
        }
    }
}

// Through the posting pass: only a page that is on the server is recorded; the report says
// what failed, never the password; a failed store is shown with Pause on Errors.
TEST_F(FtpUploadTest, FailuresAreReportedAndNotRecorded) {
    StartPeer();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString closedHost = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    struct Case {
        const char* name;
        QString host, password, folder;
        QString said;
        bool shown;
    };
    const Case cases[] = {
        {"unreachable", closedHost, kPassword, QStringLiteral("www"),
         QStringLiteral("FTP-Log:\r\n--------\r\n\r\nFTP: connecting or logging in to ") + closedHost +
             QStringLiteral(" failed: "),
         false},
        {"wrong password", Host(), QStringLiteral("wrong"), QStringLiteral("www"),
         QStringLiteral("FTP-Log:\r\n--------\r\n\r\nFTP: connecting or logging in to ") + Host() +
             QStringLiteral(" failed: "),
         false},
        {"store refused", Host(), kPassword, QStringLiteral("missing"),
         QStringLiteral("Upload to: ") + Host() +
             QStringLiteral(
                 "/missing/ip.js\r\nCould not upload to ftp! You may have mispelled something.\r\nFTP: "),
         true},
    };
    frmSettings::Unit().Settings.PauseOnErrors = true;
    int n = 0;
    for (const Case& c : cases) {
        ui.shown.clear();
        Save(c.host, c.password, c.folder);
        StatusCycleUnit().WanIP = QStringLiteral("203.0.113.%1").arg(++n);
        PostingPass(0, StatusCycleUnit().WanIP, QString(), test::PostingSettingsNow());
        EXPECT_EQ(LastUpdated(), QStringLiteral("new")) << c.name;
        const QString log = EventLog();
        const QString block = log.mid(log.lastIndexOf(QStringLiteral("Actions from:")));
        EXPECT_TRUE(block.contains(QStringLiteral("FTP-Upload:\r\n===========\r\nvar MyIP = \"") +
                                   StatusCycleUnit().WanIP))
            << c.name << block.toStdString();
        EXPECT_TRUE(block.contains(c.said)) << c.name << block.toStdString();
        EXPECT_FALSE(block.contains(kPassword)) << c.name;
        ASSERT_EQ(ui.shown.size(), c.shown ? 1U : 0U) << c.name;
        if (c.shown) {
            EXPECT_EQ(ui.shown[0].type, TMsgDlgType::Error);
        }
    }
    EXPECT_FALSE(QFile::exists(Root() + QStringLiteral("/www/ip.js")));

    Save(Host());
    StatusCycleUnit().WanIP = kIP;
    PostingPass(0, StatusCycleUnit().WanIP, QString(), test::PostingSettingsNow());
    EXPECT_EQ(LastUpdated(), kIP);
    EXPECT_TRUE(QFile::exists(Root() + QStringLiteral("/www/ip.js")));
}

// A store the server refuses is not sent again in passive mode. The log gives the server's reply,
// or the time-out when the final reply never comes, never a line libcurl prints on every upload.
TEST_F(FtpUploadTest, ARefusedStoreIsSentOnceAndTheLogSaysWhy) {
    constexpr int kLimitMs = 1500;
    RequestExecutorUnit().TimeoutMs = kLimitMs;
    const struct {
        const char* option;
        const char* reply;
        QString said; // a pattern
    } cases[] = {
        {"--stor-reply", "550 Permission denied.",
         QStringLiteral("FTP: the server refused STOR: 550 Permission denied\\.")},
        {"--final-reply", "552 Disk full.",
         QStringLiteral("FTP: the server refused the page: 552 Disk full\\.")},
        {"--final-reply", "none",
         QStringLiteral("FTP: timed out after \\d+\\.\\d s waiting for the server's reply to the page")},
    };
    for (const auto& c : cases) {
        peer.reset();
        QFile::remove(CommandLog());
        StartPeer({QString::fromLatin1(c.option), QString::fromLatin1(c.reply)});
        const TFtpFields f{Host(), kUser, kPassword, QStringLiteral("www"), QStringLiteral("ip.js"),
                           {},     true};
        QString log;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(UploadFtpPage(f, {QStringLiteral("x")}, false, log)) << c.reply;
        EXPECT_LT(clock.elapsed(), kLimitMs + 5000) << c.reply;
        const QStringList commands = Commands();
        EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^STOR "))).size(), 1)
            << c.reply << commands.join(u'|').toStdString();
        EXPECT_TRUE(log.contains(QRegularExpression(c.said))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("inet_ntop"))) << log.toStdString();
    }
}

TEST_F(FtpUploadTest, LineBreaksInCommandValuesAreRefused) {
    StartPeer();
    struct Case {
        const char* name;
        void (*change)(TFtpFields&);
    };
    // The breaks come as CR LF, as LF alone and as CR alone, since a check for the pair would miss
    // the single ones. The last two cases empty a required value instead.
    const Case cases[] = {
        {"user", [](TFtpFields& f) { f.UserName += QStringLiteral("\r\nDELE x"); }},
        {"password", [](TFtpFields& f) { f.Password += QStringLiteral("\nDELE x"); }},
        {"folder", [](TFtpFields& f) { f.Folder += QStringLiteral("\r\nDELE x"); }},
        {"file", [](TFtpFields& f) { f.FileName += QStringLiteral("\rDELE x"); }},
        {"no file", [](TFtpFields& f) { f.FileName.clear(); }},
        {"no host", [](TFtpFields& f) { f.Host.clear(); }},
    };
    for (const Case& c : cases) {
        // The values are given by position, so they depend on the order of the members in
        // TFtpFields.
        TFtpFields f{Host(), kUser, kPassword, QStringLiteral("www"), QStringLiteral("ip.js"), {}, true};
        c.change(f);
        QString log;
        EXPECT_FALSE(UploadFtpPage(f, {QStringLiteral("x")}, false, log)) << c.name;
        EXPECT_TRUE(log.contains(QStringLiteral("FTP: "))) << c.name << log.toStdString();
    }
    // An empty command log shows that the refusal came before anything was sent, not from the
    // server's answer.
    EXPECT_TRUE(Commands().isEmpty()) << Commands().join(u'|').toStdString();
}

TEST(FtpPage, PlaceholdersAndTheTimeInAnyLocale) {
    // A default-constructed QLocale takes the current default, which is put back at the end so
    // that other tests in this process are not affected.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    // Placeholders match in any letter case and more than once in a line. 4 March 2026, 5:06:07
    // must become 03/04/2026 05:06:07, month first and zero-padded, even though German dates look
    // different, and an empty line stays in the page.
    EXPECT_EQ(FtpPageLines({QStringLiteral("[ip] [Ip] at [time]"), QStringLiteral("[TIME]|[IP]"), QString()},
                           kIP, now),
              (QStringList{kIP + u' ' + kIP + QStringLiteral(" at 03/04/2026 05:06:07"),
                           QStringLiteral("03/04/2026 05:06:07|") + kIP, QString()}));
    QLocale::setDefault(old);
}

} // namespace
} // namespace kx
