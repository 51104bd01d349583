// The monitor as a real process: its start as a tray program, the second start and the batch
// commands. Each test runs its own copy of the program file in a private folder.

#include "common/SharedRoutines.h"
#include "monitor/core/settings/SingleInstance.h"
#include "monitor/core/tray/Settings.h"
#include "platform/ProgramPaths.h"
#include "platform/Registry.h"
#include "tests/support/MonitorSeed.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RuntimeDir.h"
#include "tests/support/TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace kx {
namespace {

const QString kTitle = QStringLiteral("Verlane - Monitor");

class KestrixProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = env.programFolder() + QStringLiteral("Kestrix");
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_KESTRIX), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override {
        for (auto& p : running) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    // The router of the stored settings is a loopback port where nothing listens, so the status
    // check ends at once.
    static void StoreSettings() { test::SeedMonitorSettings(1, 3); }

    std::unique_ptr<QProcess> Start(const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        EXPECT_TRUE(test::StartMonitorProcess(*p, program, env.root(), args));
        return p;
    }
    // Runs a batch start to its end (bounded); the exit code, or -1 when it did not end.
    int RunToEnd(const QStringList& args, QByteArray* err = nullptr) {
        auto p = Start(args);
        const bool ended = p->waitForFinished(30000);
        if (err)
            *err = p->readAllStandardError();
        if (!ended) {
            p->kill();
            p->waitForFinished(5000);
            return -1;
        }
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    }
    // A tray start that runs on; returned once it answers to its title.
    QProcess* StartTray(const QStringList& args = {}) {
        running.push_back(Start(args));
        const QDeadlineTimer deadline(30000);
        while (!WindowTextAnswers(kTitle) && !deadline.hasExpired() &&
               running.back()->state() == QProcess::Running)
            QThread::msleep(50);
        return running.back().get();
    }

    test::TempEnv env;
    test::ScopedRuntimeDir runtime{env.path(QStringLiteral("run"))};
    QString program;
    std::vector<std::unique_ptr<QProcess>> running;
};

TEST_F(KestrixProcessTest, AFirstStartRunsAsATrayProgramUntilItIsStopped) {
    QProcess* monitor = StartTray();
    ASSERT_TRUE(WindowTextAnswers(kTitle));
    EXPECT_FALSE(monitor->waitForFinished(1000)); // it keeps running
    EXPECT_TRUE(QFile::exists(env.programFolder() + QStringLiteral("Kestrix.ini")));
    monitor->terminate();
    EXPECT_TRUE(monitor->waitForFinished(10000));
}

TEST_F(KestrixProcessTest, ASecondStartFindsTheRunningCopy) {
    StoreSettings();
    QProcess* first = StartTray();
    ASSERT_TRUE(WindowTextAnswers(kTitle));

    EXPECT_EQ(RunToEnd({}), 0);                          // plain: the running copy is told, then the end
    EXPECT_EQ(RunToEnd({QStringLiteral("NoSound")}), 0); // the autostart entry: ends after its wait
    EXPECT_EQ(first->state(), QProcess::Running);

    // "restart" skips the test: a second monitor runs on.
    running.push_back(Start({QStringLiteral("restart")}));
    EXPECT_FALSE(running.back()->waitForFinished(3000));
}

// A broken stored value of the menu refresh is an error in the event log; the monitor runs on.
TEST_F(KestrixProcessTest, AStatusProxyPortThatIsNoNumberDoesNotStopTheStart) {
    StoreSettings();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(ProductKey) + QStringLiteral("\\StatusProxy"), true));
    reg.WriteInteger(QStringLiteral("Active"), 1);
    for (const char* port : {static_cast<const char*>("eighty"), static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(port ? port : "missing");
        if (port)
            reg.WriteString(QStringLiteral("Port"), QString::fromLatin1(port));
        else
            reg.DeleteValue(QStringLiteral("Port"));
        QFile::remove(env.programFolder() + QStringLiteral("eventlog.txt"));
        QProcess* monitor = StartTray({QStringLiteral("NoSound")});
        ASSERT_TRUE(WindowTextAnswers(kTitle));
        EXPECT_FALSE(monitor->waitForFinished(1000));
        const QByteArray log = test::TempEnv::readFile(env.programFolder() + QStringLiteral("eventlog.txt"));
        EXPECT_TRUE(log.contains("StatusProxy")) << log.constData();
        monitor->terminate();
        EXPECT_TRUE(monitor->waitForFinished(10000));
    }
}

// A logout, kill or Ctrl+C ends the monitor as Exit does: code 0, its sockets gone.
TEST_F(KestrixProcessTest, EndSignalsEndItCleanly) {
    StoreSettings();
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        QProcess* monitor = StartTray({QStringLiteral("NoSound")});
        ASSERT_TRUE(WindowTextAnswers(kTitle));
        const QString socket = InstanceSocketPath(kTitle);
        ASSERT_TRUE(QFile::exists(socket));
        ::kill(static_cast<pid_t>(monitor->processId()), number);
        ASSERT_TRUE(monitor->waitForFinished(10000));
        EXPECT_EQ(monitor->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(monitor->exitCode(), 0);
        EXPECT_FALSE(QFile::exists(socket));
        EXPECT_FALSE(WindowTextAnswers(kTitle));
    }
}

TEST_F(KestrixProcessTest, BatchCommandsOfAFullPath) {
    StoreSettings();
    // The IP file: one line with the WAN IP that the check found (none here).
    const QString ipFile = env.path(QStringLiteral("x/ip.txt"));
    env.writeFile(QStringLiteral("x/.keep"), {});
    EXPECT_EQ(RunToEnd({ipFile}), 0);
    EXPECT_EQ(test::TempEnv::readFile(ipFile), QByteArray("0.0.0.0\r\n"));

    // A program: its parameters with the first placeholder of each filled, one argument each.
    const QString out = env.path(QStringLiteral("x/args.txt"));
    const QString script = env.writeFile(QStringLiteral("x/notify"),
                                         "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out.toUtf8() + "\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(RunToEnd({script, QStringLiteral("ip=[IP] [ip]"), QStringLiteral("two words")}), 0);
    EXPECT_EQ(test::TempEnv::readFile(out), QByteArray("ip=0.0.0.0 [ip]\ntwo words\n"));

    // .com and .dll: nothing, and the end follows the wait.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(RunToEnd({env.path(QStringLiteral("x/tool.com"))}), 0);
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_FALSE(QFile::exists(env.path(QStringLiteral("x/tool.com"))));
    EXPECT_EQ(RunToEnd({env.path(QStringLiteral("x/lib.dll"))}), 0);

    // A file that cannot be written: a failure, and why.
    QByteArray err;
    EXPECT_EQ(RunToEnd({env.path(QStringLiteral("missing/ip.txt"))}, &err), 1);
    EXPECT_TRUE(err.contains("cannot write the WAN IP to")) << err.constData();
}

TEST_F(KestrixProcessTest, WithoutAPrivateFolderForTheCopiesItEndsWithAFailure) {
    StoreSettings();
    qunsetenv("XDG_RUNTIME_DIR"); // the fixture puts it back
    QDir().mkpath(ConfigFolder() + QStringLiteral("/Kestrix"));
    ASSERT_TRUE(QFile::link(runtime.folder(), FallbackInstanceFolder()));
    QByteArray err;
    EXPECT_EQ(RunToEnd({}, &err), 1);
    EXPECT_TRUE(err.contains("it could run as a second copy")) << err.constData();
}

} // namespace
} // namespace kx
