#include "monitor/core/SettingsState.h"

#include "monitor/core/SettingsView.h"
#include "monitor/core/TrayMenu.h"

#include <memory>

namespace kx {

TSettingsView::~TSettingsView() = default;

namespace frmSettings {

namespace {
std::unique_ptr<State>& Instance() {
    static std::unique_ptr<State> state = std::make_unique<State>();
    return state;
}
} // namespace

State& Unit() {
    return *Instance();
}

void ResetUnit() {
    Instance() = std::make_unique<State>();
}

void ControlsChanged() {
    if (TSettingsView* v = Unit().View)
        v->ControlsChanged();
    TrayMenuChanged();
}

void CollectControls() {
    if (TSettingsView* v = Unit().View)
        v->CollectControls();
}

void ShowSettings() {
    if (TSettingsView* v = Unit().View)
        v->ShowSettings();
}

void HideSettings() {
    if (TSettingsView* v = Unit().View)
        v->HideSettings();
}

} // namespace frmSettings

} // namespace kx
