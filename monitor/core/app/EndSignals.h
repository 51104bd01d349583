#pragma once
// SIGTERM, SIGINT and SIGHUP (a desktop logout, kill, Ctrl+C) end the monitor as Exit does,
// without the question. The handler only wakes the event loop; the end runs on the main thread.

namespace kx {

// Call once, on the main thread, once the start-up is through. Raises std::runtime_error when
// the signals cannot be routed.
void InstallEndSignals();

} // namespace kx
