/*
 * Speaks the FTP control dialogue over a Qt socket with blocking waits. Connect replaces any
 * former connection, waits for the greeting and logs in; after that Quote sends one command at a
 * time and Disconnect ends the dialogue. Commands go out through Send, and ReadReply puts each
 * reply together from the lines of ReadLine. Bytes received beyond a line wait in buffer_ for the
 * next read, so Abort drops them together with the socket.
 */
#include "monitor/core/request/FtpClient.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace kx {

namespace {

// Bounds for a broken or hostile server: one reply line, the lines of one reply.
constexpr qsizetype kMaxLineBytes = 8 * 1024;
// A reply still open after this many further lines is taken as ended, with the code of its first
// line.
constexpr int kMaxReplyLines = 200;
// "120 Service ready in nnn minutes" may come before the greeting.
constexpr int kMaxPreliminaryReplies = 3;

std::string Text(const QString& s) {
    return s.toStdString();
}

int ReplyCode(const QByteArray& line) {
    if (line.size() < 3)
        return -1;
    // toInt alone would also take a sign, as in "+22".
    for (int i = 0; i < 3; ++i)
        if (line[i] < '0' || line[i] > '9')
            return -1;
    return line.left(3).toInt();
}

} // namespace

// Defined here, where QTcpSocket is a complete type, as unique_ptr needs it.
TFtpClient::TFtpClient() = default;
TFtpClient::~TFtpClient() = default;

QString TFtpClient::Where() const {
    return QStringLiteral("%1:%2").arg(host_).arg(port_);
}

bool TFtpClient::Connected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void TFtpClient::Connect(const QString& host, int port, const QString& user, const QString& password,
                         int connectTimeoutMs, int replyTimeoutMs) {
    Abort();
    host_ = host;
    port_ = port;
    // The cast to 16 bits below would turn port 65537 into 1.
    if (host.isEmpty() || port <= 0 || port > 65535)
        throw EFtpError(Text(QStringLiteral("FTP: no host to connect to (\"%1\")").arg(Where())));
    socket_ = std::make_unique<QTcpSocket>();
    socket_->connectToHost(host, static_cast<quint16>(port));
    if (!socket_->waitForConnected(connectTimeoutMs)) {
        // Read before Abort destroys the socket that holds it.
        const QString reason = socket_->errorString();
        Abort();
        throw EFtpError(Text(QStringLiteral("FTP: cannot connect to %1: %2").arg(Where(), reason)));
    }
    QByteArray text;
    int code = ReadReply(replyTimeoutMs, &text);
    // Each reply has the full time-out to itself. A fourth 120 leaves the loop and counts as no
    // greeting.
    for (int i = 0; code == 120 && i < kMaxPreliminaryReplies; ++i)
        code = ReadReply(replyTimeoutMs, &text);
    if (code != 220) {
        Abort();
        throw EFtpError(
            Text(QStringLiteral("FTP: %1 did not greet: %2")
                     .arg(Where(), code < 0 ? QStringLiteral("no answer") : QString::fromUtf8(text))));
    }
    const QByteArray name = user.isEmpty() ? QByteArray("anonymous") : user.toUtf8();
    code = Send("USER " + name, replyTimeoutMs) ? ReadReply(replyTimeoutMs, &text) : -1;
    // A 230 straight after USER means that no password is wanted, and PASS is left out.
    if (code == 331 || code == 332)
        code = Send("PASS " + password.toUtf8(), replyTimeoutMs) ? ReadReply(replyTimeoutMs, &text) : -1;
    if (code != 230 && code != 202) {
        Abort();
        throw EFtpError(
            Text(QStringLiteral("FTP: login at %1 failed: %2")
                     .arg(Where(), code < 0 ? QStringLiteral("no answer") : QString::fromUtf8(text))));
    }
}

bool TFtpClient::Quote(const QByteArray& line, int replyTimeoutMs) {
    if (!Connected())
        return false;
    // A reply that came too late for the line before must not pass for this line's.
    buffer_.clear();
    socket_->readAll();
    // The code is not judged: a refusal such as 550 gives true as well.
    return Send(line, replyTimeoutMs) && ReadReply(replyTimeoutMs) >= 0;
}

void TFtpClient::Disconnect(int replyTimeoutMs) {
    if (Connected() && Send("QUIT", replyTimeoutMs))
        ReadReply(replyTimeoutMs);
    Abort();
}

void TFtpClient::Abort() {
    if (socket_)
        socket_->abort();
    socket_.reset();
    buffer_.clear();
}

bool TFtpClient::Send(const QByteArray& command, int timeoutMs) {
    if (!Connected())
        return false;
    socket_->write(command + "\r\n");
    // One wait may cover only part of the bytes; the time-out holds for each wait, not for their
    // sum.
    while (socket_->bytesToWrite() > 0)
        if (!socket_->waitForBytesWritten(timeoutMs))
            return false;
    return true;
}

bool TFtpClient::ReadLine(QByteArray& line, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const qsizetype end = buffer_.indexOf('\n');
        if (end >= 0) {
            // "230 ok" CR LF "331" gives "230 ok" and leaves "331" for the next call.
            line = buffer_.left(end);
            buffer_.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            return true;
        }
        // No line end so far: beyond 8192 bytes the line is given up. As one read adds at most
        // 8192, the buffer stays within 16384.
        if (buffer_.size() > kMaxLineBytes || !socket_)
            return false;
        const qint64 left = deadline.remainingTime();
        // Data may still wait in the socket after the peer closed it.
        if (socket_->bytesAvailable() == 0 &&
            (left <= 0 || socket_->state() != QAbstractSocket::ConnectedState ||
             !socket_->waitForReadyRead(static_cast<int>(left))))
            return false;
        buffer_ += socket_->read(kMaxLineBytes);
    }
}

int TFtpClient::ReadReply(int timeoutMs, QByteArray* text) {
    // One deadline for the whole reply, so that a server sending line after line cannot stretch
    // the wait.
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray line;
    if (!ReadLine(line, static_cast<int>(std::max<qint64>(0, deadline.remainingTime()))))
        return -1;
    const int code = ReplyCode(line);
    // "123-" opens a reply of several lines, which "123 " ends.
    if (code >= 0 && line.size() > 3 && line[3] == '-') {
        // After "230-Welcome" only a line starting with "230 " or a bare "230" ends the reply;
        // others, "220 x" among them, are passed over.
        const QByteArray last = line.left(3) + ' ';
        for (int i = 0; i < kMaxReplyLines; ++i) {
            if (!ReadLine(line, static_cast<int>(std::max<qint64>(0, deadline.remainingTime()))))
                return -1;
            if (line.startsWith(last) || line == last.trimmed())
                break;
        }
    }
    if (text)
        *text = line;
    return code;
}

} // namespace kx
