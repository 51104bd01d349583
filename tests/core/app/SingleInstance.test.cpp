#include "monitor/core/settings/SingleInstance.h"
#include "monitor/core/base/UnitState.h"

#include "monitor/core/settings/SettingsState.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RuntimeDir.h"
#include "tests/support/TestEnv.h"

#include "monitor/core/base/StartupFlags.h"
#include "platform/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kx {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAllUnits(); }
    void TearDown() override {
        AnswerTo(TWindowText::ApplicationTitle, QString());
        AnswerTo(TWindowText::SettingsCaption, QString());
        ResetAllUnits();
    }
    // Another copy of the monitor, as far as finding it goes.
    static std::unique_ptr<QLocalServer> OtherCopy(const QString& title) {
        auto server = std::make_unique<QLocalServer>();
        server->listen(InstanceSocketPath(title));
        return server;
    }

    test::TempEnv env;
    test::ScopedRuntimeDir runtime{env.path(QStringLiteral("run"))};
};

TEST_F(SingleInstanceTest, ACopyAnswersToItsTitleAndCaption) {
    EXPECT_TRUE(InstanceSocketPath(QStringLiteral("Verlane - Monitor"))
                    .startsWith(runtime.folder() + QStringLiteral("/Kestrix/")));
    EXPECT_FALSE(WindowTextAnswers(QStringLiteral("Verlane - Monitor")));
    SetApplicationTitle(QStringLiteral("Verlane - Monitor"));
    SetSettingsCaption(QStringLiteral("Options (Verlane-Monitor)"));
    EXPECT_TRUE(WindowTextAnswers(QStringLiteral("Verlane - Monitor")));
    EXPECT_TRUE(WindowTextAnswers(QStringLiteral("Options (Verlane-Monitor)")));
    EXPECT_FALSE(WindowTextAnswers(QStringLiteral("verlane - monitor")));

    // A new title replaces the old one.
    SetApplicationTitle(QStringLiteral("Acme - Monitor"));
    EXPECT_FALSE(WindowTextAnswers(QStringLiteral("Verlane - Monitor")));
    EXPECT_TRUE(WindowTextAnswers(QStringLiteral("Acme - Monitor")));
    EXPECT_EQ(StartupUnit().ApplicationTitle, QStringLiteral("Acme - Monitor"));
    // The socket folder is the user's alone.
    EXPECT_EQ(QFile::permissions(runtime.folder() + QStringLiteral("/Kestrix")) &
                  (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
}

TEST_F(SingleInstanceTest, TheTestFindsAnyOfTheTitlesAndOtherwiseTakesItsOwn) {
    const QStringList titles{QStringLiteral("Verlane - Monitor"), QStringLiteral("Quorvex"),
                             QStringLiteral("NIC - Monitor")};
    {
        const auto other = OtherCopy(QStringLiteral("NIC - Monitor"));
        EXPECT_TRUE(
            FindRunningCopyAndTakeTitle(titles, titles[0], QStringLiteral("Verlane - Monitor (batchmode)")));
        EXPECT_EQ(StartupUnit().ApplicationTitle, QStringLiteral("Verlane - Monitor (batchmode)"));
    }
    EXPECT_FALSE(
        FindRunningCopyAndTakeTitle(titles, titles[0], QStringLiteral("Verlane - Monitor (batchmode)")));
    EXPECT_EQ(StartupUnit().ApplicationTitle, titles[0]);
    EXPECT_TRUE(WindowTextAnswers(titles[0]));
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedCopyIsTakenOver) {
    const QString title = QStringLiteral("Verlane - Monitor");
    const QByteArray path = QFile::encodeName(InstanceSocketPath(title));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd); // the file stays, nobody listens

    EXPECT_FALSE(WindowTextAnswers(title));
    SetApplicationTitle(title);
    EXPECT_TRUE(WindowTextAnswers(title));
}

TEST_F(SingleInstanceTest, ANameALiveCopyHoldsStaysItsOwn) {
    const QString caption = QStringLiteral("Options (Verlane-Monitor)");
    const auto other = OtherCopy(caption);
    SetSettingsCaption(caption);
    EXPECT_EQ(frmSettings::Unit().Window.Caption, caption);
    EXPECT_TRUE(WindowTextAnswers(caption));
    EXPECT_TRUE(other->waitForNewConnection(1000)); // the other copy was found, not this one
}

TEST_F(SingleInstanceTest, WithoutASoundRuntimeFolderCopiesMeetInAPrivateFolderOfTheirOwn) {
    const QString own = FallbackInstanceFolder();
    EXPECT_EQ(own, ConfigFolder() + QStringLiteral("/Kestrix/instance"));
    const QString open = env.path(QStringLiteral("open"));
    QDir().mkpath(open);
    QFile::setPermissions(open, QFile::Permissions(0x7777)); // others may write: as if another user made it
    const QString link = env.path(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(runtime.folder(), link));
    // No socket path in it would fit into a socket address.
    const QString deep = env.path(QStringLiteral("r/") + QString(90, QLatin1Char('x')));
    QDir().mkpath(deep);
    QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const struct {
        const char* what;
        QByteArray value;
    } cases[] = {
        {"unset", QByteArray()},
        {"relative", "run"},
        {"others may write", QFile::encodeName(open)},
        {"a link", QFile::encodeName(link)},
        {"too long a path", QFile::encodeName(deep)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.value.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", c.value);
        EXPECT_EQ(InstanceFolder(), own);
        EXPECT_EQ(QFile::permissions(own) & 0x0077, QFile::Permissions()); // the user's alone
        SetApplicationTitle(QStringLiteral("Verlane - Monitor"));
        EXPECT_TRUE(WindowTextAnswers(QStringLiteral("Verlane - Monitor")));
        EXPECT_TRUE(
            InstanceSocketPath(QStringLiteral("Verlane - Monitor")).startsWith(own + QLatin1Char('/')));
        AnswerTo(TWindowText::ApplicationTitle, QString());
    }
    EXPECT_FALSE(QFile::exists(open + QStringLiteral("/Kestrix")));
}

TEST_F(SingleInstanceTest, NoPrivateFolderAtAllIsNoFolder) {
    qunsetenv("XDG_RUNTIME_DIR");
    // Someone else's folder (a link stands in for it) where ours would be.
    QDir().mkpath(ConfigFolder() + QStringLiteral("/Kestrix"));
    ASSERT_TRUE(QFile::link(env.path(QStringLiteral("run")), FallbackInstanceFolder()));
    EXPECT_EQ(InstanceFolder(), QString());
    EXPECT_FALSE(WindowTextAnswers(QStringLiteral("Verlane - Monitor")));
    QFile::remove(FallbackInstanceFolder());

    // A configuration folder that others may write is no home for it either.
    QFile::setPermissions(ConfigFolder(), QFile::Permissions(0x7777));
    EXPECT_EQ(InstanceFolder(), QString());
    QFile::setPermissions(ConfigFolder(), QFile::Permissions(0x7700));
    EXPECT_EQ(InstanceFolder(), FallbackInstanceFolder());
}

} // namespace
} // namespace kx
