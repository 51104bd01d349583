#pragma once
// How the monitor reaches the router: address, port, user name and password, as the settings
// were last loaded or saved. Every request to the router is built from this one value.

#include "monitor/core/settings/StoreKeys.h"

#include <QString>

namespace kx {

struct TRouterAccess {
    QString Address;
    QString Port; // as stored; empty or not a number means 80
    QString User;
    QString Password;

    bool operator==(const TRouterAccess&) const = default;
};

// The port as a number: 80 when the text is empty or not a number.
int RouterPortNumber(const TRouterAccess& access);

// The router address as it follows "http://": user name and password joined by ":" and followed
// by "@" (only when a password is set; an empty user name is written "%20"), each
// percent-encoded, the address, ":" and the port (80 when empty).
QString UrlText(const TRouterAccess& access);

// The value in use (a copy, taken under the shared lock) and its replacement.
TRouterAccess RouterAccess();
void SetRouterAccess(const TRouterAccess& access);

// UrlText of the value in use.
QString UrlText();

// The router access as the store keeps it, in one set of entries (the current one or the one kept
// for a return from Web-IP). The one writer and the one reader; the interval is the caller's.
void StoreRouterAccess(TRegistry& reg, const store::TRouterAccessEntries& e, const TRouterAccess& access);
TRouterAccess StoredRouterAccess(const TRegistry& reg, const store::TRouterAccessEntries& e);

} // namespace kx
