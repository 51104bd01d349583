#pragma once
// The core of the two profile editors, the user DNS service editor (FreeDNS) and the script
// editor (Script): a profile is stored under its title in a program ini section and a registry
// subkey that both are named Prefix + title. What both do with one lives here: the title check,
// the names, delete, export and submission of the profile file, and the tray menu's items of the
// stored profiles. Each editor keeps its fields, their check, Save, opening and its file's lines.

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/TrayShown.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kx {

class TRegistry;
class TCustomIniFile;

// What tells one kind of profile from the other.
struct TProfileKind {
    const char* Prefix;    // of the section and the subkey: "FreeDNS-"
    const char* FileKind;  // the file chooser's caption and filter name: "DynDNS-Definition"
    const char* Extension; // of an exported file: ".kxd_def"
    QString LanguageTable::*DeleteQuestion;
    QString LanguageTable::*SentMessage; // after a submission, with the server's status line
};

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

// The field check after every edit: the title's state, and whether Save and Export may run.
struct TProfileCheck {
    TTitleCheck Title;
    bool SaveEnabled = false;
};

// A title fit to follow Prefix in a section and subkey name: what UsableTitle allows, without
// "]" or "=", and not beginning with "[" or ";".
bool UsableProfileTitle(const QString& title);

// The title of a profile of Kind. An existing profile keeps its stored name and counts as free. A
// new title is taken when a stored one equals it without regard to case, "&" and outer blanks, so
// that a new profile never lands on a stored one.
TTitleCheck CheckProfileTitle(const TProfileKind& kind, const QString& title, bool existing);

// The name the profile is stored under: an existing one's as it was opened, a new one's without
// "&" and outer blanks.
QString ProfileStoreName(const QString& title, bool existing);
// Its program ini section, which is also the name of its registry subkey: Prefix + store name.
QString ProfileSection(const TProfileKind& kind, const QString& title, bool existing);

// Asks the kind's question; on Yes removes the section from the program ini and the registry
// subkey with everything in it (a password must not pass to a later profile of the title). True
// when removed.
bool DeleteProfile(const TProfileKind& kind, const QString& title, bool existing);

// Opens the registry subkey of Section for writing, creating it; raises when it cannot.
void OpenProfileKey(TRegistry& reg, const QString& section);

// For the opener of a stored profile: whether its section is there; shows the language's error
// message when it is not.
bool StoredSectionFound(const TCustomIniFile& ini, const QString& section);

// "Modified" of a save: month/day/year for English users, day.month.year for German users.
QString ModifiedNow();
// "Modified" of an export: the stored value of Section, else now as day.month.year.
QString ExportModified(const QString& section);

// Asks for a file ("*" + Extension, proposing the store name), appends Extension when the name
// lacks it, asks before replacing a file and writes Lines (the profile file's) with CR LF ends.
// False when the user cancelled; raises when the file cannot be written.
bool ExportProfile(const TProfileKind& kind, const QStringList& lines, const QString& title, bool existing);
// Submits Lines to the maker and shows the kind's message with the answer.
void SendProfile(const TProfileKind& kind, const QStringList& lines);

// The titles of the stored profiles of Kind (sections Prefix + title), in file order.
QStringList StoredProfileTitles(const TProfileKind& kind);
// The tray menu's items of those profiles, each with ImageIndex and ticked while it is active.
std::vector<TrayMenuItems::ProfileItem> ProfileMenuItems(const TProfileKind& kind, int imageIndex);

} // namespace kx
