#pragma once
// A scripted stand-in for the screen: records every message and question, answers from a queue
// (Cancel, or No for Yes/No, once the queue is empty) and keeps a clipboard of its own.
// Installed for its lifetime; header-only, so a test that uses it links only kx_core.

#include "monitor/core/base/UserInterface.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

namespace kx::test {

class FakeUserInterface final : public TUserInterface {
public:
    struct Shown {
        QString text;
        QString caption; // MessageBox only
        bool plainBox = false;
        TMsgDlgType type = TMsgDlgType::Information;
        TMsgDlgButtons buttons = TMsgDlgButtons::OK;
    };

    FakeUserInterface() { SetUserInterface(this); }
    ~FakeUserInterface() override { SetUserInterface(nullptr); }
    FakeUserInterface(const FakeUserInterface&) = delete;
    FakeUserInterface& operator=(const FakeUserInterface&) = delete;

    // Answers of the next questions, in order.
    std::deque<TModalResult> answers;
    // Paths the next file or folder choosers return, in order (empty when the queue is empty).
    std::deque<QString> chosenPaths;
    // Texts the next input boxes are answered with, in order.
    std::deque<QString> inputTexts;
    QStringList inputPrompts;

    std::vector<Shown> shown;
    QStringList chooserCaptions;
    int bringToFrontCount = 0;
    QString clipboard;

    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override {
        shown.push_back({text, QString(), false, type, buttons});
        return Answer(buttons);
    }
    TModalResult MessageBox(const QString& text, const QString& caption, TMsgDlgButtons buttons) override {
        shown.push_back({text, caption, true, TMsgDlgType::Information, buttons});
        return Answer(buttons);
    }
    QString OpenFileName(const QString& caption, const QString&, const QString&) override {
        return Path(caption);
    }
    QString SaveFileName(const QString& caption, const QString&, const QString&) override {
        return Path(caption);
    }
    QString SelectFolder(const QString& caption, const QString&) override { return Path(caption); }
    // Answers the next input box with the front of InputTexts (OK), or cancels when it is empty.
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override {
        inputPrompts << caption + QStringLiteral(": ") + prompt;
        if (inputTexts.empty())
            return false;
        value = inputTexts.front();
        inputTexts.pop_front();
        return true;
    }
    void BringToFront() override { ++bringToFrontCount; }
    void SetClipboardText(const QString& text) override { clipboard = text; }
    QString ClipboardText() override { return clipboard; }

private:
    TModalResult Answer(TMsgDlgButtons buttons) {
        if (!answers.empty()) {
            const TModalResult a = answers.front();
            answers.pop_front();
            return a;
        }
        return DismissedAnswer(buttons);
    }
    QString Path(const QString& caption) {
        chooserCaptions << caption;
        if (chosenPaths.empty())
            return {};
        const QString p = chosenPaths.front();
        chosenPaths.pop_front();
        return p;
    }
};

} // namespace kx::test
