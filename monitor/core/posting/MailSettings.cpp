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

} // namespace

TMailSettings LoadSmtpSettings() {
    TMailSettings f;
    TRegistry reg;
    if (!reg.OpenKey(SmtpKey(), false) || !reg.ValueExists(StoreName(store::SmtpServer)))
        return f;
    f.Server = StoredText(reg, store::SmtpServer);
    f.Port = StoredText(reg, store::SmtpPort);
    f.AuthType = StoredInteger(reg, store::SmtpType);
    f.Account = StoredText(reg, store::SmtpAccount);
    f.Password = StoredText(reg, store::SmtpPassword);
    f.ReturnMail = StoredText(reg, store::SmtpReturn);
    f.To = StoredText(reg, store::SmtpTo);
    f.Subject = StoredText(reg, store::SmtpSubject);
    f.CC = StoredText(reg, store::SmtpCC);
    f.BCC = StoredText(reg, store::SmtpBCC);
    f.Priority = StoredInteger(reg, store::SmtpPriority);
    f.Receipt = StoredFlag(reg, store::SmtpReceipt);
    f.Active = StoredFlag(reg, store::SmtpActive);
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
        // In the order the values have always been written (a listing of the key shows it).
        Store(reg, store::SmtpServer, f.Server);
        Store(reg, store::SmtpPort, f.Port);
        Store(reg, store::SmtpType, f.AuthType);
        Store(reg, store::SmtpAccount, f.Account);
        Store(reg, store::SmtpPassword, f.Password);
        Store(reg, store::SmtpReturn, f.ReturnMail);
        Store(reg, store::SmtpTo, f.To);
        Store(reg, store::SmtpSubject, f.Subject);
        Store(reg, store::SmtpCC, f.CC);
        Store(reg, store::SmtpBCC, f.BCC);
        Store(reg, store::SmtpPriority, f.Priority);
        StoreFlag(reg, store::SmtpReceipt, f.Receipt);
        StoreFlag(reg, store::SmtpActive, f.Active);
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
