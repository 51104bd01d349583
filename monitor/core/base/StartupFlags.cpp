#include "monitor/core/base/StartupFlags.h"

#include "monitor/core/base/UnitState.h"

namespace kx {

StartupFlags& StartupUnit() {
    return TUnitState<StartupFlags>::Get();
}

} // namespace kx
