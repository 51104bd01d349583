// main() of the form tests: the monitor's own application object on the offscreen platform.

#include "monitor/dialogs/Application.h"

#include <QtGlobal>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Also when the test list is read at build time, without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kx::TApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
