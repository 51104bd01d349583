#pragma once
// The router status cycle, its check timer and watchdog, and the router address text.

#include "monitor/core/logs/FormTimer.h"
#include "monitor/core/request/RequestText.h"
#include "monitor/core/settings/RouterAccess.h"
#include <QString>
#include <QStringList>

#include <functional>

namespace kx {

// Where the cycle meets the request executor, the posting pass and the PC's interfaces. Tests
// replace these; empty ones use the real routines.
void TimerCheckTimer();
void TimerErrorRetryTimer();

struct StatusCycleState {
    std::function<QString(const TRequest& request)> Fetch; // ExecuteUrl
    std::function<void(int mode)> Post;                    // the posting pass
    std::function<QString()> LocalAddress;                 // GetLocalIP

    TFormTimer TimerCheck{3000, &TimerCheckTimer};
    TFormTimer TimerErrorRetry{1000, &TimerErrorRetryTimer};
    int CheckTimerInterval = 3000; // ms, the check timer's interval while monitoring

    int ConnState = -1;
    int PrevConnState = -2;
    int NoResponseCount = 0;
    int RetryCount = 0;
    QString LastStatusIP = QStringLiteral("#");
    QString LastStatusWord; // Status as last written to the registry
    QString StatusText;
    QString WanIP = QStringLiteral("0.0.0.0");
    QString StatusPage;          // compacted status page of the current cycle
    int LineType = 0;            // 1 xDSL line, 2 modem line
    QString PendingErrorMessage; // shown once by the tray step, then emptied
    int ExitPending = 0;         // 1 while the exit question is open: a check tick starts no cycle
    QString MacStartMarker;      // compacted texts around the router's WAN MAC on its status page
    QString MacEndMarker;
    bool CycleRunning = false;       // a cycle is under way (it may wait in its fetch)
    int PendingCycleMode = -1;       // a cycle asked for meanwhile, run when the current one ends
    bool CheckTickSwallowed = false; // a check tick came while the exit question was open
};
StatusCycleState& StatusCycleUnit();

// What the cycle starts above itself: the mode block of the first answered cycle (the
// IP-configuration mode and the imports). The program installs it; none: nothing runs.
struct TCycleHooks {
    std::function<void()> ModeBlock;
};
TCycleHooks& CycleHooks();

// One status cycle. Mode 0: normal; Mode 2: the single check of a batch start (no tray step,
// no posting pass). Results are left in StatusCycleUnit(). A cycle asked for while another
// waits in its fetch runs when that one has ended.
void CheckRouterStatus(int mode);

// The check timer: 0 pause, 1 run, 2 run with the start-up interval (3000 ms).
void RunTime(int mode);

// TimerCheck.OnTimer: one cycle, unless the settings window or the router list is open.
void TimerCheckTimer();
// TimerErrorRetry.OnTimer, the watchdog: restarts monitoring when no fetch has completed for ten
// check intervals.
void TimerErrorRetryTimer();
// The tray tip from the router's brand, the status text and the WAN IP, and to the tray.
void UpdateTrayTip();
// The tray item "Re&start Monitor".
void Restart1Click();

// This PC's own address in direct mode: the last of its IPv4 addresses that does not begin with
// "192" or "127", else the last address, else "0.0.0.0".
QString GetLocalIP();
QString PickLocalIP(const QStringList& addresses);

} // namespace kx
