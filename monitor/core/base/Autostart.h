#pragma once
// The autostart entry: the desktop starts the monitor at log-in, with "NoSound", while it exists.

#include <QString>

namespace kx {

// ~/.config/autostart/Kestrix.desktop (honours XDG_CONFIG_HOME).
QString AutostartEntryPath();

// Writes the entry for the running program when Enabled, else removes it. Raises
// EDesktopFileError when the user's folder cannot be changed.
void WriteAutostartEntry(bool enabled);

} // namespace kx
