#pragma once
// A settings window without a screen: counts what the logic asked of it and hands back what a
// test typed into frmSettings::Unit().Window.Fields. Registered for its lifetime; header-only.

#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsView.h"

namespace kx::test {

class FakeSettingsView final : public TSettingsView {
public:
    FakeSettingsView() { frmSettings::Unit().Window.View = this; }
    ~FakeSettingsView() override {
        if (frmSettings::Unit().Window.View == this)
            frmSettings::Unit().Window.View = nullptr;
    }
    FakeSettingsView(const FakeSettingsView&) = delete;
    FakeSettingsView& operator=(const FakeSettingsView&) = delete;

    bool visible = false;
    bool minimized = false;
    int terminated = 0;
    int changed = 0;
    int focused = 0; // the router address field was given the focus

    void ControlsChanged() override { ++changed; }
    void CollectControls() override {}
    void ShowSettings() override {
        visible = true;
        minimized = false;
    }
    void HideSettings() override { visible = false; }
    void MinimizeSettings() override { visible = minimized = true; }
    bool SettingsVisible() const override { return visible && !minimized; }
    void Terminate() override { ++terminated; }
    void FocusRouterAddress() override { ++focused; }
};

} // namespace kx::test
