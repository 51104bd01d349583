#pragma once
// Plays short sounds (in place of PlaySound with SND_ASYNC): every call returns at once and a new
// sound replaces one still playing. The program installs the desktop player at start; until then,
// and where there is no audio device, nothing is heard. Tests install a recording fake.
// Main thread only.

#include <QString>
#include <QtGlobal>

namespace kx {

class TSoundPlayer {
public:
    virtual ~TSoundPlayer();
    // Path: a sound file, or a Qt resource path (":/...").
    virtual void Play(const QString& path) = 0;
};

// The player in use; a silent one until one is installed.
TSoundPlayer& SoundPlayer();
// Installs Player (not owned; it must outlive its use); nullptr restores the silent one.
void SetSoundPlayer(TSoundPlayer* player);

// Whether the desktop player can play a sound file: a readable RIFF WAVE file of at most MaxBytes
// with a data chunk and samples of 8, 16 or 32 bit integer PCM or 32 bit floating point.
enum class TWaveCheck { Playable, Unreadable, TooLarge, NotPlayable };
TWaveCheck CheckWaveFile(const QString& path, qint64 maxBytes);

} // namespace kx
