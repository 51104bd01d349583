// Finding a running program by its file name.

#include "platform/ProcessLookup.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(ProcessLookup, FindsARunningProgramInAnyCase) {
    test::TempEnv env;
    const QString program = env.path(QStringLiteral("bin/ipvex.exe"));
    QDir().mkpath(env.path(QStringLiteral("bin")));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QString path = QStringLiteral("stale");
    FindProcessPath(QStringLiteral("ipvex.exe"), path);
    EXPECT_TRUE(path.isEmpty());

    QProcess running;
    running.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted(5000));
    FindProcessPath(QStringLiteral("IPVEX.EXE"), path);
    EXPECT_EQ(path, program);
    FindProcessPath(program, path); // the whole path matches too
    EXPECT_EQ(path, program);

    running.kill();
    running.waitForFinished(5000);
    FindProcessPath(QStringLiteral("ipvex.exe"), path);
    EXPECT_TRUE(path.isEmpty());
}

// Processes of other users show no program file; their command line or short name stands in.
TEST(ProcessLookup, FallsBackToTheCommandLineAndTheShortName) {
    test::TempEnv env;
    const auto entry = [&env](const QString& pid, const QString& file, const QByteArray& content) {
        env.writeFile(QStringLiteral("proc/") + pid + QLatin1Char('/') + file, content);
    };
    entry(QStringLiteral("7"), QStringLiteral("cmdline"),
          QByteArray("C:\\Programs\\IpVex\\IpVex.exe\0-tray\0", 34));
    entry(QStringLiteral("12"), QStringLiteral("comm"), "ipvex.exe\n");
    entry(QStringLiteral("self"), QStringLiteral("comm"), "ipvex.exe\n"); // not a process id
    const QString root = env.path(QStringLiteral("proc"));

    const QList<TProcessEntry> list = GetProcessList(root);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].ProcessId, 7);
    EXPECT_EQ(list[0].Path, QStringLiteral("C:\\Programs\\IpVex\\IpVex.exe"));
    EXPECT_EQ(list[1].Path, QStringLiteral("ipvex.exe"));

    QString path;
    FindProcessPath(QStringLiteral("ipvex.exe"), path, root);
    EXPECT_EQ(path, QStringLiteral("ipvex.exe")); // the last match: only a file name, no path
    FindProcessPath(QStringLiteral("other.exe"), path, root);
    EXPECT_TRUE(path.isEmpty());
}

// A program run through a loader or an interpreter: the file is the loader, the command line
// names the program.
TEST(ProcessLookup, MatchesTheCommandLineWhenNoProgramFileDoes) {
    test::TempEnv env;
    const QString root = env.path(QStringLiteral("proc"));
    env.writeFile(QStringLiteral("proc/20/cmdline"), QByteArray("C:\\Tools\\IpVex.exe\0/tray\0", 25));
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/wine64-preloader"), root + QStringLiteral("/20/exe")));
    env.writeFile(QStringLiteral("proc/30/cmdline"), QByteArray("/usr/bin/python3\0/opt/ipvex.exe\0", 32));
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/python3"), root + QStringLiteral("/30/exe")));

    QString path;
    FindProcessPath(QStringLiteral("ipvex.exe"), path, root);
    EXPECT_EQ(path, QStringLiteral("C:\\Tools\\IpVex.exe"));
    // Only the program word counts, not an argument.
    FindProcessPath(QStringLiteral("python3"), path, root);
    EXPECT_EQ(path, QStringLiteral("/usr/bin/python3"));
    env.writeFile(QStringLiteral("proc/40/cmdline"), QByteArray("ipvex.exe\0", 10));
    ASSERT_TRUE(QFile::link(QStringLiteral("/opt/ipvex.exe"), root + QStringLiteral("/40/exe")));
    FindProcessPath(QStringLiteral("ipvex.exe"), path, root); // the program file comes first
    EXPECT_EQ(path, QStringLiteral("/opt/ipvex.exe"));
}

} // namespace
} // namespace kx
