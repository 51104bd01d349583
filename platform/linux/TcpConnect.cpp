/*
 * Opens a TCP connection to a host name or address within a time limit. ConnectTcp() resolves the
 * name and tries the addresses in the resolver's order until one connects, and ConnectOne() does
 * each attempt without blocking so that it can stop at the deadline. Both return a descriptor or
 * -1 with an error text.
 */
#include "platform/linux/TcpConnect.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kx::linux_net {

// Monotonic time, so setting the system clock neither shortens nor extends a deadline.
long long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

namespace {

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// One address: a non-blocking connect, waited for until Deadline. -1 and Error on failure.
int ConnectOne(const addrinfo& a, long long deadline, QString& error) {
    const int fd = socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
    if (fd < 0) {
        error = ErrnoText(errno);
        return -1;
    }
    if (connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            error = ErrnoText(errno);
            close(fd);
            return -1;
        }
        for (;;) {
            // Worked out anew on each pass, so interrupted waits do not add up to more than the
            // limit.
            const long long left = deadline - NowMs();
            if (left <= 0) {
                error = QStringLiteral("no connection within the time-out");
                close(fd);
                return -1;
            }
            pollfd p{fd, POLLOUT, 0};
            const int n = poll(&p, 1, static_cast<int>(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                continue; // the deadline check above ends it
            int soError = 0;
            socklen_t len = sizeof soError;
            // poll also wakes when the attempt has failed; only SO_ERROR tells the two outcomes
            // apart.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            if (soError != 0) {
                error = ErrnoText(soError);
                close(fd);
                return -1;
            }
            break;
        }
    }
    // Back to blocking; readers wait with poll.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

// The caller owns the returned descriptor and must close it. Look at error only after -1: a
// success can leave the text of an earlier address that failed.
int ConnectTcp(const QString& host, unsigned short port, int timeoutMs, QString& error) {
    // One deadline covers all addresses, and lookup time counts too: with 5000 ms, if lookup and
    // the first address use 3000, the second has 2000 left.
    const long long deadline = NowMs() + timeoutMs;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray name = host.trimmed().toUtf8();
    const QByteArray service = QByteArray::number(port);
    const int rc = getaddrinfo(name.constData(), service.constData(), &hints, &found);
    if (rc != 0) {
        error = QStringLiteral("cannot resolve %1: %2").arg(host, QString::fromLocal8Bit(gai_strerror(rc)));
        return -1;
    }
    int fd = -1;
    for (const addrinfo* a = found; a && fd < 0; a = a->ai_next)
        fd = ConnectOne(*a, deadline, error);
    freeaddrinfo(found);
    return fd;
}

} // namespace kx::linux_net
