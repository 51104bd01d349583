#include "monitor/core/base/InfosState.h"

#include "monitor/core/base/UnitState.h"

namespace kx {

TInfosView::~TInfosView() = default;

namespace frmInfos {

State& Unit() {
    return TUnitState<State>::Get();
}

bool InfosVisible() {
    const TInfosView* v = Unit().View;
    return v && v->InfosVisible();
}

void InfosChanged() {
    // A hidden window is filled when it is shown, not on every cycle.
    if (TInfosView* v = Unit().View; v && v->InfosVisible())
        v->InfosChanged();
}

} // namespace frmInfos

void ShowInfosState(int state) {
    // L1 searching, L2 offline, L3 online, L4 error, L5 no response, L6 no router.
    static constexpr int kLegendOfState[] = {0, 2, 3, 4, 5, 6, 1};
    frmInfos::State& infos = frmInfos::Unit();
    infos.BoldLegend = (state >= 1 && state <= 6) ? kLegendOfState[state] : 0;
    frmInfos::InfosChanged();
}

void ShowInfosAddresses(const QString& localIP, const QString& wanIP) {
    frmInfos::State& infos = frmInfos::Unit();
    if (infos.LIP == localIP && infos.NIP == wanIP)
        return;
    infos.LIP = localIP;
    infos.NIP = wanIP;
    frmInfos::InfosChanged();
}

} // namespace kx
