// The routines whose units the program does not have yet: each does nothing, or says on standard
// error that the program cannot do it.

#include "monitor/core/app/PendingHooks.h"

#include "monitor/core/app/CopyCommands.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "monitor/core/tray/InfosState.h"
#include "monitor/core/tray/TrayIcon.h"
#include "monitor/core/tray/TrayMenu.h"

namespace kx {

// The posting pass's FTP upload and mail.
bool frmFTP::UploadIpPage(const QString&, QString& log) {
    log = QStringLiteral("FTP-Upload:\r\n===========\r\nnot configured\r\n\r\n");
    return false;
}
bool frmSMTP::SendIt(QStringList& smtpStatusLog) {
    smtpStatusLog = {QStringLiteral("not configured")};
    return false;
}

} // namespace kx
