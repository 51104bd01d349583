#pragma once
// What the user DNS service and script editors' forms share: the look of a read-only field, the
// warning picture beside the title, and the export button's menu.

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/forms/ProfileEditor.h"
#include "monitor/core/forms/SubmitProfile.h"
#include "monitor/core/logs/GuardedCall.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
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

// What an editor's buttons do with its fields; the Boolean tells a stored profile (Delete enabled).
template <class TFields> struct TProfileEditorActions {
    void (*Save)(const TFields&, bool);
    bool (*Delete)(const TFields&, bool); // true when deleted
    bool (*Export)(const TFields&, bool);
    void (*Send)(const TFields&, bool);
};

// The controls every profile editor has.
struct TProfileEditorControls {
    QPushButton* Save;
    QPushButton* Abort;
    QPushButton* Delete;
    QPushButton* Export; // opens PopupMenu1 with Send1 and Export1 at the mouse
    QLabel* Image;       // the warning picture
};

// Wires Save, Abort, Delete and the export menu of Form (which has Collect()); errors go to the
// application's handler under Sender (a failed Save also to a box), and the form stays open.
template <class TForm, class TFields>
void WireProfileEditor(TForm* form, const QString& sender, const TProfileEditorControls& c,
                       const TProfileEditorActions<TFields>& actions) {
    auto* menu = new QMenu(form);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* send = menu->addAction(SendCaption());
    send->setObjectName(QStringLiteral("Send1"));
    QAction* exportToFile = menu->addAction(Language().Menu_ExportToFile);
    exportToFile->setObjectName(QStringLiteral("Export1"));
    SetWarningPicture(c.Image);
    c.Delete->setEnabled(false);

    const auto existing = [del = c.Delete] { return del->isEnabled(); };
    QObject::connect(c.Save, &QPushButton::clicked, form, [=] {
        c.Image->setVisible(false);
        if (RunSave(sender, [&] { actions.Save(form->Collect(), existing()); }))
            form->accept();
    });
    QObject::connect(c.Abort, &QPushButton::clicked, form, [=] {
        c.Image->setVisible(false);
        form->reject();
    });
    QObject::connect(c.Delete, &QPushButton::clicked, form, [=] {
        RunGuarded(sender, [&] {
            if (actions.Delete(form->Collect(), existing())) {
                c.Image->setVisible(false);
                form->accept();
            }
        });
    });
    QObject::connect(c.Export, &QPushButton::clicked, form, [menu] { menu->popup(QCursor::pos()); });
    QObject::connect(exportToFile, &QAction::triggered, form,
                     [=] { RunGuarded(sender, [&] { actions.Export(form->Collect(), existing()); }); });
    QObject::connect(send, &QAction::triggered, form,
                     [=] { RunGuarded(sender, [&] { actions.Send(form->Collect(), existing()); }); });
}

} // namespace kx
