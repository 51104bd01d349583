#include "monitor/core/base/LanguageTable.h"

#include "common/InstallSettings.h"
#include "common/LanguageText.h"

#include <array>

namespace kx {

namespace {

using Kind = LanguageEntry::Kind;

constexpr auto kEntries = std::to_array<LanguageEntry>({
#define KX_TEXT(var, key, en, de) {Kind::Text, key, en, de, &LanguageTable::var},
#define KX_LATE_TEXT(var, key, en, de) {Kind::Late, key, en, de, &LanguageTable::var},
#define KX_PICK(var)                                                                                         \
    {Kind::Pick, nullptr, settings::CompanityDomainInternational, settings::CompanityDomainGerman,           \
     &LanguageTable::var},
#define KX_AGAIN(var) {Kind::Again, nullptr, nullptr, nullptr, &LanguageTable::var},
#include "monitor/core/base/LanguageTexts.def"
#undef KX_TEXT
#undef KX_LATE_TEXT
#undef KX_PICK
#undef KX_AGAIN
});

// An entry looked up again uses the key and texts of its first appearance.
constexpr const LanguageEntry& FirstOf(QString LanguageTable::*member) {
    for (const LanguageEntry& e : kEntries) {
        if (e.member == member && e.kind == Kind::Text)
            return e;
    }
    throw "entry looked up again without a first appearance";
}

void Load(LanguageTable& table, bool late) {
    LanguageFile file(QString::fromLatin1(LanguageFileExt));
    for (const LanguageEntry& entry : kEntries) {
        if ((entry.kind == Kind::Late) != late)
            continue;
        if (entry.kind == Kind::Pick) {
            table.*entry.member =
                PickLanguageText(QString::fromUtf8(entry.english), QString::fromUtf8(entry.german));
            continue;
        }
        const LanguageEntry& source = entry.kind == Kind::Again ? FirstOf(entry.member) : entry;
        table.*entry.member = file.Translate(QString::fromUtf8(source.english),
                                             QString::fromUtf8(source.german), QString::fromUtf8(source.key));
    }
}

} // namespace

std::span<const LanguageEntry> LanguageEntries() {
    return kEntries;
}

LanguageTable& Language() {
    static LanguageTable table;
    return table;
}

void LoadLanguage(LanguageTable& table) {
    Load(table, false);
}

void LoadFileTypeTexts(LanguageTable& table) {
    Load(table, true);
}

} // namespace kx
