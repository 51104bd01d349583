#include "monitor/core/request/RouterRequest.h"

namespace kx {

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
    return ToRouter(access, TRoad::Http, page);
}

TRequest RouterDialRequest(const TRouterAccess& access, const QString& page) {
    QString commands;
    const TRoad road = DialPageRoad(page, commands);
    return ToRouter(access, road, commands);
}

} // namespace kx
