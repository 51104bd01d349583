#pragma once
// The time protocol of RFC 868 over TCP, as a client sees it: connect to a server and read what
// it sends until it closes. A proper answer is four bytes (seconds since 1 January 1900 UTC)
// followed by the end of the stream; the caller judges what came. The program uses real
// connections; tests install a scripted peer. Each call blocks until it is done or its time-outs
// have passed; safe from any thread.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <stdexcept>

namespace kx {

// A connection that could not be made; the text names the server.
class ETimeProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a server sent on one connection, as far as it was read.
struct TTimeReply {
    QByteArray Head;    // the first bytes, at most kHeadBytes
    qint64 Size = 0;    // bytes read: at most kHeadBytes + 1, and little more is waited for past four
    bool Ended = false; // the server closed the connection
    QString Error;      // the connection broke off (a reset), when it did
};

class TTimeProtocol {
public:
    static constexpr quint16 kPort = 37;
    static constexpr int kConnectTimeoutMs = 2500;
    static constexpr int kReadTimeoutMs = 2500;
    // The longest one transfer may take, connect and read together.
    static constexpr int kTransferTimeoutMs = kConnectTimeoutMs + kReadTimeoutMs;
    // Enough to show what a wrong service on the port sent.
    static constexpr int kHeadBytes = 16;

    virtual ~TTimeProtocol();
    // Connects to Host at Port and reads until the server closes, sends more than four bytes or
    // kReadTimeoutMs has passed; raises ETimeProtocolError when no connection came about.
    virtual TTimeReply Read(const QString& host, quint16 port) = 0;
    // Only connects and closes again: true when the server took the connection.
    virtual bool CanConnect(const QString& host, quint16 port) = 0;
};

// The client in use; real connections until another is installed.
TTimeProtocol& TimeProtocol();
// Installs Client (not owned; it must outlive its use); nullptr restores real connections.
void SetTimeProtocol(TTimeProtocol* client);

} // namespace kx
