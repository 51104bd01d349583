#include "monitor/core/forms/SubmitProfile.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"

#include <stdexcept>

namespace kx {

namespace {

// The firm name the send caption names.
const QString kFirmName = QStringLiteral("Dasquo");

QString StoredMailAddress() {
    TRegistry reg;
    if (!reg.OpenKey(QString::fromLatin1(ProductKey), false))
        return {};
    return StoredText(reg, store::RegMail);
}

// A first address is kept for the next submission; a stored one is never replaced here.
void KeepFirstMailAddress(const QString& address) {
    TRegistry reg;
    reg.OpenKey(QString::fromLatin1(ProductKey), true);
    if (!reg.ValueExists(StoreName(store::RegMail)))
        Store(reg, store::RegMail, address);
}

} // namespace

TSubmitProfileState::TSubmitProfileState() : MakerWebAddress(QString::fromLatin1(settings::MakerWebSite)) {}

TSubmitProfileState& SubmitProfileUnit() {
    return TUnitState<TSubmitProfileState>::Get();
}

QString SendCaption() {
    const LanguageTable& t = Language();
    return (t.Menu_ExportSendBeforeName + QStringLiteral(" \"") + kFirmName + QStringLiteral("\" ") +
            t.Menu_ExportSendAfterName)
        .trimmed();
}

QString SubmissionText(const QStringList& profileLines) {
    QString text;
    for (const QString& line : profileLines)
        text += QStringLiteral("\\n") + line;
    return text;
}

bool AcceptedMailAddress(const QString& address) {
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    const qsizetype dot = address.indexOf(QLatin1Char('.'));
    return !address.isEmpty() && at >= 0 && dot > at;
}

void SubmitProfile(const QString& profileText, const QString& sentMessage, const QString& sendCaption) {
    QString address = StoredMailAddress();
    UserInterface().InputQuery(sendCaption, Language().Msg_YourEMail, address);
    if (!address.isEmpty())
        KeepFirstMailAddress(address);
    if (!AcceptedMailAddress(address))
        return;

    QString base = SubmitProfileUnit().MakerWebAddress;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Both values are encoded, so that neither can add a parameter or end the query.
    const QString url = base + QStringLiteral("/download/sendini.php?Ini=") + HTTPEncode(profileText) +
                        QStringLiteral("&Mail=") + HTTPEncode(address);
    const THttpResponse r =
        ExecuteGet(url, QString::fromLatin1(kOwnClientUserAgent), QString::fromLatin1(kOwnClientAccept));
    if (!r.Ok)
        throw std::runtime_error((QStringLiteral("Profile submission failed: ") + r.Error).toStdString());
    UserInterface().MessageBox(sentMessage + QStringLiteral(" \"") + r.StatusLine + QStringLiteral("\"."),
                               sendCaption, TMsgDlgButtons::OK);
}

} // namespace kx
