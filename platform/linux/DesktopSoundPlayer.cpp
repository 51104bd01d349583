#include "platform/DesktopSoundPlayer.h"

#include <QSoundEffect>
#include <QUrl>

namespace kx {

TDesktopSoundPlayer::TDesktopSoundPlayer() = default;

TDesktopSoundPlayer::~TDesktopSoundPlayer() = default;

void TDesktopSoundPlayer::Play(const QString& path) {
    // A fresh effect per sound: dropping the old one stops it, so the new sound replaces it.
    current_ = std::make_unique<QSoundEffect>();
    current_->setSource(path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path)
                                                          : QUrl::fromLocalFile(path));
    current_->play();
}

} // namespace kx
