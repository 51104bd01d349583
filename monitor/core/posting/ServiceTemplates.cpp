#include "monitor/core/posting/ServiceTemplates.h"

#include "monitor/core/base/UnitState.h"

namespace kx {

QString ServiceTemplateText(const TBuiltinService& service, bool secure, const QString& host) {
    return (secure ? QStringLiteral("https://") : QStringLiteral("http://")) +
           (service.CredentialsInUrl ? QStringLiteral("[un]:[pw]@") : QString()) + host +
           QLatin1String(service.UpdatePath);
}

ServiceTemplates BuiltinServiceTemplates() {
    ServiceTemplates t;
    for (const TBuiltinService& s : BuiltinServices()) {
        TServiceTemplate& templ = t.Of(s);
        const QString host = QLatin1String(s.UpdateHost);
        templ.Normal = ServiceTemplateText(s, false, host);
        if (HasSecureTemplate(s))
            templ.Secure = ServiceTemplateText(s, true, host);
    }
    return t;
}

QStringList OlderServiceTemplates(const TBuiltinService& service, bool secure) {
    QStringList older;
    for (const char* host : service.OlderUpdateHosts)
        if (host)
            older << ServiceTemplateText(service, secure, QLatin1String(host));
    return older;
}

ServiceTemplates& ServiceTemplatesUnit() {
    return TUnitState<ServiceTemplates>::Get();
}

} // namespace kx
