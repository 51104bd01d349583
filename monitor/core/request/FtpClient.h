#pragma once
// The executor's FTP client: the control connection only. It logs in and sends script lines as
// raw commands, reading each reply whatever its code; no data connection is ever opened.
// Blocking; used only on its worker thread.

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

class QTcpSocket;

namespace kx {

// The server cannot be reached, or refused the greeting or the login.
class EFtpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TFtpClient {
public:
    TFtpClient();
    ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    // Connects and logs in (as "anonymous" without a user name). Raises EFtpError, leaving the
    // client disconnected.
    void Connect(const QString& host, int port, const QString& user, const QString& password,
                 int connectTimeoutMs, int replyTimeoutMs);
    bool Connected() const;

    // Sends Line and CR LF and reads the reply; false when none came within ReplyTimeoutMs or
    // the connection is gone.
    bool Quote(const QByteArray& line, int replyTimeoutMs);

    // QUIT (waiting a little for its reply), then the connection is closed.
    void Disconnect(int replyTimeoutMs);
    // Closes at once.
    void Abort();

private:
    // The code of the next complete reply, -1 when none came in time. Text: its last line.
    int ReadReply(int timeoutMs, QByteArray* text = nullptr);
    bool ReadLine(QByteArray& line, int timeoutMs);
    bool Send(const QByteArray& command, int timeoutMs);
    QString Where() const;

    std::unique_ptr<QTcpSocket> socket_;
    QByteArray buffer_;
    QString host_;
    int port_ = 0;
};

} // namespace kx
