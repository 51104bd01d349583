#include "monitor/core/settings/SettingsState.h"

#include "monitor/core/settings/SettingsView.h"

#include "monitor/core/base/DialogIds.h"
#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UnitState.h"

namespace kx {

TSettingsView::~TSettingsView() = default;

bool IsAnyDialogOpen() {
    const frmSettings::State& s = frmSettings::Unit();
    return (s.Window.View && s.Window.View->SettingsVisible()) || frmInfos::InfosVisible() || AnyDialogBusy();
}

namespace frmSettings {

State& Unit() {
    return TUnitState<State>::Get();
}

void ControlsChanged() {
    if (TSettingsView* v = Unit().Window.View)
        v->ControlsChanged();
    TrayMenuChanged();
}

void CollectControls() {
    if (TSettingsView* v = Unit().Window.View)
        v->CollectControls();
}

void ShowSettings() {
    if (TSettingsView* v = Unit().Window.View)
        v->ShowSettings();
}

void HideSettings() {
    if (TSettingsView* v = Unit().Window.View)
        v->HideSettings();
}

void CloseSettings() {
    TSettingsView* v = Unit().Window.View;
    if (!v)
        return;
    if (Unit().Window.StandsInForTray)
        v->MinimizeSettings();
    else
        v->HideSettings();
}

void FocusRouterAddress() {
    if (TSettingsView* v = Unit().Window.View)
        v->FocusRouterAddress();
}

} // namespace frmSettings

CombinedLanIP SplitCombinedLanIP(const QString& lanIP) {
    CombinedLanIP r;
    const qsizetype at = lanIP.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString credential = lanIP.left(at);
        const qsizetype colon = credential.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            r.Username = credential.left(colon);
            r.Password = credential.mid(colon + 1);
        }
        r.Address = lanIP.mid(at + 1);
    } else {
        r.Address = lanIP;
    }
    const qsizetype colon = r.Address.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        r.Port = r.Address.mid(colon + 1);
        r.Address = r.Address.left(colon);
    }
    const QString blank = QStringLiteral("%20");
    if (r.Username == blank)
        r.Username.clear();
    if (r.Password == blank)
        r.Password.clear();
    return r;
}

} // namespace kx
