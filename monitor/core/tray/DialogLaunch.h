#pragma once
// The settings dialogs that the tray menu and the settings window open: one at a time each, under
// its busy flag, modally, and followed by the rebuild of what it may have changed.
//
// The forms live in monitor/dialogs and register how they are shown (monitor/dialogs/Dialogs.cpp,
// one line each). Until a dialog is registered, its menu item and button are disabled.

#include "monitor/core/base/DialogIds.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/settings/SettingsState.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <variant>

namespace kx {

// Creates the form, applies the preset, shows it modally and releases it. Returns the dialog's
// result flag where it has one (the router list: RouterActivated, 1 when a router was activated),
// else 0.
using TDialogShow = std::function<int(const TDialogPreset& preset)>;

// Installs (or with an empty function removes) how Dialog is shown. A dialog that is not
// installed has its menu item and button disabled.
void RegisterDialog(TDialog dialog, TDialogShow show);
bool DialogRegistered(TDialog dialog);

// Sets the busy flag, shows the dialog, clears the flag whatever happens, then runs Rebuild (may
// be null); an error of the rebuild is only logged. Returns the dialog's result flag.
int LaunchDialog(TDialog dialog, const TDialogPreset& preset, void (*rebuild)());

// One row per dialog: the tray menu item that opens it (empty for a dialog of the settings
// window), its form class and what is rebuilt after it closed.
struct TDialogRow {
    TDialog Dialog;
    const char* MenuName;                      // null: no tray item
    kx::MenuItem kx::TrayMenuItems::*MenuItem; // null: no tray item
    void (*Rebuild)();
    void (*Open)(); // opens it with a preset of its own; null: LaunchDialogRow
};
const TDialogRow& DialogRow(TDialog dialog);

// Opens the dialog the plain way: no preset, then the rebuild of its row.
void LaunchDialogRow(TDialog dialog);

// The presets of the user DNS service and script editors come from their units
// (monitor/core/forms/FreeDNS.h, Script.h).

// The handlers that open a dialog with a preset of its own.
void Nettime1Click(); // the time synchronisation dialog
void NewDNS1Click();  // a new user DNS service
void Neu1Click();     // a new script
// A user DNS service item or a script item, by the profile title that the item keeps.
void DnsProfileItemClick(const QString& title);
// Edit mode opens the script; run mode forces an active script to run at the next cycle, and
// asks first when the script is inactive.
void ScriptItemClick(const QString& title);

// The placeholder of the router's WAN MAC in BeforeIP ("XX-XX-XX-XX-XX-XX"); empty when none.
QString MacPlaceholder(const QString& beforeIP);

} // namespace kx
