#pragma once
// The monitor's language table: one text per key, filled once at start and read-only afterwards,
// so that the status proxy's threads may read it without a lock.

#include <QString>

#include <span>

namespace kx {

struct LanguageTable {
#define KX_TEXT(var, key, en, de) QString var;
#define KX_LATE_TEXT(var, key, en, de) QString var;
#define KX_PICK(var) QString var;
#define KX_AGAIN(var)
#include "monitor/core/base/LanguageTexts.def"
#undef KX_TEXT
#undef KX_LATE_TEXT
#undef KX_PICK
#undef KX_AGAIN
};

// One row of the built-in table, in table order.
struct LanguageEntry {
    enum class Kind { Text, Again, Pick, Late };
    Kind kind;
    const char* key;     // null for the keyless entry
    const char* english; // the built-in texts; for Again those of the entry looked up again
    const char* german;
    QString LanguageTable::*member;
};

std::span<const LanguageEntry> LanguageEntries();

// The table of this process.
LanguageTable& Language();

// Fills every entry of Table in table order from the built-in texts and the language file.
void LoadLanguage(LanguageTable& table);
// The four file-type descriptions, looked up the same way by the start-up.
void LoadFileTypeTexts(LanguageTable& table);

} // namespace kx
