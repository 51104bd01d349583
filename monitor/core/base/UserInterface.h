#pragma once
// How the monitor's logic reaches the screen: message dialogs and questions, file choosers,
// bringing the program to the front and the clipboard. The program installs its Qt
// implementation at start; tests install a scripted fake. Call only from the main thread.

#include <QString>

namespace kx {

// The kind of a message dialog: its icon and caption.
enum class TMsgDlgType { Warning, Error, Information, Confirmation };

// The button sets in use.
enum class TMsgDlgButtons { OK, OKCancel, YesNo, YesNoCancel };

// What the user chose. A dialog closed without a choice gives Cancel (No for YesNo).
enum class TModalResult { OK, Cancel, Yes, No };

class TUserInterface {
public:
    virtual ~TUserInterface();

    // A message dialog of the given kind (MessageDlg); shown modally, returns the choice.
    virtual TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
    // A plain message box with its own caption and no owner window (Application.MessageBox).
    virtual TModalResult MessageBox(const QString& text, const QString& caption, TMsgDlgButtons buttons) = 0;

    // File and folder choosers; each returns the chosen path, or empty when the user cancelled.
    // Filter is in the form "Router profiles (*.kxr_def *.kxr);;All files (*)".
    virtual QString OpenFileName(const QString& caption, const QString& folder, const QString& filter) = 0;
    virtual QString SaveFileName(const QString& caption, const QString& fileName, const QString& filter) = 0;
    virtual QString SelectFolder(const QString& caption, const QString& folder) = 0;
    // A one-line input box (InputQuery): true and Value changed when the user pressed OK;
    // Cancel leaves Value as it was.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;

    // Raises the program's visible windows and gives them the focus (Application.BringToFront).
    virtual void BringToFront() = 0;

    virtual void SetClipboardText(const QString& text) = 0;
    virtual QString ClipboardText() = 0;
};

// The answer of a dialog closed without a choice: OK for OK alone, No for Yes/No, else Cancel.
TModalResult DismissedAnswer(TMsgDlgButtons buttons);

// The interface in use. Until one is installed: one without a screen, which writes each message
// to standard error and answers every question with Cancel (No for YesNo).
TUserInterface& UserInterface();

// Installs Ui (not owned; it must outlive its use) for the whole process; nullptr restores the
// one without a screen.
void SetUserInterface(TUserInterface* ui);

} // namespace kx
