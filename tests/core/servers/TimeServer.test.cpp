// Our time server and our time client against each other on 127.0.0.1, Debian's rdate as an
// independent client of the server, and the client's failures against peers that misbehave.

#include "monitor/core/servers/TimeServer.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/servers/TimeClient.h"
#include "platform/TimeProtocol.h"
#include "tests/support/FakeTimeSync.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace kx::test {

namespace {

// Seconds since 1970 for a moment given in UTC, so the expected values do not depend on the zone
// of the machine that runs the tests.
qint64 Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

// Port 0 lets the system choose a free port, so test runs cannot collide on a fixed one. Client()
// takes the real port from ListenPort() at the time of the call and therefore belongs after
// Start().
struct TimeServerFixture : ::testing::Test {
    FreshUnits fresh;
    TempEnv env;
    // Declared last, so it is destroyed first, while the temporary environment still exists.
    TIdTimeServer server;

    TimeServerFixture() {
        server.DefaultPort = 0;
        server.BindAddress = QHostAddress::LocalHost;
    }
    // An ASSERT leaves the test body early, so the server is stopped here. This also runs after a
    // test that has already called Stop() or whose Start() failed.
    ~TimeServerFixture() override { server.Stop(); }
    TIdTime Client() const {
        TIdTime client;
        client.Host = QStringLiteral("127.0.0.1");
        client.Port = server.ListenPort();
        return client;
    }
};

// A peer on its own thread that takes one connection, sends Bytes and closes, or with Hold
// keeps the connection silent until the test ends.
class OneShotPeer {
public:
    // Returns once the thread has published its port or 5 seconds have passed. If listening
    // failed, port() stays 0, which the test checks before it connects.
    OneShotPeer(QByteArray bytes, bool hold) {
        // The listener is created inside the thread because Qt sockets belong to the thread that
        // makes them. The bytes are captured by value, since the parameter is gone when the
        // constructor returns.
        thread_.reset(QThread::create([this, bytes, hold] {
            QTcpServer listener;
            if (!listener.listen(QHostAddress::LocalHost, 0))
                return;
            port_ = listener.serverPort();
            if (!listener.waitForNewConnection(10000))
                return;
            // The listener is the parent of this socket. Being declared later, the pointer deletes
            // the socket first and the listener then no longer owns it.
            std::unique_ptr<QTcpSocket> s(listener.nextPendingConnection());
            s->write(bytes);
            s->waitForBytesWritten(2000);
            // The client ends this wait by giving up and closing. The 10 seconds lie well above
            // its own limit of 2500 ms, so it is the client's timeout that gets tested.
            if (hold)
                s->waitForDisconnected(10000);
            s->disconnectFromHost();
        }));
        thread_->start();
        const QDeadlineTimer deadline(5000);
        while (port_ == 0 && !deadline.hasExpired())
            QThread::msleep(5);
    }
    // The thread writes port_ through this, so it has to finish before the members go.
    ~OneShotPeer() { thread_->wait(15000); }
    quint16 port() const { return port_; }

private:
    // Written by the peer's thread and polled by the test's thread, hence atomic; 0 means not
    // listening yet.
    std::atomic<quint16> port_{0};
    std::unique_ptr<QThread> thread_;
};

} // namespace

TEST_F(TimeServerFixture, ClientReadsTheServersTimeAlsoAfterThe2036Rollover) {
    FakeClock clock;
    // The 32-bit count of seconds since 1900 wraps at 06:28:16 on that day in 2036. The second
    // moment is thus the last count before the wrap, 0xFFFFFFFF, and the third is count 1.
    for (const qint64 moment : {Utc(2026, 12, 19, 9, 30, 5), Utc(2036, 2, 7, 6, 28, 15),
                                Utc(2036, 2, 7, 6, 28, 17), Utc(2040, 1, 1)}) {
        SCOPED_TRACE(moment);
        clock.SetNow(moment);
        ASSERT_TRUE(server.Start());
        EXPECT_EQ(Client().DateTime(), moment);
        const TTimeSyncResult r = Client().SyncTime();
        EXPECT_TRUE(r.Set);
        EXPECT_EQ(r.ServerUtcSeconds, moment);
        // Fatal on purpose, because back() on an empty list is undefined.
        ASSERT_FALSE(clock.Sets().empty());
        EXPECT_EQ(clock.Sets().back(), moment);
        // Stopping in each round also covers restarting the same object. The next round may get
        // another port, which Client() reads anew.
        server.Stop();
        EXPECT_FALSE(server.Active());
    }
}

TEST_F(TimeServerFixture, ServerAnswersManyClientsOneAfterAnother) {
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.Start()); // a running server stays as it is
    const quint16 port = server.ListenPort();
    for (int i = 0; i < 100; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(s.waitForConnected(5000));
        QByteArray got;
        const QDeadlineTimer deadline(5000);
        // Runs until the server closes the connection or 5 seconds are over. The short wait lets
        // the state be looked at again at least every 100 ms.
        while (s.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired())
            if (s.waitForReadyRead(100))
                got += s.readAll();
        // Bytes that arrived together with the close are still in the socket's buffer after the
        // loop.
        got += s.readAll();
        ASSERT_EQ(got.size(), 4) << "connection " << i;
        EXPECT_NE(s.state(), QAbstractSocket::ConnectedState) << "closed after the count";
    }
}

TEST_F(TimeServerFixture, RdateReadsOurServer) {
    // With folders given, the search covers just these and not PATH, where /usr/sbin is often
    // missing for ordinary users.
    const QString rdate = QStandardPaths::findExecutable(
        QStringLiteral("rdate"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    ASSERT_FALSE(rdate.isEmpty()) << "Debian's rdate is a test package (scripts/install-deps --tests)";
    FakeClock clock(Utc(2030, 6, 1, 12, 0, 0));
    ASSERT_TRUE(server.Start());
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Zone and language are fixed because the printed text is compared below.
    e.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    e.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(e);
    // With -p rdate prints the time and leaves the system clock alone; -o names the port, as the
    // server is not on the standard one.
    p.start(rdate, {QStringLiteral("-p"), QStringLiteral("-4"), QStringLiteral("-o"),
                    QString::number(server.ListenPort()), QStringLiteral("127.0.0.1")});
    // Served while it runs: the server has its own thread, this one only waits.
    ASSERT_TRUE(p.waitForFinished(15000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    // Date and year are looked for separately, so a zone name printed between them does not
    // matter.
    EXPECT_TRUE(out.contains(QStringLiteral("Sat Jun  1 12:00:00")) && out.contains(QStringLiteral("2030")))
        << out.toStdString();
}

TEST_F(TimeServerFixture, PortInUseIsLogged) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    // The listener above stays open for the whole test, so the server's own attempt on this port
    // must fail.
    server.DefaultPort = taken.serverPort();
    EXPECT_FALSE(server.Start());
    EXPECT_FALSE(server.Active());
    const QString log = QString::fromUtf8(TempEnv::readFile(EventLogPath()));
    EXPECT_TRUE(log.contains(QStringLiteral("Time server: cannot listen on port %1").arg(taken.serverPort())))
        << log.toStdString();
}

TEST_F(TimeServerFixture, ClientFailsOnPeersThatGiveNoCount) {
    {
        // Listening and closing again yields a port number that was free a moment ago, so a
        // connection to it is refused.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        TIdTime c;
        c.Host = QStringLiteral("127.0.0.1");
        c.Port = port;
        // The same refusal reaches the caller in two ways: DateTime() throws, Connect() returns
        // false.
        EXPECT_THROW(c.DateTime(), ETimeProtocolError);
        EXPECT_FALSE(c.Connect());
    }
    const struct {
        const char* what;
        QByteArray bytes;
        bool hold;
        const char* message;
    } peers[] = {
        {"two bytes, then closed", QByteArray("\x01\x02", 2), false, "closed after 2 of 4 bytes"},
        {"silent", QByteArray(), true, "no answer within 2500 ms"},
    };
    for (const auto& peer : peers) {
        SCOPED_TRACE(peer.what);
        OneShotPeer p(peer.bytes, peer.hold);
        ASSERT_NE(p.port(), 0);
        TIdTime c;
        c.Host = QStringLiteral("127.0.0.1");
        c.Port = p.port();
        // Caught by hand instead of with EXPECT_THROW, because the message must give the reason
        // and also the host and port.
        try {
            c.DateTime();
            ADD_FAILURE() << "no error";
        } catch (const ETimeProtocolError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(peer.message))) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("127.0.0.1:%1").arg(p.port())))
                << e.what();
        }
    }
}

} // namespace kx::test
