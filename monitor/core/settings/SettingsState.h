#pragma once
// The main form's unit frmSettings: the settings value, what the settings window shows, and the
// router as the status proxy's threads see it too. Everything here lives on the main thread,
// except the block `Shared`, which is only touched while `Shared.Lock` is held.

#include "monitor/core/settings/RouterAccess.h"
#include "monitor/core/settings/RouterProfile.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <vector>

namespace kx {

// The router address field's value when nothing is stored.
inline constexpr char DefaultRouterAddress[] = "192.168.123.254";

// Older versions kept user name, password, address and port in the one value LanIP.
struct CombinedLanIP {
    QString Username;
    QString Password;
    QString Address;
    QString Port;
};
CombinedLanIP SplitCombinedLanIP(const QString& lanIP);

class TSettingsView;

// The monitor's settings as last loaded, saved (OK) or read back (Abort): one value that the
// store makes and the status cycle, the posting pass and the tray take as it is.
struct TMonitorSettings {
    int IntervalSeconds = 3; // the check interval while monitoring
    bool PauseOnErrors = false;
    bool PlaySounds = true;
    bool AskBeforeDialing = false; // ask before connecting or disconnecting
    bool DirectMode = false;       // the PC is on the line itself, without a router
    int ScriptMode = 0;            // 1: a script's menu item edits it, 0: runs it
    int TimeSyncInterval = 0;      // seconds between two time-sync ticks

    bool operator==(const TMonitorSettings&) const = default;
};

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

// What the settings window shows; its view mirrors it.
struct WindowState {
    QString Caption; // of the settings window
    SettingsFields Fields;
    TSettingsView* View = nullptr; // the settings window, once it exists
    // No tray on the desktop: the settings window is the program's main window.
    bool StandsInForTray = false;
};

// The router as the status proxy's threads see it too; touched only while Lock is held.
struct SharedValues {
    QMutex Lock;
    RouterProfile Router; // the active profile, markers compacted
    TRouterAccess Access; // the router access as last loaded or saved
};

struct State {
    WindowState Window;
    SharedValues Shared;
    TMonitorSettings Settings;
};

// The state of this process.
State& Unit();

} // namespace kx::frmSettings

namespace kx {

// The settings value in use.
inline const TMonitorSettings& MonitorSettings() {
    return frmSettings::Unit().Settings;
}

} // namespace kx
