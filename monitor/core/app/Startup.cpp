#include "monitor/core/app/Startup.h"
#include "monitor/core/tray/DialogLaunch.h"

#include "common/SharedRoutines.h"
#include "monitor/core/app/CopyCommands.h"
#include "monitor/core/app/MonitorHooks.h"
#include "monitor/core/base/CommandLine.h"
#include "monitor/core/base/FileTypes.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/base/XdgDesktop.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/logs/EventSound.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/request/AntiFreeze.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/request/RouterRequest.h"
#include "monitor/core/servers/TimeSync.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/settings/SingleInstance.h"
#include "monitor/core/tray/Settings.h"
#include "monitor/core/tray/TrayIcon.h"
#include "monitor/core/tray/TrayMenu.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"
#include "platform/System.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace kx {

namespace {

using frmSettings::State;

constexpr int kBatchEndWaitMs = 2000;
constexpr int kLastProgramParam = 12;

void Report(const char* step, const char* what) {
    std::fprintf(stderr, "Kestrix: %s: %s\n", step, what);
}

// Settings of the version before the product was renamed.
void MoveOlderRegistryKey() {
    try {
        TRegistry reg;
        const QString older = QStringLiteral("\\Software\\Tolvan\\Verlane");
        const QString current = QString::fromLatin1(ProductKey);
        if (reg.KeyExists(older) && !reg.KeyExists(current))
            reg.MoveKey(older, current, true);
    } catch (const std::exception& e) {
        Report("moving the older settings", e.what());
    }
}

// Without a private folder for the sockets between copies this copy would neither find a running
// one nor be found, and would run beside it unnoticed.
bool CanFindRunningCopies() {
    if (!InstanceFolder().isEmpty())
        return true;
    const QString why =
        QStringLiteral("Kestrix does not start: it has no private folder in which running copies find each "
                       "other, so it could run as a second copy. XDG_RUNTIME_DIR is unset, belongs to "
                       "another user, may be changed by others or is too long a path for a socket, and "
                       "%1 cannot be made a folder of this user that only this user may enter, or is too "
                       "long a path for a socket.")
            .arg(FallbackInstanceFolder());
    std::fprintf(stderr, "%s\n", qUtf8Printable(why));
    try {
        AppendEventLogBlock(Language().Err_ErrorsFrom, {why});
    } catch (const std::exception& e) {
        Report("writing the event log", e.what());
    }
    return false;
}

void SetCaptions(State& s) {
    const LanguageTable& t = Language();
    s.Window.Fields.AddressLabel.Caption = t.Label_IPAddress;
    s.Window.Fields.IntervalLabel.Caption = t.Label_Interval;
    s.Window.Fields.UserLabel.Caption = t.Label_Username;
    s.Window.Fields.PasswordLabel.Caption = t.Label_Password;
    s.Window.Fields.PortLabel.Caption = t.Label_Port;
    TrayShownUnit().Menu.Connect1.Caption = t.Menu_ConnectWAN;
    TrayShownUnit().Menu.GoTo1.Caption = t.Menu_RouterWeb;
    TrayShownUnit().Menu.RemainOnline1.Caption = t.Menu_RemainOnline;
    SetTrayMenuCaptions();
}

bool IsBatchCommandWord(const QString& first) {
    return IsFullPath(first) || first == QLatin1String("connect") || first == QLatin1String("unconnect") ||
           first == QLatin1String("clipboard") || first == QLatin1String("show");
}

bool NoTrayMode() {
    return FirstParamLower() == QLatin1String("ipconfig") || AnyImportFlag();
}

// Without a tray the icon shows nowhere: the settings window becomes the main window, so that the
// monitor is never invisible, and the user learns why.
void ReportMissingTray() {
    frmSettings::Unit().Window.StandsInForTray = true;
    const QString text = Language().Msg_NoSystemTray;
    Report("start", qUtf8Printable(text));
    try {
        AppendEventLogBlock(Language().Err_ErrorsFrom, {text});
    } catch (const std::exception& e) {
        Report("event log", e.what());
    }
    frmSettings::ShowSettings();
}

void NormalStart(State& s) {
    UpdateScripts();
    FillSearchingTrayIcon();
    bool trayMissing = false;
    if (!NoTrayMode()) {
        ShellNotifyIcon(TTrayMessage::Add);
        const auto& available = TrayIconUnit().TrayAvailable;
        trayMissing = available && !available();
    }
    StartupUnit().FirstCheck = 1;
    const QString brand = s.Shared.Router.Brand;
    SetSettingsCaption(Language().Title_Options + QStringLiteral(" (") + brand + QStringLiteral("-Monitor)"));
    TrayShownUnit().Menu.PopupMenu1SideBar = brand;
    if (trayMissing)
        ReportMissingTray();
    if (StartupUnit().FirstRun == 1 && !NoTrayMode()) {
        frmSettings::ShowSettings();
        if (StartupUnit().ShowWelcome == 1)
            UserInterface().MessageDlg(Language().Msg_NotePleaseSelect, TMsgDlgType::Information,
                                       TMsgDlgButtons::OK);
        return; // monitoring begins with OK
    }
    RunTime(2);
}

int BatchStart() {
    int code = 0;
    try {
        StatusCycleUnit().WanIP = QStringLiteral("0.0.0.0");
        CheckRouterStatus(2);
        RunTime(0);
        code = RunBatchCommand();
    } catch (const std::exception& e) {
        Report("batch start", e.what());
        code = 1;
    }
    if (!Param(1).isEmpty())
        WaitServingEvents(kBatchEndWaitMs);
    return code;
}

void Dial(const QString& page) {
    QString answer;
    ExecuteUrl(RouterDialRequest(RouterAccess(), page), answer);
    PlayEventSound(8);
}

// "connect" and "unconnect": true when a row of the table matched.
bool DialCommand(const State& s, bool hangUp) {
    const LanguageTable& t = Language();
    const RouterProfile& p = s.Shared.Router;
    if (StatusCycleUnit().StatusText == t.Stat_xDSLoffline ||
        StatusCycleUnit().StatusText == t.Stat_xDSLonline) {
        // Whether the router can dial at all is judged by xDSLConnect alone, also for hanging up.
        if (p.xDSLConnect == QLatin1String("none")) {
            PlayEventSound(3);
            UserInterface().BringToFront();
            UserInterface().MessageDlg(t.Msg_NotValidForthisRouter, TMsgDlgType::Error, TMsgDlgButtons::OK);
        } else {
            Dial(hangUp ? p.xDSLDisconnect : p.xDSLConnect);
        }
        return true;
    }
    if (StatusCycleUnit().StatusText.contains(QLatin1String("modem"), Qt::CaseInsensitive)) {
        Dial(hangUp ? p.ModemDisconnect : p.ModemConnect);
        return true;
    }
    return false;
}

int WriteIpFile(const QString& path) {
    QFile file(path);
    const QByteArray line = (StatusCycleUnit().WanIP + QStringLiteral("\r\n")).toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(line) != line.size() ||
        !file.flush()) {
        Report(qUtf8Printable(QStringLiteral("cannot write the WAN IP to ") + path),
               qUtf8Printable(file.errorString()));
        return 1;
    }
    file.close();
    PlayEventSound(8);
    return 0;
}

int StartProgram(const QString& path) {
    QStringList arguments;
    if (Param(2).isEmpty()) {
        arguments << StatusCycleUnit().WanIP;
    } else {
        for (int i = 2; i <= kLastProgramParam && !Param(i).isEmpty(); ++i) {
            QString a = Param(i);
            const qsizetype at = a.indexOf(QLatin1String("[ip]"), 0, Qt::CaseInsensitive);
            if (at >= 0)
                a.replace(at, 4, StatusCycleUnit().WanIP);
            arguments << a;
        }
    }
    QProcess program;
    program.setProgram(path);
    program.setArguments(arguments);
    if (!program.startDetached()) {
        Report(qUtf8Printable(QStringLiteral("cannot start ") + path), qUtf8Printable(program.errorString()));
        return 1;
    }
    PlayEventSound(8);
    return 0;
}

// A full path: a program to start with the WAN IP, or a file to write it into.
int IpFileOrProgram() {
    const QString path = Param(1); // used exactly as given
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".com")) || lower.endsWith(QLatin1String(".dll")))
        return 0;
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable())
        return StartProgram(path);
    return WriteIpFile(path);
}

} // namespace

bool IsRunningAsSystem() {
    return RunningAsSuperuser();
}

int RunBatchCommand() {
    State& s = frmSettings::Unit();
    const LanguageTable& t = Language();
    const QString first = FirstParamLower();
    if (first == QLatin1String("uninstall")) {
        UserInterface().MessageDlg(t.Msg_PleaseExitbeforeUninstalling, TMsgDlgType::Error,
                                   TMsgDlgButtons::OK);
        return 0;
    }
    if (first == QLatin1String("connect") || first == QLatin1String("unconnect")) {
        if (DialCommand(s, first == QLatin1String("unconnect")))
            return 0;
    } else if (first == QLatin1String("clipboard")) {
        UserInterface().SetClipboardText(StatusCycleUnit().WanIP);
        PlayEventSound(8);
        return 0;
    } else if (first == QLatin1String("show")) {
        PlayEventSound(8);
        UserInterface().MessageBox(t.Msg_CurrentIP + QStringLiteral("\r\n") + StatusCycleUnit().WanIP,
                                   s.Shared.Router.Brand + QStringLiteral("-Monitor (Version ") +
                                       GetVersion() + QLatin1Char(')'),
                                   TMsgDlgButtons::OK);
        return 0;
    } else if (IsFullPath(Param(1)) && !AnyImportFlag()) {
        return IpFileOrProgram();
    }
    if (StartupUnit().CommandLine.isEmpty())
        SendToRunningInstance(QStringLiteral("Info"));
    return 0;
}

std::optional<int> SettingsFormCreate() {
    State& s = frmSettings::Unit();
    const LanguageTable& t = Language();
    TrayIconUnit().ClosingFlag = false;
    InstallMonitorHooks();
    LoadLanguage(Language());
    if (!CanFindRunningCopies())
        return 1;
    RemoveStaleWriterFiles();
    // Older versions kept the program ini in the Windows folder, which has no counterpart here.
    MoveOlderRegistryKey();
    StartupUnit().HelpFile = ProgramPathWithExt(QStringLiteral(".hlp"));
    ReadCommandLine();
    ServeCopyCommands();
    InsertDNS();
    DialogBusy(TDialog::Routers) = false;
    // Exceptions that escape an event handler reach ApplicationException through the application.
    try {
        RegisterProfileFileTypes();
    } catch (const EDesktopFileError& e) {
        Report("registering the profile file types", e.what());
    }
    if (IsRunningAsSystem()) {
        s.Window.Fields.Autostart.Enabled = false;
        s.Window.Fields.Autostart.StruckOut = true;
        s.Window.Fields.AutostartNote.Caption = t.Label_RunningAsService;
    }
    EventLogUnit().StatusLogStarted = false;
    StartupUnit().StartTime = QDateTime::currentDateTime();
    StatusCycleUnit().RetryCount = 0;
    TimeSyncUnit().TimeSyncTicks = 0;
    StatusCycleUnit().LastStatusIP = QStringLiteral("#");
    SetBrowserIcon();
    {
        const QString brand =
            TIniFile(ProgramIniPath())
                .ReadString(QStringLiteral("Router"), QStringLiteral("Brand"), QStringLiteral("Verlane"));
        QMutexLocker lock(&s.Shared.Lock);
        s.Shared.Router.Brand = brand;
    }
    PostingPassUnit().FailureCount.fill(0);
    StartupUnit().BatchMode = 0;

    const QString first = FirstParamLower();
    const QString brand = s.Shared.Router.Brand;
    if (first != QLatin1String("restart")) {
        const QString own = brand + QStringLiteral(" - Monitor");
        if (FindRunningCopyAndTakeTitle({own, QStringLiteral("Quorvex"), QStringLiteral("NIC - Monitor")},
                                        own, brand + QStringLiteral(" - Monitor (batchmode)")))
            StartupUnit().BatchMode = 1;
    }
    if (StartupUnit().BatchMode == 0 && first == QLatin1String("uninstall")) {
        StartupUnit().BatchMode = 1;
        Uninstall(false);
        return 0;
    }
    if (StartupUnit().BatchMode == 0 && IsBatchCommandWord(first))
        StartupUnit().BatchMode = 1;

    SetSettingsCaption(t.Title_Options);
    StatusCycleUnit().PrevConnState = -2;
    StatusCycleUnit().ConnState = -1;
    StatusCycleUnit().NoResponseCount = 0;
    SetCaptions(s);

    try {
        LoadSettings();
    } catch (const std::exception& e) {
        // The monitor runs on with what was loaded; the event log keeps the reason.
        ApplicationException(QStringLiteral("TSettings"), QString::fromUtf8(e.what()));
    }
    if (s.Window.Fields.RouterAddress.Text.isEmpty())
        s.Window.Fields.RouterAddress.Text = QString::fromLatin1(DefaultRouterAddress);
    frmSettings::ControlsChanged();

    if (StartupUnit().BatchMode == 0) {
        NormalStart(s);
        return std::nullopt;
    }
    return BatchStart();
}

} // namespace kx
