#pragma once
// The notification mail's settings: the mail server, the addresses, the subject and the body
// lines, kept in the SMTP subkey and its Body subkey. The mail dialog (monitor/core/forms/SMTP.h)
// edits them; the sender (MailSender.h) reads them.

#include <QString>
#include <QStringList>

namespace kx {

struct TMailSettings {
    QString To, Subject, CC, BCC; // address lists: "," or ";" between addresses
    int Priority = -1;            // 0 highest to 4 lowest; -1 none chosen
    bool Receipt = false;
    QString Server;
    QString Port = QStringLiteral("25");
    int AuthType = -1; // 0 none, 1 AUTH LOGIN; -1 none chosen
    QString Account, Password;
    QString ReturnMail; // the sender address
    bool Active = false;
    bool Force = false; // send at the next cycle
    QStringList Body;

    bool operator==(const TMailSettings&) const = default;
};

// The stored settings; a subkey without a Server value gives the design values.
TMailSettings LoadSmtpSettings();
// Save: the settings and the body lines; the target is armed (ForceUpdate 1) also when writing
// failed, and the error then goes on.
void SaveSmtpSettings(const TMailSettings& fields);
} // namespace kx
