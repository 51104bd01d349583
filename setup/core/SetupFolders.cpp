/*
 * Works out the per-user folders behind the list file's placeholders, puts them into a target path
 * and creates that path. The setup code calls these in that order, with the user's confirmation
 * before MyMkDir.
 */
#include "setup/core/SetupFolders.h"

#include "setup/core/SetupError.h"
#include "setup/core/Streams.h"

#include "platform/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>

namespace kx::setup {

namespace {

QString WithSlash(QString path) {
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

TSetupFolders ComputeSetupFolders() {
    const QString home = QDir::homePath();
    TSetupFolders f;
    f.Windows = WithSlash(ConfigFolder());
    f.System = WithSlash(home + QStringLiteral("/.local/lib"));
    f.Programs = WithSlash(home + QStringLiteral("/.local/opt"));
    f.Temp = TempFolder();
    return f;
}

QString ExpandFolderPlaceholders(const QString& path, const TSetupFolders& folders) {
    const std::pair<const char*, const QString*> table[] = {
        {"%WINDOWS%", &folders.Windows},
        {"%SYSTEM%", &folders.System},
        {"%PROGRAMS%", &folders.Programs},
        {"%TEMP%", &folders.Temp},
    };
    QString result = path;
    for (const auto& [name, folder] : table) {
        const QString placeholder = QString::fromLatin1(name);
        // The folders end in a slash: %PROGRAMS%App becomes /home/u/.local/opt/App. With
        // %PROGRAMS%/App two slashes meet, which MainInstall later folds with cleanPath.
        if (result.startsWith(placeholder, Qt::CaseInsensitive))
            result = *folder + result.mid(placeholder.size());
    }
    return result;
}

bool MyMkDir(const QString& path) {
    QStringList parts = path.split(QLatin1Char('/'));
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    QString partial;
    for (int i = 0; i < parts.size(); ++i) {
        // For /a/b/ the steps are an empty text, /a and /a/b.
        partial = i == 0 ? parts[0] : partial + QLatin1Char('/') + parts[i];
        // The root alone is never created.
        if (!partial.contains(QLatin1Char('/')) || QFileInfo::exists(partial))
            continue;
        // EEXIST is no error: another process may have just made the level.
        if (::mkdir(QFile::encodeName(partial).constData(), 0777) != 0 && errno != EEXIST)
            throw ESetupError(
                QStringLiteral("Cannot create the folder %1: %2").arg(partial, SystemErrorText(errno)));
        // A dangling symbolic link ends here: mkdir reports EEXIST, yet nothing exists behind the
        // link, so the answer is false.
        if (!QFileInfo::exists(partial))
            break;
    }
    return QFileInfo(path).isDir();
}

} // namespace kx::setup
