#include "monitor/core/base/FileTypes.h"

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/MonitorResources.h"
#include "monitor/core/base/XdgDesktop.h"
#include "platform/ProgramPaths.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace kx {

namespace {

constexpr int kToolTimeoutMs = 10000;

// The desktop reads packages and entries through caches; a missing tool leaves them to be
// picked up at the next rebuild.
void RunCacheTool(const QString& tool, const QString& folder) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return;
    QProcess p;
    p.start(program, {folder});
    if (!p.waitForFinished(kToolTimeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        std::fprintf(stderr, "Kestrix: %s %s did not finish\n", qUtf8Printable(tool), qUtf8Printable(folder));
    }
}

QString IconName(int iconIndex) {
    return QStringLiteral("Kestrix-MAINICON%1").arg(iconIndex);
}

// The program's own pictures of the file type, in the user's icon theme.
bool ExportIcon(int iconIndex) {
    InitMonitorResources();
    bool changed = false;
    for (const int size : {16, 32, 48}) {
        QFile picture(QStringLiteral(":/monitor/icons/app/%1/MAINICON%2.png").arg(size).arg(iconIndex));
        if (!picture.open(QIODevice::ReadOnly))
            continue;
        changed |= WriteFileIfChanged(DataHomeFolder() +
                                          QStringLiteral("/icons/hicolor/%1x%1/mimetypes/").arg(size) +
                                          IconName(iconIndex) + QStringLiteral(".png"),
                                      picture.readAll());
    }
    return changed;
}

} // namespace

QString FileTypeMimeType(const QString& ext) {
    return QStringLiteral("application/x-") + ext + QStringLiteral("file");
}

QString FileTypeMimePackagePath(const QString& ext) {
    return DataHomeFolder() + QStringLiteral("/mime/packages/Kestrix-") + ext + QStringLiteral(".xml");
}

QString FileTypeDesktopEntryPath(const QString& ext) {
    return DataHomeFolder() + QStringLiteral("/applications/Kestrix-") + ext + QStringLiteral(".desktop");
}

void RegisterFileType(const QString& ext, const QString& exePath, int iconIndex, const QString& description) {
    const std::optional<QString> program = QuoteExecArgument(exePath);
    if (!program)
        throw EDesktopFileError(
            QStringLiteral("cannot register .%1 files: the program path holds a control character")
                .arg(ext)
                .toStdString());
    const QString mime = FileTypeMimeType(ext);
    const QString package =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"%1\">\n"
                       "    <comment>%2</comment>\n"
                       "    <icon name=\"%3\"/>\n"
                       "    <glob pattern=\"*.%4\"/>\n"
                       "  </mime-type>\n"
                       "</mime-info>\n")
            .arg(mime, description.toHtmlEscaped(), IconName(iconIndex), ext);
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Kestrix\n"
                                         "Comment=%1\n"
                                         "Exec=%2 %f\n"
                                         "MimeType=%3;\n"
                                         "NoDisplay=true\n")
                              .arg(EscapeDesktopString(description), *program, mime);
    const bool iconChanged = ExportIcon(iconIndex);
    const bool packageChanged = WriteFileIfChanged(FileTypeMimePackagePath(ext), package.toUtf8());
    const bool entryChanged = WriteFileIfChanged(FileTypeDesktopEntryPath(ext), entry.toUtf8());
    if (packageChanged || iconChanged)
        RunCacheTool(QStringLiteral("update-mime-database"), DataHomeFolder() + QStringLiteral("/mime"));
    if (entryChanged)
        RunCacheTool(QStringLiteral("update-desktop-database"),
                     DataHomeFolder() + QStringLiteral("/applications"));
}

void UnregisterProfileFileTypes() {
    for (int i = 0; i < 4; ++i) {
        const QString ext = QString::fromLatin1(kProfileExtensions[i]);
        RemoveFileIfPresent(FileTypeMimePackagePath(ext));
        RemoveFileIfPresent(FileTypeDesktopEntryPath(ext));
        for (const int size : {16, 32, 48})
            RemoveFileIfPresent(DataHomeFolder() +
                                QStringLiteral("/icons/hicolor/%1x%1/mimetypes/").arg(size) +
                                IconName(i + 1) + QStringLiteral(".png"));
    }
    RunCacheTool(QStringLiteral("update-mime-database"), DataHomeFolder() + QStringLiteral("/mime"));
    RunCacheTool(QStringLiteral("update-desktop-database"),
                 DataHomeFolder() + QStringLiteral("/applications"));
}

void RegisterProfileFileTypes() {
    LanguageTable& t = Language();
    LoadFileTypeTexts(t);
    const QString exe = ProgramPath();
    const QString LanguageTable::*descriptions[4] = {
        &LanguageTable::Fil_RouterProfile, &LanguageTable::Fil_DynDNSProfile,
        &LanguageTable::Fil_ScriptProfile, &LanguageTable::Fil_LanguageProfile};
    for (int i = 0; i < 4; ++i)
        RegisterFileType(QString::fromLatin1(kProfileExtensions[i]), exe, i + 1, t.*descriptions[i]);
}

} // namespace kx
