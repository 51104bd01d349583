#pragma once
// What the user DNS service and script editors' forms share: the look of a read-only field, the
// warning picture beside the title, the buttons with the export button's menu, the opening with a
// preset and the check after every edit. Each form keeps its own fields and controls.

#include "monitor/core/base/DialogIds.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/forms/ProfileEditor.h"
#include "monitor/core/forms/SubmitProfile.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/dialogs/SaveAbort.h"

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

#include <variant>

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

// What is an editor's own: its kind, and what it does with its fields; the Boolean tells a
// stored profile (Delete enabled).
template <class TFields> struct TProfileEditorActions {
    const TProfileKind& Kind;
    void (*Save)(const TFields&, bool);
    TProfileCheck (*Check)(const TFields&, bool);
    QStringList (*Lines)(const TFields&, bool); // the profile file's
};

// The controls every profile editor has.
struct TProfileEditorControls {
    QPushButton* Save;
    QPushButton* Abort;
    QPushButton* Delete;
    QPushButton* Export; // opens PopupMenu1 with Send1 and Export1 at the mouse
    QLabel* Image;       // the warning picture
    QLineEdit* Title;
};

// An enabled Delete button marks a stored profile.
inline bool StoredProfile(const TProfileEditorControls& c) {
    return c.Delete->isEnabled();
}

// Wires Save, Abort, Delete and the export menu of Form (which has Fill and Collect); errors go to
// the application's handler under Sender (a failed Save also to a box), and the form stays open.
template <class TForm, class TFields>
void WireProfileEditor(TForm* form, const QString& sender, const TProfileEditorControls& c,
                       const TProfileEditorActions<TFields>& actions) {
    const LanguageTable& t = Language();
    auto* menu = new QMenu(form);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* send = menu->addAction(SendCaption());
    send->setObjectName(QStringLiteral("Send1"));
    QAction* exportToFile = menu->addAction(t.Menu_ExportToFile);
    exportToFile->setObjectName(QStringLiteral("Export1"));
    SetWarningPicture(c.Image);
    c.Delete->setText(t.Btn_Delete);
    c.Export->setText(t.Btn_Export);
    c.Delete->setEnabled(false);

    WireSaveAbort(
        form, sender, c.Save, c.Abort,
        [=](const TFields& f) {
            c.Image->setVisible(false);
            actions.Save(f, StoredProfile(c));
        },
        [image = c.Image] { image->setVisible(false); });
    QObject::connect(c.Delete, &QPushButton::clicked, form, [=] {
        RunGuarded(sender, [&] {
            if (DeleteProfile(actions.Kind, form->Collect().Title, StoredProfile(c))) {
                c.Image->setVisible(false);
                form->accept();
            }
        });
    });
    QObject::connect(c.Export, &QPushButton::clicked, form, [menu] { menu->popup(QCursor::pos()); });
    QObject::connect(exportToFile, &QAction::triggered, form, [=] {
        RunGuarded(sender, [&] {
            const TFields f = form->Collect();
            ExportProfile(actions.Kind, actions.Lines(f, StoredProfile(c)), f.Title, StoredProfile(c));
        });
    });
    QObject::connect(send, &QAction::triggered, form, [=] {
        RunGuarded(sender,
                   [&] { SendProfile(actions.Kind, actions.Lines(form->Collect(), StoredProfile(c))); });
    });
}

// Opening from the menu with the editor's preset (else nothing): its caption, whether the title
// may be changed, Delete, and the fields. True when there was one.
template <class TForm, class TPreset, class TFields>
bool ApplyProfilePreset(TForm* form, const TDialogPreset& preset, const TProfileEditorControls& c,
                        TFields (*fieldsOf)(const TPreset&)) {
    const auto* p = std::get_if<TPreset>(&preset);
    if (!p)
        return false;
    form->setWindowTitle(p->Caption);
    ShowReadOnly(c.Title, p->TitleReadOnly);
    c.Delete->setEnabled(p->DeleteEnabled);
    form->Fill(fieldsOf(*p));
    return true;
}

// The check after every edit: the warning picture, Save and Export.
template <class TFields>
void ShowProfileCheck(const TFields& fields, const TProfileEditorControls& c,
                      const TProfileEditorActions<TFields>& actions) {
    const TProfileCheck check = actions.Check(fields, StoredProfile(c));
    ShowTitleCheck(c.Image, check.Title);
    c.Save->setEnabled(check.SaveEnabled);
    c.Export->setEnabled(check.SaveEnabled);
}

} // namespace kx
