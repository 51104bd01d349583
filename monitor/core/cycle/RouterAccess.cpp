#include "monitor/core/cycle/RouterAccess.h"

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

namespace {

TRequest ToRouter(const TRouterAccess& access, TRoad road, const QString& commands) {
    TRequest r;
    r.Road = road;
    ReadHostAndPort(access.Address.trimmed(), QString::number(RouterPortNumber(access)), r);
    const QString blank = QStringLiteral("%20");
    const QString password = access.Password.trimmed();
    if (!password.isEmpty() && password != blank) {
        const QString user = access.User.trimmed();
        r.User = user == blank ? QString() : user;
        r.Password = TSecret(password);
    }
    if (road == TRoad::Telnet)
        r.Port = 0;
    r.Lines = RoadLines(road, commands);
    return r;
}

} // namespace

TRequest RouterPageRequest(const TRouterAccess& access, const QString& page) {
    // Each cycle builds its status request, and the executor the same one again to know it: the
    // last one is kept.
    thread_local struct {
        TRouterAccess Access;
        QString Page;
        TRequest Request;
        bool Made = false;
    } last;
    if (!last.Made || last.Page != page || !(last.Access == access)) {
        last.Request = ToRouter(access, TRoad::Http, page);
        last.Access = access;
        last.Page = page;
        last.Made = true;
    }
    return last.Request;
}

TRequest RouterDialRequest(const TRouterAccess& access, const QString& page) {
    QString commands;
    const TRoad road = DialPageRoad(page, commands);
    return ToRouter(access, road, commands);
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

} // namespace kx
