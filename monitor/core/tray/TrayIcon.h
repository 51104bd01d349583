#pragma once
// The tray icon, its state icons, the Info window's state display and the event sounds.

#include "monitor/core/settings/SettingsState.h"

#include "monitor/core/settings/UnitState.h"

#include <QString>

#include <functional>
#include <stdexcept>

namespace kx {

enum class TTrayMessage { Add, Modify, Delete };

// Mouse events on the tray icon that the monitor answers.
enum class TTrayMouse { RightButtonDown, LeftButtonDoubleClick, Other };

// A state icon resource that does not exist.
class ETrayIconError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the logic asks of the desktop's tray. The program installs its Qt implementation; tests a
// fake; without one the tray operations only keep the record.
class TTrayView {
public:
    virtual ~TTrayView();
    // Carries out one operation with the record's icon resource name and tip.
    virtual void NotifyIcon(TTrayMessage message, const frmSettings::TrayIconRecord& record) = 0;
    // Pops the tray menu up at the mouse cursor.
    virtual void PopupTrayMenu() = 0;
};

// Ends the process at once, without unwinding.
void EndProcessNow();

struct TrayIconState {
    TTrayView* View = nullptr;
    // Ends the process at once (Exit). Tests replace it.
    std::function<void()> EndProcess = &EndProcessNow;
    int ExitSoundWaitMs = 1000; // how long Exit lets the farewell sound play
    // Whether the desktop has a tray to show the icon in; empty: it has.
    std::function<bool()> TrayAvailable;
};
TrayIconState& TrayIconUnit();

// Puts the state icon BaseName + IconSuffix() into frmSettings::Unit().Window.TrayIconData; raises
// ETrayIconError when there is no such resource.
void LoadTrayIcon(const QString& baseName);
// The path of a state icon resource, e.g. StateIconPath("I_Online_256").
QString StateIconPath(const QString& name);
// The size variant of the state icons for this screen: "_16", "_256" or empty; "_16" when no
// screen is known.
QString IconSuffix();
QString IconSuffixForDepth(int bitsPerPixel);
// Adds, updates or removes the tray icon from frmSettings::Unit().Window.TrayIconData.
void ShellNotifyIcon(TTrayMessage message);
// The tip of the status cycle's tray step: Brand - StatusText - the WAN IP the Info window shows,
// cut to 63 characters; the icon is updated unless the program runs without one.
void UpdateTrayTip();
// The tray icon's mouse callback (the main form's window procedure).
void TrayIconCallback(TTrayMouse mouse);
// The desktop's tray came (back): the icon is added again with the record as it stands.
void TaskbarCreated();
// The Exit command (tray item Exit1 and the settings window's BitBtn3).
void Exit1Click();
// The end of the monitor after Exit was confirmed, or on SIGTERM, SIGINT and SIGHUP (without the
// sound): timers stopped, icon removed, this copy's sockets removed, then the end with code 0.
void EndMonitor(bool withSound);
// Fills and shows the Info window (tray double-click, tray item Info1, the "Info" command).
void ShowInfo();
void Info1Click();
// Marks State in the Info window's legend: 1 offline, 2 online, 3 error, 4 no response,
// 5 no router, 6 searching; any other value marks none.
void ShowInfosState(int state);

// The Info window's two address lines: the local address, and the WAN IP that the tray tip shows.
void ShowInfosAddresses(const QString& localIP, const QString& wanIP);

// Plays event sound Number (1 to 8) when the sounds box is ticked: the user's .wav file of the
// registry value Sounds\SoundN when it exists, else the built-in sound (UserSoundFile).
void PlayEventSound(int number);
// The built-in sound's resource path, empty for a number without one.
QString BuiltinSoundPath(int number);

} // namespace kx
