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

// The folder of the files the program writes next to itself (logs, the router database, the
// program ini, the language file), with a trailing "/": the program folder when files can be made
// there, else $XDG_DATA_HOME/Kestrix/ (default ~/.local/share/Kestrix/, made 0700 when missing).
QString DataFolder();
// DataFolder() + the program file name with its extension replaced by Ext ("Kestrix.ini").
QString DataPathWithExt(const QString& ext);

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
