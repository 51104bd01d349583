#pragma once
// The desktop's sound output through Qt Multimedia. Without an audio device (no sound server)
// the sounds are dropped silently. Needs a running application object; main thread only.

#include "platform/SoundPlayer.h"

#include <memory>

class QSoundEffect;

namespace kx {

class TDesktopSoundPlayer final : public TSoundPlayer {
public:
    TDesktopSoundPlayer();
    ~TDesktopSoundPlayer() override;
    void Play(const QString& path) override;

private:
    std::unique_ptr<QSoundEffect> current_;
};

} // namespace kx
