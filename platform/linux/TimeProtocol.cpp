#include "platform/TimeProtocol.h"

#include "platform/Installed.h"

#include "platform/linux/TcpConnect.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kx {

TTimeProtocol::~TTimeProtocol() = default;

namespace {

// Closes the socket however the read ends.
class TSocket {
public:
    explicit TSocket(int fd) : fd_(fd) {}
    ~TSocket() { close(fd_); }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

class TSocketTimeProtocol final : public TTimeProtocol {
public:
    TTimeReply Read(const QString& host, quint16 port) override {
        QString error;
        const int fd = linux_net::ConnectTcp(host, port, kConnectTimeoutMs, error);
        if (fd < 0)
            throw ETimeProtocolError(QStringLiteral("time server %1:%2: %3")
                                         .arg(host.trimmed())
                                         .arg(port)
                                         .arg(error)
                                         .toStdString());
        const TSocket socket(fd);
        TTimeReply reply;
        const long long deadline = linux_net::NowMs() + kReadTimeoutMs;
        // One byte past the dump tells that there was more.
        constexpr qint64 kEnough = kHeadBytes + 1;
        // Past the fourth byte the answer is wrong anyway: wait only a moment for its end.
        constexpr long long kTailWaitMs = 200;
        while (reply.Size < kEnough) {
            const long long left = deadline - linux_net::NowMs();
            const long long wait = reply.Size > 4 ? std::min(left, kTailWaitMs) : left;
            if (wait <= 0)
                break;
            pollfd p{fd, POLLIN, 0};
            const int n = poll(&p, 1, static_cast<int>(wait));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                reply.Error = QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            if (n == 0) {
                if (reply.Size > 4)
                    break;
                continue; // the deadline check above ends it
            }
            char buffer[kEnough];
            const ssize_t r = recv(fd, buffer, static_cast<size_t>(kEnough - reply.Size), 0);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                reply.Error = QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            if (r == 0) {
                reply.Ended = true;
                break;
            }
            reply.Head.append(buffer, std::min<qsizetype>(kHeadBytes - reply.Head.size(), r));
            reply.Size += r;
        }
        return reply;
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
