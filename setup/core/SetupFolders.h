#pragma once
// The folders that a list file's target path may begin with, and the creation of the target.

#include <QString>

namespace kx::setup {

// Each with a trailing "/".
struct TSetupFolders {
    QString Windows;  // %WINDOWS%: the user's configuration folder ($XDG_CONFIG_HOME, ~/.config)
    QString System;   // %SYSTEM%: ~/.local/lib
    QString Programs; // %PROGRAMS%: ~/.local/opt
    QString Temp;     // %TEMP%: $TMPDIR, else /tmp
};

TSetupFolders ComputeSetupFolders();

// Replaces a leading %WINDOWS%, %SYSTEM%, %PROGRAMS% or %TEMP% (any letter case), tested in this
// order, each on the result of the one before.
QString ExpandFolderPlaceholders(const QString& path, const TSetupFolders& folders);

// Creates Path level by level; true when the whole Path exists as a folder afterwards. Raises
// ESetupError with the system's message when a level cannot be created.
bool MyMkDir(const QString& path);

} // namespace kx::setup
