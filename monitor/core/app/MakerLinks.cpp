#include "monitor/core/app/MakerLinks.h"

#include "common/InstallSettings.h"

namespace kx {

QUrl MakerRedirectLink(const QString& target) {
    return QUrl(QString::fromLatin1(settings::MakerWebSite) + QStringLiteral("/redir/prog.php4?url=") +
                    QString::fromLatin1(QUrl::toPercentEncoding(target)),
                QUrl::StrictMode);
}

} // namespace kx
