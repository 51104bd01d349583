#pragma once
// A timer component of a form (the main form unless told): off at creation, with its interval
// and its OnTimer handler. The handler runs guarded, so that an exception ends only this tick and
// is reported with the form's class name.

#include <QString>
#include <QTimer>

namespace kx {

class TFormTimer : public QTimer {
public:
    TFormTimer(int intervalMs, void (*onTimer)(), const QString& formClass = QStringLiteral("TSettings"));
    // Switches the timer on or off, only where its state differs; an active timer keeps its
    // running count.
    void SetEnabled(bool on);
    bool Enabled() const { return isActive(); }
};

} // namespace kx
