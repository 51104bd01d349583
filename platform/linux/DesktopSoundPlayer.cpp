#include "platform/DesktopSoundPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace kx {

TDesktopSoundPlayer::TDesktopSoundPlayer() = default;

TDesktopSoundPlayer::~TDesktopSoundPlayer() = default;

void TDesktopSoundPlayer::Play(const QString& path) {
    // Without an output (no sound server) there is nothing to hear and nothing to report.
    if (QMediaDevices::defaultAudioOutput().isNull())
        return;
    // A fresh effect per sound: dropping the old one stops it, so the new sound replaces it.
    current_ = std::make_unique<QSoundEffect>();
    current_->setSource(path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path)
                                                          : QUrl::fromLocalFile(path));
    current_->play();
}

} // namespace kx
