#include "monitor/core/servers/TimeSync.h"

#include "monitor/core/app/LanguageTable.h"
#include "monitor/core/forms/NetTime.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/servers/TimeClient.h"
#include "monitor/core/servers/TimeServer.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/settings/UnitState.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"
#include "platform/WindowList.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>

namespace kx {

namespace {

struct TimeSyncState {
    bool ClockRefusalLogged = false;
};
TimeSyncState& Unit() {
    return TUnitState<TimeSyncState>::Get();
}

constexpr int kDefaultInterval = 60;

QString TimeSyncKey() {
    return ProductSubKey(QLatin1String(keys::TimeSync));
}

void LogTimeSync(const QString& line) {
    try {
        AppendEventLogBlock(Language().Err_ErrorsFrom, {line});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kestrix: %s (%s)\n", qPrintable(line), e.what());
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
        LogTimeSync(QStringLiteral("Time synchronisation: the clock was not set: %1").arg(result.Error));
        return;
    }
    if (Unit().ClockRefusalLogged)
        return;
    Unit().ClockRefusalLogged = true;
    LogTimeSync(QStringLiteral("Time synchronisation: the system did not allow setting the clock (%1). "
                               "Allow it once with: sudo setcap cap_sys_time,cap_net_bind_service=+ep %2")
                    .arg(result.Error, ProgramPath()));
}

QString LastUpdatedText(const QString& before, const TTimeSyncResult& result, const QString& after) {
    if (result.ZeroCount || result.Set)
        return before + QStringLiteral(" -> ") + after;
    return before + QStringLiteral(" (clock not set; time server: ") + after + QLatin1Char(')');
}

void SynchronizeTime() {
    frmNetTime::Unit().TimeSyncChanged = 0;
    frmSettings::Unit().TimeSyncTicks = 0;
    TRegistry reg;
    const bool key = reg.OpenKey(TimeSyncKey(), false);
    const QString before = TimeText(NowUtcSeconds());
    TIdTime client;
    if (key && reg.ValueExists(QLatin1String(keys::Hostname)))
        client.Host = reg.ReadString(QLatin1String(keys::Hostname));
    const TTimeSyncResult result = client.SyncTime();
    ReportClockNotSet(result);
    const QString after = TimeText(client.DateTime());
    if (reg.OpenKey(TimeSyncKey(), false))
        reg.WriteString(QLatin1String(keys::LastUpdated), LastUpdatedText(before, result, after));
}

void TimerTimeSyncTimer() {
    frmSettings::State& s = frmSettings::Unit();
    s.LastStep = QStringLiteral("3");
    s.Timers.TimerTimeSync.SetEnabled(false);

    QString notRun;
    {
        TRegistry reg;
        if (reg.OpenKey(TimeSyncKey(), false) && reg.ValueExists(QLatin1String(keys::NotRun)))
            notRun = reg.ReadString(QLatin1String(keys::NotRun));
    }
    const bool blocked = AnyWindowTitleExists(SplitNotRun(notRun));
    s.Timers.TimerTimeSync.setInterval(TimeSyncTimerMs(s.TimeSyncInterval));

    if (!blocked) {
        if (s.PrevConnState != 1 && s.PrevConnState != 4) {
            s.TimeSyncTicks = 0;
        } else {
            TRegistry reg;
            if (reg.OpenKey(TimeSyncKey(), false) && ReadIntegerBool(reg, QLatin1String(keys::Active))) {
                const QString intervalName = QLatin1String(keys::Interval);
                const int interval = reg.GetDataType(intervalName) == RegDataType::Integer
                                         ? reg.ReadInteger(intervalName)
                                         : kDefaultInterval;
                if (interval <= s.TimeSyncTicks)
                    s.TimeSyncTicks = 0;
                if (frmNetTime::Unit().TimeSyncChanged == 1 || s.TimeSyncTicks == 0) {
                    try {
                        SynchronizeTime();
                    } catch (...) {
                        // The next tick tries again.
                        s.Timers.TimerTimeSync.SetEnabled(s.Window.Menu.Nettime1.Checked);
                        throw;
                    }
                }
            }
            ++s.TimeSyncTicks;
        }
    }
    s.Timers.TimerTimeSync.SetEnabled(s.Window.Menu.Nettime1.Checked);
}

} // namespace kx
