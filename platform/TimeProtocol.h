#pragma once
// The time protocol of RFC 868 over TCP, as a client sees it: connect to a server and read the
// 32-bit count of seconds since 1 January 1900 UTC that it sends before it closes. The program
// uses real connections; tests install a scripted peer. Each call blocks until it is done or its
// time-outs have passed; safe from any thread.

#include <QString>
#include <QtGlobal>

#include <stdexcept>

namespace kx {

// A connection that failed or an answer that did not come; the text names the server.
class ETimeProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TTimeProtocol {
public:
    static constexpr quint16 kPort = 37;
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kReadTimeoutMs = 2500;

    virtual ~TTimeProtocol();
    // Connects to Host at Port and reads the count; raises ETimeProtocolError.
    virtual quint32 ReadCount(const QString& host, quint16 port) = 0;
    // Only connects and closes again: true when the server took the connection.
    virtual bool CanConnect(const QString& host, quint16 port) = 0;
};

// The client in use; real connections until another is installed.
TTimeProtocol& TimeProtocol();
// Installs Client (not owned; it must outlive its use); nullptr restores real connections.
void SetTimeProtocol(TTimeProtocol* client);

} // namespace kx
