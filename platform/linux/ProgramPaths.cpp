#include "platform/ProgramPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

namespace kx {

namespace {

struct State {
    QMutex lock;
    QString overridePath;
    QString realPath;
};

State& state() {
    static State s;
    return s;
}

} // namespace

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
    // The base directory spec says a relative value is to be ignored.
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
