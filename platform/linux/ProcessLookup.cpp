#include "platform/ProcessLookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kx {

namespace {

// Command lines and names are short; this is only a bound for a broken file.
constexpr qint64 kMaxProcFileBytes = 64 * 1024;

QByteArray ReadProcFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(kMaxProcFileBytes);
}

// The program as the command line names it: its first word.
QString CommandNameOf(const QString& processFolder) {
    const QByteArray cmdline = ReadProcFile(processFolder + QStringLiteral("/cmdline"));
    const qsizetype end = cmdline.indexOf('\0');
    return QString::fromLocal8Bit(end < 0 ? cmdline : cmdline.left(end));
}

QString ProgramPathOf(const QString& processFolder) {
    QString exe = QFileInfo(processFolder + QStringLiteral("/exe")).symLinkTarget();
    if (!exe.isEmpty()) {
        // A program file replaced while it runs.
        static const QString deleted = QStringLiteral(" (deleted)");
        if (exe.endsWith(deleted))
            exe.chop(deleted.size());
        return exe;
    }
    const QString first = CommandNameOf(processFolder);
    if (!first.isEmpty())
        return first;
    return QString::fromLocal8Bit(ReadProcFile(processFolder + QStringLiteral("/comm")).trimmed());
}

QString FileNamePart(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace

QList<TProcessEntry> GetProcessList(const QString& procRoot) {
    QList<TProcessEntry> list;
    const QStringList names = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric || pid <= 0)
            continue;
        // A process that ended during the walk leaves nothing readable.
        const QString folder = procRoot + QLatin1Char('/') + name;
        const QString path = ProgramPathOf(folder);
        if (!path.isEmpty())
            list.append({pid, path, CommandNameOf(folder)});
    }
    std::sort(list.begin(), list.end(),
              [](const TProcessEntry& a, const TProcessEntry& b) { return a.ProcessId < b.ProcessId; });
    return list;
}

void FindProcessPath(const QString& exeName, QString& path, const QString& procRoot) {
    path.clear();
    if (exeName.isEmpty())
        return;
    const auto matches = [&exeName](const QString& name) {
        return !name.isEmpty() && (name.compare(exeName, Qt::CaseInsensitive) == 0 ||
                                   FileNamePart(name).compare(exeName, Qt::CaseInsensitive) == 0);
    };
    const QList<TProcessEntry> list = GetProcessList(procRoot);
    for (const TProcessEntry& e : list) {
        if (matches(e.Path))
            path = e.Path;
    }
    if (!path.isEmpty())
        return;
    // A program run through a loader or an interpreter shows that as its file; its command line
    // still names it.
    for (const TProcessEntry& e : list) {
        if (matches(e.CommandName)) {
            path = e.CommandName;
            return;
        }
    }
}

} // namespace kx
