#pragma once
// The monitor's own settings and the active router profile: loading them from the program ini
// and the registry, saving the settings window (OK), throwing its changes away (Abort), and the
// one-shot router address that the router list leaves in the program ini.

#include "monitor/core/settings/StoreKeys.h"

#include <QString>

namespace kx {

// Fills the router profile, the templates, direct mode, the settings window and the variables
// of frmSettings::Unit() from the program ini and the registry, completing both.
void LoadSettings();
// Applies and deletes [Router] ForceIP.
void ApplyForcedIP();
// OK of the settings window: saves it and starts monitoring with one cycle at once.
void BitBtn1Click();
// Abort of the settings window (also its close box): reads the stored values back.
void BitBtn2Click();

// The tray icon shows "searching": icon, IconState 6 and the tip, as at start-up and on OK.
void FillSearchingTrayIcon();

} // namespace kx
