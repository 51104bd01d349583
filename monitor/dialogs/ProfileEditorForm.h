#pragma once
// What the user DNS service and script editors' forms share: the look of a read-only field, the
// warning picture beside the title, and the export button's menu.

#include "monitor/core/forms/ProfileEditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace kx {

// A read-only field has the background of a button, as the rest of the program's forms.
inline void ShowReadOnly(QWidget* field, bool readOnly) {
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->setReadOnly(readOnly);
    QPalette p = QApplication::palette(field);
    if (readOnly) {
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        p.setColor(QPalette::Text, p.color(QPalette::Disabled, QPalette::Text));
    }
    field->setPalette(p);
}

inline void SetWarningPicture(QLabel* image) {
    const int size = image->style()->pixelMetric(QStyle::PM_SmallIconSize);
    image->setPixmap(image->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    image->setVisible(false);
}

// The warning picture shows a taken or refused title, with the reason as its tip.
inline void ShowTitleCheck(QLabel* image, const TTitleCheck& check) {
    image->setVisible(check.WarningVisible());
    image->setToolTip(check.Tip);
}

// The export button opens its menu at the mouse.
inline void PopUpAtMouse(QMenu* menu) {
    menu->popup(QCursor::pos());
}

} // namespace kx
