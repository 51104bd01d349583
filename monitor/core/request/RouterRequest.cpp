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

} // namespace kx
