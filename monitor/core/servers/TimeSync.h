#pragma once
// Time synchronisation and the time server.

namespace kx {

// Starts or stops the time server (never in a batch start).
void SetTimeServerActive(bool active);

// The time-sync timer's tick (TimerTimeSync).
void TimerTimeSyncTimer();

} // namespace kx
