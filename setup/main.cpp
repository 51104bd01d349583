// The installer's program entry: installs the archive appended to this program file.

#include "setup/QtSetupUserInterface.h"
#include "setup/frmInfos.h"
#include "setup/frmMain.h"

#include "common/LanguageText.h"
#include "platform/ProgramPaths.h"

#include <QApplication>

#include <cstdio>

// Shows the main window for the running program file and runs Qt's event loop. The order of the
// locals matters: ui outlives the windows that refer to it, and Infos, declared after its parent
// Main, is destroyed first, so Main does not delete a stack object. Translations are loaded
// earlier because the constructor of Main can already show a message.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Setup"));
    if (!kx::LoadToolkitTranslations())
        std::fprintf(stderr, "setup: Qt's German texts cannot be loaded (package qt6-translations-l10n)\n");
    kx::setup::TQtSetupUserInterface ui;
    kx::setup::TMain Main(ui, kx::ProgramPath());
    ui.SetOwner(&Main);
    kx::setup::TInfos Infos(ui, &Main);
    Main.SetInfos(&Infos);
    Main.show();
    return QApplication::exec();
}
