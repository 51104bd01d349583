// The smallest bodies that keep the start-up running until each routine's own unit lands; each
// unit deletes its routines from here.

#include "monitor/core/PendingHooks.h"

#include "monitor/core/CopyCommands.h"
#include "monitor/core/EventLog.h"
#include "monitor/core/InfosState.h"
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

// Status cycle: the posting pass and the profile-file modes.
void MarkForcedPostingTargets() {}
void PostingPass(int) {}
void RunModeBlock() {}

// Tray menu.
void UpdateMenu() {}
void InsertDNS() {}
void UpdateScripts() {}
void SetBrowserIcon() {}
void Button1Click() {
    NotBuiltYet("the event sounds dialog");
}
void Help1Click() {
    NotBuiltYet("the help");
}
void BitBtn5Click() {
    NotBuiltYet("the router list");
}

// Commands between copies.
bool IsAnyDialogOpen() {
    const frmSettings::State& s = frmSettings::Unit();
    return (s.View && s.View->SettingsVisible()) || frmInfos::InfosVisible();
}
void SendToRunningInstance(const QString&) {}
void Uninstall(bool) {
    NotBuiltYet("Uninstall");
}

// Time server.
void SetTimeServerActive(bool) {}

// Status proxy.
void StopStatusProxyServer() {}

} // namespace kx
