#pragma once
// Runs a console program hidden and collects its standard output.

#include <QString>
#include <QStringList>

namespace kx {

struct RunCapturedState {
    int TimeLimitMs = 30000;                // then the program is ended
    qsizetype MaxOutputBytes = 1024 * 1024; // what is read beyond is dropped
};
RunCapturedState& RunCapturedUnit();

// Runs Program with Arguments (never through a shell) in Folder at idle priority, waits for its
// end with the event loop running, and appends its output lines to Lines, without the empty or
// blank lines at the top. True when it ran and ended with exit code 0. A program that cannot be
// started shows a "RunCaptured Error" box with the reason and leaves Lines unchanged. A program
// that is still running at the time limit is ended, and a last line says so after what it
// printed. The program finds the limit in its environment, KX_TIME_LIMIT_MS, to plan within it.
bool RunCaptured(const QString& folder, const QString& program, const QStringList& arguments,
                 QStringList& lines);

} // namespace kx
