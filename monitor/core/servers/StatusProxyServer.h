#pragma once
// The status proxy's HTTP server (IdHTTPServer1) on GNU libmicrohttpd, event-driven: a few
// polling threads (epoll) serve every connection, and answers that wait for the router run on a
// few workers while their connection is suspended, so a slow router never holds up the clients
// that ask for the cached status page. It reaches the router with the stored login on a client's
// behalf, so it serves only this PC and the LAN towards the router (LanClients.h) and closes other
// connections before anything they send is read. Every connection is bounded: head and body size,
// a few seconds to send a whole request (counted from the connection or the last answer, so idle
// connections go too), and the number of connections at all and per address; when every place is
// taken, the connection that has waited longest for its request makes room for a new one.

#include "monitor/core/servers/StatusProxy.h"

#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>

namespace kx {

struct TStatusProxyLimits {
    size_t MaxHeadBytes = 8 * 1024;      // request line and headers; beyond: 431
    size_t MaxBodyBytes = 64 * 1024;     // beyond: 413
    unsigned MaxConnections = 2048;      // then the longest waiting one is closed for a new one
    unsigned MaxPerAddress = 64;         // so that one client cannot take every connection
    int RequestTimeoutMs = 5000;         // from the connection or the last answer to a whole request
    unsigned IdleTimeoutS = 30;          // an answer that does not move this long is given up
    size_t ConnectionMemory = 16 * 1024; // the library's buffer per connection
    unsigned PollingThreads = 4;
    // After an event a polling thread looks for the next one this long before it sleeps.
    unsigned SpinMicroseconds = 50;
    unsigned RouterWorkers = 4;     // requests to the router at once
    unsigned MaxRouterWaiting = 32; // requests to the router waiting or running; beyond: 503
};

class TStatusProxyServer {
public:
    // The server's name in every answer.
    static constexpr char kServerName[] = "Verlane-Monitor";

    TStatusProxyServer();
    // Waits for the requests at the router (bounded by the request executor's time-outs).
    ~TStatusProxyServer();
    TStatusProxyServer(const TStatusProxyServer&) = delete;
    TStatusProxyServer& operator=(const TStatusProxyServer&) = delete;

    // Set before Start; tests shorten the limits and listen on 127.0.0.1.
    TStatusProxyLimits Limits;
    // Other PCs of the LAN are its users: every interface, and the client rule sorts them out.
    QHostAddress BindAddress = QHostAddress::AnyIPv4;
    // What the handler takes from the settings store: read by the menu refresh that starts the
    // server, and kept until the next start.
    TProxySettings Settings;
    // Empty: the handler of StatusProxy.h with Settings. Called on the polling threads, so it
    // must not block; Blocking runs on a worker.
    std::function<TProxyRoute(const TProxyRequest&)> Handler;
    // The router the handler reaches: the LAN towards it may connect, besides this PC.
    QString RouterAddress;
    // Empty: the client rule of LanClients.h. Called on the polling threads; tests turn a
    // loopback address away with their own.
    std::function<bool(const QHostAddress&)> AllowClient;

    // Listens on Port (0: a free one); a running server is stopped first. A port that cannot be
    // bound is written to the event log; false then.
    bool Start(int port);
    // Closes the listener and every connection. Requests at the router are not waited for: their
    // connections close and their answers are dropped. Nothing when stopped.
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

// Stopped with its bindings cleared, or started on Port for the router at RouterAddress with the
// settings of the store.
void StopIdHTTPServer1();
void StartIdHTTPServer1(int port, const QString& routerAddress, const TProxySettings& settings);
// Stops the port mapper and the status proxy server.
void StopStatusProxyServer();

// The request executor's loop guard (ExecutorHooks): ProxyPage tells whether the polled address
// answered with another copy's status proxy page; then this copy serves none itself, so that two
// copies never poll each other. Main thread only.
void StatusProxyLoopGuard(bool proxyPage);

} // namespace kx
