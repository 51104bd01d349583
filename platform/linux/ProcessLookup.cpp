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

QString ProgramPathOf(const QString& processFolder) {
    QString exe = QFileInfo(processFolder + QStringLiteral("/exe")).symLinkTarget();
    if (!exe.isEmpty()) {
        // A program file replaced while it runs.
        static const QString deleted = QStringLiteral(" (deleted)");
        if (exe.endsWith(deleted))
            exe.chop(deleted.size());
        return exe;
    }
    const QByteArray cmdline = ReadProcFile(processFolder + QStringLiteral("/cmdline"));
    const qsizetype end = cmdline.indexOf('\0');
    const QByteArray first = end < 0 ? cmdline : cmdline.left(end);
    if (!first.isEmpty())
        return QString::fromLocal8Bit(first);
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
        const QString path = ProgramPathOf(procRoot + QLatin1Char('/') + name);
        if (!path.isEmpty())
            list.append({pid, path});
    }
    std::sort(list.begin(), list.end(),
              [](const TProcessEntry& a, const TProcessEntry& b) { return a.ProcessId < b.ProcessId; });
    return list;
}

void FindProcessPath(const QString& exeName, QString& path, const QString& procRoot) {
    path.clear();
    if (exeName.isEmpty())
        return;
    for (const TProcessEntry& e : GetProcessList(procRoot)) {
        if (e.Path.compare(exeName, Qt::CaseInsensitive) == 0 ||
            FileNamePart(e.Path).compare(exeName, Qt::CaseInsensitive) == 0)
            path = e.Path;
    }
}

} // namespace kx
