#include "monitor/core/servers/TimeSync.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/core/servers/TimeClient.h"
#include "monitor/core/servers/TimeServer.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"
#include "platform/WindowList.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <utility>

namespace kx {

namespace {

TimeSyncState& Unit() {
    return TimeSyncUnit();
}

QString TimeSyncKey() {
    return StoreKeyPath(store::TimeSyncActive);
}

void LogTimeSync(const QString& title, const QStringList& lines) {
    try {
        AppendEventLogBlock(title, lines);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestrix: %s (%s)\n", qPrintable(lines.join(u' ')), e.what());
    }
}

// A failed try: the first of an outage is logged, and each one doubles the wait for the next.
void CountFailure(const QString& why, int interval) {
    TimeSyncState& u = Unit();
    ++u.FailedTries;
    const int cap = std::max(interval, 1);
    if (u.RetryTicks > 0) {
        u.RetryTicks = std::min(u.RetryTicks * 2, cap);
        return;
    }
    u.RetryTicks = 1;
    u.FailingSince = TimeText(NowUtcSeconds());
    LogTimeSync(Language().Err_ErrorsFrom,
                {ExceptionLine(QStringLiteral("TSettings"), QStringLiteral("3"), why),
                 QStringLiteral("Time synchronisation tries again after 1, 2, 4 ... ticks, at most every %1 "
                                "ticks, and writes no further error until it works again.")
                     .arg(cap)});
}

void EndOutage(const QString& host) {
    TimeSyncState& u = Unit();
    if (u.RetryTicks == 0)
        return;
    LogTimeSync(
        Language().Events_ActionsFrom,
        {QStringLiteral("Time synchronisation with %1 works again (failing since %2, %3 failed tries).")
             .arg(host, u.FailingSince)
             .arg(u.FailedTries)});
    u.RetryTicks = 0;
    u.FailedTries = 0;
    u.FailingSince.clear();
}

// The answer of a tick's synchronisation, on the main thread.
void TimeSyncAnswered(const QString& host, const QString& before, const TTimeAnswer& answer, int interval) {
    switch (answer.Kind) {
    case TTimeAnswer::TKind::Time:
    case TTimeAnswer::TKind::ZeroCount: {
        const TTimeSyncResult result = SetClockFrom(answer);
        ReportClockNotSet(result);
        TRegistry reg;
        if (reg.OpenKey(TimeSyncKey(), false))
            Store(reg, store::TimeSyncLastUpdated,
                  LastUpdatedText(before, result, TimeText(answer.ServerUtcSeconds)));
        if (answer.Kind == TTimeAnswer::TKind::Time)
            EndOutage(host);
        return;
    }
    case TTimeAnswer::TKind::BigStep:
    case TTimeAnswer::TKind::Refused:
    case TTimeAnswer::TKind::NoAnswer:
        CountFailure(answer.Why, interval);
        return;
    }
}

} // namespace

void SetTimeServerActive(bool active) {
    if (active)
        IdTimeServer1().Start();
    else
        IdTimeServer1().Stop();
}

int TimeSyncTimerMs(int seconds) {
    const qint64 ms = static_cast<qint64>(seconds) * 1000;
    return static_cast<int>(std::clamp<qint64>(ms, 1000, INT_MAX));
}

QStringList SplitNotRun(const QString& notRun) {
    QStringList fragments;
    QString rest = notRun.trimmed();
    qsizetype cut = 0;
    while (!rest.isEmpty() && (cut = rest.indexOf(QLatin1Char(';'))) >= 0) {
        fragments << rest.left(cut);
        rest = rest.mid(cut + 1);
    }
    fragments << rest;
    return fragments;
}

bool WindowTitleExists(const QString& fragment) {
    return AnyWindowTitleExists({fragment});
}

bool AnyWindowTitleExists(const QStringList& fragments) {
    QStringList wanted;
    for (const QString& f : fragments)
        if (!f.isEmpty())
            wanted << f;
    if (wanted.isEmpty())
        return false;
    const QStringList titles = WindowList().TopLevelTitles();
    for (const QString& title : titles)
        for (const QString& f : wanted)
            if (title.contains(f, Qt::CaseSensitive))
                return true;
    return false;
}

void ReportClockNotSet(const TTimeSyncResult& result) {
    if (result.Set || result.ZeroCount)
        return;
    if (!result.NotPermitted) {
        LogTimeSync(Language().Err_ErrorsFrom,
                    {QStringLiteral("Time synchronisation: the clock was not set: %1").arg(result.Error)});
        return;
    }
    if (Unit().ClockRefusalLogged)
        return;
    Unit().ClockRefusalLogged = true;
    LogTimeSync(Language().Err_ErrorsFrom,
                {QStringLiteral("Time synchronisation: the system did not allow setting the clock (%1). "
                                "Allow it once with: sudo setcap cap_sys_time,cap_net_bind_service=+ep %2")
                     .arg(result.Error, ProgramPath())});
}

void ReportTimeAnswerRefused(const QString& why) {
    LogTimeSync(Language().Err_ErrorsFrom,
                {ExceptionLine(QStringLiteral("TNetTime"), EventLogUnit().LastStep, why)});
}

QString LastUpdatedText(const QString& before, const TTimeSyncResult& result, const QString& after) {
    if (result.ZeroCount || result.Set)
        return before + QStringLiteral(" -> ") + after;
    return before + QStringLiteral(" (clock not set; time server: ") + after + QLatin1Char(')');
}

void SynchronizeTime(int interval) {
    TimeSyncUnit().TimeSyncChanged = 0;
    TimeSyncUnit().TimeSyncTicks = 0;
    if (Unit().Pending)
        return; // the answer of the try before is still to come, and counts for this one
    TIdTime client;
    {
        TRegistry reg;
        if (reg.OpenKey(TimeSyncKey(), false))
            client.Host = StoredText(reg, store::TimeSyncHostname, client.Host);
    }
    const QString before = TimeText(NowUtcSeconds());
    const QString host = client.Host.trimmed();
    Unit().Pending = true;
    client.AskAsync([host, before, interval](const TTimeAnswer& answer) {
        Unit().Pending = false;
        // The answer may come while another step waits (a cycle's fetch); that step stays the last.
        QString& step = EventLogUnit().LastStep;
        const QString interrupted = std::exchange(step, QStringLiteral("3"));
        RunGuarded(QStringLiteral("TSettings"), [&] { TimeSyncAnswered(host, before, answer, interval); });
        step = interrupted;
    });
}

TimeSyncState& TimeSyncUnit() {
    return TUnitState<TimeSyncState>::Get();
}

bool TimeSyncPending() {
    return Unit().Pending;
}

void TimerTimeSyncTimer() {
    frmSettings::State& s = frmSettings::Unit();
    EventLogUnit().LastStep = QStringLiteral("3");
    TimeSyncUnit().TimerTimeSync.SetEnabled(false);

    QString notRun;
    {
        TRegistry reg;
        if (reg.OpenKey(TimeSyncKey(), false))
            notRun = StoredText(reg, store::TimeSyncNotRun);
    }
    const bool blocked = AnyWindowTitleExists(SplitNotRun(notRun));
    TimeSyncUnit().TimerTimeSync.setInterval(TimeSyncTimerMs(s.Settings.TimeSyncInterval));

    if (!blocked) {
        if (StatusCycleUnit().PrevConnState != 1 && StatusCycleUnit().PrevConnState != 4) {
            TimeSyncUnit().TimeSyncTicks = 0;
        } else {
            TRegistry reg;
            if (ReadStoredFlag(reg, store::TimeSyncActive)) {
                const int interval = StoredInteger(reg, store::TimeSyncInterval);
                if (interval <= TimeSyncUnit().TimeSyncTicks)
                    TimeSyncUnit().TimeSyncTicks = 0;
                const int retry = Unit().RetryTicks;
                if (TimeSyncUnit().TimeSyncChanged == 1 || TimeSyncUnit().TimeSyncTicks == 0 ||
                    (retry > 0 && TimeSyncUnit().TimeSyncTicks >= retry))
                    SynchronizeTime(interval);
            }
            ++TimeSyncUnit().TimeSyncTicks;
        }
    }
    TimeSyncUnit().TimerTimeSync.SetEnabled(TrayShownUnit().Menu.Nettime1.Checked);
}

} // namespace kx
