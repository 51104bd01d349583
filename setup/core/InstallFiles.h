#pragma once
// Copies the archived files into the target folder: every name is checked before anything is
// written, each file goes to a temporary name in the target folder, is synced and then renamed
// over its final name, so no half-written file is ever left under a real name.

#include <QString>

#include <optional>

namespace kx {
class TExtraResources;
}

namespace kx::setup {

// A name that may become a file of the target folder: not empty, not "." or "..", no "/" or "\",
// no control character, at most 255 bytes.
bool IsPlainFileName(const QString& name);

// The first entry after entry 0 (not "readme.force") whose name is not plain; nothing when all are.
std::optional<QString> FindUnsafeEntryName(const TExtraResources& list);

// Installs every entry after entry 0 except "readme.force" into TargetFolder (an existing folder,
// with a trailing "/") and answers how many were installed. Files that were complete before a
// failure stay installed; raises ESetupError naming the file and the system's reason.
int InstallEntries(const TExtraResources& list, const QString& targetFolder);

} // namespace kx::setup
