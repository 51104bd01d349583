#pragma once
// A peer program that a test starts on 127.0.0.1 with a free port: it prints
// "... listening on <scheme>://127.0.0.1:<port>" as its first line and serves until it is stopped.
// The router simulator and the Python FTP peer are started this way.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kx::test {

class PeerProcess {
public:
    // Starts Program with Arguments and waits (at most 15 s) for its first line; raises
    // std::runtime_error with the peer's output when it does not come.
    PeerProcess(const QString& program, const QStringList& arguments);
    ~PeerProcess(); // stops the peer
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    int port() const { return port_; }
    QString address() const; // "127.0.0.1:<port>"

private:
    QProcess process_;
    int port_ = 0;
};

// One GET to 127.0.0.1:Port on a plain connection, answered within 10 s: status and body.
struct PlainAnswer {
    int status = 0;
    QByteArray body;
};
PlainAnswer PlainGet(int port, const QByteArray& pathAndQuery);

// tools/router-sim, started with Arguments and "--port 0".
class RouterSim {
public:
    explicit RouterSim(const QStringList& arguments);

    int port() const { return peer_.port(); }
    QString address() const { return peer_.address(); }

    // GET /__sim/<command>?<query>; raises std::runtime_error when the simulator refuses it.
    QJsonObject control(const QString& command, const QList<QPair<QString, QString>>& query = {});
    // The requests received so far (method, path, query, version, headers, body), oldest first.
    QJsonArray requests(bool clear = false);
    // "METHOD path[?query]" of each request, in order.
    QStringList requestLines(bool clear = false);

    // The page folder of one router definition of the fixtures.
    static QString pages(const QString& definition);

private:
    PeerProcess peer_;
};

// The objects of a file with one JSON object a line (a peer's request log); empty when missing.
QList<QJsonObject> ReadJsonLines(const QString& path);

// The value of header Name (any case) of one logged request; empty when it has none.
QString HeaderOf(const QJsonObject& request, const QString& name);

} // namespace kx::test
