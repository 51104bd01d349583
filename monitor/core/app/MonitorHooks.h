#pragma once
// What the lower areas call above themselves, installed once at start (and by the tests' fresh
// units): the request executor's loop guard, the fetch of another copy's log and the mode block
// of the first status cycle.

namespace kx {

void InstallMonitorHooks();

} // namespace kx
