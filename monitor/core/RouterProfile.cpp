#include "monitor/core/RouterProfile.h"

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

} // namespace kx
