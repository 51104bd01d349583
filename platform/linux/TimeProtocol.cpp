/*
 * Asks a server over TCP for a four-byte count and returns it as a number, or just tests whether
 * the server accepts a connection. Both methods connect through ConnectTcp, own the socket it
 * returns and close it before they leave. Failures of ReadCount surface as ETimeProtocolError with
 * host and port in the text, while CanConnect turns them into false.
 */
#include "platform/TimeProtocol.h"

#include "platform/Installed.h"

#include "platform/linux/TcpConnect.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kx {

TTimeProtocol::~TTimeProtocol() = default;

namespace {

class TSocketTimeProtocol final : public TTimeProtocol {
public:
    quint32 ReadCount(const QString& host, quint16 port) override {
        const QString where = host + QLatin1Char(':') + QString::number(port);
        QString error;
        const int fd = linux_net::ConnectTcp(host, port, kConnectTimeoutMs, error);
        if (fd < 0)
            throw ETimeProtocolError(QStringLiteral("time server %1: %2").arg(where, error).toStdString());
        unsigned char count[4];
        size_t got = 0;
        // One deadline covers the whole answer, so a server that sends a byte now and then cannot
        // stretch the wait. It starts after the connection stands, so connecting and reading have
        // separate limits.
        const long long deadline = linux_net::NowMs() + kReadTimeoutMs;
        while (got < sizeof count) {
            const long long left = deadline - linux_net::NowMs();
            // A poll that runs out of time comes back here through the loop, and this test
            // supplies its message.
            if (left <= 0) {
                error = QStringLiteral("no answer within %1 ms").arg(kReadTimeoutMs);
                break;
            }
            pollfd p{fd, POLLIN, 0};
            const int n = poll(&p, 1, static_cast<int>(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                continue;
            // The count may arrive in pieces: after one byte, the next call asks for three at
            // count + 1.
            const ssize_t r = recv(fd, count + got, sizeof count - got, 0);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                error = r == 0 ? QStringLiteral("closed after %1 of 4 bytes").arg(got)
                               : QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            got += static_cast<size_t>(r);
        }
        close(fd);
        // The socket is already closed here, so the throw cannot leak it.
        if (got < sizeof count)
            throw ETimeProtocolError(QStringLiteral("time server %1: %2").arg(where, error).toStdString());
        // Network order: the bytes 00 00 01 02 give 258.
        return qFromBigEndian<quint32>(count);
    }

    bool CanConnect(const QString& host, quint16 port) override {
        QString error;
        const int fd = linux_net::ConnectTcp(host, port, kConnectTimeoutMs, error);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }
};

TInstalled<TTimeProtocol> installed;

} // namespace

TTimeProtocol& TimeProtocol() {
    static TSocketTimeProtocol real;
    return installed.Get(real);
}

void SetTimeProtocol(TTimeProtocol* client) {
    installed.Set(client);
}

} // namespace kx
