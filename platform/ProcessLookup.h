#pragma once
// Whether a program runs, and where its file lies, given only the program's file name: a walk of
// the process table (/proc).

#include <QList>
#include <QString>

namespace kx {

struct TProcessEntry {
    qint64 ProcessId = 0;
    // The program file as the process table gives it: the target of /proc/<pid>/exe, or, where
    // that cannot be read (another user's process), the first word of its command line, or else
    // its short name.
    QString Path;
    QString CommandName; // the first word of its command line, empty when it cannot be read
};

// Every process of ProcRoot ("/proc", or a copy of its layout in tests), in ascending id order.
QList<TProcessEntry> GetProcessList(const QString& procRoot = QStringLiteral("/proc"));

// Path := the path of a running process whose file name is ExeName, compared without case, either
// with the whole path or with its file-name part (after the last "/" or "\", so that programs run
// through a Windows loader match too); empty when none runs. The last match in the list wins.
// When no program file matches, the first process whose command line names ExeName that way
// gives its first word.
void FindProcessPath(const QString& exeName, QString& path,
                     const QString& procRoot = QStringLiteral("/proc"));

} // namespace kx
