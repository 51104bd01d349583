#include "monitor/core/settings/SingleInstance.h"

#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SettingsView.h"

#include "monitor/core/base/StartupFlags.h"
#include "platform/ProgramPaths.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>

#include <array>
#include <cstdio>
#include <memory>

#include <sys/un.h>

namespace kx {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kLockWaitMs = 5000;
constexpr int kSocketDigits = 16;

// A socket's whole path must fit into sockaddr_un, or listening fails and no copy finds another.
bool HoldsSocketNames(const QString& folder) {
    constexpr std::size_t kNameBytes = 3 + kSocketDigits; // "/w-" + digits
    return QFile::encodeName(folder).size() + kNameBytes < sizeof(sockaddr_un::sun_path);
}

struct InstanceState {
    std::array<QPointer<QLocalServer>, 2> servers;
    std::array<QString, 2> texts;
    std::function<void(TWindowText, QLocalSocket*)> handler;
    std::unique_ptr<QLockFile> lock;
    int lockDepth = 0;
};

InstanceState& Instance() {
    static InstanceState s;
    return s;
}

std::size_t Index(TWindowText kind) {
    return kind == TWindowText::ApplicationTitle ? 0 : 1;
}

void Accept(QLocalServer* server, TWindowText kind) {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (Instance().handler) {
            Instance().handler(kind, socket);
        } else {
            socket->disconnectFromServer();
            if (socket->state() == QLocalSocket::UnconnectedState)
                socket->deleteLater();
        }
    }
}

} // namespace

QString InstanceFolder() {
    // A runtime folder that another user made or may change is no place for our sockets.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/')) && IsPrivateFolder(runtime)) {
        const QString folder = QDir::cleanPath(runtime) + QStringLiteral("/Kestrix");
        if (HoldsSocketNames(folder) && MakePrivateFolder(folder))
            return folder;
    }
    const QString folder = FallbackInstanceFolder();
    if (HoldsSocketNames(folder) && MakePrivateFolder(QFileInfo(folder).path()) &&
        IsPrivateFolder(ConfigFolder()) && MakePrivateFolder(folder))
        return folder;
    return {};
}

QString FallbackInstanceFolder() {
    return ConfigFolder() + QStringLiteral("/Kestrix/instance");
}

QString InstanceSocketPath(const QString& windowText) {
    const QString folder = InstanceFolder();
    if (folder.isEmpty())
        return {};
    // Titles are free text; the name of the socket only has to be stable and short.
    const QByteArray digest = QCryptographicHash::hash(windowText.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + QStringLiteral("/w-") + QString::fromLatin1(digest.left(kSocketDigits));
}

bool WindowTextAnswers(const QString& windowText) {
    const QString path = InstanceSocketPath(windowText);
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool answers = socket.waitForConnected(kConnectTimeoutMs);
    socket.abort();
    return answers;
}

TInstanceLock::TInstanceLock() {
    InstanceState& s = Instance();
    if (s.lockDepth++ > 0)
        return;
    const QString folder = InstanceFolder();
    if (folder.isEmpty())
        return;
    s.lock = std::make_unique<QLockFile>(folder + QStringLiteral("/instance.lock"));
    if (!s.lock->tryLock(kLockWaitMs)) {
        std::fprintf(stderr, "Kestrix: the instance lock %s is held; going on without it\n",
                     qUtf8Printable(folder + QStringLiteral("/instance.lock")));
        s.lock.reset();
    }
}

TInstanceLock::~TInstanceLock() {
    InstanceState& s = Instance();
    if (--s.lockDepth == 0)
        s.lock.reset();
}

void AnswerTo(TWindowText kind, const QString& text) {
    InstanceState& s = Instance();
    const std::size_t i = Index(kind);
    if (s.texts[i] == text && (text.isEmpty() || s.servers[i]))
        return;
    delete s.servers[i];
    s.texts[i] = text;
    if (text.isEmpty())
        return;
    const QString path = InstanceSocketPath(text);
    if (path.isEmpty() || !QCoreApplication::instance())
        return;
    TInstanceLock lock;
    // A name that a live copy answers to is never taken over.
    if (WindowTextAnswers(text))
        return;
    // No socket options: with them the server is bound elsewhere and renamed over the path,
    // which would take a live copy's name. The private folder keeps other users out.
    auto* server = new QLocalServer(QCoreApplication::instance());
    bool listening = server->listen(path);
    if (!listening) {
        // Left behind by a copy that ended without cleaning up.
        QLocalServer::removeServer(path);
        listening = server->listen(path);
    }
    if (!listening) {
        delete server;
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, kind] { Accept(server, kind); });
    s.servers[i] = server;
}

void SetInstanceConnectionHandler(std::function<void(TWindowText, QLocalSocket*)> handler) {
    Instance().handler = std::move(handler);
}

void SetApplicationTitle(const QString& title) {
    StartupUnit().ApplicationTitle = title;
    AnswerTo(TWindowText::ApplicationTitle, title);
}

void SetSettingsCaption(const QString& caption) {
    frmSettings::Unit().Window.Caption = caption;
    AnswerTo(TWindowText::SettingsCaption, caption);
    frmSettings::ControlsChanged();
}

bool FindRunningCopyAndTakeTitle(const QStringList& titles, const QString& ownTitle,
                                 const QString& batchTitle) {
    TInstanceLock lock;
    bool found = false;
    for (const QString& t : titles) {
        if (WindowTextAnswers(t)) {
            found = true;
            break;
        }
    }
    SetApplicationTitle(found ? batchTitle : ownTitle);
    return found;
}

} // namespace kx
