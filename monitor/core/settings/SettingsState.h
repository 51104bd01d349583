#pragma once
// The unit-level variables of the main form's unit frmSettings: the monitor's running state, in
// blocks by owner. Everything here lives on the main thread, except the block `Shared`, which the
// status proxy's threads read too and which is only touched while `Shared.Lock` is held.

#include "monitor/core/app/FormTimer.h"
#include "monitor/core/cycle/RouterAccess.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/posting/ServiceTemplates.h"
#include "monitor/core/servers/TimeSync.h"
#include "monitor/core/settings/RouterProfile.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <vector>

namespace kx {
class TSettingsView;
class TTrayMenuView;
} // namespace kx

namespace kx::frmSettings {

// What the settings window shows. The logic reads and writes these; the window mirrors them
// (TSettingsView::ControlsChanged) and hands back what the user typed (CollectControls).
struct Control {
    bool Visible = true;
    bool Enabled = true; // a disabled router field takes the colour of button faces
};
struct EditControl : Control {
    QString Text;
};
struct SpinControl : Control {
    static constexpr int MinValue = 1;
    static constexpr int MaxValue = 999;
    int Value = 3;
};
struct CheckControl : Control {
    bool Checked = false;
    bool StruckOut = false; // caption struck through
};
struct LabelControl : Control {
    QString Caption;
};
struct SettingsFields {
    LabelControl AddressLabel, IntervalLabel, UserLabel, PasswordLabel, PortLabel;
    LabelControl AutostartNote; // beside the autostart box
    EditControl RouterAddress;
    EditControl RouterUser;
    EditControl RouterPassword; // shown masked
    EditControl RouterPort{{}, QStringLiteral("80")};
    SpinControl Interval; // check interval in seconds
    CheckControl Autostart{{}, true, false};
    CheckControl PauseOnErrors;
    CheckControl PlaySounds{{}, true, false};
    CheckControl AskBeforeDialing; // ask before connecting or disconnecting
    Control DirectPicture{false, true};
};

// Tray menu items whose state the settings and the start-up decide; the tray menu shows them.
struct MenuItem {
    QString Caption;
    bool Visible = true;
    bool Enabled = true;
    bool Checked = false;
    int ImageIndex = -1; // picture from the tray menu's image list; -1: none
};
struct TrayMenuItems {
    MenuItem Connect1;      // connect or disconnect the WAN line
    MenuItem GoTo1;         // the router's web interface
    MenuItem RemainOnline1; // keep-online
    MenuItem StatusProxy1;  // the status proxy; hidden while the router address is another copy's proxy
    MenuItem Servers1;      // the time server
    // "Re&start Monitor": visible and enabled only while monitoring is paused.
    MenuItem Restart1{{}, false, false};
    QString PopupMenu1SideBar;
    // The rest of the tray menu; the tray menu unit keeps their captions, ticks and pictures.
    MenuItem Options1, Help1, Info1, Exit1;
    MenuItem IPPosting1, NewDNS1, DynDNS31, ORGDNSORG1, DynDNS21, DtDNS1, DynDNS1, LinktoFTP1, SMTPMail1;
    MenuItem Scripting1, Neu1, Mode1{{}, false};
    MenuItem Nettime1, ConnectionLog1, EventLog1, Fehlerbehandlung1;
    // User DNS service and script items, in ini order; Title is the profile's own title.
    struct ProfileItem : MenuItem {
        QString Title;
    };
    std::vector<ProfileItem> DnsItems, ScriptItems;
};

// What the tray icon shows: the icon resource (base name + size suffix) and the tip.
struct TrayIconRecord {
    static constexpr int TipLength = 63;
    QString Icon;
    QString Tip;
};

// Start-up and the command line: set while the main form is created, read afterwards.
struct StartupFlags {
    QStringList Params; // the program's parameters, as given, without the program itself
    QString CommandLine;
    bool ImportRouterMode = false;
    bool ImportDnsMode = false;
    bool ImportScriptMode = false;
    bool ImportLanguageMode = false;
    int BatchMode = 0;
    int FirstCheck = 0;
    // The title by which other copies find this one.
    QString ApplicationTitle = QStringLiteral("Quorvex (starting)");
    QString HelpFile;
    // The desktop's tray re-adds the icon by itself, so no message number is registered.
    int TaskbarCreatedMsg = 0;
    int FirstRun = 0;    // 1 on a first start or a new program version: the settings window opens
    int ShowWelcome = 0; // 1 on a very first start: the welcome note follows
    QString ProgramVersion;
    // Local date and time when the main form was created.
    QDateTime StartTime;
};

// What the settings window, the tray menu and the tray icon show; their views mirror it.
struct WindowState {
    QString Caption; // of the settings window
    SettingsFields Fields;
    TrayMenuItems Menu;
    TrayIconRecord TrayIconData;
    TSettingsView* View = nullptr;     // the settings window, once it exists
    TTrayMenuView* MenuView = nullptr; // the tray menu, once it exists
    // No tray on the desktop: the settings window is the program's main window.
    bool StandsInForTray = false;
};

// The main form's timers.
struct FormTimers {
    TFormTimer TimerCheck{3000, &TimerCheckTimer};
    TFormTimer TimerErrorRetry{1000, &TimerErrorRetryTimer};
    TFormTimer TimerTimeSync{3000, &TimerTimeSyncTimer};
};

// Values the status proxy reads from its own threads; touched only while Lock is held.
struct SharedValues {
    QMutex Lock;
    QString CachedStatusPage; // raw text of the last router status page
    int IconState = 6;        // 6: searching
    RouterProfile Router;     // the active profile, markers compacted
    TRouterAccess Access;     // the router access as last loaded or saved
    QString TrayTip;
};

struct State {
    StartupFlags Startup;
    WindowState Window;
    FormTimers Timers;
    SharedValues Shared;

    // The settings as loaded.
    bool DirectMode = false; // the PC is on the line itself, without a router
    int ScriptMode = 0;      // 1: a script's menu item edits it, 0: runs it
    int TimeSyncInterval = 0;
    ServiceTemplates Templates;
    int CheckTimerInterval = 3000; // ms, the check timer's interval while monitoring

    // The status cycle.
    int ConnState = -1;
    int PrevConnState = -2;
    int NoResponseCount = 0;
    int RetryCount = 0;
    int TimeSyncTicks = 0;
    int DtDnsErrorCount = 0;
    QString LastStatusIP = QStringLiteral("#");
    QString LastStatusWord; // Status as last written to the registry
    QString StatusText;
    bool StatusLogStarted = false;
    bool ClosingFlag = false;
    bool AnyUserDnsActive = false; // set by the user DNS menu rebuild
    bool AnyScriptActive = false;  // set by the script menu rebuild
    QString WanIP = QStringLiteral("0.0.0.0");
    QString StatusPage;          // compacted status page of the current cycle
    QString LocalIP;             // this PC's address: direct mode, else as the request executor connected
    int LineType = 0;            // 1 xDSL line, 2 modem line
    QString PendingErrorMessage; // shown once by the tray step, then emptied
    int ExitPending = 0;         // 1 while the exit question is open: a check tick starts no cycle
    QString MacStartMarker;      // compacted texts around the router's WAN MAC on its status page
    QString MacEndMarker;
    bool CycleRunning = false;       // a cycle is under way (it may wait in its fetch)
    int PendingCycleMode = -1;       // a cycle asked for meanwhile, run when the current one ends
    bool CheckTickSwallowed = false; // a check tick came while the exit question was open

    // The timer or menu step that began last; written into every exception block of the event log.
    QString LastStep;
};

// The state of this process.
State& Unit();

} // namespace kx::frmSettings
