#include "monitor/core/posting/MailSettings.h"

#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"

namespace kx {

namespace {

const QString kBodyLine = QLatin1String(keys::SmtpBodyLinePrefix);
// Kept as stored files have it: the posting pass only needs a word that is no IP address.
const QString kForced = QStringLiteral("froced");

QString SmtpKey() {
    return StoreKeyPath(store::SmtpServer);
}
QString BodyKey() {
    return SmtpKey() + QLatin1Char('\\') + QLatin1String(keys::SmtpBody);
}

// Each value of the mail's subkey with its field, in the order they have always been written (a
// listing of the key shows it).
struct TMailValue {
    const TStoreEntry& Entry;
    QString TMailSettings::*Text = nullptr;
    int TMailSettings::*Number = nullptr;
    bool TMailSettings::*Flag = nullptr;
};
using M = TMailSettings;
const TMailValue kValues[] = {
    {store::SmtpServer, &M::Server},
    {store::SmtpPort, &M::Port},
    {store::SmtpType, nullptr, &M::AuthType},
    {store::SmtpAccount, &M::Account},
    {store::SmtpPassword, &M::Password},
    {store::SmtpReturn, &M::ReturnMail},
    {store::SmtpTo, &M::To},
    {store::SmtpSubject, &M::Subject},
    {store::SmtpCC, &M::CC},
    {store::SmtpBCC, &M::BCC},
    {store::SmtpPriority, nullptr, &M::Priority},
    {store::SmtpReceipt, nullptr, nullptr, &M::Receipt},
    {store::SmtpActive, nullptr, nullptr, &M::Active},
};

} // namespace

TMailSettings LoadSmtpSettings() {
    TMailSettings f;
    TRegistry reg;
    if (!reg.OpenKey(SmtpKey(), false) || !reg.ValueExists(StoreName(store::SmtpServer)))
        return f;
    for (const TMailValue& v : kValues) {
        if (v.Text)
            f.*v.Text = StoredText(reg, v.Entry);
        else if (v.Number)
            f.*v.Number = StoredInteger(reg, v.Entry);
        else
            f.*v.Flag = StoredFlag(reg, v.Entry);
    }
    if (reg.OpenKey(BodyKey(), false)) {
        for (const QString& name : reg.GetValueNames())
            if (reg.GetDataType(name) == RegDataType::String)
                f.Body << reg.ReadString(name);
    }
    return f;
}

void SaveSmtpSettings(const TMailSettings& f) {
    int& force = PostingPassUnit().ForceUpdate[ptSMTP];
    try {
        TRegistry reg;
        if (!reg.OpenKey(SmtpKey(), true))
            throw ERegistryException("the SMTP settings key cannot be created");
        if (f.Force)
            Store(reg, store::SmtpLastUpdated, kForced);
        for (const TMailValue& v : kValues) {
            if (v.Text)
                Store(reg, v.Entry, f.*v.Text);
            else if (v.Number)
                Store(reg, v.Entry, f.*v.Number);
            else
                StoreFlag(reg, v.Entry, f.*v.Flag);
        }
        reg.CloseKey();
        reg.DeleteKey(BodyKey());
        if (!reg.OpenKey(BodyKey(), true))
            throw ERegistryException("the SMTP body key cannot be created");
        for (qsizetype n = 0; n < f.Body.size(); ++n)
            reg.WriteString(kBodyLine + QString::number(n), f.Body.at(n));
    } catch (...) {
        force = 1;
        throw;
    }
    force = 1;
}

} // namespace kx
