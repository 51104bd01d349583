// ProgramMain of the monitor.

#include "monitor/core/LanguageTable.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kx::LoadLanguage(kx::Language());
    // The tray program joins here with the start-up; until then the monitor loads its texts and ends.
    return 0;
}
