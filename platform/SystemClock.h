#pragma once
// The PC's clock: reading it and setting it (in place of SetLocalTime). Setting needs the right
// to change the system time (CAP_SYS_TIME); without it the system refuses and nothing changes.
// The program uses the system clock; tests install a fake. Reading is safe from any thread.

#include <QString>
#include <QtGlobal>

namespace kx {

// How an attempt to set the clock ended.
struct TSetClockResult {
    bool Set = false;
    bool NotPermitted = false; // the system refused: no right to set the time
    QString Error;             // what failed, when not set
};

class TSystemClock {
public:
    virtual ~TSystemClock();
    // Milliseconds since 1 January 1970 UTC.
    virtual qint64 UtcMilliseconds() = 0;
    // Sets the clock to UtcSeconds since 1 January 1970 UTC.
    virtual TSetClockResult SetUtcSeconds(qint64 utcSeconds) = 0;
};

// The clock in use; the system clock until another is installed.
TSystemClock& SystemClock();
// Installs Clock (not owned; it must outlive its use); nullptr restores the system clock.
void SetSystemClock(TSystemClock* clock);

} // namespace kx
