#pragma once
// The tray icon's commands: its mouse callback, Exit and the Info window.

#include "monitor/core/base/TrayShown.h"
#include "monitor/core/settings/SettingsState.h"

#include "monitor/core/base/UnitState.h"

#include <QString>

#include <functional>

namespace kx {

// Mouse events on the tray icon that the monitor answers.
enum class TTrayMouse { RightButtonDown, LeftButtonDoubleClick, Other };

// Ends the process at once, without unwinding.
void EndProcessNow();

struct TrayIconState {
    // Ends the process at once (Exit). Tests replace it.
    std::function<void()> EndProcess = &EndProcessNow;
    int ExitSoundWaitMs = 1000; // how long Exit lets the farewell sound play
    // Whether the desktop has a tray to show the icon in; empty: it has.
    std::function<bool()> TrayAvailable;
    bool ClosingFlag = false;
};
TrayIconState& TrayIconUnit();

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

} // namespace kx
