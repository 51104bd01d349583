#include "monitor/core/posting/ServiceTemplates.h"

#include "common/InstallSettings.h"
#include "monitor/core/base/UnitState.h"

namespace kx {

namespace {

QString Host(const char* host) {
    return QString::fromLatin1(host);
}

constexpr QLatin1String kDtDnsPath("/api/autodns.cfm?id=[id]&pw=[pw]&ip=[ip]&client=[client]");
constexpr QLatin1String kDynDnsComPath("/cgi/DynDNSWeb.cgi?name=[un]&passwd=[pw]&domain=[id]&IP=[ip]");
constexpr QLatin1String kNicUpdatePath(
    "/nic/update?system=dyndns&hostname=[id]&myip=[ip]&wildcard=[wc]&mx=[mx]&backmx=[bx]&offline=NO");
constexpr QLatin1String kCompanityPath("/nic/update?hostname=[id]&myip=[ip]&wildcard=[wc]&backmx=[bx]");
constexpr QLatin1String kWithCredentials("http://[un]:[pw]@");

} // namespace

ServiceTemplates BuiltinServiceTemplates() {
    ServiceTemplates t;
    t.DtDnsNormalService = QStringLiteral("http://") + Host(settings::DtDnsUpdateHost) + kDtDnsPath;
    t.DtDnsSecureService = QStringLiteral("https://") + Host(settings::DtDnsUpdateHost) + kDtDnsPath;
    t.DynDnsNormalService = QStringLiteral("http://") + Host(settings::DynDnsComUpdateHost) + kDynDnsComPath;
    t.DynDnsSecureService = QStringLiteral("https://") + Host(settings::DynDnsComUpdateHost) + kDynDnsComPath;
    t.DynDnsOrgNormalService = kWithCredentials + Host(settings::DynDnsOrgUpdateHost) + kNicUpdatePath;
    t.OrgDnsNormalService = kWithCredentials + Host(settings::OrgDnsUpdateHost) + kNicUpdatePath;
    t.CompanityNormalService = kWithCredentials + Host(settings::CompanityUpdateHost) + kCompanityPath;
    return t;
}

QStringList OlderCompanityTemplates() {
    return {kWithCredentials + Host(settings::CompanityOlderUpdateHost) + kCompanityPath,
            kWithCredentials + Host(settings::CompanityOlderUpdateAddress) + kCompanityPath};
}

ServiceTemplates& ServiceTemplatesUnit() {
    return TUnitState<ServiceTemplates>::Get();
}

} // namespace kx
