// The tray menu's commands that open something outside the program: help, the router's web
// interface, and the picture of the desktop's default web browser.

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/base/WebPage.h"
#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/tray/TrayMenu.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace kx {

namespace {

// GoTo1 shows this picture whenever no icon of the default browser can be found.
constexpr int kFixedWebPicture = 4;
constexpr int kBrowserPicture = 24;

// An unset, empty or relative value yields the fallback, since only an absolute path is accepted.
QString EnvFolder(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : fallback;
}

// Empty and relative parts are dropped and the order is kept: "/a:b::/c" gives "/a" and "/c".
QStringList EnvFolders(const char* name, const QString& fallback) {
    QStringList folders;
    for (const QString& f : qEnvironmentVariable(name, fallback).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(f))
            folders << f;
    return folders;
}

// The desktop entry of the default handler of http links, as the freedesktop.org MIME
// applications rules find it; empty when none is set.
QString DefaultBrowserEntry() {
    const QString home = QDir::homePath();
    const QString configHome = EnvFolder("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    const QString dataHome = EnvFolder("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    const QStringList dataDirs = EnvFolders("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    // The lists are gathered by precedence: the user's configuration, the system's configuration,
    // the user's data folder, then the system's data folders.
    QStringList lists{configHome + QStringLiteral("/mimeapps.list")};
    for (const QString& f : EnvFolders("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        lists << f + QStringLiteral("/mimeapps.list");
    lists << dataHome + QStringLiteral("/applications/mimeapps.list");
    for (const QString& f : dataDirs)
        lists << f + QStringLiteral("/applications/mimeapps.list");

    QString id;
    for (const QString& list : lists) {
        if (!QFileInfo(list).isFile())
            continue;
        const TMemIniFile ini(list);
        // The value may name several entries separated by semicolons, the preferred one first:
        // "a.desktop;b.desktop;" gives "a.desktop".
        id = ini.ReadString(QStringLiteral("Default Applications"), QStringLiteral("x-scheme-handler/http"),
                            QString())
                 .section(QLatin1Char(';'), 0, 0)
                 .trimmed();
        // The first list that names a handler decides; later ones are not read, even if no file is
        // found for its id.
        if (!id.isEmpty())
            break;
    }
    // The id becomes part of a path below, so it must be a bare file name that cannot lead out of
    // the applications folders.
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1String("..")))
        return {};
    // The user's folder is searched first, so a personal copy of an entry wins over the installed
    // one.
    QStringList folders{dataHome};
    folders << dataDirs;
    for (const QString& folder : folders) {
        const QString entry = folder + QStringLiteral("/applications/") + id;
        if (QFileInfo(entry).isFile())
            return entry;
    }
    return {};
}

void ShowHelpTopic(const QString& topic) {
    const QUrl link = HelpTopicLink(topic);
    if (!link.isLocalFile()) {
        OpenWebPage(link);
        return;
    }
    const QString page = link.toLocalFile();
    if (!QFileInfo(page).isFile() || !OpenWebPage(link))
        UserInterface().MessageDlg(Language().Msg_HelpMissing + QLatin1Char(' ') + page,
                                   TMsgDlgType::Information, TMsgDlgButtons::OK);
}

} // namespace

void SetBrowserIcon() {
    MenuItem& goTo = TrayShownUnit().Menu.GoTo1;
    TrayMenuState& t = TrayMenuUnit();
    t.BrowserIconName.clear();
    goTo.ImageIndex = kFixedWebPicture;
    const QString entry = DefaultBrowserEntry();
    if (entry.isEmpty())
        return;
    const TMemIniFile desktop(entry);
    const QString icon =
        desktop.ReadString(QStringLiteral("Desktop Entry"), QStringLiteral("Icon"), QString());
    if (icon.isEmpty())
        return;
    t.BrowserIconName = icon;
    goTo.ImageIndex = kBrowserPicture;
}

void Options1Click() {
    frmSettings::ShowSettings();
    UserInterface().BringToFront();
}

void Help1Click() {
    ShowHelpTopic(Language().Help_Index);
}

void Action1Execute() {
    Help1Click();
}

void GoTo1Click() {
    frmSettings::State& s = frmSettings::Unit();
    // With the settings window open, its controls are collected first, so the address follows what
    // it shows.
    if (s.Window.View && s.Window.View->SettingsVisible())
        frmSettings::CollectControls();
    // User name and password stay out of the address.
    QString address = QStringLiteral("http://") + s.Window.Fields.RouterAddress.Text.trimmed();
    const QString port = s.Window.Fields.RouterPort.Text.trimmed();
    // The colon is added only with a port: "8080" appends ":8080" before the final slash, an empty
    // field just the slash.
    if (!port.isEmpty())
        address += QLatin1Char(':') + port;
    address += QLatin1Char('/');
    OpenWebPage(QUrl(address));
}

} // namespace kx
