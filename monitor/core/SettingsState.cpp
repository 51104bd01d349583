#include "monitor/core/SettingsState.h"

namespace kx::frmSettings {

State& Unit() {
    static State state;
    return state;
}

} // namespace kx::frmSettings
