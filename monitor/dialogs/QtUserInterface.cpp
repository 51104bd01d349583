#include "monitor/dialogs/QtUserInterface.h"

#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/settings/SettingsState.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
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

// The window a box or chooser belongs to, so that it stands above it: the active window, or,
// when the program has none (a tray menu item), a visible always-on-top window such as Sounds.
QWidget* Owner() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow(); active && !qobject_cast<QMenu*>(active))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !qobject_cast<QMenu*>(w) && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return w;
    }
    return nullptr;
}

// Every box and chooser: above an always-on-top owner, and with the keyboard focus also when it
// was opened from the tray, where no window of the program is active.
int Exec(QDialog& dialog) {
    if (const QWidget* owner = dialog.parentWidget();
        owner && owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.raise();
        dialog.activateWindow();
    });
    return dialog.exec();
}

TModalResult Run(QMessageBox& box, TMsgDlgButtons buttons) {
    // Messages quote names from imported files: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(Buttons(buttons));
    switch (Exec(box)) {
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
    QMessageBox box(Icon(type), StartupUnit().ApplicationTitle, text, QMessageBox::NoButton, Owner());
    return Run(box, buttons);
}

TModalResult TQtUserInterface::MessageBox(const QString& text, const QString& caption,
                                          TMsgDlgButtons buttons) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::NoButton, Owner());
    return Run(box, buttons);
}

QString TQtUserInterface::OpenFileName(const QString& caption, const QString& folder, const QString& filter) {
    QFileDialog dialog(Owner(), caption, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return Exec(dialog) == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString TQtUserInterface::SaveFileName(const QString& caption, const QString& fileName,
                                       const QString& filter) {
    QFileDialog dialog(Owner(), caption, fileName, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return Exec(dialog) == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString TQtUserInterface::SelectFolder(const QString& caption, const QString& folder) {
    QFileDialog dialog(Owner(), caption, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    return Exec(dialog) == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

bool TQtUserInterface::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    QInputDialog dialog(Owner());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    if (Exec(dialog) != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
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
