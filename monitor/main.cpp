// ProgramMain of the monitor.

#include "monitor/core/app/EndSignals.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/tray/TrayMenu.h"
#include "monitor/dialogs/Application.h"
#include "monitor/dialogs/Dialogs.h"
#include "monitor/dialogs/QtUserInterface.h"
#include "monitor/dialogs/TrayIconView.h"
#include "monitor/dialogs/TrayMenuView.h"
#include "monitor/dialogs/frmSettings.h"
#include "platform/DesktopSoundPlayer.h"

#include "common/LanguageText.h"
#include "monitor/core/base/StartupFlags.h"

#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QSystemTrayIcon>

#include <cstdio>

int main(int argc, char** argv) {
    // Taken before the toolkit removes the options it knows, so that every parameter counts.
    QStringList params;
    for (int i = 1; i < argc; ++i)
        params << QFile::decodeName(argv[i]);

    kx::FilterToolkitNoise();
    kx::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kestrix"));
    // The program lives in the tray; hiding or closing a window never ends it.
    app.setQuitOnLastWindowClosed(false);
    kx::StartupUnit().Params = params;
    if (!kx::LoadToolkitTranslations())
        std::fprintf(stderr, "Kestrix: Qt's German texts cannot be loaded (package qt6-translations-l10n)\n");

    kx::TQtUserInterface screen;
    kx::SetUserInterface(&screen);
    // The event sounds and the tray icon, before the start-up plays and shows them.
    kx::TDesktopSoundPlayer sound;
    kx::SetSoundPlayer(&sound);
    kx::TTrayIconView tray;
    // Without any screen (the offscreen platform of a headless run) no window could stand in.
    kx::TrayIconUnit().TrayAvailable = [] {
        return QSystemTrayIcon::isSystemTrayAvailable() ||
               QGuiApplication::platformName() == QLatin1String("offscreen");
    };
    kx::TTrayPopupMenu trayMenu;
    tray.SetPopupMenu(&trayMenu);
    kx::RegisterDialogs();
    // Before the start-up, which may already wait for the network when the session ends.
    kx::RunGuarded(QStringLiteral("TSettings"), [] { kx::InstallEndSignals(); });
    int code = 0;
    {
        kx::TSettings Settings;
        if (const std::optional<int> end = Settings.EndCode()) {
            code = *end;
        } else {
            kx::CreateStartForms();
            // A stored value that breaks the refresh is an error in the event log, not the end.
            kx::RunGuarded(QStringLiteral("TSettings"), [] { kx::UpdateMenu(); });
            QCoreApplication::processEvents();
            code = QCoreApplication::exec();
            kx::ReleaseStartForms();
        }
    }
    kx::SetSoundPlayer(nullptr);
    kx::SetUserInterface(nullptr);
    return code;
}
