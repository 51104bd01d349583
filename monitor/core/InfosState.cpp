#include "monitor/core/InfosState.h"

#include <memory>

namespace kx {

TInfosView::~TInfosView() = default;

namespace frmInfos {

namespace {
std::unique_ptr<State>& Instance() {
    static std::unique_ptr<State> state = std::make_unique<State>();
    return state;
}
} // namespace

State& Unit() {
    return *Instance();
}

void ResetUnit() {
    Instance() = std::make_unique<State>();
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
