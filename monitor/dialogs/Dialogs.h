#pragma once
// Every dialog of the monitor, registered with the launcher of the logic: one line each in
// Dialogs.cpp. A dialog is a QDialog frmX.{h,cpp,ui} whose code only fills its controls from the
// fields of its logic unit (monitor/core/forms/X), collects them back and wires its buttons
// through RunGuarded, Save and Abort through SaveAbort.h; it is constructed from its preset (or
// without one), shown modally and released.

#include "monitor/core/tray/DialogLaunch.h"

#include <concepts>
#include <memory>

namespace kx {

// Installs every dialog that is part of the program.
void RegisterDialogs();
// The forms that live from start to exit (the Info window, the keep-online form), and their end.
void CreateStartForms();
void ReleaseStartForms();

// Shows the form modally. The result is the form's ResultFlag() where it has one, else 0.
template <class TForm> int RunModalForm(TForm& form) {
    form.exec();
    if constexpr (requires {
                      { form.ResultFlag() } -> std::convertible_to<int>;
                  })
        return static_cast<int>(form.ResultFlag());
    else
        return 0;
}

// Creates TForm from the preset (or without one), shows it modally (RunModalForm) and releases it.
template <class TForm> int ShowModalForm(const TDialogPreset& preset) {
    if constexpr (std::constructible_from<TForm, const TDialogPreset&>) {
        TForm form(preset);
        return RunModalForm(form);
    } else {
        TForm form;
        return RunModalForm(form);
    }
}

template <class TForm> void RegisterForm(TDialog dialog) {
    RegisterDialog(dialog, &ShowModalForm<TForm>);
}

// A form that lives from start to exit (created in CreateStartForms): shown modally each time
// it is opened, and never released here.
template <class TForm> void RegisterStartForm(TDialog dialog, const std::unique_ptr<TForm>& form) {
    RegisterDialog(dialog, [&form](const TDialogPreset&) {
        if (form)
            form->exec();
        return 0;
    });
}

} // namespace kx
