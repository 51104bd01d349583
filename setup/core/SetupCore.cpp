/*
 * HasWork answers a constant false and looks at no file.
 */
#include "setup/core/SetupCore.h"

namespace kx::setup {

bool HasWork() { return false; }

} // namespace kx::setup
