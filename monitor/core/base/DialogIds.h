#pragma once
// The settings dialogs by name: which one, its form class, its busy flag (set exactly while it is
// open) and what it gets when it opens. The tray opens them (monitor/core/tray/DialogLaunch.h).

#include <QString>
#include <QStringList>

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

} // namespace kx
