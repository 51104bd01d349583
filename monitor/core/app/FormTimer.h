#pragma once
// A timer component of the main form: off at creation, with its interval and its OnTimer
// handler. The handler runs guarded, so that an exception ends only this tick.

#include <QTimer>

namespace kx {

class TFormTimer : public QTimer {
public:
    TFormTimer(int intervalMs, void (*onTimer)());
    // Switches the timer on or off, only where its state differs; an active timer keeps its
    // running count.
    void SetEnabled(bool on);
    bool Enabled() const { return isActive(); }
};

} // namespace kx
