/*
 * Anchors the interface's vtable here by defining its virtual destructor out of line.
 */
#include "setup/core/SetupUserInterface.h"

namespace kx::setup {

TSetupUserInterface::~TSetupUserInterface() = default;

} // namespace kx::setup
