// The smallest bodies that keep the start-up running until each routine's own unit lands; each
// unit deletes its routines from here.

#include "monitor/core/PendingHooks.h"

#include "monitor/core/CopyCommands.h"
#include "monitor/core/DialogLaunch.h"
#include "monitor/core/EventLog.h"
#include "monitor/core/InfosState.h"
#include "monitor/core/MappedPortTCP.h"
#include "monitor/core/SettingsState.h"
#include "monitor/core/SettingsView.h"
#include "monitor/core/StatusCycle.h"
#include "monitor/core/TimeSync.h"
#include "monitor/core/TrayIcon.h"
#include "monitor/core/TrayMenu.h"

#include <cstdio>

namespace kx {

namespace {
void NotBuiltYet(const char* what) {
    std::fprintf(stderr, "Kestrix: %s is not built yet\n", what);
}
} // namespace

// Status cycle: the profile-file modes.
void RunModeBlock() {}

// The posting pass's FTP upload and mail.
bool frmFTP::UploadIpPage(const QString&, QString& log) {
    log = QStringLiteral("FTP-Upload:\r\n===========\r\nnot configured\r\n\r\n");
    return false;
}
bool frmSMTP::SendIt(QStringList& smtpStatusLog) {
    smtpStatusLog = {QStringLiteral("not configured")};
    return false;
}

// WAN connect.
void Connect1Click() {
    NotBuiltYet("connecting the WAN line");
}

// Commands between copies.
bool IsAnyDialogOpen() {
    const frmSettings::State& s = frmSettings::Unit();
    return (s.View && s.View->SettingsVisible()) || frmInfos::InfosVisible() || AnyDialogBusy();
}
void SendToRunningInstance(const QString&) {}
void Uninstall(bool) {
    NotBuiltYet("Uninstall");
}

// Time server.
void SetTimeServerActive(bool) {}
void TimerTimeSyncTimer() {
    frmSettings::Unit().TimerTimeSync.SetEnabled(false);
    NotBuiltYet("the time synchronisation");
}

// Status proxy: its HTTP server (IdHTTPServer1).
void StopIdHTTPServer1() {}
void StartIdHTTPServer1(int) {
    NotBuiltYet("the status proxy server");
}

// Status proxy.
void StopStatusProxyServer() {
    IdMappedPortTCP1().Stop();
    StopIdHTTPServer1();
}

} // namespace kx
