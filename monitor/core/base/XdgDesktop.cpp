#include "monitor/core/base/XdgDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kx {

namespace {
[[noreturn]] void Fail(const QString& what, const QString& path, const QString& reason) {
    throw EDesktopFileError(QStringLiteral("cannot %1 %2: %3").arg(what, path, reason).toStdString());
}
} // namespace

QString DataHomeFolder() {
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && xdg.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(xdg);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share"));
}

std::optional<QString> QuoteExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%'); // "%%" is a literal percent sign, not a field code
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // The string escapes of the file come on top of the quoting rules.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

QString EscapeDesktopString(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

bool WriteFileIfChanged(const QString& path, const QByteArray& data) {
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == data)
        return false;
    current.close();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        Fail(QStringLiteral("create the folder"), folder, QStringLiteral("not writable"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("write"), path, file.errorString());
    file.write(data);
    if (!file.commit())
        Fail(QStringLiteral("write"), path, file.errorString());
    return true;
}

void RemoveFileIfPresent(const QString& path) {
    QFile file(path);
    if (file.exists() && !file.remove())
        Fail(QStringLiteral("remove"), path, file.errorString());
}

} // namespace kx
