#include "monitor/core/base/DialogIds.h"

#include "monitor/core/base/UnitState.h"

#include <algorithm>
#include <array>

namespace kx {

namespace {

// The order is that of TDialog.
constexpr std::array<const char*, kDialogCount> kClassNames{
    "TCompanity", "TORGDNS", "TDynDNS_org",  "TDtDNS",  "TDynDNS", "TPROXY", "TNetTime", "TRemainOnline",
    "TFreeDNS",   "TScript", "TWinIPCONFIG", "TSounds", "TSMTP",   "TFTP",   "TRouters", "TSupport",
};

struct DialogBusyState {
    std::array<bool, kDialogCount> Busy{};
};

} // namespace

QString DialogClassName(TDialog dialog) {
    return QString::fromLatin1(kClassNames[static_cast<size_t>(dialog)]);
}

bool& DialogBusy(TDialog dialog) {
    return TUnitState<DialogBusyState>::Get().Busy[static_cast<size_t>(dialog)];
}

bool AnyDialogBusy() {
    const auto& busy = TUnitState<DialogBusyState>::Get().Busy;
    return std::find(busy.begin(), busy.end(), true) != busy.end();
}

} // namespace kx
