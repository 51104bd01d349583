#pragma once
// The monitor's Qt resources (icons, sounds, the default router database), compiled into kx_core
// so that the logic and its tests find them as the program does.

namespace kx {

// Registers the resources; safe to call any number of times.
void InitMonitorResources();

} // namespace kx
