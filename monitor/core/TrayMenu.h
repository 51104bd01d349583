#pragma once
// The tray menu: its refresh, the user DNS and script items, and the dialogs it opens.

namespace kx {

void UpdateMenu();
void InsertDNS();
void UpdateScripts();
void SetBrowserIcon();

// Handlers of the settings window's buttons that open other dialogs.
void Button1Click(); // "more": the event sounds dialog
void Help1Click();
void BitBtn5Click(); // the router list

} // namespace kx
