#pragma once
// Where the running program and its files live.

#include <QString>

namespace kx {

// Full path of the running program file (/proc/self/exe), e.g. "/opt/kestrix/Kestrix".
QString ProgramPath();
// Its folder, with a trailing "/", so that files next to the program are ProgramFolder() + name.
QString ProgramFolder();
// Its file name with extension, e.g. "Kestrix".
QString ProgramFileName();
// The program path with its extension replaced by Ext (Ext includes its dot, ".ini"); a program
// file without an extension gets Ext appended: "Kestrix" -> "Kestrix.ini".
QString ProgramPathWithExt(const QString& ext);

// Path with the extension of its last component replaced (or added). Ext includes its dot.
QString ChangeFileExt(const QString& path, const QString& ext);

// The temporary folder (honours TMPDIR), with a trailing "/".
QString TempFolder();
// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config (no trailing "/").
QString ConfigFolder();

// Tests run the code as if the program file were Path (its folder must exist). Empty restores
// the real path.
void OverrideProgramPath(const QString& path);

} // namespace kx
