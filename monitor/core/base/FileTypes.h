#pragma once
// The four profile file types, registered with the desktop for the running program.

#include <QString>

namespace kx {

// The files RegisterFileType writes for Ext.
QString FileTypeMimePackagePath(const QString& ext);
QString FileTypeDesktopEntryPath(const QString& ext);
// "application/x-" + Ext + "file".
QString FileTypeMimeType(const QString& ext);

// Registers files ending "." + Ext as Description, opened by ExePath, with the program's icon
// number IconIndex: a shared-mime-info package and a desktop entry in the user's data folder.
// When both already hold exactly this, nothing is touched and the desktop's databases are not
// rebuilt. Raises EDesktopFileError when the user's folder cannot be written.
void RegisterFileType(const QString& ext, const QString& exePath, int iconIndex, const QString& description);

// The four kinds, in the order of their icons 1 to 4.
inline constexpr const char* kProfileExtensions[4] = {"kxr_def", "kxd_def", "kxs_def", "kxl_def"};

// The four kinds with their descriptions from the language table.
void RegisterProfileFileTypes();
// Removes what RegisterProfileFileTypes wrote.
void UnregisterProfileFileTypes();

} // namespace kx
