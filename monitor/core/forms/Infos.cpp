#include "monitor/core/forms/Infos.h"

#include "common/InstallSettings.h"
#include "monitor/core/base/InfosState.h"
#include "monitor/core/forms/MakerLinks.h"
#include "monitor/core/forms/WinIPCONFIG.h"
#include "monitor/core/settings/RouterProfile.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"

#include <QFileInfo>
#include <QUrlQuery>

namespace kx {

namespace {
const QString kMonitorSuffix = QStringLiteral(" - Monitor");
}

TInfosFields OpenInfos() {
    const RouterProfile builtin = BuiltinRouterProfile();
    TInfosFields f;
    f.Title = builtin.Brand + kMonitorSuffix;
    f.Hint = builtin.Hint;
    f.MakerLink = QString::fromLatin1(settings::MakerWebSite);
    f.RouterLink = f.MakerLink;
    f.RouterLinkVisible = f.MakerLinkVisible = IsRealContact(f.MakerLink);
    f.MailLink = RealContact(settings::MakerMailAddress);
    f.MailLinkVisible = !f.MailLink.isEmpty();
    const QFileInfo program(IpConfigProgram());
    f.MoreVisible = program.isFile() && program.isExecutable();
    return f;
}

void RefreshInfos(TInfosFields& f) {
    const RouterProfile builtin = BuiltinRouterProfile();
    const TIniFile ini(ProgramIniPath());
    const QString router = QString::fromLatin1(keys::Router);
    const auto has = [&](const char* key) { return ini.ValueExists(router, QLatin1String(key)); };
    const auto read = [&](const char* key) { return ini.ReadString(router, QLatin1String(key), QString()); };
    frmInfos::State& s = frmInfos::Unit();
    if (has("Brand"))
        f.Title = read("Brand") + kMonitorSuffix;
    s.InfosDomain = has("Domain") ? read("Domain") : builtin.Domain;
    s.RouterHint = has("Hint") ? read("Hint") : builtin.Hint;
    f.MakerLink = QString::fromLatin1(settings::MakerWebSite);
    // Without a router maker's address the line names the program maker, once.
    f.LogoVisible = !(s.InfosDomain.isEmpty() || s.InfosDomain == QLatin1String("NIC"));
    f.MakerLinkVisible = f.LogoVisible && IsRealContact(f.MakerLink);
    f.RouterLink = f.LogoVisible ? s.InfosDomain : f.MakerLink;
    f.RouterLinkVisible = IsRealContact(f.RouterLink);
    f.Hint = s.RouterHint;
}

QUrl InfosMailTarget() {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(RealContact(settings::MakerMailAddress));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Quorvex"));
    url.setQuery(query);
    return url;
}

} // namespace kx
