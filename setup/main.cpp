// The installer's program entry.

#include "setup/core/SetupCore.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without an appended archive there is nothing to show.
    if (!kx::setup::HasWork())
        return 0;
    return QApplication::exec();
}
