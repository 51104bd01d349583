#pragma once
// Every request to the router is built here from the one router access value.

#include "monitor/core/request/RequestText.h"
#include "monitor/core/settings/RouterAccess.h"

namespace kx {

// A GET of Page (a path with its query; "~#~" between lines) on the router, with its user name
// and password when a password is set, as every road to the router is built.
TRequest RouterPageRequest(const TRouterAccess& access, const QString& page);
// A dial or hang-up page of the router profile: "telnet:" + keys or "ftp:" + commands go by that
// road to the router with its credentials; any other page as RouterPageRequest.
TRequest RouterDialRequest(const TRouterAccess& access, const QString& page);

} // namespace kx
