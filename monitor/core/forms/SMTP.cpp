#include "monitor/core/forms/SMTP.h"

#include "monitor/core/posting/PostingPass.h"

namespace kx {

QStringList SmtpPriorityItems() {
    return {QStringLiteral("Highest"), QStringLiteral("High"), QStringLiteral("Normal"),
            QStringLiteral("Low"), QStringLiteral("Lowest")};
}

QStringList SmtpAuthTypeItems() {
    return {QStringLiteral("None"), QStringLiteral("Simple Login")};
}

TSmtpFields OpenSmtp() {
    return LoadSmtpSettings();
}

void SaveSmtp(const TSmtpFields& fields) {
    SaveSmtpSettings(fields);
}

void AbortSmtp() {
    PostingPassUnit().ForceUpdate[ptSMTP] = 0;
}

} // namespace kx
