#include "monitor/core/tray/WanConnect.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/forms/RemainOnline.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/request/RouterRequest.h"
#include "monitor/core/settings/RouterAccess.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsView.h"

#include <QMutexLocker>

namespace kx {

namespace {

// Any result other than Yes counts as a refusal.
bool Agrees(const QString& question) {
    return UserInterface().MessageDlg(question, TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo) ==
           TModalResult::Yes;
}

} // namespace

void Connect1Click() {
    frmSettings::State& s = frmSettings::Unit();
    const LanguageTable& t = Language();
    const bool ask = MonitorSettings().AskBeforeDialing;
    RouterProfile p;
    {
        QMutexLocker lock(&s.Shared.Lock);
        p = s.Shared.Router;
    }
    const bool modem = StatusCycleUnit().LineType == 2;
    QString page;
    if (StatusCycleUnit().PrevConnState == 4) {
        if (TrayShownUnit().Menu.RemainOnline1.Checked) {
            if (!Agrees(t.Msg_DisconnectWithRemain))
                return;
            SwitchOffRemainOnline();
            TrayShownUnit().Menu.RemainOnline1.Checked = false;
            frmSettings::ControlsChanged();
        }
        if (ask && !Agrees(t.Msg_ReallyDisconnect))
            return;
        page = modem ? p.ModemDisconnect : p.xDSLDisconnect;
    } else if (StatusCycleUnit().PrevConnState == 2) {
        if (ask && !Agrees(t.Msg_ReallyConnect))
            return;
        page = modem ? p.ModemConnect : p.xDSLConnect;
    } else {
        return;
    }
    // A full address is requested as it stands, without the router's credentials.
    const TRequest request =
        HasWebScheme(page) ? ReadRequestText(page) : RouterDialRequest(RouterAccess(), page);
    StatusCycleUnit().TimerCheck.SetEnabled(true);
    QString answer;
    ExecuteUrl(request, answer);
    StatusCycleUnit().TimerCheck.SetEnabled(true);
}

} // namespace kx
