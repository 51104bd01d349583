#pragma once
// The unit-level variables of the main form's unit frmSettings: the monitor's running state.
// Everything here lives on the main thread, except the members under `Shared`, which the status
// proxy's threads read too and which are only touched while `Shared.Lock` is held.

#include "monitor/core/RouterProfile.h"

#include <QDateTime>
#include <QMutex>
#include <QString>

namespace kx::frmSettings {

struct State {
    // Start-up and command line.
    QString CommandLine;
    bool ImportRouterMode = false;
    bool ImportDnsMode = false;
    bool ImportScriptMode = false;
    bool ImportLanguageMode = false;
    int BatchMode = 0;
    int FirstCheck = 0;

    // The status cycle.
    int ConnState = -1;
    int PrevConnState = -2;
    int NoResponseCount = 0;
    int RetryCount = 0;
    int TimeSyncTicks = 0;
    int DtDnsErrorCount = 0;
    QString LastStatusIP = QStringLiteral("#");
    bool StatusLogStarted = false;
    bool ClosingFlag = false;
    bool RoutersBusy = false;
    QString WanIP = QStringLiteral("0.0.0.0");

    // The timer or menu step that began last; written into every exception block of the event log.
    QString LastStep;

    // Local date and time when the main form was created.
    QDateTime StartTime;

    // Values the status proxy reads from its own threads.
    struct SharedValues {
        QMutex Lock;
        QString CachedStatusPage; // raw text of the last router status page
        int IconState = 6;        // 6: searching
        RouterProfile Router;     // the active profile, markers compacted
    } Shared;
};

// The state of this process.
State& Unit();

} // namespace kx::frmSettings
