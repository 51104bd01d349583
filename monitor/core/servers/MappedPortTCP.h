#pragma once
// The TCP port mapper of the main form (IdMappedPortTCP1): connections to a port of this PC are
// relayed to the same port of the router, so that the router's telnet can be reached through
// this PC. It connects to the mapped host only; what a client sends never picks a destination.

#include "monitor/core/servers/LanClients.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

namespace kx {

// Limits of the port mapper; tests shorten the times.
struct MappedPortState {
    int IdleTimeoutMs = 10 * 60 * 1000; // a connection silent both ways this long is closed
    int FirstWordTimeoutMs = 10 * 1000; // a client that has sent nothing this long is closed
};
MappedPortState& MappedPortUnit();

class TMappedPortTCP : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kTelnetPort = 23;
    static constexpr int kMaxConnections = 16;        // further clients are turned away
    static constexpr int kMaxPerAddress = 4;          // so that one client cannot take every slot
    static constexpr qint64 kMaxBuffered = 64 * 1024; // per direction, before reading pauses
    static constexpr int kConnectTimeoutMs = 10000;   // for the connection to the router

    explicit TMappedPortTCP(QObject* parent = nullptr);
    ~TMappedPortTCP() override;

    // Where clients connect (0: a free port, for tests) and the router's port.
    quint16 DefaultPort = kTelnetPort;
    quint16 MappedPort = kTelnetPort;
    // The router; set before Start.
    QString MappedHost;

    // Listens on the address of the interface through which MappedHost is reached, or on every
    // interface when that is not known, and relays clients of that LAN and of this PC
    // (LanClients.h); others are turned away, and so is a client that has kMaxPerAddress
    // connections open already. A running mapper is left as it is. Failures are
    // written to the event log; false then.
    bool Start();
    // Closes the listener and every relayed connection; nothing when stopped.
    void Stop();
    bool Active() const { return server_.isListening(); }
    // The address and port listened on while active.
    QHostAddress ListenAddress() const { return server_.serverAddress(); }
    quint16 ListenPort() const { return server_.serverPort(); }
    int ConnectionCount() const;

private:
    void AcceptConnections();

    QTcpServer server_;
    TLanClients clients_{QStringLiteral("Port mapper")};
};

// The main form's port mapper.
TMappedPortTCP& IdMappedPortTCP1();

} // namespace kx
