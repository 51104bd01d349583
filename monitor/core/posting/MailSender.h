#pragma once

#include "monitor/core/posting/MailSettings.h"
// The notification mail: an HTML page made of the user's body lines, with "[ip]" (any case) in
// the body and the subject replaced by the WAN IP, sent by SMTP. STARTTLS is used whenever the
// server offers it (its certificate checked), and then nothing goes without it; AUTH LOGIN when
// it is chosen.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kx {

struct TMailAddress {
    QString Name; // display name, may be empty
    QString Address;
    bool operator==(const TMailAddress&) const = default;
};
// An address list as the user types it: "," or ";" between entries, each a bare address or
// "Name <address>" (the name may be quoted).
QList<TMailAddress> ParseAddressList(const QString& text);

// The lines of the HTML page, before "[ip]" is filled in.
QStringList NotificationPage(const QString& subject, const QStringList& bodyLines, const QString& brand);

// What makes one message unique.
struct TMailStamp {
    QDateTime Date;
    QString MessageId; // without "<" and ">"
};
TMailStamp CurrentMailStamp(const QString& senderAddress);

struct TMailMessage {
    QString Sender;         // envelope sender
    QStringList Recipients; // envelope recipients: To, CC and BCC
    QByteArray Data;        // headers and body, lines ended by CR LF
};
// Raises ETransferError for a line break in a header value or when there is no recipient.
TMailMessage BuildNotificationMail(const TMailSettings& fields, const QString& wanIP, const QString& brand,
                                   const TMailStamp& stamp);

// The port of the port field: 25 when it is no port number.
int SmtpPort(const QString& text);

// Connects, sends and disconnects; each status text is appended to StatusLog (never a
// password). Raises ETransferError saying what failed when the connection, the login or the
// transfer fails.
void SendNotificationMail(const TMailSettings& fields, const TMailMessage& message, QStringList& statusLog);

namespace frmSMTP {
// The posting pass's send: the stored settings with WanIP and the router's Brand. True once the mail is sent;
// a failure raises, with what failed as the last line of SmtpStatusLog.
bool SendIt(const QString& wanIP, const QString& brand, QStringList& smtpStatusLog);
} // namespace frmSMTP

} // namespace kx
