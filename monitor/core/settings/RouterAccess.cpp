#include "monitor/core/settings/RouterAccess.h"

#include "monitor/core/settings/SettingsState.h"

#include <QMutexLocker>
#include <QUrl>

namespace kx {

int RouterPortNumber(const TRouterAccess& access) {
    bool ok = false;
    const int port = access.Port.trimmed().toInt(&ok);
    return ok ? port : 80;
}

QString UrlText(const TRouterAccess& access) {
    const QString blank = QStringLiteral("%20");
    const auto encoded = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    QString text = access.Address.trimmed();
    const QString password = access.Password.trimmed();
    if (!password.isEmpty() && password != blank) {
        const QString user = access.User.trimmed();
        text = (user.isEmpty() || user == blank ? blank : encoded(user)) + QLatin1Char(':') +
               encoded(password) + QLatin1Char('@') + text;
    }
    const QString port = access.Port.trimmed();
    return text + QLatin1Char(':') + (port.isEmpty() ? QStringLiteral("80") : port);
}

TRouterAccess RouterAccess() {
    auto& shared = frmSettings::Unit().Shared;
    QMutexLocker lock(&shared.Lock);
    return shared.Access;
}

void SetRouterAccess(const TRouterAccess& access) {
    auto& shared = frmSettings::Unit().Shared;
    QMutexLocker lock(&shared.Lock);
    shared.Access = access;
}

QString UrlText() {
    return UrlText(RouterAccess());
}

void StoreRouterAccess(TRegistry& reg, const store::TRouterAccessEntries& e, const TRouterAccess& access) {
    Store(reg, e.Address, access.Address);
    Store(reg, e.Username, access.User);
    Store(reg, e.Password, access.Password);
    Store(reg, e.Port, access.Port);
}

TRouterAccess StoredRouterAccess(const TRegistry& reg, const store::TRouterAccessEntries& e) {
    return {StoredText(reg, e.Address), StoredText(reg, e.Port), StoredText(reg, e.Username),
            StoredText(reg, e.Password)};
}

} // namespace kx
