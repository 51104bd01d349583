#pragma once
// What the tray shows: the menu items and the icon with its tip, and the two views on the screen
// that mirror them. The status cycle, the settings and the tray's commands change them; the
// views are told.

#include <QString>

#include <stdexcept>
#include <vector>

namespace kx {

// Tray menu items whose state the settings and the start-up decide; the tray menu shows them.
struct MenuItem {
    QString Caption;
    bool Visible = true;
    bool Enabled = true;
    bool Checked = false;
    int ImageIndex = -1; // picture from the tray menu's image list; -1: none
};
struct TrayMenuItems {
    MenuItem Connect1;      // connect or disconnect the WAN line
    MenuItem GoTo1;         // the router's web interface
    MenuItem RemainOnline1; // keep-online
    MenuItem StatusProxy1;  // the status proxy; hidden while the router address is another copy's proxy
    MenuItem Servers1;      // the time server
    // "Re&start Monitor": visible and enabled only while monitoring is paused.
    MenuItem Restart1{{}, false, false};
    QString PopupMenu1SideBar;
    // The rest of the tray menu; the tray menu unit keeps their captions, ticks and pictures.
    MenuItem Options1, Help1, Info1, Exit1;
    MenuItem IPPosting1, NewDNS1, DynDNS31, ORGDNSORG1, DynDNS21, DtDNS1, DynDNS1, LinktoFTP1, SMTPMail1;
    MenuItem Scripting1, Neu1, Mode1{{}, false};
    MenuItem Nettime1, ConnectionLog1, EventLog1, Fehlerbehandlung1;
    // User DNS service and script items, in ini order; Title is the profile's own title.
    struct ProfileItem : MenuItem {
        QString Title;
    };
    std::vector<ProfileItem> DnsItems, ScriptItems;
};

// What the tray icon shows: the icon resource (base name + size suffix) and the tip.
struct TrayIconRecord {
    static constexpr int TipLength = 63;
    QString Icon;
    QString Tip;
};

enum class TTrayMessage { Add, Modify, Delete };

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
    virtual void NotifyIcon(TTrayMessage message, const TrayIconRecord& record) = 0;
    // Pops the tray menu up at the mouse cursor.
    virtual void PopupTrayMenu() = 0;
};

// The menu on the screen: told when items changed.
class TTrayMenuView {
public:
    virtual ~TTrayMenuView();
    virtual void MenuChanged() = 0;
};

struct TrayShownState {
    TrayMenuItems Menu;
    TrayIconRecord Icon;
    TTrayView* IconView = nullptr;     // the tray icon, once it exists
    TTrayMenuView* MenuView = nullptr; // the tray menu, once it exists
};
TrayShownState& TrayShownUnit();

// Tells the menu on the screen that items changed.
void TrayMenuChanged();

// The resource path of a state icon, and the suffix of the icon size for the screen's colour depth.
QString StateIconPath(const QString& name);
QString IconSuffix();
QString IconSuffixForDepth(int bitsPerPixel);
// Makes BaseName (with the screen's suffix) the icon; ETrayIconError when the program has none.
void LoadTrayIcon(const QString& baseName);
// The tip, cut to what the tray shows, also for the status proxy's threads (ShownStatus).
void SetTrayTip(const QString& tip);
// Carries the icon and tip to the tray.
void ShellNotifyIcon(TTrayMessage message);
// The tray icon is not shown in the IP-configuration mode and during a router import.
bool TrayIconHidden();

} // namespace kx
