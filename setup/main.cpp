// The installer's program entry: installs the archive appended to this program file.

#include "setup/QtSetupUserInterface.h"
#include "setup/frmInfos.h"
#include "setup/frmMain.h"

#include "platform/ProgramPaths.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Setup"));
    kx::setup::TQtSetupUserInterface ui;
    kx::setup::TMain Main(ui, kx::ProgramPath());
    ui.SetOwner(&Main);
    kx::setup::TInfos Infos(ui, &Main);
    Main.SetInfos(&Infos);
    Main.show();
    return QApplication::exec();
}
