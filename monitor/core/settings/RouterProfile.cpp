#include "monitor/core/settings/RouterProfile.h"

namespace kx {

RouterProfile BuiltinRouterProfile() {
    RouterProfile p;
    p.Brand = QStringLiteral("Verlane");
    // The default family maker's web address.
    p.Domain = QStringLiteral("http://www.verlane.com");
    // A one-line trademark notice of the default router family.
    p.Hint = QStringLiteral("Verlane is a trademark of its owner.");
    p.xDSLConnect = QStringLiteral("cgi-bin/dial?RC=@&A=H&M=0&T=10000");
    p.xDSLDisconnect = QStringLiteral("cgi-bin/dial?RC=@&A=H&M=0&T=2000");
    p.ModemConnect = QStringLiteral("cgi-bin/dial?RC=@&A=D&M=1&T=180000");
    p.ModemDisconnect = QStringLiteral("cgi-bin/dial?RC=@&A=H&M=1&T=14000");
    p.StatusSite = QStringLiteral("status.htm");
    p.BeforeIP = QStringLiteral("<TD>IP Address</TD><TD ALIGN=CENTER>");
    p.AfterIP = QStringLiteral("<");
    p.NotOnlineCheck = QStringLiteral("<TD>Connection Time</TD><TD ALIGN=CENTER>-</TD>");
    p.IsOnlineCheck = QStringLiteral("<TD>Connection Time</TD><TD ALIGN=CENTER>");
    p.IsDSLCheck = QStringLiteral("PPPoE");
    p.IsStaticCheck = QStringLiteral("Static IP");
    p.IsDynamicCheck = QStringLiteral("Remaining Lease Time");
    p.IsDynamicOffline = QStringLiteral("<TD ALIGN=CENTER>00:00:00</TD>");
    p.IsDynamicReconf = QStringLiteral("Reconfiguring...");
    p.IsUnreachCheck = QStringLiteral("Unreachable");
    p.IsDialing = QStringLiteral("Dialing");
    p.IsError = QStringLiteral("Dialup fail");
    return p;
}

namespace {

// The order in which the load reads [Router] and completes it.
constexpr TRouterKey kRouterKeys[] = {
    {"Brand", &RouterProfile::Brand, TRouterKeyKind::AsStored},
    {"Domain", &RouterProfile::Domain, TRouterKeyKind::AsStored},
    {"Hint", &RouterProfile::Hint, TRouterKeyKind::AsStored},
    {"xDSLConnect", &RouterProfile::xDSLConnect, TRouterKeyKind::AsStored},
    {"xDSLDisconnect", &RouterProfile::xDSLDisconnect, TRouterKeyKind::AsStored},
    {"ModemConnect", &RouterProfile::ModemConnect, TRouterKeyKind::AsStored},
    {"ModemDisconnect", &RouterProfile::ModemDisconnect, TRouterKeyKind::AsStored},
    {"StatusSite", &RouterProfile::StatusSite, TRouterKeyKind::AsStored},
    {"LoginSite", &RouterProfile::LoginSite, TRouterKeyKind::Site},
    {"LogoutSite", &RouterProfile::LogoutSite, TRouterKeyKind::Site},
    {"BeforeIP", &RouterProfile::BeforeIP, TRouterKeyKind::Marker},
    {"AfterIP", &RouterProfile::AfterIP, TRouterKeyKind::Marker},
    {"NotOnlineCheck", &RouterProfile::NotOnlineCheck, TRouterKeyKind::Marker},
    {"IsOnlineCheck", &RouterProfile::IsOnlineCheck, TRouterKeyKind::Marker},
    {"IsDSLCheck", &RouterProfile::IsDSLCheck, TRouterKeyKind::Marker},
    {"IsStaticCheck", &RouterProfile::IsStaticCheck, TRouterKeyKind::Marker},
    {"IsDynamicCheck", &RouterProfile::IsDynamicCheck, TRouterKeyKind::Marker},
    {"IsDynamicOffline", &RouterProfile::IsDynamicOffline, TRouterKeyKind::Marker},
    {"IsDynamicReconf", &RouterProfile::IsDynamicReconf, TRouterKeyKind::Marker},
    {"IsUnreachCheck", &RouterProfile::IsUnreachCheck, TRouterKeyKind::Marker},
    {"IsDialing", &RouterProfile::IsDialing, TRouterKeyKind::Marker},
    {"IsError", &RouterProfile::IsError, TRouterKeyKind::Marker},
    {"Ignore", &RouterProfile::Ignore, TRouterKeyKind::Marker},
};

} // namespace

std::span<const TRouterKey> RouterProfileKeys() {
    return kRouterKeys;
}

} // namespace kx
