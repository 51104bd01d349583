#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/app/ProfileFiles.h"
#include "monitor/core/tray/DialogLaunch.h"

#include "monitor/core/settings/UnitState.h"

#include "monitor/core/app/CommandLine.h"
#include "monitor/core/app/GuardedCall.h"
#include "monitor/core/app/LanguageTable.h"
#include "monitor/core/app/UserInterface.h"
#include "monitor/core/cycle/CompactText.h"
#include "monitor/core/cycle/StatusDecision.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsStore.h"
#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/tray/InfosState.h"
#include "monitor/core/tray/TrayIcon.h"
#include "monitor/core/tray/TrayMenu.h"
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

using frmSettings::State;

const QString kNoIP = QStringLiteral("0.0.0.0");
const QString kProxyErrorPage = QStringLiteral("<!--statusproxy-error-->");
constexpr int kNoResponseLimit = 5;
constexpr int kStartupIntervalMs = 3000;
constexpr int kWatchdogIntervals = 10;

bool SettingsVisible(const State& s) {
    return s.Window.View && s.Window.View->SettingsVisible();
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

void Post(int mode, const QString& wanIP, const QString& statusPage) {
    if (const auto& post = StatusCycleUnit().Post)
        post(mode);
    else
        PostingPass(mode, wanIP, statusPage);
}

QString LocalAddress() {
    const auto& local = StatusCycleUnit().LocalAddress;
    return local ? local() : GetLocalIP();
}

int IntervalSeconds(const State& s) {
    return std::clamp(s.Window.Fields.Interval.Value, frmSettings::SpinControl::MinValue,
                      frmSettings::SpinControl::MaxValue);
}

bool PauseOnErrors(const State& s) {
    return s.Window.Fields.PauseOnErrors.Checked;
}

void SwitchCheckTimerOn(State& s) {
    // The start-up interval brings only the first cycle forward; a page that is not recognised
    // or not answered is asked for again at the set interval, not faster.
    if (s.CheckTimerInterval == kStartupIntervalMs && s.Startup.FirstCheck == 0)
        s.CheckTimerInterval = IntervalSeconds(s) * 1000;
    if (s.Timers.TimerCheck.interval() != s.CheckTimerInterval)
        s.Timers.TimerCheck.setInterval(s.CheckTimerInterval);
    s.Timers.TimerCheck.SetEnabled(true);
}

void SetIconState(State& s, int iconState) {
    QMutexLocker lock(&s.Shared.Lock);
    s.Shared.IconState = iconState;
}

int IconStateOf(State& s) {
    QMutexLocker lock(&s.Shared.Lock);
    return s.Shared.IconState;
}

// The tray menu items that the cycle and the check timer switch.
struct TMenuSnapshot {
    frmSettings::MenuItem GoTo1, Restart1, Connect1;
};
TMenuSnapshot MenuSnapshot(const State& s) {
    return {s.Window.Menu.GoTo1, s.Window.Menu.Restart1, s.Window.Menu.Connect1};
}
bool SameItem(const frmSettings::MenuItem& a, const frmSettings::MenuItem& b) {
    return a.Caption == b.Caption && a.Visible == b.Visible && a.Enabled == b.Enabled &&
           a.ImageIndex == b.ImageIndex;
}
// Tells the menu on the screen, only when one of the items changed.
void MenuChangedSince(const State& s, const TMenuSnapshot& before) {
    const TMenuSnapshot now = MenuSnapshot(s);
    if (!SameItem(now.GoTo1, before.GoTo1) || !SameItem(now.Restart1, before.Restart1) ||
        !SameItem(now.Connect1, before.Connect1))
        TrayMenuChanged();
}

TIniFile ProgramIni() {
    return TIniFile(ProgramIniPath());
}

// The two router brands whose profiles carry a placeholder for the router's own MAC address in
// BeforeIP: the first cycle after a fetch puts the real MAC there, once per program ini.
void UpgradeMacMarker(State& s) {
    const RouterProfile& p = s.Shared.Router;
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
        s.MacStartMarker = CompactText(
            QStringLiteral("wan:&nbsp;</th><td><br>&nbsp;&nbsp;<fontface=verdanasize=1>(macaddress:"));
        s.MacEndMarker = CompactText(QStringLiteral(")"));
    } else {
        s.MacStartMarker = CompactText(
            QStringLiteral(")</b></font></td></tr><tr><td><fontsize=3face=arialcolor=#0060ff><b>macaddress:</"
                           "b></font></td><td>"
                           "<fontsize=3face=arialcolor=#0060ff><b>"));
        s.MacEndMarker = CompactText(QStringLiteral("<"));
    }
    const QString& start = s.MacStartMarker;
    const qsizetype at = s.StatusPage.indexOf(start);
    if (p.BeforeIP.startsWith(start) && at >= 0) {
        QString mac = s.StatusPage.mid(at + start.size(), start.size());
        const qsizetype end = mac.indexOf(s.MacEndMarker);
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
void BuildDirectModePage(State& s) {
    const RouterProfile& p = s.Shared.Router;
    s.LocalIP = LocalAddress();
    if (s.LocalIP == QLatin1String("127.0.0.1") || s.LocalIP == kNoIP) {
        s.StatusPage = p.NotOnlineCheck + p.BeforeIP + s.LocalIP + p.AfterIP;
        return;
    }
    if (s.LocalIP.left(4) == QLatin1String("192.")) {
        TIniFile ini = ProgramIni();
        if (!ini.ValueExists(QStringLiteral("Router"), QStringLiteral("HasWarned"))) {
            ini.WriteBool(QStringLiteral("Router"), QStringLiteral("HasWarned"), true);
            const LanguageTable& t = Language();
            UserInterface().MessageDlg(t.Msg_ErrorNoDirectBeforeIP + QLatin1Char(' ') + s.LocalIP +
                                           QLatin1Char(' ') + t.Msg_ErrorNoDirectAfterIP,
                                       TMsgDlgType::Warning, TMsgDlgButtons::OK);
        }
    }
    s.StatusPage = p.IsOnlineCheck + p.BeforeIP + s.LocalIP + p.AfterIP;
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
void ShowNoRouter(State& s, int code) {
    const LanguageTable& t = Language();
    const RouterProfile& p = s.Shared.Router;
    AppendEventLogBlock(t.Err_ErrorsFrom,
                        StatusErrorBody(code, UrlText(), p.StatusSite, s.StatusPage, p.Brand));
    LoadTrayIcon(QStringLiteral("I_Disabled"));
    SetIconState(s, 5);
    s.Window.Menu.GoTo1.Enabled = false;
    const QString blank = QStringLiteral(" ");
    if (PauseOnErrors(s)) {
        RunTime(0);
        s.StatusText =
            t.Stat_NoRouterPausedBeforeName + blank + p.Brand + blank + t.Stat_NoRouterPausedAfterName;
        s.PendingErrorMessage = t.Err_NoRouterBeforeName + blank + p.Brand + t.Err_NoRouterAfterName;
    } else {
        s.StatusText = t.Stat_NoRouterBeforeName + blank + p.Brand + (code == 2 ? blank : QString()) +
                       t.Stat_NoRouterAfterName;
    }
    s.ConnState = 3;
}

// Applies one decided row; true when the page was recognised.
bool ApplyRow(State& s, TStatusRow row) {
    if (row == TStatusRow::xDSLNoRouter || row == TStatusRow::NoRouter) {
        const bool xdsl = row == TStatusRow::xDSLNoRouter;
        if (xdsl)
            RunTime(1);
        s.LineType = xdsl ? 1 : 2;
        ShowNoRouter(s, xdsl ? 1 : 2);
        return false;
    }
    const auto show = std::find_if(std::begin(kRowShows), std::end(kRowShows),
                                   [row](const TRowShow& r) { return r.Row == row; });
    if (show == std::end(kRowShows))
        return false;
    if (show->RunTime)
        RunTime(1);
    if (show->LineType != 0)
        s.LineType = show->LineType;
    LoadTrayIcon(QString::fromLatin1(show->Icon));
    SetIconState(s, show->IconState);
    s.StatusText = Language().*(show->Text);
    if (show->ConnState != 0)
        s.ConnState = show->ConnState;
    s.NoResponseCount = 0;
    return true;
}

// A cycle without a usable page.
void NoResponse(State& s) {
    if (++s.NoResponseCount < kNoResponseLimit)
        return;
    const LanguageTable& t = Language();
    s.NoResponseCount = 0;
    s.Startup.FirstCheck = 0;
    s.Window.Menu.GoTo1.Enabled = false;
    if (PauseOnErrors(s)) {
        RunTime(0);
        s.StatusText = t.Stat_NoResponsePaused;
        s.PendingErrorMessage = t.Err_NoResponsePaused;
    } else {
        s.StatusText = t.Stat_NoResponse;
    }
    ShowInfosAddresses(s.LocalIP, kNoIP);
    LoadTrayIcon(QStringLiteral("I_NetError"));
    SetIconState(s, 4);
    s.ConnState = 3;
}

bool QuietMode(const State& s) {
    return FirstParamLower() == QLatin1String("ipconfig") || s.Startup.ImportRouterMode ||
           s.Startup.ImportDnsMode;
}

// Tip, legend, transition sound, the pending message and the connect item. Markers: those of
// s.StatusPage.
void TrayStep(State& s, TPageMarkers& markers) {
    UpdateTrayTip();
    if (frmInfos::InfosVisible())
        ShowInfosState(IconStateOf(s));

    if (s.PrevConnState != -2 && s.PrevConnState != 3 && s.ConnState == 1)
        s.ConnState = 4;
    if ((s.PrevConnState == -2 || s.PrevConnState == 3) && s.ConnState == 2)
        s.ConnState = 8;
    if (s.PrevConnState != s.ConnState) {
        s.PrevConnState = s.ConnState;
        if (!QuietMode(s)) {
            try {
                PlayEventSound(s.PrevConnState);
            } catch (const std::exception&) {
                // A sound that cannot be played does not stop the cycle.
            }
        }
        if (s.PrevConnState == 1)
            s.PrevConnState = 4;
        else if (s.PrevConnState == 8)
            s.PrevConnState = 2;
    }

    if (!s.PendingErrorMessage.isEmpty()) {
        const QString message = s.PendingErrorMessage;
        s.PendingErrorMessage.clear();
        // The user reading the message is no stalled cycle.
        const bool watching = s.Timers.TimerErrorRetry.Enabled();
        s.Timers.TimerErrorRetry.SetEnabled(false);
        UserInterface().MessageDlg(message, TMsgDlgType::Error, TMsgDlgButtons::OK);
        s.Timers.TimerErrorRetry.SetEnabled(watching);
    }

    const LanguageTable& t = Language();
    frmSettings::MenuItem& connect = s.Window.Menu.Connect1;
    if (markers.Has(s.Shared.Router.IsStaticCheck)) {
        connect.Enabled = false;
    } else if (s.PrevConnState == 4) {
        connect.Caption = t.Menu_DisconnectWAN;
        connect.ImageIndex = 7;
        connect.Enabled = true;
    } else {
        connect.Caption = t.Menu_ConnectWAN;
        connect.ImageIndex = 8;
        connect.Enabled = s.PrevConnState == 2;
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
void WriteRegistryStatus(State& s) {
    const QString word = StatusWord(s.ConnState);
    if (s.ConnState != 3 && s.LastStatusIP == s.WanIP && s.LastStatusWord == word)
        return;
    s.LastStatusIP = s.WanIP;
    s.LastStatusWord = word;
    const QString product = QString::fromLatin1(ProductKey);
    TRegistry reg;
    if (reg.OpenKey(product, false)) {
        reg.WriteString(QStringLiteral("Status"), word);
        reg.WriteString(QStringLiteral("CurrentIP"), s.WanIP);
        reg.CloseKey();
    }
    const QString active = QStringLiteral("Active");
    if (reg.OpenKey(product + QStringLiteral("\\StatusProxy"), false) &&
        reg.GetDataType(active) == RegDataType::Integer && reg.ReadBool(active))
        AppendStatusLogEntry(s.ConnState, s.WanIP);
}

// The end of every cycle: the watchdog off, the check timer on again.
void EndCycle(State& s) {
    s.ExitPending = 0;
    s.Timers.TimerErrorRetry.SetEnabled(false);
    SwitchCheckTimerOn(s);
}

void RunCycle(State& s, int mode) {
    const RouterProfile& p = s.Shared.Router;
    const TMenuSnapshot menu = MenuSnapshot(s);
    struct TMenuWatch {
        const State& s;
        const TMenuSnapshot& before;
        ~TMenuWatch() {
            try {
                MenuChangedSince(s, before);
            } catch (const std::exception&) {
                // The menu shows the items at its next change.
            }
        }
    } watch{s, menu};
    s.StatusPage.truncate(0); // empty, its storage kept for this cycle's page
    // The watchdog sees every cycle of the running monitor; a batch check has no event loop to
    // restart anything in.
    if (mode != 2)
        s.Timers.TimerErrorRetry.SetEnabled(true);

    if (!s.Startup.ImportDnsMode && !s.Startup.ImportRouterMode && !s.DirectMode) {
        if (Param(1) == QLatin1String("debug3")) {
            s.StatusPage = CompactText(p.NotOnlineCheck + p.IsDSLCheck);
        } else {
            FetchPage(RouterPageRequest(RouterAccess(), p.StatusSite), s.StatusPage);
        }
        s.RetryCount = 0;
        UpgradeMacMarker(s);
    }
    if (s.DirectMode && !AnyImportFlag())
        BuildDirectModePage(s);

    // The IP-configuration mode ends the process also when the router does not answer, instead of
    // polling without a tray icon for ever.
    bool answered = true;
    if (AnyImportFlag() || FirstParamLower() == QLatin1String("ipconfig"))
        RunModeBlock();
    else if (s.StatusPage.isEmpty() || s.StatusPage == kProxyErrorPage)
        answered = false;
    else
        RunModeBlock();

    bool recognised = false;
    bool pageWanIP = false;
    // Looked up from the decision on, after the WAN-IP step may have changed the page.
    TPageMarkers markers(s.StatusPage);
    if (answered) {
        bool found = false;
        try {
            found = CutWanIP(s.StatusPage, p.BeforeIP, p.AfterIP, s.WanIP);
        } catch (const std::exception&) {
            found = true;
            s.WanIP = kNoIP;
        }
        if (found) {
            pageWanIP = s.WanIP != kNoIP && IsValidIPv4(s.WanIP);
            try {
                if (mode == 0)
                    ShowInfosAddresses(s.LocalIP, s.WanIP);
                MarkForcedPostingTargets();
            } catch (const std::exception&) {
                // The addresses and the forced posts wait for the next cycle.
            }
        }
        const TStatusRow row = DecideStatusRow(markers, p);
        s.Startup.FirstCheck = 0;
        if (row == TStatusRow::Ignore) {
            EndCycle(s);
            return;
        }
        recognised = ApplyRow(s, row);
    } else {
        NoResponse(s);
    }

    if (mode == 0 && s.Startup.FirstCheck == 0)
        TrayStep(s, markers);
    WriteRegistryStatus(s);
    // Only a page that the profile recognised and that held a WAN IP is posted.
    if (mode == 0 && recognised && pageWanIP)
        Post(mode, s.WanIP, s.StatusPage);
    EndCycle(s);
}

void RunPendingCycle() {
    RunGuarded(QStringLiteral("TSettings"), [] {
        State& s = frmSettings::Unit();
        const int mode = s.PendingCycleMode;
        s.PendingCycleMode = -1;
        if (mode >= 0)
            CheckRouterStatus(mode);
    });
}

} // namespace

StatusCycleState& StatusCycleUnit() {
    return TUnitState<StatusCycleState>::Get();
}

void CheckRouterStatus(int mode) {
    State& s = frmSettings::Unit();
    if (s.CycleRunning) {
        s.PendingCycleMode = mode;
        return;
    }
    s.CycleRunning = true;
    struct TEnd {
        State& s;
        ~TEnd() {
            s.CycleRunning = false;
            if (s.PendingCycleMode >= 0 && QCoreApplication::instance())
                QTimer::singleShot(0, QCoreApplication::instance(), &RunPendingCycle);
        }
    } end{s};
    RunCycle(s, mode);
}

void RunTime(int mode) {
    State& s = frmSettings::Unit();
    const TMenuSnapshot menu = MenuSnapshot(s);
    s.CheckTimerInterval = mode == 2 ? kStartupIntervalMs : IntervalSeconds(s) * 1000;
    if (s.Timers.TimerCheck.interval() != s.CheckTimerInterval)
        s.Timers.TimerCheck.setInterval(s.CheckTimerInterval);
    frmSettings::MenuItem& restart = s.Window.Menu.Restart1;
    if (mode == 0) {
        s.Timers.TimerCheck.SetEnabled(false);
        s.Window.Menu.GoTo1.Enabled = false;
        if (!restart.Enabled)
            restart.Enabled = restart.Visible = true;
    } else {
        s.Timers.TimerCheck.SetEnabled(true);
        s.Window.Menu.GoTo1.Enabled = true;
        if (restart.Enabled)
            restart.Enabled = restart.Visible = false;
    }
    MenuChangedSince(s, menu);
}

void TimerCheckTimer() {
    State& s = frmSettings::Unit();
    s.LastStep = QStringLiteral("1");
    s.Timers.TimerCheck.SetEnabled(false);
    if (s.ExitPending != 0) {
        s.CheckTickSwallowed = true;
        return;
    }
    if (!SettingsVisible(s) && !DialogBusy(TDialog::Routers))
        CheckRouterStatus(0);
    else
        RunTime(0);
}

// Fires every second from the start of a cycle to its end. A cycle that waits in its fetch or
// died by an exception gets monitoring restarted after ten check intervals, without the settings
// being saved again.
void TimerErrorRetryTimer() {
    State& s = frmSettings::Unit();
    s.LastStep = QStringLiteral("Retry");
    if (SettingsVisible(s)) {
        s.RetryCount = 0;
        return;
    }
    try {
        if (++s.RetryCount >= IntervalSeconds(s) * kWatchdogIntervals) {
            s.RetryCount = 0;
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
