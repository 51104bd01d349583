// kx-setup-builder: appends an installation archive to a copy of the setup program.

#include "tools/setup-builder/ArchiveBuilder.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Appends an installation archive to a copy of the setup program."));
    parser.addHelpOption();
    const QCommandLineOption setupOption(QStringLiteral("setup"), QStringLiteral("The setup program."),
                                         QStringLiteral("file"));
    const QCommandLineOption outputOption(QStringLiteral("output"), QStringLiteral("The installer to write."),
                                          QStringLiteral("file"));
    const QCommandLineOption titleOption(
        QStringLiteral("title"), QStringLiteral("Caption of the setup window."), QStringLiteral("text"));
    const QCommandLineOption pathOption(
        QStringLiteral("path"),
        QStringLiteral("Target folder; may begin with %WINDOWS%, %SYSTEM%, %PROGRAMS% or %TEMP%."),
        QStringLiteral("folder"));
    const QCommandLineOption infoOption(
        QStringLiteral("info"), QStringLiteral("One line of information text."), QStringLiteral("text"));
    const QCommandLineOption autoStartOption(
        QStringLiteral("autostart"), QStringLiteral("Archived file that may be started after installing."),
        QStringLiteral("name"));
    const QCommandLineOption lockedOption(QStringLiteral("locked"),
                                          QStringLiteral("The target folder cannot be changed."));
    const QCommandLineOption compressedOption(
        QStringLiteral("compressed"),
        QStringLiteral("Show the badge saying the programs are compressed with UPX."));
    parser.addOptions({setupOption, outputOption, titleOption, pathOption, infoOption, autoStartOption,
                       lockedOption, compressedOption});
    parser.addPositionalArgument(
        QStringLiteral("files"),
        QStringLiteral("Files to install; one named readme.force is shown, not installed."));
    parser.process(app);

    if (!parser.isSet(setupOption) || !parser.isSet(outputOption)) {
        std::fprintf(stderr, "kx-setup-builder: --setup and --output are needed\n");
        return 2;
    }
    kx::setup::TArchivePlan plan;
    plan.SetupProgram = parser.value(setupOption);
    plan.Output = parser.value(outputOption);
    plan.List.Title = parser.value(titleOption);
    plan.List.Path = parser.value(pathOption);
    plan.List.Info = parser.value(infoOption);
    plan.List.AutoStart = parser.value(autoStartOption);
    plan.List.Locked = parser.isSet(lockedOption);
    plan.List.Compressed = parser.isSet(compressedOption);
    plan.Inputs = parser.positionalArguments();
    try {
        kx::setup::BuildSetupArchive(plan);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kx-setup-builder: %s\n", e.what());
        return 1;
    }
    return 0;
}
