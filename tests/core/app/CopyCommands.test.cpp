// Another copy's commands reach this one over its socket, and the uninstall removes what it knows.

#include "monitor/core/app/CopyCommands.h"

#include "monitor/core/base/Autostart.h"
#include "monitor/core/base/FileTypes.h"
#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/forms/Routers.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/SingleInstance.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/RuntimeDir.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kx::test {
namespace {

class CountingInfos final : public TInfosView {
public:
    CountingInfos() { frmInfos::Unit().View = this; }
    ~CountingInfos() override { frmInfos::Unit().View = nullptr; }
    CountingInfos(const CountingInfos&) = delete;
    CountingInfos& operator=(const CountingInfos&) = delete;
    void InfosChanged() override {}
    void ShowInfos() override { ++shown; }
    bool InfosVisible() const override { return false; }
    int shown = 0;
};

class CopyCommandsTest : public ::testing::Test {
protected:
    FreshUnits fresh;
    TempEnv env;
    ScopedRuntimeDir runtime{env.path(QStringLiteral("run"))};
    FakeUserInterface ui;
    CountingInfos infos;

    CopyCommandsTest() {
        frmSettings::Unit().Shared.Router.Brand = QStringLiteral("Verlane");
        CopyCommandUnit().TimeoutMs = 500;
        ServeCopyCommands();
        SetSettingsCaption(Caption());
    }
    ~CopyCommandsTest() override {
        SetSettingsCaption(QString());
        SetInstanceConnectionHandler({});
    }
    static QString Caption() { return QStringLiteral("Options (Verlane-Monitor)"); }

    // Sends Bytes from another thread, as another copy would, serving this copy's events
    // meanwhile; returns what came back.
    static QByteArray Send(const QByteArray& bytes) {
        const QString path = InstanceSocketPath(Caption());
        QByteArray reply;
        std::atomic<bool> done{false};
        std::thread sender([&] {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (socket.waitForConnected(2000)) {
                socket.write(bytes);
                socket.waitForBytesWritten(2000);
                if (socket.waitForReadyRead(3000))
                    reply = socket.readAll();
            }
            done = true;
        });
        const QDeadlineTimer deadline(8000);
        while (!done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        sender.join();
        return reply;
    }
};

TEST_F(CopyCommandsTest, EachCommandHasItsEffectAndAnythingElseNone) {
    env.writeFile(QStringLiteral("program/Kestrix.ini"),
                  "[FreeDNS-A]\r\nNormalService=x\r\n[Script-S]\r\nLine-0=y\r\n");
    EXPECT_EQ(Send(QByteArray("RenewDynDNS", 12)), QByteArray("0"));
    ASSERT_EQ(TrayShownUnit().Menu.DnsItems.size(), 1u);
    Send(QByteArray("RenewScripts", 13));
    ASSERT_EQ(TrayShownUnit().Menu.ScriptItems.size(), 1u);

    int refills = 0;
    frmRouters::Unit().RefillRouterList = [&refills] { ++refills; };
    Send(QByteArray("RenewRouters", 13));
    EXPECT_EQ(refills, 0); // the router list is closed
    DialogBusy(TDialog::Routers) = true;
    Send(QByteArray("RenewRouters", 13));
    EXPECT_EQ(refills, 1);

    // With a dialog open, Info only brings the program to the front.
    Send(QByteArray("Info", 5));
    EXPECT_EQ(infos.shown, 0);
    EXPECT_EQ(ui.bringToFrontCount, 1);
    DialogBusy(TDialog::Routers) = false;
    Send(QByteArray("Info", 5));
    EXPECT_EQ(infos.shown, 1);

    // Cut to 100 characters, a longer text is no command; other texts and case neither.
    Send(QByteArray("Info") + QByteArray(146, ' ') + QByteArray(1, '\0'));
    Send(QByteArray("info", 5));
    Send(QByteArray("\xff\xfe garbage", 11));
    EXPECT_EQ(infos.shown, 1);
    EXPECT_EQ(ui.bringToFrontCount, 1);
}

TEST_F(CopyCommandsTest, SilentSendersAndAFloodLeaveTheCopyAnswering) {
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < 40; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(InstanceSocketPath(Caption()));
    }
    const QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_LE(CopyCommandUnit().OpenConnections, CopyCommandUnit().MaxConnections);
    silent.clear();
    // Once the silent ones are dropped, a command is served again.
    EXPECT_EQ(Send(QByteArray("Info", 5)), QByteArray("0"));
    EXPECT_EQ(infos.shown, 1);
    EXPECT_EQ(CopyCommandUnit().OpenConnections, 0);
}

TEST_F(CopyCommandsTest, TheSenderHandsItsCommandToTheCopyOfItsBrand) {
    // A copy of this brand in another thread, answering as a running copy does.
    std::atomic<bool> listening{false};
    QByteArray received;
    std::thread other([&] {
        QLocalServer server;
        const QString path = InstanceSocketPath(QStringLiteral("Options (Tesmer-Monitor)"));
        QLocalServer::removeServer(path);
        listening = server.listen(path);
        if (server.waitForNewConnection(5000)) {
            QLocalSocket* s = server.nextPendingConnection();
            while (!received.contains('\0') && s->waitForReadyRead(3000))
                received += s->readAll();
            s->write("0");
            s->waitForBytesWritten(1000);
        }
    });
    const QDeadlineTimer deadline(5000);
    while (!listening && !deadline.hasExpired())
        QThread::msleep(10);
    frmSettings::Unit().Shared.Router.Brand = QStringLiteral("Tesmer");
    SendToRunningInstance(QStringLiteral("RenewScripts"));
    other.join();
    EXPECT_EQ(received, QByteArray("RenewScripts", 13));
    // The sender no longer answers to its own caption.
    EXPECT_EQ(frmSettings::Unit().Window.Caption, QStringLiteral("Dummy"));
    // Nobody there: nothing happens, quickly.
    frmSettings::Unit().Shared.Router.Brand = QStringLiteral("Nobody");
    SendToRunningInstance(QStringLiteral("Info"));
}

TEST_F(CopyCommandsTest, UninstallRemovesWhatItKnowsAndNothingElse) {
    const QString folder = env.programFolder();
    env.writeFile(QStringLiteral("program/Kestrix"), "program");
    // The installer's files are those its archive holds (the build passes their names).
    const QStringList installed = QStringLiteral(KX_SETUP_PAYLOAD).split(u':');
    ASSERT_TRUE(installed.contains(QStringLiteral("kx-ipconfig")));
    ASSERT_TRUE(installed.contains(QStringLiteral("kestrix-help.css")));
    const QStringList removed = QStringList{QStringLiteral("Kestrix.ini"),
                                            QStringLiteral("Kestrix.hlp"),
                                            QStringLiteral("Kestrix_con.txt"),
                                            QStringLiteral("Kestrix_unc.txt"),
                                            QStringLiteral("statuslog.txt"),
                                            QStringLiteral("10.0.0.1_eventlog.txt"),
                                            QStringLiteral("10.0.0.1_statuslog.txt"),
                                            QStringLiteral("Kestrix")} +
                                installed;
    const QStringList kept = {QStringLiteral("Routers.ini"), QStringLiteral("Kestrix.kxl_def"),
                              QStringLiteral("other.txt"), QStringLiteral("192.168.123.254_eventlog.txt")};
    for (const QString& name : removed + kept)
        env.writeFile(QStringLiteral("program/") + name, "x");
    // A link named like the event log stays, and so does what it points to.
    const QString outside = env.writeFile(QStringLiteral("elsewhere/keep.txt"), "mine");
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("eventlog.txt")));
    // As the command runs: before the settings are loaded, the address only in the store, in the
    // older combined form.
    ASSERT_TRUE(frmSettings::Unit().Window.Fields.RouterAddress.Text.isEmpty());
    {
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), true);
        reg.WriteString(QStringLiteral("LanIP"), QStringLiteral("admin:pw@10.0.0.1:8080"));
        reg.OpenKey(QString::fromLatin1(ProductKey) + QStringLiteral("\\FTP"), true);
        reg.WriteString(QStringLiteral("Hostname"), QStringLiteral("h"));
    }
    WriteAutostartEntry(true);
    RegisterProfileFileTypes();
    ASSERT_TRUE(QFile::exists(AutostartEntryPath()));

    ui.answers = {TModalResult::No};
    Uninstall(false);
    for (const QString& name : removed)
        EXPECT_TRUE(QFile::exists(folder + name)) << name.toStdString();
    EXPECT_TRUE(TRegistry().KeyExists(QString::fromLatin1(ProductKey)));
    EXPECT_EQ(ui.shown.size(), 1u);

    ui.answers = {TModalResult::Yes};
    Uninstall(false);
    ASSERT_EQ(ui.shown.size(), 3u);
    EXPECT_TRUE(ui.shown[1].text.startsWith(QStringLiteral("Do you really want to uninstall")));
    for (const QString& name : removed)
        EXPECT_FALSE(QFile::exists(folder + name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(folder + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("eventlog.txt")).isSymLink());
    EXPECT_EQ(TempEnv::readFile(outside), QByteArray("mine"));
    EXPECT_FALSE(TRegistry().KeyExists(QString::fromLatin1(ProductKey)));
    EXPECT_FALSE(QFile::exists(AutostartEntryPath()));
    for (const char* ext : kProfileExtensions) {
        EXPECT_FALSE(QFile::exists(FileTypeMimePackagePath(QString::fromLatin1(ext))));
        EXPECT_FALSE(QFile::exists(FileTypeDesktopEntryPath(QString::fromLatin1(ext))));
    }
    // The end says what stays: the router database and the language file.
    EXPECT_EQ(ui.shown[2].type, TMsgDlgType::Information);
    EXPECT_EQ(ui.shown[2].text, Language().Msg_Uninstalled + u'\r' + folder + QStringLiteral("Routers.ini") +
                                    u'\r' + folder + QStringLiteral("Kestrix.kxl_def"));
}

// An address never stored is the default one, as the settings would have it.
TEST_F(CopyCommandsTest, UninstallWithNothingStoredTakesTheDefaultAddress) {
    const QString folder = env.programFolder();
    env.writeFile(QStringLiteral("program/Kestrix"), "program");
    env.writeFile(QStringLiteral("program/192.168.123.254_statuslog.txt"), "x");
    ui.answers = {TModalResult::Yes};
    Uninstall(false);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("192.168.123.254_statuslog.txt")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("Kestrix")));
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].text, Language().Msg_Uninstalled);
}

} // namespace
} // namespace kx::test
