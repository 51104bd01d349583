#include "monitor/core/settings/SettingsState.h"

#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/tray/TrayMenu.h"

#include "monitor/core/settings/UnitState.h"

namespace kx {

TSettingsView::~TSettingsView() = default;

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

} // namespace kx
