/*
 * Reads and sets the system's real-time clock behind a replaceable interface. SystemClock() passes
 * the Linux clock as the fallback to the shared holder, which SetSystemClock() changes, so code
 * that asks through SystemClock() follows a replacement.
 */
#include "platform/SystemClock.h"

#include "platform/Installed.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace kx {

TSystemClock::~TSystemClock() = default;

namespace {

class TLinuxClock final : public TSystemClock {
public:
    qint64 UtcMilliseconds() override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    TSetClockResult SetUtcSeconds(qint64 utcSeconds) override {
        TSetClockResult result;
        timespec to{};
        // The nanoseconds stay zero, so the clock is set to the start of that second.
        to.tv_sec = static_cast<time_t>(utcSeconds);
        if (clock_settime(CLOCK_REALTIME, &to) == 0) {
            result.Set = true;
            return result;
        }
        // Saved at once, because the string calls below may change errno.
        const int error = errno;
        result.NotPermitted = error == EPERM || error == EACCES;
        result.Error = QStringLiteral("clock_settime: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
        return result;
    }
};

TLinuxClock& LinuxClock() {
    static TLinuxClock clock;
    return clock;
}

TInstalled<TSystemClock> installed;

} // namespace

TSystemClock& SystemClock() {
    return installed.Get(LinuxClock());
}

void SetSystemClock(TSystemClock* clock) {
    installed.Set(clock);
}

} // namespace kx
