#pragma once
// The user DNS service editor (TFreeDNS): a service of its own that the user adds beside the
// built-in ones, posted to by one HTTP GET of its update URL. Stored under one title in the
// program ini (section "FreeDNS-" + title: Modified, NormalService) and in the registry subkey of
// the same name (account, Active, LastUpdated).

#include "monitor/core/base/DialogIds.h"
#include "monitor/core/forms/ProfileEditor.h"

#include <QString>
#include <QStringList>

namespace kx {

struct TFreeDnsFields {
    QString Title;
    QString Url; // the update URL template with [ip], [un], [pw], [id]
    QString Username;
    QString Password; // in clear; stored scrambled
    QString Hostname;
    bool Active = false;
    bool ForceUpdate = false;

    bool operator==(const TFreeDnsFields&) const = default;
};

// The user DNS services as a kind of profile (the editors' core, ProfileEditor.h).
const TProfileKind& FreeDnsProfile();

// Opening the editor from the menu: a new service, or the stored one of Title (as the menu item
// keeps it). A missing section shows the language's error message and keeps the registry values
// only. The editor shows FreeDnsFieldsOf the preset; a stored service's preset enables Delete.
TFreeDnsPreset OpenFreeDns();
TFreeDnsPreset OpenFreeDns(const QString& title);
TFreeDnsFields FreeDnsFieldsOf(const TFreeDnsPreset& preset);

// An update URL begins with "http://" or "https://" in any case.
bool UsableServiceUrl(const QString& url);

// The check after every edit: Save and Export need a free title and a usable URL.
TProfileCheck CheckFreeDns(const TFreeDnsFields& fields, bool existing);

// Writes the service; with ForceUpdate its LastUpdated becomes "forced". Every save makes the
// next cycle take the user DNS services up again. Raises when the fields do not pass the check.
void SaveFreeDns(const TFreeDnsFields& fields, bool existing);

// The profile file's lines (exported and submitted): section with the title as typed, Modified,
// NormalService, Version. No account value goes into them.
QStringList FreeDnsProfileLines(const TFreeDnsFields& fields, bool existing);

} // namespace kx
