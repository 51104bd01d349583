#pragma once
// The command line of the monitor: the joined parameters, the import flags and the command words.

#include <QString>
#include <QStringList>

namespace kx {

// Parameters 1 to 99, up to the first empty one, joined by single blanks and trimmed; the case
// is kept.
QString JoinCommandLine(const QStringList& params);

struct ImportFlags {
    bool Router = false;
    bool Dns = false;
    bool Script = false;
    bool Language = false;
};
// By the end of the whole joined line, so that a profile path with blanks needs no quotes.
ImportFlags ImportFlagsOf(const QString& commandLine);

// Fills CommandLine and the four import flags of frmSettings::Unit() from its Params.
void ReadCommandLine();

// Parameter N (1-based) as given, empty when there is none.
QString Param(int n);
// The first parameter, lower-cased: the form in which command words are compared.
QString FirstParamLower();
bool AnyImportFlag();

// A full path, the form of a file to write the WAN IP into or a program to start: absolute.
bool IsFullPath(const QString& param);

} // namespace kx
