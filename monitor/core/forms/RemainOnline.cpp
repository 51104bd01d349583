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

const QString kInterval = QLatin1String(keys::RemainOnlineInterval);
const QString kActive = QLatin1String(keys::RemainOnlineActive);
const QString kSite = QLatin1String(keys::RemainOnlineSite);

int UsableInterval(int seconds) {
    return std::clamp(seconds, frmRemainOnline::MinInterval, frmRemainOnline::MaxInterval);
}

} // namespace

TRemainOnlineFields LoadRemainOnline() {
    TRemainOnlineFields f;
    TRegistry reg;
    if (!reg.OpenKey(QString::fromLatin1(ProductKey), true))
        return f;
    if (reg.GetDataType(kInterval) == RegDataType::Integer)
        f.Interval = UsableInterval(reg.ReadInteger(kInterval));
    f.Active = ReadIntegerBool(reg, kActive);
    if (reg.GetDataType(kSite) == RegDataType::String)
        f.Site = reg.ReadString(kSite);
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
    reg.WriteInteger(kInterval, s.Controls.Interval);
    reg.WriteBool(kActive, s.Controls.Active);
    reg.WriteString(kSite, s.Controls.Site);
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
