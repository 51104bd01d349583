#pragma once
// The notification mail dialog (TSMTP): it edits the mail's settings
// (monitor/core/posting/MailSettings.h), which the sender reads.

#include "monitor/core/posting/MailSettings.h"

#include <QString>
#include <QStringList>

namespace kx {

using TSmtpFields = TMailSettings;

// The items of the priority and the authentication lists, by index.
QStringList SmtpPriorityItems();
QStringList SmtpAuthTypeItems();

// Opening: the stored settings.
TSmtpFields OpenSmtp();
// Save: the settings and the body lines; the target is armed (ForceUpdate 1) also when writing
// failed, and the error then goes on.
void SaveSmtp(const TSmtpFields& fields);
// Cancel: disarms the target (ForceUpdate 0); nothing is written.
void AbortSmtp();

} // namespace kx
