#pragma once
// The tray menu: its refresh, the user DNS and script items, and the dialogs it opens. The items
// live in TrayShownUnit().Menu; the menu on the screen shows TrayMenuTree().

#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/WebPage.h"
#include "monitor/core/settings/SettingsState.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

namespace kx {

struct TrayMenuState {
    // The theme icon of the desktop's default web browser, picture 24 of GoTo1; empty when unknown.
    QString BrowserIconName;
    bool AnyUserDnsActive = false; // set by the user DNS menu rebuild
    bool AnyScriptActive = false;  // set by the script menu rebuild
};
TrayMenuState& TrayMenuUnit();

// Ticks of the posting targets and servers from the registry, and the servers started or stopped
// by their settings. Raises when the status proxy's port is no number.
void UpdateMenu();
// The user DNS service items from the program ini's "FreeDNS-" sections.
void InsertDNS();
// The script items from the program ini's "Script-" sections, and Mode1.
void UpdateScripts();
// Switches between the edit and the run mode of the script items.
void Mode1Click();
// GoTo1's picture from the desktop's default web browser.
void SetBrowserIcon();
// The captions of the items that no other step sets, from the language table.
void SetTrayMenuCaptions();

void Options1Click();
void Help1Click();
void Action1Execute(); // F1
void GoTo1Click();

// The settings window's buttons "more" (Button1) and "Routers" (BitBtn5).
void OpenEventSounds(); // "more": the event sounds dialog
void OpenRouterList();  // the router list

// One entry of the menu as the screen shows it, top to bottom.
struct TMenuEntry {
    QString Name;                     // the item's name; empty for a separator
    const MenuItem* Item = nullptr;   // null for a separator
    bool ProfileItem = false;         // a user DNS or script item: its caption is a title
    std::function<void()> Click;      // empty for a submenu and a separator
    std::vector<TMenuEntry> Children; // a submenu's entries
};
// Valid until the next change of the menu.
std::vector<TMenuEntry> TrayMenuTree();

} // namespace kx
