#pragma once
// Plays short sounds (in place of PlaySound with SND_ASYNC): every call returns at once and a new
// sound replaces one still playing. The program installs the desktop player at start; until then,
// and where there is no audio device, nothing is heard. Tests install a recording fake.
// Main thread only.

#include <QString>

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

} // namespace kx
