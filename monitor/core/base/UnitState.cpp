#include "monitor/core/base/UnitState.h"

#include <vector>

namespace kx {

namespace {
std::vector<void (*)()>& Resets() {
    static std::vector<void (*)()> resets;
    return resets;
}
} // namespace

void detail::RegisterUnitReset(void (*reset)()) {
    Resets().push_back(reset);
}

void ResetAllUnits() {
    for (void (*reset)() : Resets())
        reset();
}

} // namespace kx
