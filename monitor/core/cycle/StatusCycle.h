#pragma once
// The router status cycle, its check timer and watchdog, and the router address text.

#include "monitor/core/cycle/RouterAccess.h"
#include <QString>
#include <QStringList>

#include <functional>

namespace kx {

// Where the cycle meets the request executor, the posting pass and the PC's interfaces. Tests
// replace these; empty ones use the real routines.
struct StatusCycleState {
    std::function<QString(const TRequest& request)> Fetch; // ExecuteUrl
    std::function<void(int mode)> Post;                    // the posting pass
    std::function<QString()> LocalAddress;                 // GetLocalIP
};
StatusCycleState& StatusCycleUnit();

// One status cycle. Mode 0: normal; Mode 2: the single check of a batch start (no tray step,
// no posting pass). Results are left in frmSettings::Unit(). A cycle asked for while another
// waits in its fetch runs when that one has ended.
void CheckRouterStatus(int mode);

// The check timer: 0 pause, 1 run, 2 run with the start-up interval (3000 ms).
void RunTime(int mode);

// TimerCheck.OnTimer: one cycle, unless the settings window or the router list is open.
void TimerCheckTimer();
// TimerErrorRetry.OnTimer, the watchdog: restarts monitoring when no fetch has completed for ten
// check intervals.
void TimerErrorRetryTimer();
// The tray item "Re&start Monitor".
void Restart1Click();

// This PC's own address in direct mode: the last of its IPv4 addresses that does not begin with
// "192" or "127", else the last address, else "0.0.0.0".
QString GetLocalIP();
QString PickLocalIP(const QStringList& addresses);

} // namespace kx
