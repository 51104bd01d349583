#pragma once
// A scripted time protocol peer on 127.0.0.1, served on a thread of its own, one connection after
// another: each gets Bytes, and then the peer closes, keeps the connection silent until the
// client goes (Hold), or sends on without end (Endless). Every wait is bounded; header-only.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <memory>

namespace kx::test {

class ScriptedTimePeer {
public:
    enum class TEnd { Close, Hold, Endless };

    // Listens on Port (0: a free one); port() is 0 when that did not work.
    ScriptedTimePeer(QByteArray bytes, TEnd end, quint16 port = 0) {
        thread_.reset(QThread::create([this, bytes, end, port] { Serve(bytes, end, port); }));
        thread_->start();
        const QDeadlineTimer deadline(5000);
        while (!ready_ && !deadline.hasExpired())
            QThread::msleep(5);
    }
    ~ScriptedTimePeer() {
        stop_ = true;
        thread_->wait(15000);
    }
    ScriptedTimePeer(const ScriptedTimePeer&) = delete;
    ScriptedTimePeer& operator=(const ScriptedTimePeer&) = delete;

    quint16 port() const { return port_; }
    int connections() const { return connections_; }

private:
    void Serve(const QByteArray& bytes, TEnd end, quint16 wanted) {
        QTcpServer listener;
        if (listener.listen(QHostAddress::LocalHost, wanted))
            port_ = listener.serverPort();
        ready_ = true;
        if (port_ == 0)
            return;
        const QDeadlineTimer lifetime(60000);
        while (!stop_ && !lifetime.hasExpired()) {
            if (!listener.waitForNewConnection(50))
                continue;
            std::unique_ptr<QTcpSocket> s(listener.nextPendingConnection());
            ++connections_;
            s->write(bytes);
            s->waitForBytesWritten(2000);
            const QDeadlineTimer connection(10000);
            const QByteArray more(1024, 'x');
            while (end != TEnd::Close && !stop_ && !connection.hasExpired() &&
                   s->state() == QAbstractSocket::ConnectedState) {
                if (end == TEnd::Endless) {
                    s->write(more);
                    s->waitForBytesWritten(100);
                } else {
                    s->waitForReadyRead(100);
                    s->readAll();
                }
            }
            s->disconnectFromHost();
            if (s->state() != QAbstractSocket::UnconnectedState)
                s->waitForDisconnected(1000);
        }
    }

    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
    std::atomic<quint16> port_{0};
    std::atomic<int> connections_{0};
    std::unique_ptr<QThread> thread_;
};

} // namespace kx::test
