#pragma once
// How the installer's logic reaches the screen and the shell: message dialogs and questions, the
// folder browser, opening a document or web address, starting a program. The program supplies
// the Qt implementation; tests supply a scripted one.

#include <QString>

namespace kx::setup {

enum class TMsgDlgType { Warning, Error, Information, Confirmation };
enum class TMsgDlgButtons { OK, YesNo };
// A dialog closed without a choice gives No for YesNo, OK for OK.
enum class TModalResult { OK, Yes, No };

class TSetupUserInterface {
public:
    virtual ~TSetupUserInterface();
    virtual TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
    // The chosen folder, or empty when the user cancelled.
    virtual QString SelectFolder(const QString& caption, const QString& folder) = 0;
    // A local file (absolute path) or a URL, opened with the desktop's handler.
    virtual void OpenDocument(const QString& fileOrUrl) = 0;
    // Starts Program without arguments in WorkingFolder, detached; false when it could not start.
    virtual bool StartProgram(const QString& program, const QString& workingFolder) = 0;
};

} // namespace kx::setup
