/*
 * Tests whether a host answers, first with one ICMP echo over IPv4 and, only if the system refuses
 * the ICMP socket, with a TCP connection. SystemPing makes that choice and sets ByTcp when the
 * second way was taken. Pinger hands callers the object that runs the test, and SetPinger changes
 * what is installed there.
 */
#include "platform/Ping.h"

#include "platform/Installed.h"

#include "platform/linux/TcpConnect.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kx {

TPinger::~TPinger() = default;

namespace {

// Forbidden says that no echo could be tried, so it alone leads to TCP; Unreached is a final
// answer.
enum class TEcho { Reached, Unreached, Forbidden };

TEcho IcmpEcho(const QString& host, int timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.trimmed().toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
        return TEcho::Unreached;
    sockaddr_in to{};
    // Copied out because freeaddrinfo releases the list; the AF_INET hint makes the cast valid.
    to = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return errno == EACCES || errno == EPERM || errno == EPROTONOSUPPORT ? TEcho::Forbidden
                                                                             : TEcho::Unreached;
    // Shared by all calls, so that concurrent pings carry different numbers; it wraps to 0 after
    // 65535.
    static std::atomic<unsigned short> sequence{0};
    const unsigned short seq = ++sequence;
    icmphdr request{};
    request.type = ICMP_ECHO;
    request.un.echo.sequence = htons(seq); // the kernel sets the identifier and the checksum
    TEcho result = TEcho::Unreached;
    if (sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
        static_cast<ssize_t>(sizeof request)) {
        const long long deadline = linux_net::NowMs() + timeoutMs;
        for (;;) {
            // Recomputed each round: with 1000 ms allowed, an unrelated packet after 300 ms leaves
            // 700 for the next poll.
            const long long left = deadline - linux_net::NowMs();
            if (left <= 0)
                break;
            pollfd p{fd, POLLIN, 0};
            // A timeout or an interrupted wait goes back to the deadline check, which alone ends
            // the loop without a reply.
            if (poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            unsigned char reply[1500];
            const ssize_t n = recv(fd, reply, sizeof reply, 0);
            if (n >= static_cast<ssize_t>(sizeof(icmphdr))) {
                icmphdr header{};
                std::copy(reply, reply + sizeof header, reinterpret_cast<unsigned char*>(&header));
                if (header.type == ICMP_ECHOREPLY && ntohs(header.un.echo.sequence) == seq) {
                    result = TEcho::Reached;
                    break;
                }
            }
        }
    }
    close(fd);
    return result;
}

class TSystemPinger final : public TPinger {
public:
    TPingResult Ping(const QString& host, int timeoutMs) override { return SystemPing(host, timeoutMs, 37); }
};

TInstalled<TPinger> installed;

} // namespace

TPingResult SystemPing(const QString& host, int timeoutMs, quint16 tcpPort) {
    TPingResult result;
    const TEcho echo = IcmpEcho(host, timeoutMs);
    if (echo != TEcho::Forbidden) {
        result.Reached = echo == TEcho::Reached;
        return result;
    }
    result.ByTcp = true;
    QString error;
    // The refusal came before any wait for a reply, so TCP gets the whole timeoutMs.
    const int fd = linux_net::ConnectTcp(host, tcpPort, timeoutMs, error);
    if (fd >= 0) {
        close(fd);
        result.Reached = true;
    }
    return result;
}

TPinger& Pinger() {
    static TSystemPinger system;
    return installed.Get(system);
}

void SetPinger(TPinger* pinger) {
    installed.Set(pinger);
}

} // namespace kx
