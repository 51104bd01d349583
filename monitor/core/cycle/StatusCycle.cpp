#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/base/DialogIds.h"

#include "monitor/core/base/UnitState.h"

#include "monitor/core/base/CommandLine.h"
#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/cycle/StatusDecision.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/logs/EventSound.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/request/CompactText.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/request/RouterRequest.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace kx {

namespace {

// What one cycle works with: the settings value and the router profile as it began.
struct TCycle {
    TMonitorSettings Settings;
    RouterProfile Profile;
};

TCycle CurrentCycle() {
    return {MonitorSettings(), frmSettings::Unit().Shared.Router};
}

const QString kNoIP = QStringLiteral("0.0.0.0");
const QString kProxyErrorPage = QStringLiteral("<!--statusproxy-error-->");
constexpr int kNoResponseLimit = 5;
constexpr int kStartupIntervalMs = 3000;
constexpr int kWatchdogIntervals = 10;

void RunModeBlock() {
    if (const auto& block = CycleHooks().ModeBlock)
        block();
}

// The open settings window holds monitoring while the user edits, unless it is the main window
// of a desktop without a tray: then monitoring runs while it is open.
bool SettingsHoldCycle() {
    const frmSettings::WindowState& w = frmSettings::Unit().Window;
    return !w.StandsInForTray && w.View && w.View->SettingsVisible();
}

// The status page, compacted into Page (whose storage serves cycle after cycle).
void FetchPage(const TRequest& request, QString& page) {
    if (const auto& fetch = StatusCycleUnit().Fetch) {
        page = CompactText(fetch(request));
        return;
    }
    QString answer;
    ExecuteUrl(request, answer, &page);
}

void Post(const TCycle& k, int mode, const QString& wanIP, const QString& statusPage) {
    if (const auto& post = StatusCycleUnit().Post)
        post(mode);
    else
        PostingPass(mode, wanIP, statusPage,
                    {k.Settings.PauseOnErrors, k.Profile.Brand, k.Profile.NotOnlineCheck});
}

QString LocalAddress() {
    const auto& local = StatusCycleUnit().LocalAddress;
    return local ? local() : GetLocalIP();
}

void SwitchCheckTimerOn(const TCycle& k) {
    // The start-up interval brings only the first cycle forward; a page that is not recognised
    // or not answered is asked for again at the set interval, not faster.
    if (StatusCycleUnit().CheckTimerInterval == kStartupIntervalMs && StartupUnit().FirstCheck == 0)
        StatusCycleUnit().CheckTimerInterval = k.Settings.IntervalSeconds * 1000;
    if (StatusCycleUnit().TimerCheck.interval() != StatusCycleUnit().CheckTimerInterval)
        StatusCycleUnit().TimerCheck.setInterval(StatusCycleUnit().CheckTimerInterval);
    StatusCycleUnit().TimerCheck.SetEnabled(true);
}

void SetIconState(int iconState) {
    QMutexLocker lock(&ShownStatus().Lock);
    ShownStatus().IconState = iconState;
}

int IconStateOf() {
    QMutexLocker lock(&ShownStatus().Lock);
    return ShownStatus().IconState;
}

// The tray menu items that the cycle and the check timer switch.
struct TMenuSnapshot {
    MenuItem GoTo1, Restart1, Connect1;
};
TMenuSnapshot MenuSnapshot() {
    return {TrayShownUnit().Menu.GoTo1, TrayShownUnit().Menu.Restart1, TrayShownUnit().Menu.Connect1};
}
bool SameItem(const MenuItem& a, const MenuItem& b) {
    return a.Caption == b.Caption && a.Visible == b.Visible && a.Enabled == b.Enabled &&
           a.ImageIndex == b.ImageIndex;
}
// Tells the menu on the screen, only when one of the items changed.
void MenuChangedSince(const TMenuSnapshot& before) {
    const TMenuSnapshot now = MenuSnapshot();
    if (!SameItem(now.GoTo1, before.GoTo1) || !SameItem(now.Restart1, before.Restart1) ||
        !SameItem(now.Connect1, before.Connect1))
        TrayMenuChanged();
}

TIniFile ProgramIni() {
    return TIniFile(ProgramIniPath());
}

// The two router brands whose profiles carry a placeholder for the router's own MAC address in
// BeforeIP: the first cycle after a fetch puts the real MAC there, once per program ini.
void UpgradeMacMarker(const TCycle& k) {
    const RouterProfile& p = k.Profile;
    const QString brand = p.Brand.toLower();
    if (brand != QLatin1String("linksys") && brand != QLatin1String("allnet"))
        return;
    TIniFile ini = ProgramIni();
    const QString special = QStringLiteral("Special");
    const QString macCheck = QStringLiteral("MacCheck");
    if (ini.ValueExists(QStringLiteral("Linksys"), macCheck))
        ini.WriteBool(special, macCheck, ini.ReadBool(QStringLiteral("Linksys"), macCheck, false));
    if (ini.ValueExists(special, macCheck))
        return;
    if (brand == QLatin1String("linksys")) {
        StatusCycleUnit().MacStartMarker = CompactText(
            QStringLiteral("wan:&nbsp;</th><td><br>&nbsp;&nbsp;<fontface=verdanasize=1>(macaddress:"));
        StatusCycleUnit().MacEndMarker = CompactText(QStringLiteral(")"));
    } else {
        StatusCycleUnit().MacStartMarker = CompactText(
            QStringLiteral(")</b></font></td></tr><tr><td><fontsize=3face=arialcolor=#0060ff><b>macaddress:</"
                           "b></font></td><td>"
                           "<fontsize=3face=arialcolor=#0060ff><b>"));
        StatusCycleUnit().MacEndMarker = CompactText(QStringLiteral("<"));
    }
    const QString& start = StatusCycleUnit().MacStartMarker;
    const qsizetype at = StatusCycleUnit().StatusPage.indexOf(start);
    if (p.BeforeIP.startsWith(start) && at >= 0) {
        QString mac = StatusCycleUnit().StatusPage.mid(at + start.size(), start.size());
        const qsizetype end = mac.indexOf(StatusCycleUnit().MacEndMarker);
        if (end >= 0)
            mac.truncate(end);
        const QString upgraded = start + mac + p.BeforeIP.mid(start.size() + mac.size());
        const QString router = QStringLiteral("Router");
        const QString beforeIP = QStringLiteral("BeforeIP");
        if (ini.ValueExists(router, beforeIP) && ini.ReadString(router, beforeIP, QString()) != upgraded)
            ini.WriteString(router, beforeIP, upgraded);
    }
    ini.WriteBool(special, macCheck, true);
}

// Without a router the PC's own address stands in for the WAN IP: a synthetic page from the
// profile's markers goes through the normal decision.
void BuildDirectModePage(const TCycle& k) {
    const RouterProfile& p = k.Profile;
    RequestExecutorUnit().LocalIP = LocalAddress();
    if (RequestExecutorUnit().LocalIP == QLatin1String("127.0.0.1") ||
        RequestExecutorUnit().LocalIP == kNoIP) {
        StatusCycleUnit().StatusPage =
            p.NotOnlineCheck + p.BeforeIP + RequestExecutorUnit().LocalIP + p.AfterIP;
        return;
    }
    if (RequestExecutorUnit().LocalIP.left(4) == QLatin1String("192.")) {
        TIniFile ini = ProgramIni();
        if (!ini.ValueExists(QStringLiteral("Router"), QStringLiteral("HasWarned"))) {
            ini.WriteBool(QStringLiteral("Router"), QStringLiteral("HasWarned"), true);
            const LanguageTable& t = Language();
            UserInterface().MessageDlg(t.Msg_ErrorNoDirectBeforeIP + QLatin1Char(' ') +
                                           RequestExecutorUnit().LocalIP + QLatin1Char(' ') +
                                           t.Msg_ErrorNoDirectAfterIP,
                                       TMsgDlgType::Warning, TMsgDlgButtons::OK);
        }
    }
    StatusCycleUnit().StatusPage = p.IsOnlineCheck + p.BeforeIP + RequestExecutorUnit().LocalIP + p.AfterIP;
}

// What a recognised row of the decision shows. Zero in LineType or ConnState keeps the value.
struct TRowShow {
    TStatusRow Row;
    bool RunTime;
    int LineType;
    const char* Icon;
    int IconState;
    QString LanguageTable::*Text;
    int ConnState;
};

// Every recognised page resets the no-response count, the dynamic-IP rows too.
constexpr TRowShow kRowShows[] = {
    {TStatusRow::DialUpFails, true, 0, "I_Error", 3, &LanguageTable::Stat_DialUpFails, 3},
    {TStatusRow::xDSLOffline, true, 1, "I_Offline", 1, &LanguageTable::Stat_xDSLoffline, 2},
    {TStatusRow::xDSLOnline, true, 1, "I_Online", 2, &LanguageTable::Stat_xDSLonline, 1},
    {TStatusRow::StaticUnreachable, false, 0, "I_Error", 3, &LanguageTable::Stat_StaticIpUnreachable, 3},
    {TStatusRow::StaticOnline, false, 0, "I_Online", 2, &LanguageTable::Stat_StaticIpOnline, 1},
    {TStatusRow::DynamicOnline, false, 0, "I_Online", 2, &LanguageTable::Stat_StatDynamicIpOnline, 1},
    {TStatusRow::DynamicReconfiguring, false, 0, "I_Dialing", 1, &LanguageTable::Stat_StaticIpReconfiguring,
     0},
    {TStatusRow::DynamicOffline, false, 0, "I_Offline", 1, &LanguageTable::Stat_DynamicIpOffline, 2},
    {TStatusRow::ModemOffline, true, 2, "I_Offline", 1, &LanguageTable::Stat_ModemOffline, 2},
    {TStatusRow::ModemDialing, true, 2, "I_Dialing", 1, &LanguageTable::Stat_ModemDialing, 0},
    {TStatusRow::ModemOnline, true, 2, "I_Online", 2, &LanguageTable::Stat_ModemOnline, 1},
};

// The page is not the chosen router's (on an xDSL line or without any marker).
void ShowNoRouter(const TCycle& k, int code) {
    const LanguageTable& t = Language();
    const RouterProfile& p = k.Profile;
    AppendEventLogBlock(t.Err_ErrorsFrom, StatusErrorBody(code, UrlText(), p.StatusSite,
                                                          StatusCycleUnit().StatusPage, p.Brand));
    LoadTrayIcon(QStringLiteral("I_Disabled"));
    SetIconState(5);
    TrayShownUnit().Menu.GoTo1.Enabled = false;
    const QString blank = QStringLiteral(" ");
    if (k.Settings.PauseOnErrors) {
        RunTime(0);
        StatusCycleUnit().StatusText =
            t.Stat_NoRouterPausedBeforeName + blank + p.Brand + blank + t.Stat_NoRouterPausedAfterName;
        StatusCycleUnit().PendingErrorMessage =
            t.Err_NoRouterBeforeName + blank + p.Brand + t.Err_NoRouterAfterName;
    } else {
        StatusCycleUnit().StatusText = t.Stat_NoRouterBeforeName + blank + p.Brand +
                                       (code == 2 ? blank : QString()) + t.Stat_NoRouterAfterName;
    }
    StatusCycleUnit().ConnState = 3;
}

// Applies one decided row; true when the page was recognised.
bool ApplyRow(const TCycle& k, TStatusRow row) {
    if (row == TStatusRow::xDSLNoRouter || row == TStatusRow::NoRouter) {
        const bool xdsl = row == TStatusRow::xDSLNoRouter;
        if (xdsl)
            RunTime(1);
        StatusCycleUnit().LineType = xdsl ? 1 : 2;
        ShowNoRouter(k, xdsl ? 1 : 2);
        return false;
    }
    const auto show = std::find_if(std::begin(kRowShows), std::end(kRowShows),
                                   [row](const TRowShow& r) { return r.Row == row; });
    if (show == std::end(kRowShows))
        return false;
    if (show->RunTime)
        RunTime(1);
    if (show->LineType != 0)
        StatusCycleUnit().LineType = show->LineType;
    LoadTrayIcon(QString::fromLatin1(show->Icon));
    SetIconState(show->IconState);
    StatusCycleUnit().StatusText = Language().*(show->Text);
    if (show->ConnState != 0)
        StatusCycleUnit().ConnState = show->ConnState;
    StatusCycleUnit().NoResponseCount = 0;
    return true;
}

// A cycle without a usable page.
void NoResponse(const TCycle& k) {
    if (++StatusCycleUnit().NoResponseCount < kNoResponseLimit)
        return;
    const LanguageTable& t = Language();
    StatusCycleUnit().NoResponseCount = 0;
    StartupUnit().FirstCheck = 0;
    TrayShownUnit().Menu.GoTo1.Enabled = false;
    if (k.Settings.PauseOnErrors) {
        RunTime(0);
        StatusCycleUnit().StatusText = t.Stat_NoResponsePaused;
        StatusCycleUnit().PendingErrorMessage = t.Err_NoResponsePaused;
    } else {
        StatusCycleUnit().StatusText = t.Stat_NoResponse;
    }
    ShowInfosAddresses(RequestExecutorUnit().LocalIP, kNoIP);
    LoadTrayIcon(QStringLiteral("I_NetError"));
    SetIconState(4);
    StatusCycleUnit().ConnState = 3;
}

bool QuietMode() {
    return FirstParamLower() == QLatin1String("ipconfig") || StartupUnit().ImportRouterMode ||
           StartupUnit().ImportDnsMode;
}

// Tip, legend, transition sound, the pending message and the connect item. Markers: those of
// the cycle's status page.
void TrayStep(const TCycle& k, TPageMarkers& markers) {
    UpdateTrayTip();
    if (frmInfos::InfosVisible())
        ShowInfosState(IconStateOf());

    if (StatusCycleUnit().PrevConnState != -2 && StatusCycleUnit().PrevConnState != 3 &&
        StatusCycleUnit().ConnState == 1)
        StatusCycleUnit().ConnState = 4;
    if ((StatusCycleUnit().PrevConnState == -2 || StatusCycleUnit().PrevConnState == 3) &&
        StatusCycleUnit().ConnState == 2)
        StatusCycleUnit().ConnState = 8;
    if (StatusCycleUnit().PrevConnState != StatusCycleUnit().ConnState) {
        StatusCycleUnit().PrevConnState = StatusCycleUnit().ConnState;
        if (!QuietMode()) {
            try {
                PlayEventSound(StatusCycleUnit().PrevConnState);
            } catch (const std::exception&) {
                // A sound that cannot be played does not stop the cycle.
            }
        }
        if (StatusCycleUnit().PrevConnState == 1)
            StatusCycleUnit().PrevConnState = 4;
        else if (StatusCycleUnit().PrevConnState == 8)
            StatusCycleUnit().PrevConnState = 2;
    }

    if (!StatusCycleUnit().PendingErrorMessage.isEmpty()) {
        const QString message = StatusCycleUnit().PendingErrorMessage;
        StatusCycleUnit().PendingErrorMessage.clear();
        // The user reading the message is no stalled cycle.
        const bool watching = StatusCycleUnit().TimerErrorRetry.Enabled();
        StatusCycleUnit().TimerErrorRetry.SetEnabled(false);
        UserInterface().MessageDlg(message, TMsgDlgType::Error, TMsgDlgButtons::OK);
        StatusCycleUnit().TimerErrorRetry.SetEnabled(watching);
    }

    const LanguageTable& t = Language();
    MenuItem& connect = TrayShownUnit().Menu.Connect1;
    if (markers.Has(k.Profile.IsStaticCheck)) {
        connect.Enabled = false;
    } else if (StatusCycleUnit().PrevConnState == 4) {
        connect.Caption = t.Menu_DisconnectWAN;
        connect.ImageIndex = 7;
        connect.Enabled = true;
    } else {
        connect.Caption = t.Menu_ConnectWAN;
        connect.ImageIndex = 8;
        connect.Enabled = StatusCycleUnit().PrevConnState == 2;
    }
}

QString StatusWord(int connState) {
    switch (connState) {
    case 1:
    case 4:
        return QStringLiteral("online");
    case 2:
    case 8:
        return QStringLiteral("offline");
    case 3:
        return QStringLiteral("error");
    default:
        return QStringLiteral("undefined");
    }
}

// The values other programs read, and the status log while the status proxy is on.
// A change of state at the same address is written too, so that "error" does not stay published
// once the line is back.
void WriteRegistryStatus() {
    const QString word = StatusWord(StatusCycleUnit().ConnState);
    if (StatusCycleUnit().ConnState != 3 && StatusCycleUnit().LastStatusIP == StatusCycleUnit().WanIP &&
        StatusCycleUnit().LastStatusWord == word)
        return;
    StatusCycleUnit().LastStatusIP = StatusCycleUnit().WanIP;
    StatusCycleUnit().LastStatusWord = word;
    TRegistry reg;
    if (reg.OpenKey(StoreKeyPath(store::Status), false)) {
        Store(reg, store::Status, word);
        Store(reg, store::CurrentIP, StatusCycleUnit().WanIP);
        reg.CloseKey();
    }
    if (ReadStoredFlag(reg, store::StatusProxyActive))
        AppendStatusLogEntry(StatusCycleUnit().ConnState, StatusCycleUnit().WanIP);
}

// The end of every cycle: the watchdog off, the check timer on again.
void EndCycle(const TCycle& k) {
    StatusCycleUnit().ExitPending = 0;
    StatusCycleUnit().TimerErrorRetry.SetEnabled(false);
    SwitchCheckTimerOn(k);
}

void RunCycle(const TCycle& k, int mode) {
    const RouterProfile& p = k.Profile;
    const TMenuSnapshot menu = MenuSnapshot();
    struct TMenuWatch {
        const TMenuSnapshot& before;
        ~TMenuWatch() {
            try {
                MenuChangedSince(before);
            } catch (const std::exception&) {
                // The menu shows the items at its next change.
            }
        }
    } watch{menu};
    StatusCycleUnit().StatusPage.truncate(0); // empty, its storage kept for this cycle's page
    // The watchdog sees every cycle of the running monitor; a batch check has no event loop to
    // restart anything in.
    if (mode != 2)
        StatusCycleUnit().TimerErrorRetry.SetEnabled(true);

    if (!StartupUnit().ImportDnsMode && !StartupUnit().ImportRouterMode && !k.Settings.DirectMode) {
        if (Param(1) == QLatin1String("debug3")) {
            StatusCycleUnit().StatusPage = CompactText(p.NotOnlineCheck + p.IsDSLCheck);
        } else {
            FetchPage(RouterPageRequest(RouterAccess(), p.StatusSite), StatusCycleUnit().StatusPage);
        }
        StatusCycleUnit().RetryCount = 0;
        UpgradeMacMarker(k);
    }
    if (k.Settings.DirectMode && !AnyImportFlag())
        BuildDirectModePage(k);

    // The IP-configuration mode ends the process also when the router does not answer, instead of
    // polling without a tray icon for ever.
    bool answered = true;
    if (AnyImportFlag() || FirstParamLower() == QLatin1String("ipconfig"))
        RunModeBlock();
    else if (StatusCycleUnit().StatusPage.isEmpty() || StatusCycleUnit().StatusPage == kProxyErrorPage)
        answered = false;
    else
        RunModeBlock();

    bool recognised = false;
    bool pageWanIP = false;
    // Looked up from the decision on, after the WAN-IP step may have changed the page.
    TPageMarkers markers(StatusCycleUnit().StatusPage);
    if (answered) {
        bool found = false;
        try {
            found = CutWanIP(StatusCycleUnit().StatusPage, p.BeforeIP, p.AfterIP, StatusCycleUnit().WanIP);
        } catch (const std::exception&) {
            found = true;
            StatusCycleUnit().WanIP = kNoIP;
        }
        if (found) {
            pageWanIP = StatusCycleUnit().WanIP != kNoIP && IsValidIPv4(StatusCycleUnit().WanIP);
            try {
                if (mode == 0)
                    ShowInfosAddresses(RequestExecutorUnit().LocalIP, StatusCycleUnit().WanIP);
                MarkForcedPostingTargets();
            } catch (const std::exception&) {
                // The addresses and the forced posts wait for the next cycle.
            }
        }
        const TStatusRow row = DecideStatusRow(markers, p);
        StartupUnit().FirstCheck = 0;
        if (row == TStatusRow::Ignore) {
            EndCycle(k);
            return;
        }
        recognised = ApplyRow(k, row);
    } else {
        NoResponse(k);
    }

    if (mode == 0 && StartupUnit().FirstCheck == 0)
        TrayStep(k, markers);
    WriteRegistryStatus();
    // Only a page that the profile recognised and that held a WAN IP is posted.
    if (mode == 0 && recognised && pageWanIP)
        Post(k, mode, StatusCycleUnit().WanIP, StatusCycleUnit().StatusPage);
    EndCycle(k);
}

void RunPendingCycle() {
    RunGuarded(QStringLiteral("TSettings"), [] {
        const int mode = StatusCycleUnit().PendingCycleMode;
        StatusCycleUnit().PendingCycleMode = -1;
        if (mode >= 0)
            CheckRouterStatus(mode);
    });
}

} // namespace

void UpdateTrayTip() {
    SetTrayTip(frmSettings::Unit().Shared.Router.Brand + QStringLiteral(" - ") +
               StatusCycleUnit().StatusText + QStringLiteral(" - ") + frmInfos::Unit().NIP);
    if (!TrayIconHidden())
        ShellNotifyIcon(TTrayMessage::Modify);
}

TCycleHooks& CycleHooks() {
    static TCycleHooks hooks;
    return hooks;
}

StatusCycleState& StatusCycleUnit() {
    return TUnitState<StatusCycleState>::Get();
}

void CheckRouterStatus(int mode) {
    if (StatusCycleUnit().CycleRunning) {
        StatusCycleUnit().PendingCycleMode = mode;
        return;
    }
    StatusCycleUnit().CycleRunning = true;
    struct TEnd {
        ~TEnd() {
            StatusCycleUnit().CycleRunning = false;
            if (StatusCycleUnit().PendingCycleMode >= 0 && QCoreApplication::instance())
                QTimer::singleShot(0, QCoreApplication::instance(), &RunPendingCycle);
        }
    } end;
    RunCycle(CurrentCycle(), mode);
}

void RunTime(int mode) {
    const TMenuSnapshot menu = MenuSnapshot();
    StatusCycleUnit().CheckTimerInterval =
        mode == 2 ? kStartupIntervalMs : MonitorSettings().IntervalSeconds * 1000;
    if (StatusCycleUnit().TimerCheck.interval() != StatusCycleUnit().CheckTimerInterval)
        StatusCycleUnit().TimerCheck.setInterval(StatusCycleUnit().CheckTimerInterval);
    MenuItem& restart = TrayShownUnit().Menu.Restart1;
    if (mode == 0) {
        StatusCycleUnit().TimerCheck.SetEnabled(false);
        TrayShownUnit().Menu.GoTo1.Enabled = false;
        if (!restart.Enabled)
            restart.Enabled = restart.Visible = true;
    } else {
        StatusCycleUnit().TimerCheck.SetEnabled(true);
        TrayShownUnit().Menu.GoTo1.Enabled = true;
        if (restart.Enabled)
            restart.Enabled = restart.Visible = false;
    }
    MenuChangedSince(menu);
}

void TimerCheckTimer() {
    EventLogUnit().LastStep = QStringLiteral("1");
    StatusCycleUnit().TimerCheck.SetEnabled(false);
    if (StatusCycleUnit().ExitPending != 0) {
        StatusCycleUnit().CheckTickSwallowed = true;
        return;
    }
    if (!SettingsHoldCycle() && !DialogBusy(TDialog::Routers))
        CheckRouterStatus(0);
    else
        RunTime(0);
}

// Fires every second from the start of a cycle to its end. A cycle that waits in its fetch or
// died by an exception gets monitoring restarted after ten check intervals, without the settings
// being saved again.
void TimerErrorRetryTimer() {
    EventLogUnit().LastStep = QStringLiteral("Retry");
    if (SettingsHoldCycle()) {
        StatusCycleUnit().RetryCount = 0;
        return;
    }
    try {
        if (++StatusCycleUnit().RetryCount >= MonitorSettings().IntervalSeconds * kWatchdogIntervals) {
            StatusCycleUnit().RetryCount = 0;
            RunTime(1);
            CheckRouterStatus(0);
        }
    } catch (const std::exception&) {
        // The watchdog tries again.
    }
}

void Restart1Click() {
    RunTime(1);
}

QString PickLocalIP(const QStringList& addresses) {
    QString candidate;
    for (const QString& a : addresses) {
        const QString first = a.section(QLatin1Char('.'), 0, 0);
        if (first != QLatin1String("192") && first != QLatin1String("127"))
            candidate = a;
    }
    if (!candidate.isEmpty())
        return candidate;
    return addresses.isEmpty() ? kNoIP : addresses.last();
}

QString GetLocalIP() {
    // Only the interface that holds the default route leads to the line: a container bridge or
    // a VPN without the route would post an address nobody outside can reach.
    return PickLocalIP(DefaultRouteIPv4Addresses());
}

} // namespace kx
