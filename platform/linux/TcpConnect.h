#pragma once
// A TCP connection with a time-out, for the small clients of the platform layer.

#include <QString>

namespace kx::linux_net {

// Resolves Host and connects to Port, trying each address until one answers or TimeoutMs has
// passed in all. Returns the connected socket, or -1 with Error set.
int ConnectTcp(const QString& host, unsigned short port, int timeoutMs, QString& error);

// Milliseconds of a monotonic clock.
long long NowMs();

} // namespace kx::linux_net
