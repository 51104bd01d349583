#pragma once
// Filled-in fields of the dialogs, shared by the tests of their logic and of their forms.

#include "monitor/core/forms/FTP.h"
#include "monitor/core/forms/SMTP.h"

namespace kx::test {

inline TSmtpFields SampleSmtpFields() {
    TSmtpFields f;
    f.To = QStringLiteral("ann@example.org");
    f.Subject = QStringLiteral("IP [ip]");
    f.CC = QStringLiteral("cc@example.org");
    f.BCC = QStringLiteral("bcc@example.org");
    f.Priority = 4;
    f.Receipt = true;
    f.Server = QStringLiteral("mail.example.org");
    f.Port = QStringLiteral("587");
    f.AuthType = 1;
    f.Account = QStringLiteral("ann");
    f.Password = QStringLiteral("s\u00e9cret&%");
    f.ReturnMail = QStringLiteral("me@example.org");
    f.Active = true;
    f.Body = {QStringLiteral("one"), QString(), QStringLiteral("three [ip]")};
    return f;
}

inline TFtpFields SampleFtpFields() {
    return {QStringLiteral("ftp.example.org"),
            QStringLiteral("joe"),
            QStringLiteral("p\u00e4ss&%"),
            QStringLiteral("www/ip"),
            QStringLiteral("ip.js"),
            {QStringLiteral("a=[IP]"), QStringLiteral("b")},
            true};
}

} // namespace kx::test
