#include "monitor/core/servers/TimeServer.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/logs/EventLog.h"
#include "platform/SystemClock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <atomic>
#include <cstdio>
#include <exception>

namespace kx {

namespace {

constexpr qint64 kSeconds1900To1970 = 2208988800LL;

void LogServerError(const QString& line) {
    try {
        AppendEventLogBlock(Language().Err_ErrorsFrom, {line});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestrix: %s (%s)\n", qPrintable(line), e.what());
    }
}

// Lives on the server's thread: the listener and its connections.
class TTimeListener final : public QObject {
public:
    TTimeListener() {
        server_->setMaxPendingConnections(TIdTimeServer::kMaxConnections);
        connect(server_, &QTcpServer::newConnection, this, &TTimeListener::Answer);
    }

    bool Listen(const QHostAddress& address, quint16 port, QString& error) {
        if (server_->listen(address, port))
            return true;
        error = server_->errorString();
        return false;
    }

    quint16 Port() const { return server_->serverPort(); }

    void Close() {
        server_->close();
        for (QTcpSocket* s : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly))
            s->abort();
        open_ = 0;
    }

private:
    void Answer() {
        while (QTcpSocket* client = server_->nextPendingConnection()) {
            if (open_ >= TIdTimeServer::kMaxConnections) {
                client->abort();
                client->deleteLater();
                continue;
            }
            ++open_;
            client->setParent(this);
            const qint64 now = SystemClock().UtcMilliseconds() / 1000;
            uchar count[4];
            qToBigEndian(TimeProtocolCount(now), count);
            client->write(reinterpret_cast<const char*>(count), sizeof count);
            auto* guard = new QTimer(client);
            guard->setSingleShot(true);
            connect(guard, &QTimer::timeout, client, [client] { client->abort(); });
            connect(client, &QTcpSocket::disconnected, this, [this, client] { Finished(client); });
            connect(client, &QTcpSocket::errorOccurred, this, [this, client] { Finished(client); });
            guard->start(TIdTimeServer::kCloseTimeoutMs);
            client->disconnectFromHost(); // after the four bytes are out
        }
    }

    void Finished(QTcpSocket* client) {
        if (client->property("finished").toBool())
            return;
        client->setProperty("finished", true);
        --open_;
        client->deleteLater();
    }

    QTcpServer* server_ = new QTcpServer(this); // moves to the server thread with its parent
    int open_ = 0;
};

} // namespace

quint32 TimeProtocolCount(qint64 utcSeconds) {
    return static_cast<quint32>(static_cast<quint64>(utcSeconds + kSeconds1900To1970) & 0xffffffffULL);
}

struct TIdTimeServer::Impl {
    QThread thread;
    TTimeListener* listener = nullptr;
    std::atomic<bool> active{false};
    std::atomic<quint16> port{0};
    bool stopsAtQuit = false;
};

TIdTimeServer::TIdTimeServer() : d(std::make_unique<Impl>()) {
    d->thread.setObjectName(QStringLiteral("IdTimeServer1"));
}

TIdTimeServer::~TIdTimeServer() {
    Stop();
}

bool TIdTimeServer::Start() {
    if (d->active)
        return true;
    if (!d->stopsAtQuit && QCoreApplication::instance()) {
        // No connection thread may outlive the application object.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &d->thread,
                         [this] { Stop(); });
        d->stopsAtQuit = true;
    }
    if (!d->thread.isRunning()) {
        d->listener = new TTimeListener;
        d->listener->moveToThread(&d->thread);
        QObject::connect(&d->thread, &QThread::finished, d->listener, &QObject::deleteLater);
        d->thread.start();
    }
    bool listening = false;
    QString error;
    quint16 port = 0;
    const QHostAddress address = BindAddress;
    const quint16 wanted = DefaultPort;
    QMetaObject::invokeMethod(
        d->listener,
        [&] {
            listening = d->listener->Listen(address, wanted, error);
            port = d->listener->Port();
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        QString how;
        if (wanted != 0 && wanted < 1024)
            how = QStringLiteral(" (ports below 1024 need cap_net_bind_service or "
                                 "net.ipv4.ip_unprivileged_port_start, see the README)");
        LogServerError(
            QStringLiteral("Time server: cannot listen on port %1: %2%3").arg(wanted).arg(error, how));
        return false;
    }
    d->port = port;
    d->active = true;
    return true;
}

void TIdTimeServer::Stop() {
    if (!d->thread.isRunning())
        return;
    QMetaObject::invokeMethod(
        d->listener, [this] { d->listener->Close(); }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
    d->listener = nullptr;
    d->active = false;
    d->port = 0;
}

bool TIdTimeServer::Active() const {
    return d->active;
}

quint16 TIdTimeServer::ListenPort() const {
    return d->port;
}

TIdTimeServer& IdTimeServer1() {
    // Lives to the end of the process, as the main form did.
    static TIdTimeServer* server = new TIdTimeServer;
    return *server;
}

} // namespace kx
