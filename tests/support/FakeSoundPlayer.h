#pragma once
// A sound output that records what it was asked to play. Installed for its lifetime;
// header-only.

#include "platform/SoundPlayer.h"

#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace kx::test {

class FakeSoundPlayer final : public TSoundPlayer {
public:
    FakeSoundPlayer() { SetSoundPlayer(this); }
    ~FakeSoundPlayer() override { SetSoundPlayer(nullptr); }
    FakeSoundPlayer(const FakeSoundPlayer&) = delete;
    FakeSoundPlayer& operator=(const FakeSoundPlayer&) = delete;

    QStringList played;

    void Play(const QString& path) override { played << path; }

    // The numbers of the built-in sounds played, in order; a user's file counts as 0.
    std::vector<int> BuiltinNumbers() const {
        static const QRegularExpression builtin(QStringLiteral("^:/monitor/sounds/(\\d+)\\.wav$"));
        std::vector<int> numbers;
        for (const QString& p : played) {
            const QRegularExpressionMatch m = builtin.match(p);
            numbers.push_back(m.hasMatch() ? m.captured(1).toInt() : 0);
        }
        return numbers;
    }
};

} // namespace kx::test
