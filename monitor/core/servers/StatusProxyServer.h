#pragma once
// The status proxy's HTTP server (IdHTTPServer1) on GNU libmicrohttpd: one thread per
// connection, each running the request handler (StatusProxy.h). It reaches the router with the
// stored login on a client's behalf, so it serves only this PC and the LAN towards the router
// (LanClients.h) and closes other connections before anything they send is read. Every connection is
// bounded: head and body size, the time to send a request, idle time, and the number of
// connections at all and per address.

#include "monitor/core/servers/StatusProxy.h"

#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>

namespace kx {

struct TStatusProxyLimits {
    size_t MaxHeadBytes = 8 * 1024;      // request line and headers; beyond: 431
    size_t MaxBodyBytes = 64 * 1024;     // beyond: 413
    unsigned MaxConnections = 64;        // beyond: closed at once
    unsigned MaxPerAddress = 32;         // so that one client cannot take every connection
    int RequestTimeoutMs = 10000;        // from a request's first byte to its end; then closed
    unsigned IdleTimeoutS = 30;          // a connection without traffic is closed
    size_t ConnectionMemory = 32 * 1024; // the library's buffer per connection
    size_t ThreadStackBytes = 512 * 1024;
};

class TStatusProxyServer {
public:
    // The server's name in every answer.
    static constexpr char kServerName[] = "Verlane-Monitor";

    TStatusProxyServer();
    ~TStatusProxyServer();
    TStatusProxyServer(const TStatusProxyServer&) = delete;
    TStatusProxyServer& operator=(const TStatusProxyServer&) = delete;

    // Set before Start; tests shorten the limits and listen on 127.0.0.1.
    TStatusProxyLimits Limits;
    // Other PCs of the LAN are its users: every interface, and the client rule sorts them out.
    QHostAddress BindAddress = QHostAddress::AnyIPv4;
    std::function<TProxyAnswer(const TProxyRequest&)> Handler = &IdHTTPServer1CommandGet;
    // The router the handler reaches: the LAN towards it may connect, besides this PC.
    QString RouterAddress;
    // Empty: the client rule of LanClients.h. Called on the server's thread; tests turn a loopback
    // address away with their own.
    std::function<bool(const QHostAddress&)> AllowClient;

    // Listens on Port (0: a free one); a running server is stopped first. A port that cannot be
    // bound is written to the event log; false then.
    bool Start(int port);
    // Closes the listener and every connection, and waits for the handlers that are running
    // (they are bounded by the request executor's time-outs). Nothing when stopped.
    void Stop();
    bool Active() const;
    // The port listened on while active.
    quint16 Port() const;
    // Connections open now.
    unsigned ConnectionCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// The main form's status proxy server.
TStatusProxyServer& IdHTTPServer1();

// Stopped with its bindings cleared, or started on Port for the router at RouterAddress.
void StopIdHTTPServer1();
void StartIdHTTPServer1(int port, const QString& routerAddress);
// Stops the port mapper and the status proxy server.
void StopStatusProxyServer();

} // namespace kx
