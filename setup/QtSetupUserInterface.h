#pragma once
// The installer's screen and shell on the desktop: Qt message boxes, the folder dialog,
// QDesktopServices for documents and links, detached processes for programs.

#include "setup/core/SetupUserInterface.h"

class QWidget;

namespace kx::setup {

class TQtSetupUserInterface final : public TSetupUserInterface {
public:
    // Dialogs are centred on Owner once it is set.
    void SetOwner(QWidget* owner) { owner_ = owner; }

    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    QString SelectFolder(const QString& caption, const QString& folder) override;
    void OpenDocument(const QString& fileOrUrl) override;
    bool StartProgram(const QString& program, const QString& workingFolder) override;

private:
    QWidget* owner_ = nullptr;
};

} // namespace kx::setup
