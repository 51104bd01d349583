#include "monitor/core/forms/FreeDNS.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/request/RequestText.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"

#include <stdexcept>

namespace kx {

namespace {

const QString kPrefix = QString::fromLatin1(keys::FreeDNSPrefix);

const TProfileKind kKind{keys::FreeDNSPrefix, "DynDNS-Definition", ".kxd_def",
                         &LanguageTable::Msg_FreeDNSReallyDelete, &LanguageTable::Msg_FreeDNSSendt};

} // namespace

const TProfileKind& FreeDnsProfile() {
    return kKind;
}

TFreeDnsFields FreeDnsFieldsOf(const TFreeDnsPreset& p) {
    return {p.Title, p.Url, p.Username, p.Password, p.Hostname, p.Active, p.ForceUpdate};
}

bool UsableServiceUrl(const QString& url) {
    return HasWebScheme(url);
}

TProfileCheck CheckFreeDns(const TFreeDnsFields& f, bool existing) {
    TProfileCheck c;
    c.Title = CheckProfileTitle(kKind, f.Title, existing);
    c.SaveEnabled = c.Title.Free() && UsableServiceUrl(f.Url);
    return c;
}

void SaveFreeDns(const TFreeDnsFields& f, bool existing) {
    if (!CheckFreeDns(f, existing).SaveEnabled)
        throw std::runtime_error("The DNS-Service cannot be saved under this title or URL");
    const QString section = ProfileSection(kKind, f.Title, existing);
    TRegistry reg;
    OpenProfileKey(reg, section);
    Store(reg, store::TargetUsername, f.Username);
    Store(reg, store::TargetPassword, f.Password);
    Store(reg, store::TargetHostname, f.Hostname);
    StoreFlag(reg, store::TargetActive, f.Active);
    if (f.ForceUpdate)
        Store(reg, store::TargetLastUpdated, QStringLiteral("forced"));

    // Last, and in one replacement of the file: a failure here undoes the caller's registry update.
    TMemIniFile ini(ProgramIniPath());
    ini.WriteString(section, QLatin1String(keys::Modified), ModifiedNow());
    ini.WriteString(section, QLatin1String(keys::NormalService), f.Url);
    ini.UpdateFile();
    // The pass posts only to services whose LastUpdated differs from the WAN IP.
    PostingPassUnit().ForceUpdate[ptFreeDNS] = 1;
}

QStringList FreeDnsProfileLines(const TFreeDnsFields& f, bool existing) {
    return {QStringLiteral("[") + kPrefix + f.Title + QStringLiteral("]"),
            QStringLiteral("Modified=") + ExportModified(ProfileSection(kKind, f.Title, existing)),
            QStringLiteral("NormalService=") + f.Url, QStringLiteral("Version=2")};
}

TFreeDnsPreset OpenFreeDns() {
    TFreeDnsPreset p;
    p.Caption = Language().Title_FreeDNSNew;
    p.SaveEnabled = false;
    return p;
}

TFreeDnsPreset OpenFreeDns(const QString& title) {
    TFreeDnsPreset p;
    p.Caption = Language().Title_FreeDNSEdit;
    p.TitleReadOnly = true;
    p.DeleteEnabled = true;
    const QString section = ProfileSection(kKind, title, true);
    const TIniFile ini(ProgramIniPath());
    if (StoredSectionFound(ini, section)) {
        p.Title = title;
        p.Url = ini.ReadString(section, QLatin1String(keys::NormalService), QString());
    }
    TRegistry reg;
    if (reg.OpenKey(ProductSubKey(kPrefix + p.Title), false)) {
        // The older form of the template wins where it is still kept.
        p.Url = StoredText(reg, store::TargetURL, p.Url);
        p.Username = StoredText(reg, store::TargetUsername);
        p.Password = StoredText(reg, store::TargetPassword);
        p.Hostname = StoredText(reg, store::TargetHostname);
        p.Active = StoredFlag(reg, store::TargetActive);
    }
    return p;
}

} // namespace kx
