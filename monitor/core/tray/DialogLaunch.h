#pragma once
// The settings dialogs that the tray menu and the settings window open: one at a time each, under
// its busy flag, modally, and followed by the rebuild of what it may have changed.
//
// The forms live in monitor/dialogs and register how they are shown (monitor/dialogs/Dialogs.cpp,
// one line each). Until a dialog is registered, its menu item and button are disabled.

#include "monitor/core/settings/SettingsState.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <variant>

namespace kx {

enum class TDialog {
    Companity,
    ORGDNS,
    DynDNS_org,
    DtDNS,
    DynDNS,
    PROXY,
    NetTime,
    RemainOnline,
    FreeDNS,
    Script,
    WinIPCONFIG,
    Sounds,
    SMTP,
    FTP,
    Routers, // TRouters with TNewRouter
    Support,
};
inline constexpr int kDialogCount = static_cast<int>(TDialog::Support) + 1;

// The form class that stands for the dialog ("TFTP").
QString DialogClassName(TDialog dialog);
// The dialog's busy flag: set exactly while the dialog is open.
bool& DialogBusy(TDialog dialog);
// Any busy flag is set.
bool AnyDialogBusy();

// What the user DNS service dialog shows when it opens from the menu.
struct TFreeDnsPreset {
    QString Caption; // Title_FreeDNSNew or Title_FreeDNSEdit
    QString Title;
    bool TitleReadOnly = false; // read-only fields have the button-face background
    QString Url, Username, Password, Hostname;
    bool Active = false;
    bool ForceUpdate = false;
    bool WarningVisible = false;
    bool SaveEnabled = true;
    bool DeleteEnabled = false;
};

// What the script dialog shows when it opens from the menu.
struct TScriptPreset {
    QString Caption; // Title_ScriptNew or Title_ScriptEdit
    QString Title;
    bool TitleReadOnly = false;
    QStringList Lines;
    int Protocol = 0; // the dialog sets its fields up for it (TScript.ComboBox1Change)
    QString Host, Port;
    bool Active = false;
    QString Username, Password;
    bool WarningVisible = false;
    bool SaveEnabled = true;
    bool SendEnabled = true; // Send/Export
    bool DeleteEnabled = false;
};

// What the time synchronisation dialog gets.
struct TNetTimePreset {
    int NetTimeConnState = 0;
    bool ReachablePictures = false; // the server list's "reachable" picture set (ConnState 1 or 4)
};

// What the IP configuration window shows when it opens.
struct TIpConfigPreset {
    QString Caption; // the first line of the program's output
    QStringList Lines;
    bool ExitMode = false; // the IP-configuration mode: its close button ends the program
};

// What a dialog gets when it opens: its own preset type, or nothing.
using TDialogPreset =
    std::variant<std::monostate, TFreeDnsPreset, TScriptPreset, TNetTimePreset, TIpConfigPreset>;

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
    const char* ClassName;
    const char* MenuName;                                        // null: no tray item
    frmSettings::MenuItem frmSettings::TrayMenuItems::*MenuItem; // null: no tray item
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
