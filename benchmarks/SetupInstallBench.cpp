// kx_setup_install_bench <installer> <existing target folder>: reads the installer's archive and
// checks its digest, as setup does at start, then installs it, as setup's OK button does. Prints
// the count and both times; the last line is the install time alone in seconds.

#include "setup/core/ExtraResManager.h"
#include "setup/core/InstallFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: kx_setup_install_bench <installer> <target folder>\n");
        return 2;
    }
    QString target = args[2];
    if (!target.endsWith(QLatin1Char('/')))
        target += QLatin1Char('/');
    try {
        QElapsedTimer timer;
        timer.start();
        kx::TExtraResManager manager;
        manager.LoadFromFile(args[1], true);
        if (const auto bad = kx::setup::FindUnsafeEntryName(manager.Resources())) {
            std::fprintf(stderr, "unsafe entry name: %s\n", qPrintable(*bad));
            return 1;
        }
        const double loaded = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        const int count = kx::setup::InstallEntries(manager.Resources(), target);
        const double installed = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        std::printf("archive read and checked in %.3f s; %d files installed in %.3f s\n%.3f\n", loaded, count,
                    installed, installed);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kx_setup_install_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
