#include "platform/SoundPlayer.h"

namespace kx {

TSoundPlayer::~TSoundPlayer() = default;

namespace {

class TSilentPlayer final : public TSoundPlayer {
public:
    void Play(const QString&) override {}
};

TSoundPlayer*& Installed() {
    static TSoundPlayer* player = nullptr;
    return player;
}

} // namespace

TSoundPlayer& SoundPlayer() {
    static TSilentPlayer silent;
    TSoundPlayer* p = Installed();
    return p ? *p : silent;
}

void SetSoundPlayer(TSoundPlayer* player) {
    Installed() = player;
}

} // namespace kx
