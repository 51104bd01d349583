#pragma once
// Time synchronisation and the time server: the time-sync timer's tick, the window-title search
// that holds a synchronisation back, and switching the local time server.
//
// The tick only starts a synchronisation; the answer is handled when it comes, so a slow or
// silent server never holds the status cycle or the tray. A failing server is tried again after
// 1, 2, 4 … ticks, at most every Interval ticks; one Errors block marks the start of such an
// outage and one line its end, instead of a block on every try.

#include "monitor/core/logs/FormTimer.h"

#include <QString>
#include <QStringList>

namespace kx {

struct TTimeSyncResult;

// The time-sync timer's tick (TimerTimeSync).
void TimerTimeSyncTimer();

struct TimeSyncState {
    TFormTimer TimerTimeSync{3000, &TimerTimeSyncTimer};
    int TimeSyncTicks = 0;
    int TimeSyncChanged = 0; // 1: the next tick synchronises (the dialog saved a change)
    bool ClockRefusalLogged = false;
    bool Pending = false; // a synchronisation waits for its server
    // The outage: ticks from the last failed try to the next (0: none), since when, how many.
    int RetryTicks = 0;
    QString FailingSince;
    int FailedTries = 0;
};
TimeSyncState& TimeSyncUnit();

// Starts or stops the time server (never in a batch start).
void SetTimeServerActive(bool active);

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
// count and asks the server; when the answer comes it sets the clock and writes LastUpdated, or
// counts a failure of the outage. Interval (in ticks) caps the time between two tries.
void SynchronizeTime(int interval);
// True while a synchronisation waits for its server.
bool TimeSyncPending();

// Writes a refusal to set the clock to the event log, once per run, with how to allow it.
void ReportClockNotSet(const TTimeSyncResult& result);
// Writes an answer that was not taken (Why names the server and what it sent) to the event log.
void ReportTimeAnswerRefused(const QString& why);

// The text that LastUpdated holds after a synchronisation.
QString LastUpdatedText(const QString& before, const TTimeSyncResult& result, const QString& after);

} // namespace kx
