#include "monitor/core/posting/MailSettings.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"

namespace kx {

namespace {

const QString kServer = QLatin1String(keys::SmtpServer);
const QString kPort = QLatin1String(keys::SmtpPort);
const QString kType = QLatin1String(keys::SmtpType);
const QString kAccount = QLatin1String(keys::SmtpAccount);
const QString kReturn = QLatin1String(keys::SmtpReturn);
const QString kTo = QLatin1String(keys::SmtpTo);
const QString kSubject = QLatin1String(keys::SmtpSubject);
const QString kCC = QLatin1String(keys::SmtpCC);
const QString kBCC = QLatin1String(keys::SmtpBCC);
const QString kPriority = QLatin1String(keys::SmtpPriority);
const QString kReceipt = QLatin1String(keys::SmtpReceipt);
const QString kBodyLine = QLatin1String(keys::SmtpBodyLinePrefix);
// Kept as stored files have it: the posting pass only needs a word that is no IP address.
const QString kForced = QStringLiteral("froced");

QString SmtpKey() {
    return ProductSubKey(QLatin1String(keys::SMTP));
}
QString BodyKey() {
    return SmtpKey() + QLatin1Char('\\') + QLatin1String(keys::SmtpBody);
}
QString MailKey() {
    return QString::fromLatin1(settings::MailKey);
}

int ReadIndex(const TRegistry& reg, const QString& name) {
    return reg.GetDataType(name) == RegDataType::Integer ? reg.ReadInteger(name) : -1;
}

} // namespace

TMailSettings LoadSmtpSettings() {
    TMailSettings f;
    TRegistry reg;
    if (!reg.OpenKey(SmtpKey(), false) || !reg.ValueExists(kServer))
        return f;
    f.Server = reg.ReadString(kServer);
    f.Port = reg.ReadString(kPort);
    f.AuthType = ReadIndex(reg, kType);
    f.Account = reg.ReadString(kAccount);
    f.Password = ScrambleText(reg.ReadString(QLatin1String(keys::Password)), 0, MailKey());
    f.ReturnMail = reg.ReadString(kReturn);
    f.To = reg.ReadString(kTo);
    f.Subject = reg.ReadString(kSubject);
    f.CC = reg.ReadString(kCC);
    f.BCC = reg.ReadString(kBCC);
    f.Priority = ReadIndex(reg, kPriority);
    f.Receipt = ReadIntegerBool(reg, kReceipt);
    f.Active = ReadIntegerBool(reg, QLatin1String(keys::Active));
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
            reg.WriteString(QLatin1String(keys::LastUpdated), kForced);
        reg.WriteString(kServer, f.Server);
        reg.WriteString(kPort, f.Port);
        reg.WriteInteger(kType, f.AuthType);
        reg.WriteString(kAccount, f.Account);
        reg.WriteString(QLatin1String(keys::Password), ScrambleText(f.Password, 1, MailKey()));
        reg.WriteString(kReturn, f.ReturnMail);
        reg.WriteString(kTo, f.To);
        reg.WriteString(kSubject, f.Subject);
        reg.WriteString(kCC, f.CC);
        reg.WriteString(kBCC, f.BCC);
        reg.WriteInteger(kPriority, f.Priority);
        reg.WriteBool(kReceipt, f.Receipt);
        reg.WriteBool(QLatin1String(keys::Active), f.Active);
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
