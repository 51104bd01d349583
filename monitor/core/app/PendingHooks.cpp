// The routines whose units the program does not have yet: each does nothing, or says on standard
// error that the program cannot do it.

#include "monitor/core/app/PendingHooks.h"

#include "monitor/core/app/CopyCommands.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/servers/MappedPortTCP.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "monitor/core/tray/InfosState.h"
#include "monitor/core/tray/TrayIcon.h"
#include "monitor/core/tray/TrayMenu.h"

#include <cstdio>

namespace kx {

namespace {
void Unavailable(const char* what) {
    std::fprintf(stderr, "Kestrix: this version cannot do %s\n", what);
}
} // namespace

// Status proxy: its HTTP server (IdHTTPServer1).
void StopIdHTTPServer1() {}
void StartIdHTTPServer1(int) {
    Unavailable("the status proxy server");
}

// Status proxy.
void StopStatusProxyServer() {
    IdMappedPortTCP1().Stop();
    StopIdHTTPServer1();
}

} // namespace kx
