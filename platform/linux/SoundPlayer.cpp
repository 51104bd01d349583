/*
 * Keeps a process-wide pointer to the current sound player and, separately, judges from a wave
 * file's header whether its format is playable. Playback goes through SoundPlayer(), which falls
 * back to a player that does nothing while no other is set, so callers need no null check.
 * CheckWaveFile() shares no state with the player: it loads the file within a size limit and walks
 * its chunks up to the samples.
 */
#include "platform/SoundPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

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

// Null brings the silent player back. The pointer is only stored, never deleted here, so the
// object must outlive its use.
void SetSoundPlayer(TSoundPlayer* player) {
    Installed() = player;
}

TWaveCheck CheckWaveFile(const QString& path, qint64 maxBytes) {
    const QFileInfo info(path);
    if (!info.isFile())
        return TWaveCheck::Unreadable;
    if (info.size() > maxBytes)
        return TWaveCheck::TooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TWaveCheck::Unreadable;
    const QByteArray data = file.readAll();
    // A short read, or a size that changed since the limit was checked, is not judged on partial
    // data.
    if (data.size() != info.size())
        return TWaveCheck::Unreadable;
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return TWaveCheck::NotPlayable;

    const auto u16 = [&data](qsizetype at) { return qFromLittleEndian<quint16>(data.constData() + at); };
    const auto u32 = [&data](qsizetype at) { return qFromLittleEndian<quint32>(data.constData() + at); };
    bool formatOk = false;
    // Chunks in file order: the format must come before the samples.
    for (qsizetype at = 12; at + 8 <= data.size();) {
        const QByteArray id = data.mid(at, 4);
        // Held in 64 bits so the step to the next chunk does not wrap at 32. A chunk at 12 with
        // size 5 has its body at 20, and the next starts at 20 + 5 + 1 = 26.
        const qint64 size = u32(at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            // The last field read below ends at body + 16.
            if (size < 16 || body + 16 > data.size())
                return TWaveCheck::NotPlayable;
            const quint16 format = u16(body);
            const quint16 channels = u16(body + 2);
            const quint32 rate = u32(body + 4);
            const quint16 bits = u16(body + 14);
            constexpr quint16 pcm = 1, ieeeFloat = 3, extensible = 0xFFFE;
            const bool integer =
                (format == pcm || format == extensible) && (bits == 8 || bits == 16 || bits == 32);
            const bool floating = format == ieeeFloat && bits == 32;
            formatOk = (integer || floating) && channels > 0 && rate > 0;
            if (!formatOk)
                return TWaveCheck::NotPlayable;
        } else if (id == "data") {
            return formatOk ? TWaveCheck::Playable : TWaveCheck::NotPlayable;
        }
        // Chunks are padded to an even length.
        at = body + size + (size & 1);
    }
    return TWaveCheck::NotPlayable;
}

} // namespace kx
