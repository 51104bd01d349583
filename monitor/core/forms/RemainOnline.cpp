#include "monitor/core/forms/RemainOnline.h"

#include "monitor/core/base/DialogIds.h"
#include "monitor/core/base/FlagScope.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"

#include <algorithm>
#include <exception>

namespace kx {

namespace frmRemainOnline {

State& Unit() {
    return TUnitState<State>::Get();
}

} // namespace frmRemainOnline

namespace {

using frmRemainOnline::Unit;

int UsableInterval(int seconds) {
    return std::clamp(seconds, frmRemainOnline::MinInterval, frmRemainOnline::MaxInterval);
}

} // namespace

TRemainOnlineFields LoadRemainOnline() {
    TRemainOnlineFields f;
    TRegistry reg;
    if (!reg.OpenKey(QString::fromLatin1(ProductKey), true))
        return f;
    if (Stored(reg, store::RemainOnlineInterval))
        f.Interval = UsableInterval(StoredInteger(reg, store::RemainOnlineInterval));
    f.Active = StoredFlag(reg, store::RemainOnlineActive);
    f.Site = StoredText(reg, store::RemainOnlineSite, f.Site);
    return f;
}

void ArmRemainOnline() {
    frmRemainOnline::State& s = Unit();
    if (s.Controls.Active) {
        s.Timer1.setInterval(UsableInterval(s.Controls.Interval) * 1000);
        s.Timer1.SetEnabled(true);
    } else {
        s.Timer1.SetEnabled(false);
    }
}

TRemainOnlineFields OpenRemainOnline() {
    Unit().Controls = LoadRemainOnline();
    ArmRemainOnline();
    return Unit().Controls;
}

void SaveRemainOnline(const TRemainOnlineFields& fields) {
    frmRemainOnline::State& s = Unit();
    s.Controls = fields;
    s.Controls.Interval = UsableInterval(s.Controls.Interval);
    TRegistry reg;
    reg.OpenKey(QString::fromLatin1(ProductKey), true);
    Store(reg, store::RemainOnlineInterval, s.Controls.Interval);
    StoreFlag(reg, store::RemainOnlineActive, s.Controls.Active);
    Store(reg, store::RemainOnlineSite, s.Controls.Site);
    ArmRemainOnline();
}

TRemainOnlineFields AbortRemainOnline() {
    return OpenRemainOnline();
}

TRequest RemainOnlineRequest(const QString& site) {
    return ReadWebAddress(site);
}

void RemainOnlineTimer() {
    frmRemainOnline::State& s = Unit();
    // The open dialog's controls may be half edited; a fetch still waiting is not joined by another.
    if (DialogBusy(TDialog::RemainOnline) || s.Fetching)
        return;
    s.Timer1.SetEnabled(false);
    if (s.Controls.Active) {
        const TRequest r = RemainOnlineRequest(s.Controls.Site);
        TFlagScope fetching(s.Fetching);
        try {
            // Any answer keeps the line up; what it says does not matter.
            ExecuteGet(r, QString::fromLatin1(kOwnClientUserAgent), QString::fromLatin1(kOwnClientAccept));
        } catch (const std::exception&) {
            // Nothing to report: the next tick tries again.
        }
    }
    // A hang-up during the fetch switched the function off.
    if (s.Controls.Active)
        s.Timer1.SetEnabled(true);
}

void SwitchOffRemainOnline() {
    frmRemainOnline::State& s = Unit();
    s.Timer1.SetEnabled(false);
    s.Controls.Active = false;
    SaveRemainOnline(s.Controls);
}

} // namespace kx
