#pragma once
// Whether a host answers (in place of an ICMP echo component): an ICMP echo through the
// unprivileged datagram socket; where the system forbids that socket to this user
// (net.ipv4.ping_group_range), a TCP connection to the time protocol's port stands in, and the
// result says so. Blocks until the answer or the time-out (name resolution comes on top); safe
// from any thread. Tests install a fake.

#include <QString>
#include <QtGlobal>

namespace kx {

struct TPingResult {
    bool Reached = false;
    bool ByTcp = false; // tried by a TCP connection instead of an echo
};

class TPinger {
public:
    virtual ~TPinger();
    virtual TPingResult Ping(const QString& host, int timeoutMs) = 0;
};

// The pinger in use; the system's until another is installed.
TPinger& Pinger();
// Installs Pinger (not owned; it must outlive its use); nullptr restores the system's.
void SetPinger(TPinger* pinger);

// The system's road, with the TCP port that stands in for the echo (37 for the pinger in use).
TPingResult SystemPing(const QString& host, int timeoutMs, quint16 tcpPort);

} // namespace kx
