/*
 * Builds a timer that stays stopped until SetEnabled starts it and runs its handler through
 * RunGuarded.
 */
#include "monitor/core/logs/FormTimer.h"

#include "monitor/core/logs/GuardedCall.h"

namespace kx {

TFormTimer::TFormTimer(int intervalMs, void (*onTimer)(), const QString& formClass) {
    setInterval(intervalMs);
    setTimerType(Qt::CoarseTimer);
    connect(this, &QTimer::timeout, this, [onTimer, formClass] { RunGuarded(formClass, onTimer); });
}

void TFormTimer::SetEnabled(bool on) {
    // QTimer::start() on an active timer would restart its interval.
    if (on && !isActive())
        start();
    else if (!on && isActive())
        stop();
}

} // namespace kx
