#pragma once
// The time server of the main form (IdTimeServer1): the time protocol of RFC 868 over TCP. Every
// connection gets the current time as a 32-bit count of seconds since 1 January 1900 UTC in
// network order and is closed. It answers on a thread of its own and touches nothing of the
// monitor but the clock.

#include <QHostAddress>
#include <QString>

#include <memory>

namespace kx {

class TIdTimeServer {
public:
    static constexpr quint16 kTimePort = 37;
    static constexpr int kMaxConnections = 64; // further clients are turned away at once
    static constexpr int kCloseTimeoutMs = 5000;

    TIdTimeServer();
    ~TIdTimeServer();
    TIdTimeServer(const TIdTimeServer&) = delete;
    TIdTimeServer& operator=(const TIdTimeServer&) = delete;

    // Where clients connect; set before Start (0: a free port).
    quint16 DefaultPort = kTimePort;
    QHostAddress BindAddress{QHostAddress::Any};

    // Listens; a running server is left as it is. A failure (a port below 1024 without the right
    // to bind it, a port in use) is written to the event log; false then.
    bool Start();
    // Closes the listener and every open connection; nothing when stopped.
    void Stop();
    bool Active() const;
    quint16 ListenPort() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The count that stands for UtcSeconds (seconds since 1 January 1970 UTC): seconds since
// 1 January 1900 UTC, modulo 2^32.
quint32 TimeProtocolCount(qint64 utcSeconds);

// The main form's time server.
TIdTimeServer& IdTimeServer1();

} // namespace kx
