#include "monitor/core/forms/WinIPCONFIG.h"

#include "common/InstallSettings.h"
#include "common/LanguageText.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/RunCaptured.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/forms/MakerLinks.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"

#include <QFont>
#include <QMutexLocker>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

namespace kx::frmWinIPCONFIG {

namespace {

QTextCharFormat Font(const QString& family, int points, bool bold = false) {
    QTextCharFormat f;
    QFont font(family);
    font.setPointSize(points);
    font.setBold(bold);
    f.setFont(font);
    return f;
}

} // namespace

std::optional<TGeometry> LoadGeometry() {
    const std::optional<TStoredGeometry> g = StoredGeometry(store::IpConfigGeometry);
    if (!g)
        return std::nullopt;
    return TGeometry{g->Width, g->Height, g->Left, g->Top};
}

void SaveGeometry(const TGeometry& g) {
    StoreGeometry(store::IpConfigGeometry, {g.Width, g.Height, g.Left, g.Top});
}

QString OptionOf(TAction action) {
    switch (action) {
    case TAction::Renew:
        return QStringLiteral("/renew");
    case TAction::Release:
        return QStringLiteral("/release");
    case TAction::Refresh:
        break;
    }
    return QStringLiteral("/all");
}

QString StatusTextOf(TAction action) {
    const LanguageTable& t = Language();
    switch (action) {
    case TAction::Renew:
        return t.Status_IPCONFIGRenew;
    case TAction::Release:
        return t.Status_IPCONFIGRelease;
    case TAction::Refresh:
        break;
    }
    return t.Status_IPCONFIGRefresh;
}

bool ConfirmAction(TAction action) {
    return action != TAction::Release ||
           UserInterface().MessageDlg(Language().Msg_IPCONFIGReallyRelease, TMsgDlgType::Confirmation,
                                      TMsgDlgButtons::YesNo) == TModalResult::Yes;
}

QStringList RunAction(TAction action, const QString& caption) {
    QStringList lines;
    RunCaptured(ProgramFolder(), IpConfigProgram(), {OptionOf(action)}, lines);
    if (!lines.isEmpty() && lines.front() == caption)
        lines.removeFirst();
    return lines;
}

QStringList LinesAfter(TAction action, const QStringList& shown, const QStringList& output) {
    return action == TAction::Refresh ? output : shown + output;
}

std::unique_ptr<QTextDocument> BuildPrintout(const QString& caption, const QStringList& lines) {
    auto doc = std::make_unique<QTextDocument>();
    QTextOption option = doc->defaultTextOption();
    option.setTabs({QTextOption::Tab(90, QTextOption::LeftTab)});
    doc->setDefaultTextOption(option);
    QTextCursor c(doc.get());
    const QTextCharFormat big = Font(QStringLiteral("Arial"), 14);
    c.setCharFormat(big);
    c.insertText(QStringLiteral("\t"));
    c.insertBlock(QTextBlockFormat(), big);
    c.insertText(QStringLiteral("\t"));
    c.insertBlock(QTextBlockFormat(), big);
    c.insertText(QStringLiteral("\t") + caption, Font(QStringLiteral("Arial"), 14, true));
    QString brand;
    {
        auto& shared = frmSettings::Unit().Shared;
        QMutexLocker lock(&shared.Lock);
        brand = shared.Router.Brand;
    }
    const QTextCharFormat small = Font(QStringLiteral("Arial"), 8);
    c.insertBlock(QTextBlockFormat(), small);
    c.insertText(QStringLiteral("\t") +
                     PickLanguageText(QStringLiteral("Printed with "), QStringLiteral("Gedruckt mit ")) +
                     brand + QStringLiteral("-Monitor ") + GetVersion() + QStringLiteral(" (") +
                     QString::fromLatin1(settings::MakerWebSite) + QStringLiteral(")."),
                 small);
    c.insertBlock(QTextBlockFormat(), small);
    const QTextCharFormat mono = Font(QStringLiteral("Courier New"), 10);
    for (const QString& line : lines) {
        c.insertBlock(QTextBlockFormat(), mono);
        c.insertText(QStringLiteral("\t") + line.trimmed(), mono);
    }
    return doc;
}

QUrl LogoLink() {
    return MakerRedirectLink(QString::fromLatin1(settings::MakerWebSite));
}

} // namespace kx::frmWinIPCONFIG

QString kx::IpConfigProgram() {
    return ProgramFolder() + QStringLiteral("kx-ipconfig");
}
