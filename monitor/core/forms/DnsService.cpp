#include "monitor/core/forms/DnsService.h"

#include "common/InstallSettings.h"
#include "common/LanguageText.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/WebPage.h"
#include "monitor/core/forms/MakerLinks.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"

namespace kx {

namespace {

using S = TDnsServiceShape;

QString Key(const char* name) {
    return QString::fromLatin1(name);
}

// Reads what exists of the dialog's values in the open key into F, the password in its stored,
// scrambled form. A value of another type counts as missing, so that one damaged value does not
// keep the dialog from opening.
void ReadValues(const TBuiltinService& d, const TRegistry& reg, TDnsServiceFields& f) {
    // As stored: the password stays scrambled until the dialog shows it.
    const auto text = [&reg](const TStoreEntry& e, QString& into) {
        if (Stored(reg, e))
            into = reg.ReadString(StoreName(e));
    };
    const auto flag = [&reg](const TStoreEntry& e, bool& into) { into = StoredFlag(reg, e); };
    text(store::TargetHostname, f.Hostname);
    if (d.HasUsername)
        text(store::TargetUsername, f.Username);
    text(store::TargetPassword, f.Password);
    flag(store::TargetActive, f.Active);
    if (d.Shape == S::Basic) {
        flag(store::TargetSSL, f.SSL);
    } else {
        flag(store::TargetWildcard, f.Wildcard);
        text(store::TargetMailExchanger, f.MailExchanger);
        flag(store::TargetBackMX, f.BackMX);
    }
}

// Writes the dialog's values into the open key; the password as given (already scrambled).
void WriteValues(const TBuiltinService& d, TRegistry& reg, const TDnsServiceFields& f) {
    Store(reg, store::TargetHostname, f.Hostname);
    if (d.HasUsername)
        Store(reg, store::TargetUsername, f.Username);
    reg.WriteString(StoreName(store::TargetPassword), f.Password); // already scrambled
    StoreFlag(reg, store::TargetActive, f.Active);
    if (d.Shape == S::Basic) {
        StoreFlag(reg, store::TargetSSL, f.SSL);
    } else {
        StoreFlag(reg, store::TargetWildcard, f.Wildcard);
        Store(reg, store::TargetMailExchanger, f.MailExchanger);
        StoreFlag(reg, store::TargetBackMX, f.BackMX);
    }
}

void OpenCreating(TRegistry& reg, const QString& subKey) {
    if (!reg.OpenKey(subKey, true))
        throw ERegistryException(
            QStringLiteral("Registry key %1 cannot be opened for writing").arg(subKey).toStdString());
}

int& ForceUpdateOf(const TBuiltinService& d) {
    return PostingPassUnit().ForceUpdate[static_cast<size_t>(d.Target)];
}

} // namespace

QString DnsServiceSubKey(const TBuiltinService& d) {
    return ProductSubKey(QString::fromLatin1(d.SubKey));
}

QString DnsServiceClassName(const TBuiltinService& d) {
    return DialogClassName(d.Dialog);
}

TDnsServiceTexts DnsServiceTexts(const TBuiltinService& d) {
    const LanguageTable& t = Language();
    TDnsServiceTexts x;
    x.Caption = t.*d.Caption;
    x.Group = t.*d.Group;
    x.Description = t.*d.Description;
    x.Logo = t.*d.Name;
    x.Hostname = t.Label_Hostname;
    x.Username = t.Label_Username;
    x.Password = t.Label_Password;
    x.MailExchanger = t.Label_MailExchanger;
    x.More = t.Label_More;
    x.ActiveBox = t.*d.ActiveBox;
    x.SecondBox = d.Shape == S::Basic ? t.ChkBox_SSL : t.ChkBox_Wildcard;
    x.BackMX = t.ChkBox_BackMX;
    x.ForceUpdate = t.ChkBox_ForceUpdate;
    x.LinkHint = t.*d.LinkHint;
    if (d.Shape == S::Basic)
        x.SslHint = t.Hint_SSL;
    if (d.SignUpHint)
        x.SignUpHint = t.*d.SignUpHint;
    return x;
}

TDnsServiceFields OpenDnsService(const TBuiltinService& d) {
    ForceUpdateOf(d) = 0;
    const QString current = DnsServiceSubKey(d);
    TDnsServiceFields f;
    TRegistry reg;
    const QString older = d.OlderSubKey ? ProductSubKey(Key(d.OlderSubKey)) : QString();
    if (!older.isEmpty() && reg.OpenKey(older, false)) {
        // One update: the values are in the current subkey before the older one goes.
        ReadValues(d, reg, f);
        reg.CloseKey();
        TRegistryUpdate update;
        OpenCreating(reg, current);
        WriteValues(d, reg, f);
        reg.CloseKey();
        reg.DeleteKey(older);
        update.Commit();
    } else {
        OpenCreating(reg, current);
        ReadValues(d, reg, f);
        reg.CloseKey();
    }
    f.Password = ClearSecret(store::TargetPassword, f.Password);
    return f;
}

void SaveDnsService(const TBuiltinService& d, const TDnsServiceFields& fields) {
    TDnsServiceFields stored = fields;
    stored.Password = ScrambledSecret(store::TargetPassword, fields.Password);
    TRegistry reg;
    {
        TRegistryUpdate update;
        OpenCreating(reg, DnsServiceSubKey(d));
        WriteValues(d, reg, stored);
        if (fields.ForceUpdate)
            Store(reg, store::TargetLastUpdated, QStringLiteral("forced"));
        reg.CloseKey();
        update.Commit();
    }
    ForceUpdateOf(d) = 1;
}

TDnsServiceFields AbortDnsService(const TBuiltinService& d) {
    return OpenDnsService(d);
}

QUrl DnsServiceLinkUrl(const TBuiltinService& d, TDnsServiceLinkKind kind) {
    const TDnsServiceLink& link =
        kind == TDnsServiceLinkKind::SignUpPage && d.SignUpPage.Page ? d.SignUpPage : d.HomePage;
    return MakerRedirectLink(
        PickLanguageText(QString::fromLatin1(link.Page), QString::fromLatin1(link.GermanPage)));
}

void OpenDnsServiceLink(const TBuiltinService& d, TDnsServiceLinkKind kind) {
    OpenWebPage(DnsServiceLinkUrl(d, kind));
}

void ToggleSsl(TDnsServiceFields& fields) {
    fields.SSL = !fields.SSL;
}

} // namespace kx
