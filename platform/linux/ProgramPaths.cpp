#include "platform/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

struct State {
    QMutex lock;
    QString overridePath;
    QString realPath;
    QString probedFolder; // the program folder DataFolder last looked at
    bool probedWritable = false;
};

State& state() {
    static State s;
    return s;
}

// Whether a file can be made in Folder. A real attempt, since permission bits say nothing for
// root or on a read-only mount.
bool CanCreateFilesIn(const QString& folder) {
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral(".kestrix-probe-%1").arg(::getpid()));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

QString UserDataFolder() {
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // XDG base directories: a relative value is to be ignored.
    const QString base = !xdg.isEmpty() && xdg.startsWith(QLatin1Char('/'))
                             ? QDir::cleanPath(xdg)
                             : QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share"));
    return base + QStringLiteral("/Kestrix/");
}

} // namespace

QString DataFolder() {
    const QString program = ProgramFolder();
    State& s = state();
    bool writable = false;
    {
        QMutexLocker locker(&s.lock);
        if (s.probedFolder != program) {
            s.probedWritable = CanCreateFilesIn(program);
            s.probedFolder = program;
        }
        writable = s.probedWritable;
    }
    if (writable)
        return program;
    const QString data = UserDataFolder();
    if (!QFileInfo(data).isDir()) {
        QDir().mkpath(data);
        ::chmod(QFile::encodeName(data).constData(), 0700);
    }
    return data;
}

QString DataPathWithExt(const QString& ext) {
    return ChangeFileExt(DataFolder() + ProgramFileName(), ext);
}

QString ProgramPath() {
    State& s = state();
    QMutexLocker locker(&s.lock);
    if (!s.overridePath.isEmpty())
        return s.overridePath;
    if (s.realPath.isEmpty()) {
        // The link names the file even when the program was started through another link.
        s.realPath = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    }
    return s.realPath;
}

QString ProgramFolder() {
    const QString path = ProgramPath();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral("./") : path.left(slash + 1);
}

QString ProgramFileName() {
    const QString path = ProgramPath();
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ChangeFileExt(const QString& path, const QString& ext) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the file name (".config") is not an extension.
    if (dot > slash + 1)
        return path.left(dot) + ext;
    return path + ext;
}

QString ProgramPathWithExt(const QString& ext) {
    return ChangeFileExt(ProgramPath(), ext);
}

QString TempFolder() {
    QString t = QDir::tempPath();
    if (!t.endsWith(QLatin1Char('/')))
        t += QLatin1Char('/');
    return t;
}

QString ConfigFolder() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base directories: a relative value is to be ignored.
    if (!xdg.isEmpty() && xdg.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(xdg);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.config"));
}

void OverrideProgramPath(const QString& path) {
    State& s = state();
    QMutexLocker locker(&s.lock);
    s.overridePath = path;
}

} // namespace kx
