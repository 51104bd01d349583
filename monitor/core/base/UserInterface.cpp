#include "monitor/core/base/UserInterface.h"

#include <cstdio>

namespace kx {

TUserInterface::~TUserInterface() = default;

TModalResult DismissedAnswer(TMsgDlgButtons buttons) {
    switch (buttons) {
    case TMsgDlgButtons::OK:
        return TModalResult::OK;
    case TMsgDlgButtons::YesNo:
        return TModalResult::No;
    case TMsgDlgButtons::OKCancel:
    case TMsgDlgButtons::YesNoCancel:
        break;
    }
    return TModalResult::Cancel;
}

namespace {

// Used before the program installs its own, and by programs that have no screen.
class TNoScreenInterface final : public TUserInterface {
public:
    TModalResult MessageDlg(const QString& text, TMsgDlgType, TMsgDlgButtons buttons) override {
        std::fprintf(stderr, "Kestrix: %s\n", qUtf8Printable(text));
        return DismissedAnswer(buttons);
    }
    TModalResult MessageBox(const QString& text, const QString& caption, TMsgDlgButtons buttons) override {
        std::fprintf(stderr, "Kestrix: %s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
        return DismissedAnswer(buttons);
    }
    QString OpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString SelectFolder(const QString&, const QString&) override { return {}; }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    void BringToFront() override {}
    void SetClipboardText(const QString& text) override { clipboard_ = text; }
    QString ClipboardText() override { return clipboard_; }

private:
    QString clipboard_;
};

TUserInterface*& Installed() {
    static TUserInterface* ui = nullptr;
    return ui;
}

} // namespace

TUserInterface& UserInterface() {
    static TNoScreenInterface noScreen;
    TUserInterface* ui = Installed();
    return ui ? *ui : noScreen;
}

void SetUserInterface(TUserInterface* ui) {
    Installed() = ui;
}

} // namespace kx
