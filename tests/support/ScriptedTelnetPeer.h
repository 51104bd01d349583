#pragma once
// A scripted telnet peer on 127.0.0.1, served on a thread of its own: it greets every connection
// with its negotiation bytes, records every byte it receives and answers each line it receives
// (a line feed outside telnet commands) with its reply, after an optional delay.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>
#include <mutex>
#include <vector>

namespace kx::test {

class ScriptedTelnetPeer {
public:
    struct Script {
        QByteArray greeting;         // sent on connecting, e.g. option requests
        QByteArray reply = "OK\r\n"; // sent for each received line; empty: none
        int replyDelayMs = 0;
    };

    // Listens on Port (0: a free one); listening() tells whether that worked.
    ScriptedTelnetPeer(quint16 port, Script script) : script_(std::move(script)) {
        context_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &context_, [this, port] { Listen(port); }, Qt::BlockingQueuedConnection);
    }
    ~ScriptedTelnetPeer() {
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                delete server_;
                server_ = nullptr;
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    ScriptedTelnetPeer(const ScriptedTelnetPeer&) = delete;
    ScriptedTelnetPeer& operator=(const ScriptedTelnetPeer&) = delete;

    bool listening() const { return port_ != 0; }
    quint16 port() const { return port_; }

    int connections() const {
        std::lock_guard<std::mutex> lock(m_);
        return static_cast<int>(conns_.size());
    }
    QByteArray received(int i) const {
        std::lock_guard<std::mutex> lock(m_);
        return i < static_cast<int>(conns_.size()) ? conns_[static_cast<size_t>(i)].bytes : QByteArray();
    }
    bool closed(int i) const {
        std::lock_guard<std::mutex> lock(m_);
        return i < static_cast<int>(conns_.size()) && conns_[static_cast<size_t>(i)].closed;
    }
    // Waits (at most Ms) until Condition holds.
    static bool waitFor(const std::function<bool()>& condition, int ms) {
        const QDeadlineTimer deadline(ms);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
        return true;
    }

    // The data bytes of a received stream, without telnet commands.
    static QByteArray Data(const QByteArray& raw) { return Split(raw).first; }
    // The telnet commands of a received stream, each from its IAC on.
    static QList<QByteArray> Commands(const QByteArray& raw) { return Split(raw).second; }

private:
    struct Connection {
        QByteArray bytes;
        int lines = 0;
        bool closed = false;
    };

    static QPair<QByteArray, QList<QByteArray>> Split(const QByteArray& raw) {
        QByteArray data;
        QList<QByteArray> commands;
        const auto at = [&raw](qsizetype i) { return static_cast<unsigned char>(raw[i]); };
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (at(i) != 255) {
                data += raw[i];
                continue;
            }
            if (i + 1 >= raw.size())
                break;
            const unsigned char c = at(i + 1);
            if (c == 255) {
                data += raw[i];
                ++i;
            } else if (c >= 251 && c <= 254 && i + 2 < raw.size()) {
                commands << raw.mid(i, 3);
                i += 2;
            } else if (c == 250) {
                const qsizetype end = raw.indexOf("\xff\xf0", i);
                const qsizetype stop = end < 0 ? raw.size() : end + 2;
                commands << raw.mid(i, stop - i);
                i = stop - 1;
            } else {
                commands << raw.mid(i, 2);
                ++i;
            }
        }
        return {data, commands};
    }

    void Listen(quint16 port) {
        server_ = new QTcpServer;
        if (!server_->listen(QHostAddress::LocalHost, port))
            return;
        port_ = server_->serverPort();
        QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                size_t index = 0;
                {
                    std::lock_guard<std::mutex> lock(m_);
                    index = conns_.size();
                    conns_.push_back({});
                }
                socket->setParent(server_);
                socket->write(script_.greeting);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
                    const QByteArray bytes = socket->readAll();
                    int newLines = 0;
                    {
                        std::lock_guard<std::mutex> lock(m_);
                        Connection& c = conns_[index];
                        c.bytes += bytes;
                        const int lines = static_cast<int>(Data(c.bytes).count('\n'));
                        newLines = lines - c.lines;
                        c.lines = lines;
                    }
                    for (int i = 0; i < newLines && !script_.reply.isEmpty(); ++i)
                        QTimer::singleShot(script_.replyDelayMs, socket,
                                           [this, socket] { socket->write(script_.reply); });
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, index] {
                    std::lock_guard<std::mutex> lock(m_);
                    conns_[index].closed = true;
                });
            }
        });
    }

    Script script_;
    QThread thread_;
    QObject context_;
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
    mutable std::mutex m_;
    std::vector<Connection> conns_;
};

} // namespace kx::test
