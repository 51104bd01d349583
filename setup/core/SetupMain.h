#pragma once
// What the installer's main window does, without the window: reading the own archive and its
// list file at start, the install on OK, and the clean-up at close. The form shows the results.

#include "setup/core/ExtraResManager.h"
#include "setup/core/SetupFolders.h"
#include "setup/core/SetupUserInterface.h"

#include "platform/IniFile.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

namespace kx::setup {

// The unit variables of frmMain.
struct TMainState {
    TSetupFolders Folders;
    QString PrivateTempFolder; // made for this run, with a trailing "/"
    QString ListFileName;      // PrivateTempFolder + "Setup.~lst"
    std::unique_ptr<TIniFile> SetupIni;
    TExtraResManager ExtraResManager1;
    bool HasArchive = false;
    QString ArchiveProblem; // why there is none
    QString AutoStart;      // a plain file name, or empty
    // The program file as it was when its archive was checked: device, inode, size, change times.
    std::array<qint64, 5> ArchiveStamp{};
};

// What FormCreate puts on the window.
struct TMainView {
    QString Caption;
    QString Path;
    QStringList InfoLines;
    bool ShowCompressedBadge = false;
    QString AutoStart; // empty: CheckBox2 hidden
    bool Locked = false;
};

// Reads ProgramFile's archive and list file, opens the readme. Raises ESetupError when the
// private temporary folder cannot be made.
TMainView MainFormCreate(TMainState& state, const QString& programFile, TSetupUserInterface& ui);

enum class TInstallOutcome { Installed, Declined, Failed };

// The OK button: asks for and creates a missing folder, copies the files, reports the count and
// starts AutoStart when StartAfter. Every message goes through Ui.
TInstallOutcome MainInstall(TMainState& state, const QString& programFile, const QString& folderText,
                            bool startAfter, TSetupUserInterface& ui);

// Closes the list file and deletes it (a readme stays).
void MainFormClose(TMainState& state);

// Text with control characters shown as \xNN, for messages about names from outside.
QString PrintableName(const QString& name);

} // namespace kx::setup
