#pragma once
// The installer's logic, free of widgets: container reading and the install steps join here.

namespace kx::setup {

// Whether this program file carries an archive to install.
bool HasWork();

} // namespace kx::setup
