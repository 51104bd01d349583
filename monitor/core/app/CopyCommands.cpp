#include "monitor/core/app/CopyCommands.h"

#include "common/LanguageText.h"
#include "monitor/core/base/Autostart.h"
#include "monitor/core/base/FileTypes.h"
#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/base/UserInterface.h"
#include "monitor/core/forms/NewRouter.h"
#include "monitor/core/forms/Routers.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/logs/GuardedCall.h"
#include "monitor/core/settings/RouterDatabase.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsView.h"
#include "monitor/core/settings/SingleInstance.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "monitor/core/tray/Settings.h"
#include "monitor/core/tray/TrayIcon.h"
#include "monitor/core/tray/TrayMenu.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace kx {

namespace {

// The caption by which a copy of this brand is found.
QString CopyCaption() {
    QString brand;
    {
        auto& shared = frmSettings::Unit().Shared;
        QMutexLocker lock(&shared.Lock);
        brand = shared.Router.Brand;
    }
    return Language().Title_Options + QStringLiteral(" (") + brand + QStringLiteral("-Monitor)");
}

// One connection of another copy: the text up to its first NUL (at most kMaxCopyCommand
// characters count), then the answer "0" and the end. A slow or silent sender is dropped.
void Serve(QLocalSocket* socket) {
    CopyCommandState& u = CopyCommandUnit();
    if (u.OpenConnections >= u.MaxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++u.OpenConnections;
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    auto received = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    const auto finish = [socket, done] {
        if (*done)
            return;
        *done = true;
        --CopyCommandUnit().OpenConnections;
        socket->disconnectFromServer();
        socket->deleteLater();
    };
    QObject::connect(timer, &QTimer::timeout, socket, finish);
    QObject::connect(socket, &QLocalSocket::disconnected, socket, finish);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, received, done, finish] {
        if (*done)
            return;
        *received += socket->read(kMaxCopyCommand + 2 - received->size());
        const qsizetype end = received->indexOf('\0');
        if (end < 0 && received->size() <= kMaxCopyCommand)
            return; // more to come
        // A longer text is cut, and so matches no command.
        const QString command = QString::fromLocal8Bit(
            received->left(std::min<qsizetype>(end < 0 ? kMaxCopyCommand : end, kMaxCopyCommand)));
        RunGuarded(QStringLiteral("TSettings"), [&command] { WMCopyData(command); });
        if (socket->state() == QLocalSocket::ConnectedState) {
            socket->write("0", 1);
            socket->flush();
        }
        finish();
    });
    timer->start(u.TimeoutMs);
}

// What the installer puts next to the program besides the program file (its archive is built
// from the same files, monitor/CMakeLists.txt).
constexpr const char* kInstalledBesideProgram[] = {"kx-ipconfig", "hlp_index_e.html", "hlp_index.html",
                                                   "kestrix-help.css"};

// The router address as LoadSettings would take it from the store; Fallback when none is stored.
QString StoredRouterAddress(const QString& fallback) {
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(QString::fromLatin1(ProductKey)))
        return fallback;
    const store::TRouterAccessEntries& e = store::RouterAccess;
    if (!reg.ValueExists(StoreName(e.Address)))
        return fallback;
    const QString address = StoredText(reg, e.Address);
    return reg.ValueExists(StoreName(e.Username)) ? address : SplitCombinedLanIP(address).Address;
}

// A file the program knows by name, removed only when it is a plain file: a symbolic link
// named like it is left as it points.
void RemoveKnownFile(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return;
    QFile::remove(path);
}

} // namespace

CopyCommandState& CopyCommandUnit() {
    return TUnitState<CopyCommandState>::Get();
}

void SendToRunningInstance(const QString& command) {
    const QString caption = CopyCaption();
    // The sender must not find itself.
    SetSettingsCaption(QStringLiteral("Dummy"));
    const QString path = InstanceSocketPath(caption);
    if (path.isEmpty())
        return;
    const int timeout = CopyCommandUnit().TimeoutMs;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeout))
        return;
    QByteArray text = command.toLocal8Bit();
    text.append('\0');
    socket.write(text);
    if (!socket.waitForBytesWritten(timeout))
        return;
    // The answer tells that the command was carried out; its content is not used.
    socket.waitForReadyRead(timeout);
    socket.abort();
}

void WMCopyData(const QString& command) {
    if (command == QLatin1String("RenewDynDNS")) {
        InsertDNS();
    } else if (command == QLatin1String("RenewScripts")) {
        UpdateScripts();
    } else if (command == QLatin1String("RenewRouters")) {
        if (DialogBusy(TDialog::Routers) && frmRouters::Unit().RefillRouterList)
            frmRouters::Unit().RefillRouterList();
    } else if (command == QLatin1String("Info")) {
        if (IsAnyDialogOpen())
            UserInterface().BringToFront();
        else
            Info1Click();
    }
}

void ServeCopyCommands() {
    SetInstanceConnectionHandler([](TWindowText kind, QLocalSocket* socket) {
        if (kind == TWindowText::SettingsCaption) {
            Serve(socket);
        } else {
            // The application title only tells that a copy runs.
            socket->abort();
            socket->deleteLater();
        }
    });
}

void Uninstall(bool confirmed) {
    const LanguageTable& t = Language();
    const frmSettings::State& s = frmSettings::Unit();
    if (!confirmed && UserInterface().MessageDlg(
                          t.Msg_UninstallBeforeTitle + QLatin1Char(' ') + StartupUnit().ApplicationTitle +
                              QLatin1Char(' ') + t.Msg_UninstallAfterTitle,
                          TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo) != TModalResult::Yes)
        return;
    // Each step on its own: what cannot be removed stays, and the next step follows.
    const auto guarded = [](auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Kestrix: uninstall: %s\n", e.what());
        }
    };
    // The command runs before the settings are loaded: the address that names the other copy's
    // logs comes from the store, read before the store goes.
    QString address = s.Window.Fields.RouterAddress.Text;
    guarded([&address] { address = StoredRouterAddress(address); });
    if (address.isEmpty())
        address = QString::fromLatin1(DefaultRouterAddress);
    guarded([] { TRegistry().DeleteKey(QString::fromLatin1(ProductKey)); });
    guarded([] {
        TRegistry hklm(RootKey::LocalMachine);
        hklm.DeleteKey(QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvex"));
    });
    guarded([] { WriteAutostartEntry(false); });
    guarded([] { UnregisterProfileFileTypes(); });
    QStringList files = {ProgramIniPath(),
                         ProgramPathWithExt(QStringLiteral(".hlp")),
                         OnlineDumpPath(),
                         OfflineDumpPath(),
                         EventLogPath(),
                         StatusLogPath(),
                         RemoteLogPath(address, false),
                         RemoteLogPath(address, true)};
    for (const char* name : kInstalledBesideProgram)
        files << ProgramFolder() + QLatin1String(name);
    // A running program's file may be removed on Linux: no helper is needed.
    files << ProgramPath();
    // The router database and the language file may hold the user's own entries.
    QStringList stays;
    for (const QString& path : {RoutersIniPath(), DataPathWithExt(QString::fromLatin1(LanguageFileExt))})
        if (QFileInfo::exists(path))
            stays << path;
    for (const QString& path : files) {
        guarded([&path] { RemoveKnownFile(path); });
        const QFileInfo left(path);
        if (left.isFile() && !left.isSymLink())
            stays << path;
    }
    QString done = t.Msg_Uninstalled;
    for (const QString& path : stays)
        done += u'\r' + path;
    UserInterface().MessageDlg(done, TMsgDlgType::Information, TMsgDlgButtons::OK);
}

} // namespace kx
