// The notification mail against a real SMTP server on 127.0.0.1 (aiosmtpd): the bytes it
// receives, the envelope, AUTH LOGIN, STARTTLS, refusals, and header values with line breaks.

#include "monitor/core/posting/MailSender.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/forms/SMTP.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/request/CurlTransfer.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"
#include "tests/core/ExecutorFixture.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

// The expected subject and page spell this address out as a literal, so a new value here has to be
// repeated in those strings.
const QString kIP = QStringLiteral("203.0.113.7");
const QString kUser = QStringLiteral("jo@example.org");
// Chosen to change visibly under a wrong step: URL-decoding would turn %20 into a space, and an
// encoding other than UTF-8 would alter the bytes of the two non-ASCII characters.
const QString kPassword = QStringLiteral("p&ss%20w\u00f6rd\u20ac");

// The executor's bounds and certificate authorities apply to the mail as well.
class MailSenderTest : public test::ExecutorFixture {
protected:
    // Has to run before Fields(), which asks the peer for its port. The assignment destroys an
    // earlier peer only after the new one has been constructed, so a test that starts a second
    // server calls peer.reset() first to keep the two from sharing the log.
    void StartPeer(const QStringList& extra = {}) {
        peer = std::make_unique<test::PeerProcess>(
            QStringLiteral(KX_PYTHON3),
            QStringList{QStringLiteral(KX_SMTP_PEER), QStringLiteral("--log"), LogPath()} + extra);
    }
    QString LogPath() const { return env.path(QStringLiteral("smtp.log")); }
    // Reads the log afresh at each call, one JSON object per line. A log that can't be opened
    // counts as no mail, so isEmpty() also holds when the server never wrote the file.
    QList<QJsonObject> Received() const {
        QList<QJsonObject> list;
        QFile f(LogPath());
        // The newline at the end of the log leaves an empty last piece after the split; without
        // the check for it the list would hold one object too many.
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    list << QJsonDocument::fromJson(line).object();
        return list;
    }

    // A complete mail that a test then changes in the one respect it is about. Dereferences peer,
    // so StartPeer() must have run.
    TSmtpFields Fields() const {
        TSmtpFields f;
        f.Server = QStringLiteral("127.0.0.1");
        f.Port = QString::number(peer->port());
        f.AuthType = 0;
        f.ReturnMail = QStringLiteral("Kestrix Monitor <monitor@example.org>");
        // Two recipients separated by a semicolon, one bare and one with a display name. The To
        // header joins them with a comma, while the envelope holds bare addresses.
        f.To = QStringLiteral("ann@example.org; Bob Brown <bob@example.org>");
        // The placeholder appears as [IP] here and as [ip] and [Ip] in the body, so the tests also
        // show that its case doesn't matter.
        f.Subject = QStringLiteral("New IP [IP]");
        f.Body = {QStringLiteral("Now at [ip], again [Ip]."), QStringLiteral("Bye")};
        f.Active = true;
        return f;
    }
    // A fixed time and message id in place of the clock, so that whole headers can be compared
    // byte by byte. This time gives "Sat, 19 Dec 2026 17:54:13 +0000".
    static TMailStamp Stamp() {
        return {QDateTime(QDate(2026, 12, 19), QTime(17, 54, 13), QTimeZone::utc()),
                QStringLiteral("id1@example.org")};
    }
    // Builds and sends within one call, so an EXPECT_THROW around it is met by a failure in either
    // step. The status lines reach the caller by reference and stay readable after an exception.
    void Send(const TSmtpFields& f, QStringList& status) {
        SendNotificationMail(f, BuildNotificationMail(f, kIP, QStringLiteral("Brand"), Stamp()), status);
    }

    // Null until StartPeer(). Owned by the fixture, so the server goes with it at the end of the
    // test unless peer.reset() ended it earlier.
    std::unique_ptr<test::PeerProcess> peer;
};

TEST_F(MailSenderTest, TheServerReceivesTheHtmlMailWithEveryRecipient) {
    StartPeer();
    TSmtpFields f = Fields();
    f.CC = QStringLiteral("carl@example.org");
    f.BCC = QStringLiteral("dora@example.org");
    // This field isn't the number that goes into the header: 1 is expected as "X-Priority: 2"
    // below.
    f.Priority = 1;
    f.Receipt = true;
    QStringList status;
    Send(f, status);

    const QList<QJsonObject> got = Received();
    // ASSERT and not EXPECT, because the lines below index got[0], which must not happen on an
    // empty list.
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].value(QLatin1String("from")).toString(), QStringLiteral("monitor@example.org"));
    // The envelope lists To, then Cc, then Bcc. The Bcc address shows up here and nowhere in the
    // headers: the exact comparison below would fail on a Bcc line.
    EXPECT_EQ(got[0].value(QLatin1String("to")).toArray().toVariantList(),
              (QVariantList{QStringLiteral("ann@example.org"), QStringLiteral("bob@example.org"),
                            QStringLiteral("carl@example.org"), QStringLiteral("dora@example.org")}));
    EXPECT_FALSE(got[0].value(QLatin1String("tls")).toBool());
    // The log carries the message in Base64, which keeps its exact bytes, line ends included,
    // through JSON.
    const QByteArray data = QByteArray::fromBase64(got[0].value(QLatin1String("data")).toString().toLatin1());
    // The 4 keeps the blank line with the headers, so headers.size() is also where the body
    // starts. The body is then split at \n, which leaves the \r on each line: 76 characters plus
    // \r give the limit of 77.
    const QByteArray headers = data.left(data.indexOf("\r\n\r\n") + 4);
    // Compared as a whole, so a missing, added or moved header fails as well as a wrong value.
    EXPECT_EQ(headers, QByteArray("From: Kestrix Monitor <monitor@example.org>\r\n"
                                  "To: ann@example.org, Bob Brown <bob@example.org>\r\n"
                                  "Cc: carl@example.org\r\n"
                                  "Subject: New IP 203.0.113.7\r\n"
                                  "Date: Sat, 19 Dec 2026 17:54:13 +0000\r\n"
                                  "Message-ID: <id1@example.org>\r\n"
                                  "MIME-Version: 1.0\r\n"
                                  "Content-Type: text/html; charset=utf-8\r\n"
                                  "Content-Transfer-Encoding: quoted-printable\r\n"
                                  "X-Priority: 2\r\n"
                                  "Disposition-Notification-To: <monitor@example.org>\r\n"
                                  "\r\n"));
    // No encoded line is longer than 76 characters.
    for (const QByteArray& line : data.mid(headers.size()).split('\n'))
        EXPECT_LE(line.size(), 77) << line.toStdString();

    // The same body with its transfer encoding undone, so the markup can be compared as written;
    // in quoted-printable an equals sign would read =3D.
    const QString text = got[0].value(QLatin1String("text")).toString();
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("<html>\r\n<head>\r\n<title>New IP 203.0.113.7</title>\r\n"
                                       "<STYLE>\r\ntd.text\r\n{\r\n\tfont-family:Arial,Helvetica,Geneva,"
                                       "Sans Serif;\r\n")))
        << text.toStdString();
    // Both spellings of the placeholder are replaced, and each line of the body gets its own <br>.
    EXPECT_TRUE(text.contains(QStringLiteral("<font face=\"Arial,Helvetica,Geneva,Sans Serif;\">\r\n"
                                             "Now at 203.0.113.7, again 203.0.113.7.<br>\r\nBye<br>\r\n"
                                             "</font></td></tr><tr><td valign=top>\r\n&nbsp;<br>&nbsp;<br><a "
                                             "href=\"https://www.kestrix.example\"><img src=\"")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Created with Brand-Monitor. Get it at www.kestrix.example\r\n"
                                             "</font></td></tr></table>\r\n</body></html>\r\n")))
        << text.toStdString();

    EXPECT_EQ(status.first(), QStringLiteral("Connecting to 127.0.0.1:%1.").arg(peer->port()));
    // QStringList::contains compares whole entries, so the server's reply has to stand as a status
    // line of its own.
    EXPECT_TRUE(status.contains(QStringLiteral("250 Message accepted"))) << status.join(u'|').toStdString();
    EXPECT_EQ(status.last(), QStringLiteral("Disconnected."));
}

TEST_F(MailSenderTest, NonAsciiSubjectAndNamesAreEncodedWords) {
    StartPeer();
    TSmtpFields f = Fields();
    // The 40 umlauts alone take 80 bytes in UTF-8, or 108 characters in Base64. An encoded word
    // may have 75 characters at most, so the subject has to be split into several without cutting
    // through a character.
    f.Subject = QStringLiteral("Neue IP f\u00fcr [ip] \u2013 ") + QString(40, u'\u00e4');
    // The comma inside the quotes belongs to the name. Taken for a separator it would yield three
    // entries where two recipients are expected.
    f.To = QStringLiteral("J\u00fcrgen M\u00fcller <j@example.org>, \"Doe, John\" <john@example.org>");
    QStringList status;
    Send(f, status);
    const QList<QJsonObject> got = Received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].value(QLatin1String("subject")).toString(),
              QStringLiteral("Neue IP f\u00fcr 203.0.113.7 \u2013 ") + QString(40, u'\u00e4'));
    EXPECT_EQ(got[0].value(QLatin1String("to")).toArray().size(), 2);
    const QByteArray data = QByteArray::fromBase64(got[0].value(QLatin1String("data")).toString().toLatin1());
    // A line break followed by a space continues the header, so this long To line is folded
    // between name and address and is still one header.
    EXPECT_TRUE(data.contains("\"Doe, John\"\r\n <john@example.org>")) << data.toStdString();
    EXPECT_TRUE(data.contains("=?UTF-8?B?")) << data.toStdString();
}

TEST_F(MailSenderTest, AuthLoginWithAPasswordOfSpecialCharacters) {
    StartPeer({QStringLiteral("--user"), kUser, QStringLiteral("--password"), kPassword});
    TSmtpFields f = Fields();
    f.AuthType = 1;
    f.Account = kUser;
    f.Password = kPassword;
    QStringList status;
    Send(f, status);
    const QList<QJsonObject> got = Received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].value(QLatin1String("login")).toString(), kUser);
    const QString log = status.join(u'\n');
    // The newline comes from the join, so this matches only if the status line ends after LOGIN,
    // with no account appended to it.
    EXPECT_TRUE(log.contains(QStringLiteral("AUTH LOGIN\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("235 "))) << log.toStdString();
    // AUTH LOGIN sends the password in Base64, which anyone can decode, so the log must hold
    // neither the plain text nor that form.
    EXPECT_FALSE(log.contains(kPassword));
    EXPECT_FALSE(log.contains(QString::fromLatin1(kPassword.toUtf8().toBase64())));
}

// Each failure raises, says what failed and leaves nothing at the server.
TEST_F(MailSenderTest, RefusalsAreFailures) {
    // One server handles the whole table: it knows a single login and refuses a single recipient.
    StartPeer({QStringLiteral("--user"), kUser, QStringLiteral("--password"), kPassword,
               QStringLiteral("--refuse"), QStringLiteral("bad@example.org")});
    struct Case {
        const char* name;
        void (*change)(TSmtpFields&);
    };
    // In the first case ann and bob would be accepted and the Cc alone is refused, yet the whole
    // mail has to fail. The last case aims at port 1, where no server is expected to listen.
    const Case cases[] = {
        {"a refused recipient", [](TSmtpFields& f) { f.CC = QStringLiteral("bad@example.org"); }},
        {"a refused login",
         [](TSmtpFields& f) {
             f.AuthType = 1;
             f.Account = kUser;
             f.Password = QStringLiteral("wrong");
         }},
        {"no server", [](TSmtpFields& f) { f.Port = QStringLiteral("1"); }},
    };
    for (const Case& c : cases) {
        // Fresh fields for each case, so that one change doesn't carry over into the next.
        TSmtpFields f = Fields();
        c.change(f);
        QStringList status;
        EXPECT_THROW(Send(f, status), ETransferError) << c.name;
        EXPECT_FALSE(status.join(u'\n').contains(QStringLiteral("wrong"))) << c.name;
    }
    // Checked once after the loop: a mail from any of the cases would still be in the log.
    EXPECT_TRUE(Received().isEmpty());
}

TEST_F(MailSenderTest, LineBreaksInHeaderValuesAreRefused) {
    StartPeer();
    struct Case {
        const char* name;
        void (*change)(TSmtpFields&);
    };
    // The breaks come as \r\n, as a lone \n and as a lone \r, in the middle, at the start and at
    // the end of a value. If the subject's got through, its second half would become a Bcc header.
    // The last case has no break: with To cleared, and no Cc or Bcc, nobody is left to send to.
    const Case cases[] = {
        {"subject", [](TSmtpFields& f) { f.Subject = QStringLiteral("IP [ip]\r\nBcc: eve@example.org"); }},
        {"to", [](TSmtpFields& f) { f.To = QStringLiteral("ann@example.org\nBcc: eve@example.org"); }},
        {"cc", [](TSmtpFields& f) { f.CC = QStringLiteral("x@example.org\r"); }},
        {"bcc", [](TSmtpFields& f) { f.BCC = QStringLiteral("\nx@example.org"); }},
        {"sender", [](TSmtpFields& f) { f.ReturnMail = QStringLiteral("m@example.org\r\nX-Evil: 1"); }},
        {"account",
         [](TSmtpFields& f) {
             f.AuthType = 1;
             f.Account = QStringLiteral("jo\r\nRCPT TO:<eve@example.org>");
         }},
        {"no recipient", [](TSmtpFields& f) { f.To.clear(); }},
    };
    for (const Case& c : cases) {
        TSmtpFields f = Fields();
        c.change(f);
        QStringList status;
        EXPECT_THROW(Send(f, status), ETransferError) << c.name;
    }
    EXPECT_TRUE(Received().isEmpty());
}

TEST_F(MailSenderTest, StartTlsWhenOfferedWithTheCertificateChecked) {
    const test::TestCertificates certs = test::MakeTestCertificates(env.root());
    // The mail is checked against the executor's certificate authorities, so the peer's
    // certificate has to be accepted through this file.
    RequestExecutorUnit().CaFile = certs.CaFile;
    StartPeer({QStringLiteral("--cert"), certs.ServerCert, QStringLiteral("--key"), certs.ServerKey});
    QStringList status;
    Send(Fields(), status);
    ASSERT_EQ(Received().size(), 1);
    EXPECT_TRUE(Received()[0].value(QLatin1String("tls")).toBool());
    EXPECT_TRUE(status.contains(QStringLiteral("STARTTLS"))) << status.join(u'|').toStdString();

    // The old server ends before its log is removed. Without the removal the first mail would
    // still be there and the isEmpty() below would fail.
    peer.reset();
    QFile::remove(LogPath());
    // CaFile stays as it was and only the server's certificate and key change, so the exception
    // comes from the certificate check.
    StartPeer({QStringLiteral("--cert"), certs.UntrustedCert, QStringLiteral("--key"), certs.UntrustedKey});
    EXPECT_THROW(Send(Fields(), status), ETransferError);
    EXPECT_TRUE(Received().isEmpty());
}

// A server that fails the message is named by its own reply; one that never answers the final
// "." is left within the transfer's time limit, which covers that reply and the QUIT after it.
TEST_F(MailSenderTest, AFailedMessageSaysWhatTheServerDid) {
    // Keeps the unanswered case short. The 5000 ms added in the check below allow for a slow
    // machine: 6500 ms in total.
    constexpr int kLimitMs = 1500;
    RequestExecutorUnit().TimeoutMs = kLimitMs;
    // The dots of the replies are escaped because these are patterns, and the $ requires the
    // server's reply to end the message. The timeout text has no $, so more may follow it.
    const struct {
        const char* reply;
        QString said; // a pattern
    } cases[] = {
        {"451 4.3.0 Try again later",
         QStringLiteral("failed: the server refused the message: 451 4\\.3\\.0 Try again later$")},
        {"554 5.7.1 Message refused",
         QStringLiteral("failed: the server refused the message: 554 5\\.7\\.1 Message refused$")},
        {"none", QStringLiteral(
                     "failed: timed out after \\d+\\.\\d s waiting for the server's reply to the message")},
    };
    for (const auto& c : cases) {
        // Does nothing in the first round, when peer is still null; later it ends the previous
        // server before the next one opens the same log.
        peer.reset();
        StartPeer({QStringLiteral("--data-reply"), QString::fromLatin1(c.reply)});
        QStringList status;
        QElapsedTimer clock;
        // Started after StartPeer(), so the time the Python process needs to come up isn't
        // counted.
        clock.start();
        try {
            Send(Fields(), status);
            // Reached only if Send() returns; without it a mail that went through would pass
            // unnoticed.
            ADD_FAILURE() << c.reply << ": sent";
        } catch (const ETransferError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QRegularExpression(c.said))) << e.what();
        }
        // Far below the two minutes libcurl waits on its own for the reply to QUIT.
        EXPECT_LT(clock.elapsed(), kLimitMs + 5000) << c.reply;
        EXPECT_TRUE(Received().isEmpty()) << c.reply;
    }
}

// A server that offers STARTTLS and then refuses it gets neither the mail nor the login in the
// clear.
TEST_F(MailSenderTest, ARefusedStartTlsSendsNothingInTheClear) {
    const test::TestCertificates certs = test::MakeTestCertificates(env.root());
    // With the right authority in place, the failure can't be put down to the certificate: what
    // remains is the refused STARTTLS.
    RequestExecutorUnit().CaFile = certs.CaFile;
    // The mail log shows accepted messages. Whether a login or an address was sent before the
    // failure can be told only from the commands.
    const QString commands = env.path(QStringLiteral("commands.log"));
    StartPeer({QStringLiteral("--cert"), certs.ServerCert, QStringLiteral("--key"), certs.ServerKey,
               QStringLiteral("--user"), kUser, QStringLiteral("--password"), kPassword,
               QStringLiteral("--starttls-reply"), QStringLiteral("454 4.7.0 TLS not available"),
               QStringLiteral("--commands"), commands});
    TSmtpFields f = Fields();
    // The login is set so that there is something to give away: AUTH must be missing although the
    // mail asks for it.
    f.AuthType = 1;
    f.Account = kUser;
    f.Password = kPassword;
    QStringList status;
    try {
        Send(f, status);
        ADD_FAILURE() << "sent";
    } catch (const ETransferError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(QStringLiteral("454 4.7.0 TLS not available"))) << e.what();
        EXPECT_TRUE(text.contains(QStringLiteral("not sent unencrypted"))) << e.what();
    }
    const QStringList received =
        QString::fromUtf8(test::TempEnv::readFile(commands)).split(u'\n', Qt::SkipEmptyParts);
    // Comes before the checks for missing commands, which an empty command log would pass as well.
    EXPECT_TRUE(received.contains(QStringLiteral("STARTTLS"))) << received.join(u'|').toStdString();
    for (const char* command : {"AUTH", "MAIL", "RCPT", "DATA"})
        EXPECT_FALSE(received.contains(QLatin1String(command))) << received.join(u'|').toStdString();
    EXPECT_TRUE(Received().isEmpty());
}

TEST(MailParts, AddressListsPortsAndBodyLines) {
    // Semicolons and commas both separate, but not inside quotes, so "Doe; J" stays one name and
    // loses its quotes. Blanks around entries are trimmed, and the empty entry between the two
    // commas is dropped.
    EXPECT_EQ(ParseAddressList(QStringLiteral(" a@x.org ;\"Doe; J\" <j@x.org>,, B <b@x.org> ")),
              (QList<TMailAddress>{{QString(), QStringLiteral("a@x.org")},
                                   {QStringLiteral("Doe; J"), QStringLiteral("j@x.org")},
                                   {QStringLiteral("B"), QStringLiteral("b@x.org")}}));
    EXPECT_TRUE(ParseAddressList(QStringLiteral(" ; ")).isEmpty());
    // Text that isn't a number, an empty text and a number above 65535 fall back to port 25;
    // blanks around a valid number do no harm.
    for (const auto& [text, port] :
         {std::pair{"587", 587}, {"abc", 25}, {"", 25}, {"70000", 25}, {" 2525 ", 2525}})
        EXPECT_EQ(SmtpPort(QString::fromLatin1(text)), port) << text;
    for (const QStringList& body :
         {QStringList{}, QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}}) {
        const QStringList page = NotificationPage(QStringLiteral("S"), body, QStringLiteral("B"));
        // Equal counts mean that the page's own lines don't end in <br>, and that an empty body
        // adds none.
        EXPECT_EQ(page.filter(QRegularExpression(QStringLiteral("<br>$"))).size(), body.size());
        // 49 fixed lines and one for each line of the body: 49 for the empty body, 52 for the
        // three lines.
        EXPECT_EQ(page.size(), 49 + body.size());
    }
}

// Through the posting pass: a sent mail is recorded, a failed one is not and says why.
TEST_F(MailSenderTest, ThePassRecordsOnlyASentMail) {
    StartPeer({QStringLiteral("--refuse"), QStringLiteral("bad@example.org")});
    StatusCycleUnit().WanIP = kIP;
    // PostingPass() is handed no mail fields, so they have to be saved before it runs.
    SaveSmtp(Fields());
    // Opens the key without creating it and reads it anew at each call; a missing key gives an
    // empty string, which differs from any IP.
    const auto lastUpdated = [] {
        TRegistry reg;
        return reg.OpenKey(ProductSubKey(QStringLiteral("SMTP")), false)
                   ? reg.ReadString(QStringLiteral("LastUpdated"))
                   : QString();
    };
    PostingPass(0, StatusCycleUnit().WanIP, QString(), test::PostingSettingsNow());
    EXPECT_EQ(Received().size(), 1);
    EXPECT_EQ(lastUpdated(), kIP);
    const QString eventLog =
        QString::fromUtf8(test::TempEnv::readFile(env.programFolder() + QStringLiteral("eventlog.txt")));
    EXPECT_TRUE(eventLog.contains(QStringLiteral("SMTP-Service\r\n============\r\nConnecting to 127.0.0.1:")))
        << eventLog.toStdString();

    // The same server and log go on, so the second mail differs in its recipient and, below, in
    // its IP.
    TSmtpFields f = Fields();
    f.To = QStringLiteral("bad@example.org");
    SaveSmtp(f);
    // Has to differ from the IP just recorded, so that there is something new to post.
    StatusCycleUnit().WanIP = QStringLiteral("203.0.113.8");
    EXPECT_THROW(PostingPass(0, StatusCycleUnit().WanIP, QString(), test::PostingSettingsNow()),
                 ETransferError);
    EXPECT_EQ(Received().size(), 1);
    EXPECT_EQ(lastUpdated(), kIP);
    const QString after =
        QString::fromUtf8(test::TempEnv::readFile(env.programFolder() + QStringLiteral("eventlog.txt")));
    EXPECT_TRUE(after.contains(QStringLiteral("550 5.1.1 No such user here\r\n"))) << after.toStdString();
    // The reason follows the connection's last status line, so the log shows first the exchange
    // with the server and then the failure.
    EXPECT_TRUE(after.contains(
        QStringLiteral("Disconnected.\r\nMail through 127.0.0.1:%1 failed: ").arg(peer->port())))
        << after.toStdString();
}

} // namespace
} // namespace kx
