#pragma once
// The Save and Abort buttons of a dialog, written once for every form: their captions from the
// language table and what a click does. The form (with Fill and Collect) names its buttons and
// hands over its unit's Save and Abort (monitor/core/forms/X.h).

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/logs/GuardedCall.h"

#include <QDialog>
#include <QPushButton>
#include <QString>

#include <cstddef>
#include <type_traits>

namespace kx {

// Save(Form->Collect()) runs as one store transaction (RunSave) under Sender; the form closes only
// when it saved, else it stays open with what was typed.
template <class TForm, class FSave>
void WireSave(TForm* form, const QString& sender, QPushButton* button, FSave save,
              QString LanguageTable::*caption = &LanguageTable::Btn_Save) {
    button->setText(Language().*caption);
    QObject::connect(button, &QPushButton::clicked, form, [form, sender, save] {
        if (RunSave(sender, [&] { save(form->Collect()); }))
            form->accept();
    });
}

// Abort() runs guarded under Sender (none: Abort only closes); fields that it returns, the stored
// values again, are filled. The form closes in any case, and past its own reject(): a form that
// keeps its edits for a close box does not keep them for Abort.
template <class TForm, class FAbort = std::nullptr_t>
void WireAbort(TForm* form, const QString& sender, QPushButton* button, FAbort abort = nullptr) {
    button->setText(Language().Btn_Abort);
    QObject::connect(button, &QPushButton::clicked, form, [form, sender, abort] {
        if constexpr (!std::is_null_pointer_v<FAbort>) {
            RunGuarded(sender, [&] {
                if constexpr (std::is_void_v<std::invoke_result_t<FAbort>>)
                    abort();
                else
                    form->Fill(abort());
            });
        }
        form->QDialog::reject();
    });
}

template <class TForm, class FSave, class FAbort = std::nullptr_t>
void WireSaveAbort(TForm* form, const QString& sender, QPushButton* saveButton, QPushButton* abortButton,
                   FSave save, FAbort abort = nullptr) {
    WireSave(form, sender, saveButton, save);
    WireAbort(form, sender, abortButton, abort);
}

} // namespace kx
