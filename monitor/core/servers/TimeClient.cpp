#include "monitor/core/servers/TimeClient.h"

#include "monitor/core/request/AntiFreeze.h"
#include "platform/SystemClock.h"
#include "platform/TimeProtocol.h"

#include <QDateTime>

namespace kx {

namespace {

constexpr qint64 kSeconds1900To1970 = 2208988800LL;
constexpr qint64 kEra = 1LL << 32;

quint32 FetchCount(const QString& host, quint16 port) {
    quint32 count = 0;
    RunServingEvents([&] { count = TimeProtocol().ReadCount(host.trimmed(), port); });
    return count;
}

} // namespace

qint64 TimeCountToUtcSeconds(quint32 count, qint64 nowUtcSeconds) {
    const qint64 now1900 = nowUtcSeconds + kSeconds1900To1970;
    const qint64 c = static_cast<qint64>(count);
    // The era whose start puts the count nearest to now; none before 1900.
    qint64 era = (now1900 - c + kEra / 2);
    era = era < 0 ? 0 : era / kEra;
    return era * kEra + c - kSeconds1900To1970;
}

qint64 NowUtcSeconds() {
    return SystemClock().UtcMilliseconds() / 1000;
}

QString TimeText(qint64 utcSeconds, const QString& format) {
    return QDateTime::fromSecsSinceEpoch(utcSeconds).toLocalTime().toString(format);
}

qint64 TIdTime::DateTime() const {
    return TimeCountToUtcSeconds(FetchCount(Host, Port), NowUtcSeconds());
}

TTimeSyncResult TIdTime::SyncTime() const {
    TTimeSyncResult result;
    const quint32 count = FetchCount(Host, Port);
    result.ServerUtcSeconds = TimeCountToUtcSeconds(count, NowUtcSeconds());
    if (count == 0) {
        result.ZeroCount = true;
        return result;
    }
    const TSetClockResult set = SystemClock().SetUtcSeconds(result.ServerUtcSeconds);
    result.Set = set.Set;
    result.NotPermitted = set.NotPermitted;
    result.Error = set.Error;
    return result;
}

bool TIdTime::Connect() const {
    bool connected = false;
    const QString host = Host.trimmed();
    RunServingEvents([&] { connected = TimeProtocol().CanConnect(host, Port); });
    return connected;
}

} // namespace kx
