#pragma once
// Time synchronisation and the time server: the time-sync timer's tick, the window-title search
// that holds a synchronisation back, and switching the local time server.

#include <QString>
#include <QStringList>

namespace kx {

struct TTimeSyncResult;

// Starts or stops the time server (never in a batch start).
void SetTimeServerActive(bool active);

// The time-sync timer's tick (TimerTimeSync).
void TimerTimeSyncTimer();

// The timer interval for an Interval of Seconds: Seconds × 1000 ms, held within what a timer
// can count (at least one second).
int TimeSyncTimerMs(int seconds);

// The window-title fragments of a NotRun text: trimmed, then cut at every ";"; the fragments
// themselves are not trimmed.
QStringList SplitNotRun(const QString& notRun);

// True when a top-level window's title contains Fragment (same letter case); an empty fragment
// never matches.
bool WindowTitleExists(const QString& fragment);
// True when any of Fragments matches.
bool AnyWindowTitleExists(const QStringList& fragments);

// One synchronisation from timesync Hostname: clears the dialog's change flag and the tick
// count, sets the clock and writes LastUpdated. Raises when the server gives no time.
void SynchronizeTime();

// Writes a refusal to set the clock to the event log, once per run, with how to allow it.
void ReportClockNotSet(const TTimeSyncResult& result);

// The text that LastUpdated holds after a synchronisation.
QString LastUpdatedText(const QString& before, const TTimeSyncResult& result, const QString& after);

} // namespace kx
