#include "monitor/core/request/TelnetClient.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace kx {

namespace {

constexpr unsigned char IAC = 255;
constexpr unsigned char DONT = 254;
constexpr unsigned char DO = 253;
constexpr unsigned char WONT = 252;
constexpr unsigned char WILL = 251;
constexpr unsigned char SB = 250;
constexpr unsigned char SE = 240;
constexpr unsigned char TTYPE = 24;
constexpr unsigned char TTYPE_IS = 0;
constexpr unsigned char TTYPE_SEND = 1;
constexpr char kTerminalType[] = "dumb";
// Subnegotiations we read are a few bytes; this only bounds a broken peer.
constexpr qsizetype kMaxSubNegotiation = 256;

std::string Text(const QString& s) {
    return s.toStdString();
}

} // namespace

TTelnetClient::TTelnetClient() = default;
TTelnetClient::~TTelnetClient() = default;

QString TTelnetClient::Where() const {
    return QStringLiteral("%1:%2").arg(host_).arg(port_);
}

void TTelnetClient::Connect(const QString& host, int port, int timeoutMs) {
    Disconnect();
    host_ = host;
    port_ = port;
    rx_ = Rx::Data;
    terminalTypeOn_ = false;
    if (host.isEmpty() || port <= 0 || port > 65535)
        throw ETelnetError(Text(QStringLiteral("Telnet: no host to connect to (\"%1\")").arg(Where())));
    socket_ = std::make_unique<QTcpSocket>();
    socket_->connectToHost(host, static_cast<quint16>(port));
    if (!socket_->waitForConnected(timeoutMs)) {
        const QString reason = socket_->error() == QAbstractSocket::SocketTimeoutError
                                   ? QStringLiteral("no answer within %1 ms").arg(timeoutMs)
                                   : socket_->errorString();
        socket_.reset();
        throw ETelnetError(Text(QStringLiteral("Telnet: cannot connect to %1: %2").arg(Where(), reason)));
    }
}

void TTelnetClient::Disconnect() {
    if (!socket_)
        return;
    if (socket_->state() == QAbstractSocket::ConnectedState) {
        socket_->disconnectFromHost();
        if (socket_->state() != QAbstractSocket::UnconnectedState)
            socket_->waitForDisconnected(1000);
    }
    socket_->abort();
    socket_.reset();
}

bool TTelnetClient::Connected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void TTelnetClient::SendCmd(const QByteArray& line, int replyWaitMs, int sendTimeoutMs) {
    if (!Connected())
        throw ETelnetError(Text(QStringLiteral("Telnet: the connection to %1 is closed").arg(Where())));
    Pump();
    lineSeen_ = false;
    QByteArray out;
    out.reserve(line.size() + 2);
    for (const char c : line) {
        out += c;
        if (static_cast<unsigned char>(c) == IAC)
            out += c;
    }
    out += "\r\n";
    socket_->write(out);
    while (socket_->bytesToWrite() > 0) {
        if (!socket_->waitForBytesWritten(sendTimeoutMs))
            throw ETelnetError(
                Text(QStringLiteral("Telnet: cannot send to %1: %2").arg(Where(), socket_->errorString())));
    }
    const QDeadlineTimer deadline(replyWaitMs);
    while (!lineSeen_ && Connected()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || !socket_->waitForReadyRead(static_cast<int>(left)))
            break;
        Pump();
    }
}

void TTelnetClient::Pump() {
    const QByteArray bytes = socket_->readAll();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        switch (rx_) {
        case Rx::Data:
            if (b == IAC)
                rx_ = Rx::Iac;
            else if (b == '\n')
                lineSeen_ = true;
            break;
        case Rx::Iac:
            if (b == DO || b == DONT || b == WILL || b == WONT) {
                command_ = b;
                rx_ = Rx::Option;
            } else if (b == SB) {
                sub_.clear();
                rx_ = Rx::Sub;
            } else {
                rx_ = Rx::Data; // IAC IAC (a data byte) or a command without option
            }
            break;
        case Rx::Option:
            Negotiate(command_, b);
            rx_ = Rx::Data;
            break;
        case Rx::Sub:
            if (b == IAC)
                rx_ = Rx::SubIac;
            else if (sub_.size() < kMaxSubNegotiation)
                sub_ += ch;
            break;
        case Rx::SubIac:
            if (b == SE) {
                SubNegotiation();
                rx_ = Rx::Data;
            } else {
                if (sub_.size() < kMaxSubNegotiation)
                    sub_ += ch; // IAC IAC inside the subnegotiation
                rx_ = Rx::Sub;
            }
            break;
        }
    }
    socket_->flush();
}

// Only the terminal type is offered; every other option stays off on both sides. Requests for
// the state an option is already in get no answer, so a peer cannot start a loop.
void TTelnetClient::Negotiate(unsigned char command, unsigned char option) {
    auto reply = [this](unsigned char c, unsigned char o) {
        const char bytes[] = {static_cast<char>(IAC), static_cast<char>(c), static_cast<char>(o)};
        socket_->write(bytes, sizeof bytes);
    };
    switch (command) {
    case DO:
        if (option == TTYPE) {
            if (!terminalTypeOn_) {
                terminalTypeOn_ = true;
                reply(WILL, option);
            }
        } else {
            reply(WONT, option);
        }
        break;
    case DONT:
        if (option == TTYPE && terminalTypeOn_) {
            terminalTypeOn_ = false;
            reply(WONT, option);
        }
        break;
    case WILL:
        reply(DONT, option);
        break;
    default: // WONT: already off
        break;
    }
}

void TTelnetClient::SubNegotiation() {
    if (sub_.size() < 2 || static_cast<unsigned char>(sub_[0]) != TTYPE ||
        static_cast<unsigned char>(sub_[1]) != TTYPE_SEND || !terminalTypeOn_)
        return;
    QByteArray answer;
    answer += static_cast<char>(IAC);
    answer += static_cast<char>(SB);
    answer += static_cast<char>(TTYPE);
    answer += static_cast<char>(TTYPE_IS);
    answer += kTerminalType;
    answer += static_cast<char>(IAC);
    answer += static_cast<char>(SE);
    socket_->write(answer);
}

} // namespace kx
