#pragma once
// The update URL templates of the five built-in dynamic-DNS services.

#include <QString>
#include <QStringList>

namespace kx {

struct ServiceTemplates {
    QString DtDnsNormalService;
    QString DtDnsSecureService;
    QString DynDnsNormalService;
    QString DynDnsSecureService;
    QString DynDnsOrgNormalService;
    QString OrgDnsNormalService;
    QString CompanityNormalService;
};

ServiceTemplates BuiltinServiceTemplates();

// Earlier companity templates; a stored one is replaced by the current template.
QStringList OlderCompanityTemplates();

// The templates in use, as loaded with the settings.
ServiceTemplates& ServiceTemplatesUnit();

} // namespace kx
