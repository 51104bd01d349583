/*
 * Carries out the installer's requests to the user and the desktop through Qt: messages, folder
 * choice, opening documents and starting programs. The dialogs are modal and share the owner
 * window, which may still be null.
 */
#include "setup/QtSetupUserInterface.h"

#include "common/LanguageText.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace kx::setup {

TModalResult TQtSetupUserInterface::MessageDlg(const QString& text, TMsgDlgType type,
                                               TMsgDlgButtons buttons) {
    QMessageBox::Icon icon = QMessageBox::Information;
    QString caption;
    switch (type) {
    case TMsgDlgType::Warning:
        icon = QMessageBox::Warning;
        caption = PickLanguageTextRaw(QStringLiteral("Warning"), QStringLiteral("Warnung"));
        break;
    case TMsgDlgType::Error:
        icon = QMessageBox::Critical;
        caption = PickLanguageTextRaw(QStringLiteral("Error"), QStringLiteral("Fehler"));
        break;
    case TMsgDlgType::Information:
        icon = QMessageBox::Information;
        caption = QStringLiteral("Information");
        break;
    case TMsgDlgType::Confirmation:
        icon = QMessageBox::Question;
        caption = PickLanguageTextRaw(QStringLiteral("Confirm"), QStringLiteral("Bestätigen"));
        break;
    }
    const bool yesNo = buttons == TMsgDlgButtons::YesNo;
    QMessageBox box(icon, caption, text, yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    owner_);
    const int choice = box.exec();
    // With a single button there is nothing to choose, so closing the box by other means counts as
    // OK too.
    if (!yesNo)
        return TModalResult::OK;
    // Anything but an explicit Yes is a No.
    return choice == QMessageBox::Yes ? TModalResult::Yes : TModalResult::No;
}

// Returns an empty string when the user cancels.
QString TQtSetupUserInterface::SelectFolder(const QString& caption, const QString& folder) {
    return QFileDialog::getExistingDirectory(owner_, caption, folder);
}

void TQtSetupUserInterface::OpenDocument(const QString& fileOrUrl) {
    // A path must not be parsed as a URL: in "/doc/a#1.pdf" the part after # would become a
    // fragment and the file would not be found.
    const QUrl url =
        fileOrUrl.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(fileOrUrl) : QUrl(fileOrUrl);
    QDesktopServices::openUrl(url);
}

bool TQtSetupUserInterface::StartProgram(const QString& program, const QString& workingFolder) {
    // The program gets no arguments and outlives the installer. True means that it was started,
    // not that it succeeded.
    return QProcess::startDetached(program, {}, workingFolder);
}

} // namespace kx::setup
