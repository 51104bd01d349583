#pragma once

#include "monitor/core/base/StartupFlags.h"
// The monitor's start-up: everything the creation of the main form does, and the batch start
// that carries out one command and ends.

#include <optional>

namespace kx {

// True when the monitor runs under the system account (root), where no user autostart applies.
bool IsRunningAsSystem();

// TSettings.FormCreate with StartupUnit().Params already set. Returns the process's exit
// code when it is to end (a batch start, an uninstall), nothing when the tray program runs on.
std::optional<int> SettingsFormCreate();

// The command of a batch start, carried out with the WAN IP and status text of its check: 0
// when it was done or there was nothing to do, 1 when it failed (a line on standard error says
// why).
int RunBatchCommand();

} // namespace kx
