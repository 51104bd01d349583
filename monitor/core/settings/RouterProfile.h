#pragma once
// The values of one router definition: a section of the router database or the [Router] section
// of the program ini. "none" as a dial request means the router has no such function; "~~" as a
// marker never matches a compacted page, and neither does an empty marker.

#include <QString>

#include <span>

namespace kx {

struct RouterProfile {
    QString Brand;
    QString Domain;
    QString Release;
    QString Author;
    QString Hint;
    QString StatusSite;
    QString LoginSite;
    QString LogoutSite;
    QString BeforeIP;
    QString AfterIP;
    // State markers, held compacted while the profile is active.
    QString NotOnlineCheck;
    QString IsOnlineCheck;
    QString IsDSLCheck;
    QString IsStaticCheck;
    QString IsDynamicCheck;
    QString IsDynamicOffline;
    QString IsDynamicReconf;
    QString IsUnreachCheck;
    QString IsDialing;
    QString IsError;
    QString Ignore;
    // Dial requests.
    QString xDSLConnect;
    QString xDSLDisconnect;
    QString ModemConnect;
    QString ModemDisconnect;
    QString DHCPFixed;
    QString IsImported;
};

// The profile of the default router family, markers not compacted: what a profile starts from
// and what completes the keys a stored profile lacks. LoginSite, LogoutSite and Ignore are empty.
RouterProfile BuiltinRouterProfile();

// How the load treats a [Router] key: as stored, as a request path on the router, or as a marker
// (held compacted).
enum class TRouterKeyKind { AsStored, Site, Marker };
struct TRouterKey {
    const char* name;
    QString RouterProfile::*member;
    TRouterKeyKind kind;
};
// The [Router] keys in the order the load reads and completes them.
std::span<const TRouterKey> RouterProfileKeys();

} // namespace kx
