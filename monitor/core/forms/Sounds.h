#pragma once
// The event sounds dialog (TSounds): a .wav file of the user's own for any of the eight event
// sounds, a try of each, and the store where the tray's event sounds look for the choice
// (registry key Sounds, values "Sound1" to "Sound8"; a missing value means the built-in sound).

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/logs/EventSound.h"

#include <QString>

#include <array>

namespace kx {

// The dialog's rows, in the order of the form: each an event sound and its label.
inline constexpr int kSoundRows = 8;
struct TSoundRow {
    int Sound; // the event sound's number, 1 to 8
    QString LanguageTable::*Label;
};
const std::array<TSoundRow, kSoundRows>& SoundRows();

// The path edits, in row order.
struct TSoundsFields {
    std::array<QString, kSoundRows> Paths;
    bool operator==(const TSoundsFields&) const = default;
};

// A chosen file is larger than this: not taken.
inline constexpr qint64 kMaxSoundFileBytes = 10 * 1024 * 1024;

// Opening (FormCreate): the stored paths whose files exist; the others stay empty.
TSoundsFields OpenSounds();
// Save: each path that names an existing file is stored, the others removed; the key goes when
// no value is left in it.
void SaveSounds(const TSoundsFields& fields);
// Browse for the row's file. A file the sound output cannot play, or one that is missing,
// unreadable or too large, is refused with a message. True when Fields changed.
bool BrowseSound(TSoundsFields& fields, int row);
// Try a sound: the file when it is usable, else built-in sound Number; whether or not the event
// sounds are on.
void PreviewSound(const QString& fileName, int number);

} // namespace kx
