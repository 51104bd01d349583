#include "monitor/core/tray/TrayIcon.h"

#include "monitor/core/app/CopyCommands.h"

#include "common/SharedRoutines.h"

#include "monitor/core/app/CommandLine.h"
#include "monitor/core/app/LanguageTable.h"
#include "monitor/core/app/MonitorResources.h"
#include "monitor/core/app/SingleInstance.h"
#include "monitor/core/app/UserInterface.h"
#include "monitor/core/forms/Sounds.h"
#include "monitor/core/request/AntiFreeze.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsStore.h"
#include "monitor/core/settings/UnitState.h"
#include "monitor/core/tray/InfosState.h"
#include "platform/SoundPlayer.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QMutexLocker>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace kx {

TTrayView::~TTrayView() = default;

void EndProcessNow() {
    std::fflush(nullptr);
    std::_Exit(0);
}

namespace {

using frmSettings::State;

// The tray icon is not shown in the IP-configuration mode and during a router import.
bool TrayIconHidden() {
    return FirstParamLower() == QLatin1String("ipconfig") || frmSettings::Unit().Startup.ImportRouterMode;
}

void SetTip(State& s, const QString& tip) {
    s.Window.TrayIconData.Tip = tip.left(frmSettings::TrayIconRecord::TipLength);
    QMutexLocker lock(&s.Shared.Lock);
    s.Shared.TrayTip = s.Window.TrayIconData.Tip;
}

} // namespace

TrayIconState& TrayIconUnit() {
    return TUnitState<TrayIconState>::Get();
}

QString StateIconPath(const QString& name) {
    return QStringLiteral(":/monitor/icons/state/") + name + QStringLiteral(".png");
}

// Linux meaning: the screen's colour depth alone decides (no Windows version test), and X11's
// 24-bit true colour counts as full colour like Windows' 32 bits.
QString IconSuffixForDepth(int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 24:
    case 32:
        return {};
    case 8:
    case 16:
        return QStringLiteral("_256");
    default:
        return QStringLiteral("_16");
    }
}

QString IconSuffix() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return IconSuffixForDepth(screen ? screen->depth() : 0);
}

void LoadTrayIcon(const QString& baseName) {
    InitMonitorResources();
    const QString name = baseName + IconSuffix();
    // Every cycle loads its icon; the resources stay as they are while the program runs.
    static QHash<QString, bool> known;
    auto exists = known.find(name);
    if (exists == known.end())
        exists = known.insert(name, QFile::exists(StateIconPath(name)));
    if (!*exists)
        throw ETrayIconError("the state icon " + name.toStdString() +
                             " is missing from the program's resources");
    frmSettings::Unit().Window.TrayIconData.Icon = name;
}

void ShellNotifyIcon(TTrayMessage message) {
    State& s = frmSettings::Unit();
    SetTip(s, s.Window.TrayIconData.Tip);
    if (TTrayView* view = TrayIconUnit().View)
        view->NotifyIcon(message, s.Window.TrayIconData);
}

void UpdateTrayTip() {
    State& s = frmSettings::Unit();
    SetTip(s, s.Shared.Router.Brand + QStringLiteral(" - ") + s.StatusText + QStringLiteral(" - ") +
                  frmInfos::Unit().NIP);
    if (!TrayIconHidden())
        ShellNotifyIcon(TTrayMessage::Modify);
}

void TrayIconCallback(TTrayMouse mouse) {
    if (frmSettings::Unit().ClosingFlag || mouse == TTrayMouse::Other)
        return;
    if (IsAnyDialogOpen()) {
        UserInterface().BringToFront();
        return;
    }
    if (mouse == TTrayMouse::RightButtonDown) {
        if (TTrayView* view = TrayIconUnit().View)
            view->PopupTrayMenu();
    } else {
        ShowInfo();
    }
}

void TaskbarCreated() {
    State& s = frmSettings::Unit();
    // An icon that was never added (batch, IP-configuration and import modes) stays away.
    if (s.ClosingFlag || s.Startup.BatchMode != 0 || TrayIconHidden() || AnyImportFlag())
        return;
    ShellNotifyIcon(TTrayMessage::Add);
    // A tray that came after the start: the icon takes over from the settings window.
    s.Window.StandsInForTray = false;
}

void Exit1Click() {
    State& s = frmSettings::Unit();
    s.ClosingFlag = true;
    s.ExitPending = 1;
    s.CheckTickSwallowed = false;
    const TModalResult answer = UserInterface().MessageDlg(Language().Msg_ReallyExit,
                                                           TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo);
    if (answer == TModalResult::Yes) {
        EndMonitor(true);
        return;
    }
    s.ExitPending = 0;
    s.ClosingFlag = false;
    // Monitoring goes on: a tick that came while the question was open started no cycle.
    if (s.CheckTickSwallowed && !s.CycleRunning)
        s.Timers.TimerCheck.SetEnabled(true);
    s.CheckTickSwallowed = false;
}

void EndMonitor(bool withSound) {
    State& s = frmSettings::Unit();
    s.ClosingFlag = true;
    s.Timers.TimerCheck.SetEnabled(false);
    s.Timers.TimerErrorRetry.SetEnabled(false);
    LoadTrayIcon(QStringLiteral("I_Offline"));
    s.Window.TrayIconData.Tip.clear();
    ShellNotifyIcon(TTrayMessage::Delete);
    if (withSound) {
        PlayEventSound(6);
        WaitServingEvents(TrayIconUnit().ExitSoundWaitMs);
    }
    // The process ends without unwinding: the sockets other copies look for go first.
    AnswerTo(TWindowText::ApplicationTitle, QString());
    AnswerTo(TWindowText::SettingsCaption, QString());
    TrayIconUnit().EndProcess();
}

void ShowInfosState(int state) {
    // L1 searching, L2 offline, L3 online, L4 error, L5 no response, L6 no router.
    static constexpr int kLegendOfState[] = {0, 2, 3, 4, 5, 6, 1};
    frmInfos::State& infos = frmInfos::Unit();
    infos.BoldLegend = (state >= 1 && state <= 6) ? kLegendOfState[state] : 0;
    frmInfos::InfosChanged();
}

void ShowInfosAddresses(const QString& localIP, const QString& wanIP) {
    frmInfos::State& infos = frmInfos::Unit();
    if (infos.LIP == localIP && infos.NIP == wanIP)
        return;
    infos.LIP = localIP;
    infos.NIP = wanIP;
    frmInfos::InfosChanged();
}

void ShowInfo() {
    frmInfos::State& infos = frmInfos::Unit();
    if (!infos.LegendLoaded) {
        InitMonitorResources();
        infos.LegendLoaded = true;
        infos.LegendSuffix = IconSuffix();
    }
    int iconState = 0;
    {
        State& s = frmSettings::Unit();
        QMutexLocker lock(&s.Shared.Lock);
        iconState = s.Shared.IconState;
    }
    ShowInfosState(iconState);
    infos.Label7 = QStringLiteral("Version ") + GetVersion();
    frmInfos::InfosChanged();
    if (TInfosView* view = infos.View)
        view->ShowInfos();
    else
        std::fprintf(stderr, "Kestrix: the Info window is not there to be shown\n");
}

void Info1Click() {
    ShowInfo();
}

QString BuiltinSoundPath(int number) {
    InitMonitorResources();
    const QString path =
        QStringLiteral(":/monitor/sounds/") + QString::number(number) + QStringLiteral(".wav");
    return QFile::exists(path) ? path : QString();
}

void PlayEventSound(int number) {
    if (!frmSettings::Unit().Window.Fields.PlaySounds.Checked)
        return;
    QString path = UserSoundFile(number);
    if (path.isEmpty())
        path = BuiltinSoundPath(number);
    if (!path.isEmpty())
        SoundPlayer().Play(path);
}

} // namespace kx
