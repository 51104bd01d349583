// The telnet road against a scripted peer and the FTP road against a real FTP server
// (pyftpdlib), both on 127.0.0.1.

#include "tests/core/ExecutorFixture.h"

#include "monitor/core/request/RequestText.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScriptedTelnetPeer.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTimer>

#include <memory>
#include <thread>

#include <unistd.h>

namespace kx::test {
namespace {

// Option requests of a router: echo and suppress-go-ahead offered, terminal type and window size
// asked for, then the terminal type itself.
const QByteArray kNegotiation = QByteArray::fromHex("fffb01fffb03fffd18fffd1ffffa1801fff0");

class TelnetRoad : public ExecutorFixture {
protected:
    // Port 23 where we may bind it (as root, like CI), else a free port handed to the executor.
    std::unique_ptr<ScriptedTelnetPeer> StartPeer(ScriptedTelnetPeer::Script script) {
        std::unique_ptr<ScriptedTelnetPeer> peer;
        if (geteuid() == 0)
            peer = std::make_unique<ScriptedTelnetPeer>(23, script);
        if (!peer || !peer->listening())
            peer = std::make_unique<ScriptedTelnetPeer>(0, script);
        RequestExecutorUnit().TelnetPort = peer->port();
        return peer;
    }
};

TEST_F(TelnetRoad, DialPageSendsTheExpandedLine) {
    auto peer = StartPeer({kNegotiation});
    const QString dial = QStringLiteral("http://%20:se%5Bcr%5Det@127.0.0.1:80/telnet:[pw][13]7[13]d[13]");

    QString answer = QStringLiteral("before");
    ExecuteUrl(dial, answer);
    ASSERT_TRUE(ScriptedTelnetPeer::waitFor([&] { return peer->received(0).contains('\n'); }, 5000));
    // The password (with its "[" and "]" untouched), CR, "7", CR, "d", CR, then the line end.
    EXPECT_EQ(ScriptedTelnetPeer::Data(peer->received(0)), QByteArray("se[cr]et\r7\rd\r\r\n"));
    EXPECT_EQ(answer, QStringLiteral("Telnet: [pw]\r7\rd\r sendt")); // a send log, also without collecting

    // The answers to the router's requests may follow the line.
    const QByteArray terminalType("\xff\xfa\x18\x00"
                                  "dumb\xff\xf0",
                                  10);
    ASSERT_TRUE(ScriptedTelnetPeer::waitFor(
        [&] { return ScriptedTelnetPeer::Commands(peer->received(0)).contains(terminalType); }, 5000));
    const QList<QByteArray> commands = ScriptedTelnetPeer::Commands(peer->received(0));
    EXPECT_TRUE(commands.contains(QByteArray::fromHex("fffe01"))); // DONT echo
    EXPECT_TRUE(commands.contains(QByteArray::fromHex("fffe03"))); // DONT suppress-go-ahead
    EXPECT_TRUE(commands.contains(QByteArray::fromHex("fffb18"))); // WILL terminal type
    EXPECT_TRUE(commands.contains(QByteArray::fromHex("fffc1f"))); // WONT window size

    // A script gets the send log, with "[pw]" where the password went.
    QString log;
    ExecuteText(QStringLiteral("telnet"), QStringLiteral("%20:se%5Bcr%5Det@127.0.0.1:23"),
                QStringLiteral("[pw][13]7[13]d[13]~#~show ip~#~"), true, log);
    EXPECT_EQ(log, QStringLiteral("Telnet: [pw]\r7\rd\r sendt\r\nTelnet: show ip sendt"));
}

TEST_F(TelnetRoad, ErrorsReachTheCaller) {
    auto peer = StartPeer({});
    QString answer;
    // A second "[pw]" is read as a character code.
    EXPECT_THROW(ExecuteText(QStringLiteral("telnet"), QStringLiteral("u:pw@127.0.0.1"),
                             QStringLiteral("[pw][pw]~#~"), true, answer),
                 EConvertError);
    EXPECT_THROW(ExecuteText(QStringLiteral("telnet"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("a[1a]~#~"), true, answer),
                 EConvertError);
    // Lines before the bad one stay sent.
    EXPECT_THROW(ExecuteText(QStringLiteral("telnet"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("first~#~bad[x]~#~"), true, answer),
                 EConvertError);
    EXPECT_TRUE(ScriptedTelnetPeer::waitFor(
        [&] { return ScriptedTelnetPeer::Data(peer->received(2)) == QByteArray("first\r\n"); }, 5000));

    // Nobody listens: refused, and ExecuteUrl keeps the answer it had.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    RequestExecutorUnit().TelnetPort = closed.serverPort();
    closed.close();
    EXPECT_THROW(ExecuteText(QStringLiteral("telnet"), QStringLiteral("127.0.0.1"), QStringLiteral("x~#~"),
                             true, answer),
                 ETelnetError);
    answer = QStringLiteral("kept");
    ExecuteUrl(QStringLiteral("/telnet:127.0.0.1/x~#~"), answer);
    EXPECT_EQ(answer, QStringLiteral("kept"));
}

TEST_F(TelnetRoad, ARouterThatNeverRepliesOnlyCostsTheWait) {
    auto peer = StartPeer({QByteArray(), QByteArray()});
    RequestExecutorUnit().TelnetReplyWaitMs = 200;
    QString log;
    ExecuteText(QStringLiteral("telnet"), QStringLiteral("127.0.0.1"), QStringLiteral("one~#~two~#~"), true,
                log);
    EXPECT_EQ(log, QStringLiteral("Telnet: one sendt\r\nTelnet: two sendt"));
    EXPECT_TRUE(ScriptedTelnetPeer::waitFor(
        [&] { return ScriptedTelnetPeer::Data(peer->received(0)) == QByteArray("one\r\ntwo\r\n"); }, 5000));
}

TEST_F(TelnetRoad, TheConnectionStaysOpenUntilTheNextRequest) {
    auto peer = StartPeer({});
    QString log;
    ExecuteText(QStringLiteral("telnet"), QStringLiteral("127.0.0.1"), QStringLiteral("a~#~"), true, log);
    QThread::msleep(200);
    EXPECT_EQ(peer->connections(), 1);
    EXPECT_FALSE(peer->closed(0));
    ExecuteText(QStringLiteral("telnet"), QStringLiteral("127.0.0.1"), QStringLiteral("b~#~"), true, log);
    EXPECT_TRUE(ScriptedTelnetPeer::waitFor([&] { return peer->closed(0); }, 5000));
    EXPECT_EQ(peer->connections(), 2);
    EXPECT_FALSE(peer->closed(1));
}

TEST_F(TelnetRoad, CallsFromSeveralPlacesTakeTheClientInTurn) {
    ScriptedTelnetPeer::Script slow;
    slow.replyDelayMs = 300;
    auto peer = StartPeer(slow);
    // One call from another thread, one from the main thread, one nested in a timer of the main
    // thread while that waits: none disturbs another's connection.
    std::thread other([] {
        QString log;
        ExecuteText(QStringLiteral("telnet"), QStringLiteral("127.0.0.1"), QStringLiteral("t1~#~t2~#~"), true,
                    log);
    });
    QString nestedLog;
    QTimer::singleShot(50, [&] {
        ExecuteText(QStringLiteral("telnet"), QStringLiteral("127.0.0.1"), QStringLiteral("n1~#~n2~#~"), true,
                    nestedLog);
    });
    QString mainLog;
    ExecuteText(QStringLiteral("telnet"), QStringLiteral("127.0.0.1"), QStringLiteral("m1~#~m2~#~"), true,
                mainLog);
    other.join();
    EXPECT_EQ(mainLog, QStringLiteral("Telnet: m1 sendt\r\nTelnet: m2 sendt"));
    ASSERT_TRUE(ScriptedTelnetPeer::waitFor([&] { return peer->connections() == 3; }, 5000));
    EXPECT_EQ(nestedLog, QStringLiteral("Telnet: n1 sendt\r\nTelnet: n2 sendt"));
    QStringList streams;
    for (int i = 0; i < 3; ++i)
        streams << QString::fromLatin1(ScriptedTelnetPeer::Data(peer->received(i)));
    streams.sort();
    EXPECT_EQ(streams, (QStringList{QStringLiteral("m1\r\nm2\r\n"), QStringLiteral("n1\r\nn2\r\n"),
                                    QStringLiteral("t1\r\nt2\r\n")}));
}

class FtpRoad : public ExecutorFixture {
protected:
    FtpRoad() {
        QDir().mkpath(env.path(QStringLiteral("ftp-root")));
        server = std::make_unique<PeerProcess>(
            QStringLiteral(KX_PYTHON3),
            QStringList{QStringLiteral(KX_FTP_PEER), QStringLiteral("--root"),
                        env.path(QStringLiteral("ftp-root")), QStringLiteral("--user"),
                        QStringLiteral("john.doe"), QStringLiteral("--password"), QStringLiteral("se:cret"),
                        QStringLiteral("--anonymous"), QStringLiteral("--log"), logPath()});
    }
    QString logPath() const { return env.path(QStringLiteral("ftp-commands.log")); }
    QStringList Commands() const {
        QString text = QString::fromUtf8(TempEnv::readFile(logPath()));
        QStringList lines = text.split(QLatin1Char('\n'));
        lines.removeAll(QString());
        return lines;
    }
    QString Run(const QString& host, const QString& payload) {
        QString log;
        ExecuteText(QStringLiteral("ftp"), host, payload, true, log);
        return log;
    }
    std::unique_ptr<PeerProcess> server;
};

TEST_F(FtpRoad, LogsInAndSendsEachLine) {
    const QString log = Run(QStringLiteral("john.doe:se%3Acret@") + server->address(),
                            QStringLiteral("CWD /~#~NOOP~#~LIST~#~"));
    EXPECT_EQ(log, QStringLiteral("FTP: CWD / sendt ()\r\nFTP: NOOP sendt ()\r\nFTP: LIST sendt ()"));
    ASSERT_TRUE(
        ScriptedTelnetPeer::waitFor([&] { return Commands().contains(QStringLiteral("QUIT")); }, 5000));
    EXPECT_EQ(Commands(), (QStringList{QStringLiteral("USER john.doe"), QStringLiteral("PASS se:cret"),
                                       QStringLiteral("CWD /"), QStringLiteral("NOOP"),
                                       QStringLiteral("LIST"), QStringLiteral("QUIT")}));
}

TEST_F(FtpRoad, PortRulesAndRefusals) {
    const QString refused = QStringLiteral("FTP: ") + Language().Msg_ConnectionRefused;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString closedPort = QString::number(closed.serverPort());
    closed.close();
    const struct {
        QString host;
        bool reaches;
    } cases[] = {
        {server->address(), true},                                      // anonymous
        {QStringLiteral("john.doe:wrong@") + server->address(), false}, // login refused
        {QStringLiteral("127.0.0.1:") + closedPort, false},             // nobody listens
        {QStringLiteral("127.0.0.1:%1x").arg(server->port()), false},   // not digits: port 21
        {QStringLiteral("127.0.0.1:"), false},                          // port 21
    };
    for (const auto& c : cases) {
        const QString log = Run(c.host, QStringLiteral("NOOP~#~"));
        EXPECT_EQ(log, c.reaches ? QStringLiteral("FTP: NOOP sendt ()") : refused) << c.host.toStdString();
    }
    EXPECT_FALSE(LastRequestError().contains(QLatin1String("wrong")));
}

TEST_F(FtpRoad, AServerThatClosesAfterTheLastLineTookEveryLine) {
    EXPECT_EQ(Run(server->address(), QStringLiteral("NOOP~#~QUIT~#~")),
              QStringLiteral("FTP: NOOP sendt ()\r\nFTP: QUIT sendt ()"));
    // Closed before the last line: refused.
    EXPECT_EQ(Run(server->address(), QStringLiteral("QUIT~#~NOOP~#~NOOP~#~")),
              QStringLiteral("FTP: ") + Language().Msg_ConnectionRefused);
}

} // namespace
} // namespace kx::test
