// The port mapper relays a telnet session to the router and nowhere else; the client rule it shares
// with the status proxy.

#include "monitor/core/servers/MappedPortTCP.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/servers/StatusProxyServer.h"
#include "monitor/core/settings/RouterAccess.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/tray/Settings.h"
#include "monitor/core/tray/TrayMenu.h"
#include "platform/Registry.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/ScriptedTelnetPeer.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kx::test {

namespace {

// Serves this thread's events until Condition holds, at most Ms.
bool Spin(const std::function<bool()>& condition, int ms = 5000) {
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A client from Source, a loopback address.
std::unique_ptr<QTcpSocket> Connect(quint16 port, const char* source = "127.0.0.1") {
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(QString::fromLatin1(source)));
    socket->connectToHost(QHostAddress::LocalHost, port);
    // The mapper may let a client go at once: either state ends the wait.
    Spin([&] {
        const auto state = socket->state();
        return state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState;
    });
    return socket;
}

quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

struct MappedPortFixture : ::testing::Test {
    TempEnv env;
    MappedPortFixture() { test::FreshUnits::Reset(); }
    ~MappedPortFixture() override {
        IdMappedPortTCP1().Stop();
        ResetAllUnits();
    }
    QString EventLog() { return QString::fromUtf8(TempEnv::readFile(EventLogPath())); }
};

} // namespace

TEST_F(MappedPortFixture, TelnetRoutingOfTheStatusProxyForwardsASessionToTheRouter) {
    ScriptedTelnetPeer router(0, {QByteArray("\xff\xfd\x18login: ", 10), "router# ", 0});
    ScriptedTelnetPeer elsewhere(0, {});
    ASSERT_TRUE(router.listening());
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(ProductKey) + QStringLiteral("\\StatusProxy"), true));
        reg.WriteBool(QStringLiteral("Active"), true);
        reg.WriteString(QStringLiteral("Port"), QStringLiteral("18088"));
        reg.WriteBool(QStringLiteral("TelnetRouting"), true);
    }
    frmSettings::Unit().Window.Fields.RouterAddress.Text = QStringLiteral(" 127.0.0.1 ");
    SetRouterAccess({QStringLiteral("127.0.0.2"), {}, {}, {}});
    TMappedPortTCP& mapper = IdMappedPortTCP1();
    mapper.DefaultPort = 0;
    mapper.MappedPort = router.port();
    UpdateMenu();
    ASSERT_TRUE(mapper.Active());
    // The router is reached through the loopback interface: only that address listens.
    EXPECT_EQ(mapper.ListenAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(mapper.MappedHost, QStringLiteral("127.0.0.1"));
    // The proxy follows the router its requests go to.
    EXPECT_TRUE(IdHTTPServer1().Active());
    EXPECT_EQ(IdHTTPServer1().RouterAddress, QStringLiteral("127.0.0.2"));

    auto client = Connect(mapper.ListenPort());
    QByteArray seen;
    ASSERT_TRUE(Spin([&] {
        seen += client->readAll();
        return seen.contains("login: ");
    }));
    EXPECT_TRUE(seen.startsWith("\xff\xfd\x18"));
    client->write("admin\r\n");
    ASSERT_TRUE(Spin([&] {
        seen += client->readAll();
        return seen.contains("router# ");
    }));
    EXPECT_EQ(ScriptedTelnetPeer::Data(router.received(0)), QByteArray("admin\r\n"));

    // The client leaves: the router's side is closed too.
    client->disconnectFromHost();
    EXPECT_TRUE(Spin([&] { return router.closed(0) && mapper.ConnectionCount() == 0; }));
    EXPECT_EQ(router.connections(), 1);
    EXPECT_EQ(elsewhere.connections(), 0);

    // The proxy switched off stops the mapper.
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(ProductKey) + QStringLiteral("\\StatusProxy"), false));
        reg.WriteBool(QStringLiteral("Active"), false);
    }
    UpdateMenu();
    EXPECT_FALSE(mapper.Active());
    EXPECT_FALSE(IdHTTPServer1().Active());
}

TEST_F(MappedPortFixture, RefusesWithoutARouterAndClosesWhatItCannotRelay) {
    TMappedPortTCP mapper;
    mapper.DefaultPort = 0;
    EXPECT_FALSE(mapper.Start());
    EXPECT_TRUE(EventLog().contains(QStringLiteral("the router address is empty")));

    // A router that does not answer: the client is let go and the failure logged.
    mapper.MappedHost = QStringLiteral("127.0.0.1");
    mapper.MappedPort = ClosedPort();
    ASSERT_TRUE(mapper.Start());
    auto client = Connect(mapper.ListenPort());
    EXPECT_TRUE(Spin([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(EventLog().contains(QStringLiteral("to the router 127.0.0.1:")));
    mapper.Stop();

    // One address gets kMaxPerAddress connections, the others may take the rest; connections
    // beyond either bound are turned away and the others stay. A flood of refusals writes one block
    // a minute, which then counts the ones it did not report.
    qint64 now = 1000;
    LanClientsUnit().MonotonicMs = [&now] { return now; };
    ScriptedTelnetPeer router(0, {QByteArray("hi"), {}, 0});
    mapper.MappedPort = router.port();
    ASSERT_TRUE(mapper.Start());
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    const auto turnAway = [&](const char* source) {
        auto extra = Connect(mapper.ListenPort(), source);
        EXPECT_TRUE(Spin([&] { return extra->state() == QAbstractSocket::UnconnectedState; }));
    };
    for (int i = 0; i < TMappedPortTCP::kMaxPerAddress; ++i)
        clients.push_back(Connect(mapper.ListenPort(), "127.0.0.2"));
    ASSERT_TRUE(Spin([&] { return mapper.ConnectionCount() == TMappedPortTCP::kMaxPerAddress; }));
    turnAway("127.0.0.2");
    EXPECT_TRUE(EventLog().contains(
        QStringLiteral("Port mapper: turned away 127.0.0.2, 4 connections from it are open already")));
    now += 60000;
    const char* const others[] = {"127.0.0.1", "127.0.0.3", "127.0.0.4"};
    for (int i = TMappedPortTCP::kMaxPerAddress; i < TMappedPortTCP::kMaxConnections; ++i)
        clients.push_back(Connect(mapper.ListenPort(), others[i % 3]));
    ASSERT_TRUE(Spin([&] { return mapper.ConnectionCount() == TMappedPortTCP::kMaxConnections; }));
    const auto refusalBlocks = [&] {
        return EventLog().count(QStringLiteral("Port mapper: turned away 127.0.0.5"));
    };
    const auto turnAwayOne = [&] { turnAway("127.0.0.5"); };
    for (int i = 0; i < 5; ++i)
        turnAwayOne();
    EXPECT_EQ(mapper.ConnectionCount(), TMappedPortTCP::kMaxConnections);
    EXPECT_EQ(refusalBlocks(), 1);
    now += 59999;
    turnAwayOne();
    EXPECT_EQ(refusalBlocks(), 1);
    now += 1;
    turnAwayOne();
    EXPECT_EQ(refusalBlocks(), 2);
    EXPECT_TRUE(
        EventLog().contains(QStringLiteral("5 further clients were turned away since the last report")));

    // Stopping ends every relayed session.
    mapper.Stop();
    EXPECT_FALSE(mapper.Active());
    EXPECT_TRUE(Spin([&] {
        for (const auto& c : clients)
            if (c->state() != QAbstractSocket::UnconnectedState)
                return false;
        return true;
    }));
}

TEST_F(MappedPortFixture, ASilentConnectionIsClosed) {
    // Silent both ways after the router's prompt, or a client that has said nothing since it
    // connected, whatever the router sent: either way the slot is given up on both sides.
    const struct {
        const char* name;
        int idleMs, firstWordMs;
    } cases[] = {{"silent both ways", 300, 10 * 60 * 1000}, {"the client says nothing", 10 * 60 * 1000, 300}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        MappedPortUnit().IdleTimeoutMs = k.idleMs;
        MappedPortUnit().FirstWordTimeoutMs = k.firstWordMs;
        ScriptedTelnetPeer router(0, {QByteArray("login: "), {}, 0});
        TMappedPortTCP mapper;
        mapper.DefaultPort = 0;
        mapper.MappedHost = QStringLiteral("127.0.0.1");
        mapper.MappedPort = router.port();
        ASSERT_TRUE(mapper.Start());
        auto client = Connect(mapper.ListenPort());
        QByteArray seen;
        ASSERT_TRUE(Spin([&] {
            seen += client->readAll();
            return seen.contains("login: ");
        }));
        EXPECT_TRUE(Spin([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_TRUE(Spin([&] { return router.closed(0) && mapper.ConnectionCount() == 0; }));
    }
    EXPECT_FALSE(EventLog().contains(QStringLiteral("Port mapper")));
}

TEST(LanClients, OnlyThisPCAndTheLanTowardsTheRouterAreServed) {
    const TSubnet lan{QHostAddress(QStringLiteral("192.168.1.10")), 24};
    const TSubnet unknown{QHostAddress(), -1};
    const struct {
        const char* client;
        TSubnet lan;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", lan, true},
        {"127.0.0.2", unknown, true},
        {"::1", lan, true},
        {"::ffff:127.0.0.1", unknown, true},
        {"192.168.1.77", lan, true},
        {"::ffff:192.168.1.200", lan, true},
        {"192.168.1.77", unknown, false},
        {"192.168.2.1", lan, false},
        {"203.0.113.5", lan, false},
        {"::ffff:203.0.113.5", lan, false},
        {"2001:db8::5", lan, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        EXPECT_EQ(IsLanClientAllowed(QHostAddress(QString::fromLatin1(c.client)), c.lan), c.allowed);
    }
    // The LAN is that of the interface that holds the router's address.
    const TSubnet loopback = LanSubnetTowards(QStringLiteral(" 127.0.0.1 "));
    EXPECT_EQ(loopback.first, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(loopback.second, 8);
    EXPECT_TRUE(LanSubnetTowards(QStringLiteral("router.example")).first.isNull());
}

TEST(LanClients, ARouterGivenByNameIsResolvedWithoutWaiting) {
    TLanClients clients(QStringLiteral("Test"));
    clients.Follow(QStringLiteral("localhost"));
    // Only this PC until the name is known.
    EXPECT_TRUE(clients.Lan().first.isNull());
    ASSERT_TRUE(Spin([&] { return !clients.Lan().first.isNull(); }));
    EXPECT_TRUE(clients.Lan().first.isLoopback());
    clients.Clear();
    EXPECT_TRUE(clients.Lan().first.isNull());
}

} // namespace kx::test
