#pragma once
// The executor's telnet client: a plain TCP connection that answers the router's option
// negotiation (terminal type "dumb", every other option refused), sends command lines and waits,
// bounded, for the reply line after each. Blocking; used only on its worker thread.

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

class QTcpSocket;

namespace kx {

// Host not found, connection refused or lost, a time-out.
class ETelnetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TTelnetClient {
public:
    TTelnetClient();
    ~TTelnetClient();
    TTelnetClient(const TTelnetClient&) = delete;
    TTelnetClient& operator=(const TTelnetClient&) = delete;

    // Connects; nothing is sent of our own. Raises ETelnetError.
    void Connect(const QString& host, int port, int timeoutMs);
    void Disconnect();
    bool Connected() const;

    // Sends Line (bytes as they are, IAC doubled) and CR LF, then waits up to ReplyWaitMs for a
    // reply line; a router that sends none only costs the wait. Raises ETelnetError when the
    // connection is gone or the line cannot be sent within SendTimeoutMs.
    void SendCmd(const QByteArray& line, int replyWaitMs, int sendTimeoutMs);

private:
    void Pump(); // takes what has arrived and answers the negotiation in it
    void Negotiate(unsigned char command, unsigned char option);
    void SubNegotiation();
    QString Where() const;

    std::unique_ptr<QTcpSocket> socket_;
    QString host_;
    int port_ = 0;
    enum class Rx { Data, Iac, Option, Sub, SubIac } rx_ = Rx::Data;
    unsigned char command_ = 0;
    QByteArray sub_;
    bool terminalTypeOn_ = false;
    bool lineSeen_ = false;
};

} // namespace kx
