#pragma once
// How this process was started: the command line and what start-up decided from it. Set while
// the program starts, read afterwards.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kx {

// Start-up and the command line: set while the main form is created, read afterwards.
struct StartupFlags {
    QStringList Params; // the program's parameters, as given, without the program itself
    QString CommandLine;
    bool ImportRouterMode = false;
    bool ImportDnsMode = false;
    bool ImportScriptMode = false;
    bool ImportLanguageMode = false;
    int BatchMode = 0;
    int FirstCheck = 0;
    // The title by which other copies find this one.
    QString ApplicationTitle = QStringLiteral("Quorvex (starting)");
    QString HelpFile;
    // The desktop's tray re-adds the icon by itself, so no message number is registered.
    int TaskbarCreatedMsg = 0;
    int FirstRun = 0;    // 1 on a first start or a new program version: the settings window opens
    int ShowWelcome = 0; // 1 on a very first start: the welcome note follows
    QString ProgramVersion;
    // Local date and time when the main form was created.
    QDateTime StartTime;
};

// The flags of this process.
StartupFlags& StartupUnit();

} // namespace kx
