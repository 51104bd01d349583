#include "monitor/core/servers/MappedPortTCP.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/logs/EventLog.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace kx {

MappedPortState& MappedPortUnit() {
    return TUnitState<MappedPortState>::Get();
}

namespace {

void LogMapperError(const QString& line) {
    try {
        AppendEventLogBlock(Language().Err_ErrorsFrom, {line});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestrix: %s (%s)\n", qPrintable(line), e.what());
    }
}

QString Endpoint(const QString& host, quint16 port) {
    return host + QLatin1Char(':') + QString::number(port);
}

// One client and its connection to the router. Each side is read only while the other side's
// send buffer is short, so a fast sender cannot fill memory.
class TMappedSession final : public QObject {
public:
    TMappedSession(QTcpSocket* client, const QString& host, quint16 port, QObject* parent)
        : QObject(parent), client_(client), router_(new QTcpSocket(this)), target_(Endpoint(host, port)),
          peer_(PlainClientAddress(client->peerAddress())) {
        client_->setParent(this);
        client_->setReadBufferSize(TMappedPortTCP::kMaxBuffered);
        router_->setReadBufferSize(TMappedPortTCP::kMaxBuffered);
        connectTimer_.setSingleShot(true);
        connect(&connectTimer_, &QTimer::timeout, this, [this] {
            Fail(QStringLiteral("no connection within %1 s").arg(TMappedPortTCP::kConnectTimeoutMs / 1000));
        });
        connect(router_, &QTcpSocket::connected, this, [this] {
            connectTimer_.stop();
            routerUp_ = true;
            Pump();
        });
        connect(router_, &QTcpSocket::errorOccurred, this, [this] {
            if (!routerUp_)
                Fail(router_->errorString());
        });
        for (QTcpSocket* s : {client_, router_}) {
            connect(s, &QTcpSocket::readyRead, this, &TMappedSession::Pump);
            connect(s, &QTcpSocket::bytesWritten, this, &TMappedSession::Pump);
            connect(s, &QTcpSocket::disconnected, this, &TMappedSession::SideClosed);
        }
        // A client that holds a slot without a word either way gives it up, and so does one that
        // has not said anything soon after connecting, whatever the router sends.
        idleTimer_.setSingleShot(true);
        connect(&idleTimer_, &QTimer::timeout, this, &TMappedSession::Close);
        idleTimer_.start(MappedPortUnit().IdleTimeoutMs);
        firstWordTimer_.setSingleShot(true);
        connect(&firstWordTimer_, &QTimer::timeout, this, &TMappedSession::Close);
        connect(client_, &QTcpSocket::readyRead, &firstWordTimer_, &QTimer::stop);
        firstWordTimer_.start(MappedPortUnit().FirstWordTimeoutMs);
        connectTimer_.start(TMappedPortTCP::kConnectTimeoutMs);
        router_->connectToHost(host, port);
    }

    void Close() {
        if (closing_)
            return;
        closing_ = true;
        connectTimer_.stop();
        idleTimer_.stop();
        firstWordTimer_.stop();
        for (QTcpSocket* s : {client_, router_}) {
            s->disconnect(this);
            s->abort();
        }
        setParent(nullptr); // no longer counted
        deleteLater();
    }

    const QHostAddress& Peer() const { return peer_; }

private:
    static bool Up(const QTcpSocket* s) { return s->state() == QAbstractSocket::ConnectedState; }

    void Move(QTcpSocket* from, QTcpSocket* to) {
        while (from->bytesAvailable() > 0 && to->bytesToWrite() < TMappedPortTCP::kMaxBuffered) {
            const QByteArray chunk = from->read(TMappedPortTCP::kMaxBuffered - to->bytesToWrite());
            if (chunk.isEmpty())
                break;
            to->write(chunk);
            idleTimer_.start(MappedPortUnit().IdleTimeoutMs);
        }
    }

    void Pump() {
        if (closing_ || !routerUp_)
            return;
        if (Up(client_))
            Move(router_, client_);
        if (Up(router_))
            Move(client_, router_);
        FinishIfDrained();
    }

    // One side has gone: what it sent is still delivered, then the other side is closed.
    void SideClosed() {
        if (closing_)
            return;
        if (!routerUp_) {
            Close();
            return;
        }
        halfClosed_ = true;
        Pump();
    }

    void FinishIfDrained() {
        if (!halfClosed_ || closing_)
            return;
        if ((client_->bytesAvailable() > 0 && Up(router_)) || (router_->bytesAvailable() > 0 && Up(client_)))
            return; // bytesWritten brings the rest
        for (QTcpSocket* s : {client_, router_})
            if (Up(s) && s->bytesToWrite() > 0)
                return;
        Close();
    }

    void Fail(const QString& why) {
        LogMapperError(QStringLiteral("Port mapper: the connection from %1 to the router %2 failed: %3")
                           .arg(client_->peerAddress().toString(), target_, why));
        Close();
    }

    QTcpSocket* client_;
    QTcpSocket* router_;
    QString target_;
    QHostAddress peer_;
    QTimer connectTimer_;
    QTimer idleTimer_;
    QTimer firstWordTimer_;
    bool routerUp_ = false;
    bool halfClosed_ = false;
    bool closing_ = false;
};

} // namespace

TMappedPortTCP::TMappedPortTCP(QObject* parent) : QObject(parent) {
    server_.setMaxPendingConnections(kMaxConnections);
    connect(&server_, &QTcpServer::newConnection, this, &TMappedPortTCP::AcceptConnections);
}

TMappedPortTCP::~TMappedPortTCP() {
    Stop();
}

int TMappedPortTCP::ConnectionCount() const {
    return static_cast<int>(findChildren<TMappedSession*>(Qt::FindDirectChildrenOnly).size());
}

bool TMappedPortTCP::Start() {
    if (server_.isListening())
        return true;
    const QString host = MappedHost.trimmed();
    if (host.isEmpty()) {
        LogMapperError(QStringLiteral("Port mapper: not started, the router address is empty"));
        return false;
    }
    MappedHost = host;
    clients_.Follow(host);
    const QHostAddress lan = clients_.Lan().first;
    const QHostAddress address = lan.isNull() ? QHostAddress(QHostAddress::Any) : lan;
    if (!server_.listen(address, DefaultPort)) {
        clients_.Clear();
        LogMapperError(QStringLiteral("Port mapper: cannot listen on %1 for the router %2: %3")
                           .arg(Endpoint(address.toString(), DefaultPort), Endpoint(host, MappedPort),
                                server_.errorString()));
        return false;
    }
    return true;
}

void TMappedPortTCP::Stop() {
    clients_.Clear();
    server_.close();
    for (TMappedSession* session : findChildren<TMappedSession*>(Qt::FindDirectChildrenOnly)) {
        session->Close();
    }
}

void TMappedPortTCP::AcceptConnections() {
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        const QHostAddress peer = PlainClientAddress(client->peerAddress());
        const auto sessions = findChildren<TMappedSession*>(Qt::FindDirectChildrenOnly);
        const auto fromPeer = std::count_if(sessions.begin(), sessions.end(),
                                            [&peer](const TMappedSession* s) { return s->Peer() == peer; });
        QString why; // stays empty for a stranger: the client rule gives its own reason
        if (clients_.Allows(peer)) {
            if (sessions.size() >= kMaxConnections) {
                why = QStringLiteral("%1 connections are open already").arg(kMaxConnections);
            } else if (fromPeer >= kMaxPerAddress) {
                why = QStringLiteral("%1 connections from it are open already").arg(kMaxPerAddress);
            } else {
                new TMappedSession(client, MappedHost, MappedPort, this);
                continue;
            }
        }
        client->abort();
        client->deleteLater();
        clients_.Refused(peer, why);
    }
}

TMappedPortTCP& IdMappedPortTCP1() {
    // Lives to the end of the process; the sockets close with it.
    static TMappedPortTCP* mapper = new TMappedPortTCP;
    return *mapper;
}

} // namespace kx
