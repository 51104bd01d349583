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

} // namespace
} // namespace kx
