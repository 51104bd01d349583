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
    if (TInfosView* v = Unit().View)
        v->InfosChanged();
}

} // namespace frmInfos

} // namespace kx
