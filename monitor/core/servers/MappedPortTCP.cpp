#include "monitor/core/servers/MappedPortTCP.h"

#include "monitor/core/app/LanguageTable.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/settings/UnitState.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <exception>

namespace kx {

MappedPortState& MappedPortUnit() {
    return TUnitState<MappedPortState>::Get();
}

namespace {

qint64 NowMs() {
    const MappedPortState& u = MappedPortUnit();
    if (u.MonotonicMs)
        return u.MonotonicMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A client of an IPv4 address that reached a dual-stack listener.
QHostAddress Plain(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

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
        : QObject(parent), client_(client), router_(new QTcpSocket(this)), target_(Endpoint(host, port)) {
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
        // A client that holds a slot without a word either way gives it up.
        idleTimer_.setSingleShot(true);
        connect(&idleTimer_, &QTimer::timeout, this, &TMappedSession::Close);
        idleTimer_.start(MappedPortUnit().IdleTimeoutMs);
        connectTimer_.start(TMappedPortTCP::kConnectTimeoutMs);
        router_->connectToHost(host, port);
    }

    void Close() {
        if (closing_)
            return;
        closing_ = true;
        connectTimer_.stop();
        idleTimer_.stop();
        for (QTcpSocket* s : {client_, router_}) {
            s->disconnect(this);
            s->abort();
        }
        setParent(nullptr); // no longer counted
        deleteLater();
    }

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
    QTimer connectTimer_;
    QTimer idleTimer_;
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

TSubnet LanSubnetTowards(const QString& routerAddress) {
    const QHostAddress router(routerAddress.trimmed());
    if (router.isNull())
        return {QHostAddress(), -1};
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        if (!(nic.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            if (entry.ip().protocol() == router.protocol() && entry.prefixLength() >= 0 &&
                router.isInSubnet(entry.ip(), entry.prefixLength()))
                return {entry.ip(), entry.prefixLength()};
        }
    }
    return {QHostAddress(), -1};
}

bool IsMapperClientAllowed(const QHostAddress& client, const TSubnet& lan) {
    const QHostAddress peer = Plain(client);
    if (peer.isLoopback())
        return true;
    return !lan.first.isNull() && lan.second >= 0 && peer.isInSubnet(lan.first, lan.second);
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
    lan_ = LanSubnetTowards(host);
    const QHostAddress address = lan_.first.isNull() ? QHostAddress(QHostAddress::Any) : lan_.first;
    if (!server_.listen(address, DefaultPort)) {
        LogMapperError(QStringLiteral("Port mapper: cannot listen on %1 for the router %2: %3")
                           .arg(Endpoint(address.toString(), DefaultPort), Endpoint(host, MappedPort),
                                server_.errorString()));
        return false;
    }
    // A router given by name: its LAN is known once the name is resolved; until then only this
    // PC is served.
    if (lan_.first.isNull() && QHostAddress(host).isNull())
        lookupId_ = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
            lookupId_ = -1;
            TakeSubnetOf(info.addresses());
        });
    return true;
}

void TMappedPortTCP::TakeSubnetOf(const QList<QHostAddress>& routerAddresses) {
    for (const QHostAddress& a : routerAddresses) {
        const TSubnet lan = LanSubnetTowards(a.toString());
        if (!lan.first.isNull()) {
            lan_ = lan;
            return;
        }
    }
}

void TMappedPortTCP::Stop() {
    if (lookupId_ >= 0) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    lan_ = {QHostAddress(), -1};
    server_.close();
    for (TMappedSession* session : findChildren<TMappedSession*>(Qt::FindDirectChildrenOnly)) {
        session->Close();
    }
}

void TMappedPortTCP::AcceptConnections() {
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        const QString peer = Plain(client->peerAddress()).toString();
        QString refusal;
        if (!IsMapperClientAllowed(client->peerAddress(), lan_)) {
            refusal =
                lan_.first.isNull()
                    ? QStringLiteral("Port mapper: turned away %1, only this PC may connect").arg(peer)
                    : QStringLiteral("Port mapper: turned away %1, it is neither this PC nor in the LAN "
                                     "%2/%3")
                          .arg(peer, lan_.first.toString())
                          .arg(lan_.second);
        } else if (ConnectionCount() >= kMaxConnections) {
            refusal = QStringLiteral("Port mapper: turned away %1, %2 connections are open already")
                          .arg(peer)
                          .arg(kMaxConnections);
        }
        if (!refusal.isEmpty()) {
            client->abort();
            client->deleteLater();
            ReportRefusal(refusal);
            continue;
        }
        new TMappedSession(client, MappedHost, MappedPort, this);
    }
}

// A flood of clients must not push everything else out of the event log: one block per interval,
// which counts the refusals it did not report one by one.
void TMappedPortTCP::ReportRefusal(const QString& line) {
    const qint64 now = NowMs();
    if (reported_ && now - lastReportMs_ < MappedPortUnit().RefusalReportIntervalMs) {
        ++unreported_;
        return;
    }
    QString block = line;
    if (unreported_ > 0)
        block += QStringLiteral("\nPort mapper: %1 further clients were turned away since the last report")
                     .arg(unreported_);
    reported_ = true;
    lastReportMs_ = now;
    unreported_ = 0;
    LogMapperError(block);
}

TMappedPortTCP& IdMappedPortTCP1() {
    // Lives to the end of the process; the sockets close with it.
    static TMappedPortTCP* mapper = new TMappedPortTCP;
    return *mapper;
}

} // namespace kx
