#include "monitor/core/tray/InfosState.h"

#include "monitor/core/settings/UnitState.h"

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

} // namespace kx
