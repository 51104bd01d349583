#pragma once
// What the logic asks of the settings window. The window implements it and registers itself in
// frmSettings::Unit().Window.View; tests use a fake. Without a window, the helpers below do nothing.

namespace kx {

class TSettingsView {
public:
    virtual ~TSettingsView();
    // Show frmSettings::Unit().Window.Fields and Caption as they now stand.
    virtual void ControlsChanged() = 0;
    // Copy what the user typed into frmSettings::Unit().Window.Fields.
    virtual void CollectControls() = 0;
    virtual void ShowSettings() = 0;
    virtual void HideSettings() = 0;
    virtual void MinimizeSettings() = 0;
    // Shown and not minimised.
    virtual bool SettingsVisible() const = 0;
    // Puts the focus on the router address field, its text selected, when it is visible and
    // enabled; else on the OK button.
    virtual void FocusRouterAddress() {}
    // Ends the message loop once the current handler has returned (Application.Terminate).
    virtual void Terminate() = 0;
};

// True while the settings window, the Info window or any dialog is open.
bool IsAnyDialogOpen();

namespace frmSettings {
void ControlsChanged();
void CollectControls();
void ShowSettings();
void HideSettings();
// OK, Abort and the close box: the window is hidden, or minimised while it stands in for a
// missing tray, so that the program always keeps a window to come back to.
void CloseSettings();
void FocusRouterAddress();
} // namespace frmSettings

} // namespace kx
