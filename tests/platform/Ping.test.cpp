// Reachability of a host: the ICMP echo where the system allows this user the datagram socket,
// else a TCP connection that stands in and says so.

#include "platform/Ping.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace kx {

TEST(Ping, LoopbackAnswersByEchoOrByTheStandInConnection) {
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost, 0));
    const TPingResult open = SystemPing(QStringLiteral("127.0.0.1"), 200, listening.serverPort());
    EXPECT_TRUE(open.Reached);

    const quint16 closedPort = listening.serverPort();
    listening.close();
    const TPingResult closed = SystemPing(QStringLiteral("127.0.0.1"), 200, closedPort);
    EXPECT_EQ(closed.ByTcp, open.ByTcp);
    // An echo reaches the host whatever listens; the stand-in needs the port.
    EXPECT_EQ(closed.Reached, !closed.ByTcp);
}

TEST(Ping, UnknownHostIsUnreachable) {
    EXPECT_FALSE(SystemPing(QStringLiteral("no host name"), 200, 37).Reached);
}

} // namespace kx
