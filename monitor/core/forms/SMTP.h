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

namespace frmSMTP {

using kx::LoadSmtpSettings;
using kx::SaveSmtpSettings;
// Cancel: disarms the target (ForceUpdate 0); nothing is written.
void CancelSmtpSettings();

} // namespace frmSMTP
} // namespace kx
