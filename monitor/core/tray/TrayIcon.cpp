#include "monitor/core/tray/TrayIcon.h"

#include "common/SharedRoutines.h"

#include "monitor/core/base/CommandLine.h"
#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/MonitorResources.h"
#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/forms/Sounds.h"
#include "monitor/core/logs/EventSound.h"
#include "monitor/core/request/AntiFreeze.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/settings/SingleInstance.h"
#include "monitor/core/tray/Settings.h"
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

void EndProcessNow() {
    std::fflush(nullptr);
    std::_Exit(0);
}

namespace {

using frmSettings::State;

} // namespace

TrayIconState& TrayIconUnit() {
    return TUnitState<TrayIconState>::Get();
}

void TrayIconCallback(TTrayMouse mouse) {
    if (TrayIconUnit().ClosingFlag || mouse == TTrayMouse::Other)
        return;
    if (IsAnyDialogOpen()) {
        UserInterface().BringToFront();
        return;
    }
    if (mouse == TTrayMouse::RightButtonDown) {
        if (TTrayView* view = TrayShownUnit().IconView)
            view->PopupTrayMenu();
    } else {
        ShowInfo();
    }
}

void TaskbarCreated() {
    // An icon that was never added (batch, IP-configuration and import modes) stays away.
    if (TrayIconUnit().ClosingFlag || StartupUnit().BatchMode != 0 || TrayIconHidden() || AnyImportFlag())
        return;
    ShellNotifyIcon(TTrayMessage::Add);
    // A tray that came after the start: the icon takes over from the settings window.
    frmSettings::Unit().Window.StandsInForTray = false;
}

void Exit1Click() {
    TrayIconUnit().ClosingFlag = true;
    StatusCycleUnit().ExitPending = 1;
    StatusCycleUnit().CheckTickSwallowed = false;
    const TModalResult answer = UserInterface().MessageDlg(Language().Msg_ReallyExit,
                                                           TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo);
    if (answer == TModalResult::Yes) {
        EndMonitor(true);
        return;
    }
    StatusCycleUnit().ExitPending = 0;
    TrayIconUnit().ClosingFlag = false;
    // Monitoring goes on: a tick that came while the question was open started no cycle.
    if (StatusCycleUnit().CheckTickSwallowed && !StatusCycleUnit().CycleRunning)
        StatusCycleUnit().TimerCheck.SetEnabled(true);
    StatusCycleUnit().CheckTickSwallowed = false;
}

void EndMonitor(bool withSound) {
    TrayIconUnit().ClosingFlag = true;
    StatusCycleUnit().TimerCheck.SetEnabled(false);
    StatusCycleUnit().TimerErrorRetry.SetEnabled(false);
    LoadTrayIcon(QStringLiteral("I_Offline"));
    TrayShownUnit().Icon.Tip.clear();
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

void ShowInfo() {
    frmInfos::State& infos = frmInfos::Unit();
    if (!infos.LegendLoaded) {
        InitMonitorResources();
        infos.LegendLoaded = true;
        infos.LegendSuffix = IconSuffix();
    }
    int iconState = 0;
    {
        QMutexLocker lock(&ShownStatus().Lock);
        iconState = ShownStatus().IconState;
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

} // namespace kx
