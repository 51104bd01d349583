#pragma once
// The event sounds: the built-in ones and the user's files, stored under the registry key Sounds
// (values "Sound1" to "Sound8"; a missing value means the built-in sound).

#include "monitor/core/settings/StoreKeys.h"

#include <QString>

namespace kx {

// The registry key of the user's sound files, and the entry of event sound Number (1 to 8).
QString EventSoundsKey();
const TStoreEntry& EventSoundEntry(int number);

// Path names an existing file.
bool ExistingFile(const QString& path);
// Names an existing file ending in ".wav" (any case): the edit has the window colour.
bool SoundPathUsable(const QString& path);

// The user's file for event sound Number: the stored path when it is usable, else empty. A stored
// file that has gone is written to the event log, once per file and run.
QString UserSoundFile(int number);
// The built-in sound's resource path, empty for a number without one.
QString BuiltinSoundPath(int number);

// Plays event sound Number (1 to 8) when the sounds box is ticked: the user's .wav file of the
// registry value Sounds\SoundN when it exists, else the built-in sound (UserSoundFile).
void PlayEventSound(int number);

} // namespace kx
