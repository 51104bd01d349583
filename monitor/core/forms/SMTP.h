#pragma once
// The notification mail dialog (TSMTP): the mail server, the addresses, the subject and the body
// lines, kept in the SMTP subkey and its Body subkey. The sender the posting pass calls is in
// monitor/core/posting/MailSender.h.

#include <QString>
#include <QStringList>

namespace kx {

struct TSmtpFields {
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

    bool operator==(const TSmtpFields&) const = default;
};

// The items of the priority and the authentication lists, by index.
QStringList SmtpPriorityItems();
QStringList SmtpAuthTypeItems();

namespace frmSMTP {

// The stored settings; a subkey without a Server value gives the design values.
TSmtpFields LoadSmtpSettings();
// Save: the settings and the body lines; the target is armed (ForceUpdate 1) also when writing
// failed, and the error then goes on.
void SaveSmtpSettings(const TSmtpFields& fields);
// Cancel: disarms the target (ForceUpdate 0); nothing is written.
void CancelSmtpSettings();

} // namespace frmSMTP
} // namespace kx
