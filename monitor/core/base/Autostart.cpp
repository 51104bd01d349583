#include "monitor/core/base/Autostart.h"

#include "monitor/core/base/XdgDesktop.h"
#include "platform/ProgramPaths.h"

namespace kx {

QString AutostartEntryPath() {
    return ConfigFolder() + QStringLiteral("/autostart/Kestrix.desktop");
}

void WriteAutostartEntry(bool enabled) {
    const QString path = AutostartEntryPath();
    if (!enabled) {
        RemoveFileIfPresent(path);
        return;
    }
    const std::optional<QString> program = QuoteExecArgument(ProgramPath());
    if (!program)
        throw EDesktopFileError(QStringLiteral("cannot write %1: the program path holds a control character")
                                    .arg(path)
                                    .toStdString());
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Kestrix\n"
                                         "Exec=%1 \"NoSound\"\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(*program);
    WriteFileIfChanged(path, entry.toUtf8());
}

} // namespace kx
