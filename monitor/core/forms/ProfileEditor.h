#pragma once
// What the user DNS service editor and the script editor share: the check of the title that
// names the program ini section and the registry subkey, the time stamp of a save, and the export
// of a profile file.

#include <QString>
#include <QStringList>

namespace kx {

class TRegistry;
class TCustomIniFile;

enum class TTitleState {
    Empty,   // nothing typed
    Free,    // may be saved
    Taken,   // a stored profile of the kind has it
    Refused, // would break the section or key name
};

struct TTitleCheck {
    TTitleState State = TTitleState::Empty;
    QString Tip; // why the warning picture is shown; empty when it is hidden

    bool Free() const { return State == TTitleState::Free; }
    bool WarningVisible() const { return State == TTitleState::Taken || State == TTitleState::Refused; }
};

// A title fit to follow Prefix in a section and subkey name: what UsableTitle allows, without
// "]" or "=", and not beginning with "[" or ";".
bool UsableProfileTitle(const QString& title);

// The title of a profile of the kind Prefix ("FreeDNS-", "Script-"). An existing profile keeps its
// stored name and counts as free. A new title is taken when a stored one equals it without regard
// to case, "&" and outer blanks, so that a new profile never lands on a stored one.
TTitleCheck CheckProfileTitle(const QString& prefix, const QString& title, bool existing);

// The name the profile is stored under: an existing one's as it was opened, a new one's without
// "&" and outer blanks.
QString ProfileStoreName(const QString& title, bool existing);

// Asks Question; on Yes removes Section from the program ini and its registry subkey with
// everything in it. True when removed.
bool DeleteProfile(const QString& section, const QString& question);

// Opens the registry subkey of Section for writing, creating it; raises when it cannot.
void OpenProfileKey(TRegistry& reg, const QString& section);

// For the opener of a stored profile: whether its section is there; shows the language's error
// message when it is not.
bool StoredSectionFound(const TCustomIniFile& ini, const QString& section);
// A value of the open key as a string; empty when it is missing.
QString StoredString(const TRegistry& reg, const char* name);

// "Modified" of a save: month/day/year for English users, day.month.year for German users.
QString ModifiedNow();
// "Modified" of an export: the stored value of Section, else now as day.month.year.
QString ExportModified(const QString& section);

// Asks for a file (FilterName with "*" + Extension), appends Extension when the name lacks it,
// asks before replacing a file and writes Lines with CR LF ends. False when the user cancelled;
// raises when the file cannot be written.
bool ExportProfileFile(const QStringList& lines, const QString& filterName, const QString& extension,
                       const QString& proposedName);

} // namespace kx
