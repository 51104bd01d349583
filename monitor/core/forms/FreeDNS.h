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

// The fields a preset opens with; an existing service is one whose preset enables Delete.
TFreeDnsFields FreeDnsFieldsOf(const TFreeDnsPreset& preset);

// An update URL begins with "http://" or "https://" in any case.
bool UsableServiceUrl(const QString& url);

// The field check after every edit: the title's state, and whether Save and Export may run.
struct TFreeDnsCheck {
    TTitleCheck Title;
    bool SaveEnabled = false;
};
TFreeDnsCheck CheckFreeDns(const TFreeDnsFields& fields, bool existing);

// Writes the service; with ForceUpdate its LastUpdated becomes "forced". Every save makes the
// next cycle take the user DNS services up again. Raises when the fields do not pass the check.
void SaveFreeDns(const TFreeDnsFields& fields, bool existing);

// Asks, then removes the section and the subkey with the scrambled password. True when deleted.
bool DeleteFreeDns(const TFreeDnsFields& fields, bool existing);

// The profile file's lines: section with the title as typed, Modified, NormalService, Version.
// No account value goes into them.
QStringList FreeDnsProfileLines(const TFreeDnsFields& fields, bool existing);

// Export to a ".kxd_def" file (false when cancelled) and the submission to the maker.
bool ExportFreeDns(const TFreeDnsFields& fields, bool existing);
void SendFreeDns(const TFreeDnsFields& fields, bool existing);

// The presets of a new service and of a stored one (Title as the menu item keeps it). A missing
// section shows the language's error message and keeps the registry values only.
TFreeDnsPreset NewFreeDnsPreset();
TFreeDnsPreset FreeDnsPresetOf(const QString& title);

} // namespace kx
