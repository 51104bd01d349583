#include "monitor/core/base/ShownStatus.h"

#include "monitor/core/base/UnitState.h"

namespace kx {

TShownStatus& ShownStatus() {
    return TUnitState<TShownStatus>::Get();
}

} // namespace kx
