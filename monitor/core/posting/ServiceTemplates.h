#pragma once
// The update URL templates of the five built-in dynamic-DNS services, built from their rows
// (BuiltinServices.h) and replaced by what the program ini holds when the settings load.

#include "monitor/core/posting/BuiltinServices.h"

#include <QString>
#include <QStringList>

#include <array>

namespace kx {

// The templates of one service: the plain one and, where the dialog has an SSL box, the secure one.
struct TServiceTemplate {
    QString Normal;
    QString Secure; // empty without an SSL box
};

struct ServiceTemplates {
    std::array<TServiceTemplate, kBuiltinServiceCount> Services; // in the order of BuiltinServices()

    TServiceTemplate& Of(const TBuiltinService& service) { return Services[BuiltinServiceIndex(service)]; }
    const TServiceTemplate& Of(const TBuiltinService& service) const {
        return Services[BuiltinServiceIndex(service)];
    }
    // Raises std::out_of_range for a target that is no built-in service.
    TServiceTemplate& Of(PostingTarget target) { return Of(BuiltinService(target)); }
};

// A template of Service with Host in place of its update host.
QString ServiceTemplateText(const TBuiltinService& service, bool secure, const QString& host);
ServiceTemplates BuiltinServiceTemplates();
// Templates of earlier versions of the service (its OlderUpdateHosts); a stored one is replaced by
// the current template.
QStringList OlderServiceTemplates(const TBuiltinService& service, bool secure);

// The templates in use, as loaded with the settings.
ServiceTemplates& ServiceTemplatesUnit();

} // namespace kx
