#pragma once
// The screen of the monitor: message dialogs, file choosers, bring-to-front and the clipboard
// with Qt widgets.

#include "monitor/core/base/UserInterface.h"

namespace kx {

class TQtUserInterface final : public TUserInterface {
public:
    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    TModalResult MessageBox(const QString& text, const QString& caption, TMsgDlgButtons buttons) override;
    QString OpenFileName(const QString& caption, const QString& folder, const QString& filter) override;
    QString SaveFileName(const QString& caption, const QString& fileName, const QString& filter) override;
    QString SelectFolder(const QString& caption, const QString& folder) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    void BringToFront() override;
    void SetClipboardText(const QString& text) override;
    QString ClipboardText() override;
};

} // namespace kx
