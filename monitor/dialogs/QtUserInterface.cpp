#include "monitor/dialogs/QtUserInterface.h"

#include "monitor/core/settings/SettingsState.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QWidget>

namespace kx {

namespace {

QMessageBox::StandardButtons Buttons(TMsgDlgButtons buttons) {
    switch (buttons) {
    case TMsgDlgButtons::OK:
        return QMessageBox::Ok;
    case TMsgDlgButtons::OKCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case TMsgDlgButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case TMsgDlgButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon Icon(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::Warning:
        return QMessageBox::Warning;
    case TMsgDlgType::Error:
        return QMessageBox::Critical;
    case TMsgDlgType::Information:
        return QMessageBox::Information;
    case TMsgDlgType::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

TModalResult Run(QMessageBox& box, TMsgDlgButtons buttons) {
    // Messages quote names from imported files: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(Buttons(buttons));
    switch (box.exec()) {
    case QMessageBox::Ok:
        return TModalResult::OK;
    case QMessageBox::Yes:
        return TModalResult::Yes;
    case QMessageBox::No:
        return TModalResult::No;
    default:
        return buttons == TMsgDlgButtons::YesNo ? TModalResult::No : TModalResult::Cancel;
    }
}

} // namespace

TModalResult TQtUserInterface::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    QMessageBox box(Icon(type), frmSettings::Unit().Startup.ApplicationTitle, text);
    return Run(box, buttons);
}

TModalResult TQtUserInterface::MessageBox(const QString& text, const QString& caption,
                                          TMsgDlgButtons buttons) {
    QMessageBox box(QMessageBox::NoIcon, caption, text);
    return Run(box, buttons);
}

QString TQtUserInterface::OpenFileName(const QString& caption, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(nullptr, caption, folder, filter);
}

QString TQtUserInterface::SaveFileName(const QString& caption, const QString& fileName,
                                       const QString& filter) {
    return QFileDialog::getSaveFileName(nullptr, caption, fileName, filter);
}

QString TQtUserInterface::SelectFolder(const QString& caption, const QString& folder) {
    return QFileDialog::getExistingDirectory(nullptr, caption, folder);
}

bool TQtUserInterface::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    bool ok = false;
    const QString text = QInputDialog::getText(nullptr, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = text;
    return ok;
}

void TQtUserInterface::BringToFront() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            w->raise();
            w->activateWindow();
        }
    }
}

void TQtUserInterface::SetClipboardText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

QString TQtUserInterface::ClipboardText() {
    return QGuiApplication::clipboard()->text();
}

} // namespace kx
