// Our time server and our time client against each other on 127.0.0.1, Debian's rdate as an
// independent client of the server, and the client's verdict on peers that misbehave.

#include "monitor/core/servers/TimeServer.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/servers/TimeClient.h"
#include "platform/TimeProtocol.h"
#include "tests/support/FakeTimeSync.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/ScriptedTimePeer.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace kx::test {

namespace {

// Seconds since 1970 for a moment given in UTC, so the expected values do not depend on the zone
// of the machine that runs the tests.
qint64 Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

struct TimeServerFixture : ::testing::Test {
    FreshUnits fresh;
    TempEnv env;
    // Declared last, so it is destroyed first, while the temporary environment still exists.
    TIdTimeServer server;

    TimeServerFixture() {
        server.DefaultPort = 0;
        server.BindAddress = QHostAddress::LocalHost;
        TimeClientUnit().EarliestUtcSeconds = Utc(2020, 1, 1);
    }
    ~TimeServerFixture() override { server.Stop(); }
    TIdTime Client() const {
        TIdTime client;
        client.Host = QStringLiteral("127.0.0.1");
        client.Port = server.ListenPort();
        return client;
    }
};

} // namespace

TEST_F(TimeServerFixture, ClientReadsTheServersTimeAlsoAfterThe2036Rollover) {
    FakeClock clock;
    for (const qint64 moment : {Utc(2026, 12, 19, 9, 30, 5), Utc(2036, 2, 7, 6, 28, 15),
                                Utc(2036, 2, 7, 6, 28, 17), Utc(2040, 1, 1)}) {
        SCOPED_TRACE(moment);
        clock.SetNow(moment);
        ASSERT_TRUE(server.Start());
        const TTimeAnswer answer = Client().Ask();
        EXPECT_EQ(answer.Kind, TTimeAnswer::TKind::Time) << answer.Why.toStdString();
        EXPECT_EQ(answer.ServerUtcSeconds, moment);
        const TTimeSyncResult r = SetClockFrom(answer);
        EXPECT_TRUE(r.Set);
        EXPECT_EQ(r.ServerUtcSeconds, moment);
        ASSERT_FALSE(clock.Sets().empty());
        EXPECT_EQ(clock.Sets().back(), moment);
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

TEST_F(TimeServerFixture, ClientTakesOnlyFourBytesAndTheEndOfAPlausibleTime) {
    using K = TTimeAnswer::TKind;
    using End = ScriptedTimePeer::TEnd;
    const qint64 now = Utc(2026, 12, 19, 9, 30);
    const auto count = [](qint64 utc) {
        QByteArray b(4, '\0');
        qToBigEndian(TimeProtocolCount(utc), b.data());
        return b;
    };
    FakeClock clock;
    const struct {
        const char* what;
        QByteArray bytes;
        End end;
        qint64 clockNow;
        K kind;
        const char* why; // a part of the text; "" for none
    } peers[] = {
        {"a proper time", count(now + 90), End::Close, now, K::Time, ""},
        {"an hour behind", count(now - 3600), End::Close, now, K::Time, ""},
        {"a clock before the build date takes any later time", count(now), End::Close, Utc(2000, 1, 1),
         K::Time, ""},
        {"zero", QByteArray(4, '\0'), End::Close, now, K::ZeroCount, "sent 0"},
        {"random bytes", QByteArray::fromHex("5a3c9107"), End::Close, now, K::BigStep, "(5a 3c 91 07)"},
        {"40 years ahead", count(Utc(2066, 12, 19, 9, 30)), End::Close, now, K::BigStep,
         "2066-12-19 09:30:00 UTC, 14610 days ahead of"},
        {"two days behind", count(now - 2 * 86400), End::Close, now, K::BigStep, "2 days behind"},
        {"before the build date", count(Utc(2019, 6, 1)), End::Close, now, K::Refused,
         "before this program was built"},
        {"another service's banner", QByteArray("SSH-2.0-OpenSSH_9.2\r\n"), End::Close, now, K::Refused,
         "sent at least 17 bytes (53 53 48 2d 32 2e 30 2d 4f 70 65 6e 53 53 48 5f …)"},
        {"six bytes", QByteArray::fromHex("eb0ff5a10a0d"), End::Close, now, K::Refused,
         "sent 6 bytes (eb 0f f5 a1 0a 0d); the time is 4 bytes"},
        {"an endless stream", count(now), End::Endless, now, K::Refused, "sent at least 17 bytes"},
        {"four bytes, then silence", count(now), End::Hold, now, K::Refused, "did not close within 2500 ms"},
        {"two bytes, then closed", QByteArray::fromHex("0102"), End::Close, now, K::Refused,
         "sent 2 bytes (01 02) and then closed"},
        {"accepts and never sends", QByteArray(), End::Hold, now, K::NoAnswer, "sent nothing within 2500 ms"},
    };
    for (const auto& p : peers) {
        SCOPED_TRACE(p.what);
        clock.SetNow(p.clockNow);
        const ScriptedTimePeer peer(p.bytes, p.end);
        ASSERT_NE(peer.port(), 0);
        TIdTime c;
        c.Host = QStringLiteral("127.0.0.1");
        c.Port = peer.port();
        const TTimeAnswer a = c.Ask();
        EXPECT_EQ(a.Kind, p.kind) << a.Why.toStdString();
        EXPECT_TRUE(a.Why.contains(QString::fromUtf8(p.why))) << a.Why.toStdString();
        if (a.Kind != K::Time) {
            EXPECT_TRUE(a.Why.contains(QStringLiteral("time server 127.0.0.1:%1").arg(peer.port())))
                << a.Why.toStdString();
        }
        EXPECT_EQ(peer.connections(), 1);
    }

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    TIdTime c;
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = closed.serverPort();
    closed.close();
    const TTimeAnswer a = c.Ask();
    EXPECT_EQ(a.Kind, TTimeAnswer::TKind::NoAnswer);
    EXPECT_TRUE(a.Why.contains(QStringLiteral("127.0.0.1:%1").arg(c.Port))) << a.Why.toStdString();
    EXPECT_FALSE(c.Connect());
    EXPECT_TRUE(clock.Sets().empty()) << "judging sets nothing";
}

TEST_F(TimeServerFixture, AnswerComesWithinTheBoundAlsoWhenTheLookupHangs) {
    FakeTimePeer peer;
    peer.Hold(); // as a name lookup that never returns
    TIdTime c;
    c.Host = QStringLiteral("time.example");
    const TTimeAnswer a = c.Ask();
    EXPECT_EQ(a.Kind, TTimeAnswer::TKind::NoAnswer);
    EXPECT_TRUE(a.Why.contains(QStringLiteral("time server time.example:37: no answer within 5000 ms")))
        << a.Why.toStdString();
    peer.Release();
}

} // namespace kx::test
