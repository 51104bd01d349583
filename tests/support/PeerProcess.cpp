#include "tests/support/PeerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <stdexcept>

namespace kx::test {

PeerProcess::PeerProcess(const QString& program, const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(program, arguments);
    if (!process_.waitForStarted(10000))
        throw std::runtime_error("cannot start " + program.toStdString() + ": " +
                                 process_.errorString().toStdString());
    static const QRegularExpression listening(QStringLiteral("listening on \\w+://127\\.0\\.0\\.1:(\\d+)"));
    QByteArray seen;
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (process_.canReadLine() || process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine();
                seen += line;
                const QRegularExpressionMatch m = listening.match(QString::fromUtf8(line));
                if (m.hasMatch()) {
                    port_ = m.captured(1).toInt();
                    return;
                }
            }
        }
        if (process_.state() != QProcess::Running)
            break;
    }
    seen += process_.readAllStandardError();
    process_.kill();
    process_.waitForFinished(3000);
    throw std::runtime_error(program.toStdString() + " did not start listening: " + seen.toStdString());
}

PeerProcess::~PeerProcess() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

QString PeerProcess::address() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QList<QJsonObject> ReadJsonLines(const QString& path) {
    QList<QJsonObject> list;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty())
                list << QJsonDocument::fromJson(line).object();
    return list;
}

PlainAnswer PlainGet(int port, const QByteArray& pathAndQuery) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!socket.waitForConnected(10000))
        throw std::runtime_error("cannot reach the peer: " + socket.errorString().toStdString());
    socket.write("GET " + pathAndQuery + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray all;
    const QDeadlineTimer deadline(10000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            all += socket.readAll();
    }
    all += socket.readAll();
    PlainAnswer a;
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0)
        throw std::runtime_error("the peer sent no answer to " + pathAndQuery.toStdString());
    a.status = all.mid(9, 3).toInt();
    a.body = all.mid(end + 4);
    return a;
}

RouterSim::RouterSim(const QStringList& arguments)
    : peer_(QStringLiteral(KX_PYTHON3), QStringList{QStringLiteral(KX_ROUTER_SIM)} + arguments +
                                            QStringList{QStringLiteral("--port"), QStringLiteral("0")}) {}

QJsonObject RouterSim::control(const QString& command, const QList<QPair<QString, QString>>& query) {
    QByteArray path = "/__sim/" + command.toUtf8();
    for (qsizetype i = 0; i < query.size(); ++i)
        path += (i == 0 ? "?" : "&") + QUrl::toPercentEncoding(query[i].first) + "=" +
                QUrl::toPercentEncoding(query[i].second);
    const PlainAnswer a = PlainGet(port(), path);
    const QJsonObject result = QJsonDocument::fromJson(a.body).object();
    if (a.status != 200)
        throw std::runtime_error("router-sim refused " + path.toStdString() + ": " + a.body.toStdString());
    return result;
}

QJsonArray RouterSim::requests(bool clear) {
    if (clear)
        return control(QStringLiteral("log"), {{QStringLiteral("clear"), QStringLiteral("1")}})
            .value(QStringLiteral("requests"))
            .toArray();
    return control(QStringLiteral("log")).value(QStringLiteral("requests")).toArray();
}

QStringList RouterSim::requestLines(bool clear) {
    QStringList lines;
    for (const QJsonValue& v : requests(clear)) {
        const QJsonObject r = v.toObject();
        QString line = r.value(QStringLiteral("method")).toString() + QLatin1Char(' ') +
                       r.value(QStringLiteral("path")).toString();
        const QString query = r.value(QStringLiteral("query")).toString();
        if (!query.isEmpty())
            line += QLatin1Char('?') + query;
        lines << line;
    }
    return lines;
}

QString RouterSim::pages(const QString& definition) {
    return QStringLiteral(KX_FIXTURES "/routers/") + definition;
}

QString HeaderOf(const QJsonObject& request, const QString& name) {
    for (const QJsonValue& h : request.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray pair = h.toArray();
        if (pair.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.at(1).toString();
    }
    return {};
}

} // namespace kx::test
