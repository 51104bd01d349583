#pragma once
// The keep-online function: while it is active a page of the user's choice is fetched at a fixed
// interval, so that a dial-up or volume-based line does not drop for idleness. Its form
// (TRemainOnline) is created once at start and lives until exit; the timer and the values the
// form's controls hold live here, so that the fetching runs without a window.
//
// The WAN hang-up switches the function off through SwitchOffRemainOnline. Main thread only.

#include "common/InstallSettings.h"
#include "monitor/core/logs/FormTimer.h"
#include "monitor/core/request/RequestText.h"

#include <QString>

namespace kx {

void RemainOnlineTimer();

// What the dialog's controls hold: the interval edit, the activate box and the page edit.
struct TRemainOnlineFields {
    int Interval = 300; // seconds between fetches
    bool Active = false;
    QString Site = QString::fromLatin1(settings::RemainOnlineDefaultSite);
    bool operator==(const TRemainOnlineFields&) const = default;
};

namespace frmRemainOnline {

inline constexpr int MinInterval = 1;
inline constexpr int MaxInterval = 9999;

struct State {
    // The controls as they stand: the tick reads these, not the store, so values edited and
    // left unsaved (dialog closed with its close box) take effect at the next tick.
    TRemainOnlineFields Controls;
    // The fetching timer; off until armed.
    TFormTimer Timer1{1000, &RemainOnlineTimer, QStringLiteral("TRemainOnline")};
    // A fetch is under way (the event loop runs while it waits).
    bool Fetching = false;
};
State& Unit();

} // namespace frmRemainOnline

// The stored values, with the defaults where a value is missing or of another type; the
// interval is kept to MinInterval..MaxInterval.
TRemainOnlineFields LoadRemainOnline();
// Switches Timer1 on with the interval of the controls when their activate box is ticked, else off.
void ArmRemainOnline();
// The form's creation (FormCreate): the stored values into the controls, then arming. Returns the
// controls.
TRemainOnlineFields OpenRemainOnline();
// Save: Fields become the controls and go into the store, then arming. The form closes itself.
void SaveRemainOnline(const TRemainOnlineFields& fields);
// Abort: as the opening, the stored values back into the controls, then arming.
TRemainOnlineFields AbortRemainOnline();
// Timer1's tick: fetches the page while the dialog is not open; the timer is off during the fetch
// and runs again afterwards only while the function is still on.
void RemainOnlineTimer();
// The WAN hang-up: stops Timer1, unticks the activate box and saves, so that the function stays
// off. The tray item's check mark (RemainOnline1) is the caller's.
void SwitchOffRemainOnline();

// The request for a page text: "https://" and "http://" (any case) as given, any other text is
// host + path on HTTP; the host ends at the first "/" and may name a port and credentials. The
// path is what follows (the root without one), without a fragment.
TRequest RemainOnlineRequest(const QString& site);

} // namespace kx
