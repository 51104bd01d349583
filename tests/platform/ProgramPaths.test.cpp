/*
 * Checks how file paths are derived from the running program's location and from the user's home
 * and XDG folders. ChangeFileExt is tested as a plain string function. The path functions are
 * compared with a TempEnv, which redirects them to a scratch tree, save in one test that asks for
 * the real test program. DataFolder follows a change of the program path or of XDG_DATA_HOME
 * between calls, so its test changes them midway and asks again.
 */
#include "platform/ProgramPaths.h"

#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(ProgramPaths, ChangeFileExtTable) {
    struct Case {
        const char* path;
        const char* ext;
        const char* expected;
    };
    const Case cases[] = {
        {"/opt/kx/Kestrix", ".ini", "/opt/kx/Kestrix.ini"},
        {"/opt/kx/Kestrix.exe", ".kxl_def", "/opt/kx/Kestrix.kxl_def"},
        {"/opt/k.x/Kestrix", ".ini", "/opt/k.x/Kestrix.ini"}, // a dot in a folder is no extension
        {"/home/u/.hidden", ".ini", "/home/u/.hidden.ini"},
        {"/a/b.tar.gz", "", "/a/b.tar"},
        {"Kestrix", ".ini", "Kestrix.ini"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChangeFileExt(QString::fromUtf8(c.path), QString::fromUtf8(c.ext)),
                  QString::fromUtf8(c.expected))
            << c.path;
    }
}

TEST(ProgramPaths, RealProgramIsThisTest) {
    EXPECT_TRUE(ProgramPath().endsWith(QStringLiteral("/test_PlatformPaths")));
    // ProgramFolder ends with a slash, so a file name can be appended directly; ConfigFolder,
    // tested below, has none.
    EXPECT_TRUE(ProgramFolder().endsWith(QLatin1Char('/')));
}

TEST(ProgramPaths, FollowTheTestEnvironment) {
    test::TempEnv env;
    EXPECT_EQ(ProgramPath(), env.programFolder() + QStringLiteral("Kestrix"));
    EXPECT_EQ(ProgramFolder(), env.programFolder());
    EXPECT_EQ(ProgramFileName(), QStringLiteral("Kestrix"));
    EXPECT_EQ(ProgramPathWithExt(QStringLiteral(".ini")),
              env.programFolder() + QStringLiteral("Kestrix.ini"));
    EXPECT_EQ(ConfigFolder(), env.path(QStringLiteral("home/.config")));
    EXPECT_EQ(TempFolder(), env.path(QStringLiteral("tmp/")));
}

// A program copied into a folder the user cannot write keeps its files in the user's data folder.
TEST(ProgramPaths, DataFolderIsTheProgramFolderOnlyWhereFilesCanBeMade) {
    test::TempEnv env;
    EXPECT_EQ(DataFolder(), env.programFolder());
    EXPECT_EQ(DataPathWithExt(QStringLiteral(".ini")), env.programFolder() + QStringLiteral("Kestrix.ini"));
    // Hidden entries are listed too, so a leftover probe file with a leading dot would show up.
    EXPECT_EQ(QDir(env.programFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList()); // the probe leaves nothing behind

    // No file can be made in /proc, not even by root.
    OverrideProgramPath(QStringLiteral("/proc/Kestrix"));
    const QString data = env.path(QStringLiteral("home/.local/share/Kestrix/"));
    EXPECT_EQ(DataFolder(), data);
    EXPECT_TRUE(QFileInfo(data).isDir());
    // The mask picks the read bits of group and others and the write bit of others; none may be
    // set on the new folder.
    EXPECT_EQ(QFileInfo(data).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(DataPathWithExt(QStringLiteral(".kxl_def")), data + QStringLiteral("Kestrix.kxl_def"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(env.path(QStringLiteral("data"))));
    EXPECT_EQ(DataFolder(), env.path(QStringLiteral("data/Kestrix/")));
    qputenv("XDG_DATA_HOME", "relative/data");
    // A relative XDG_DATA_HOME is ignored, so the folder falls back to the one under home.
    EXPECT_EQ(DataFolder(), data);
    qunsetenv("XDG_DATA_HOME");
}

TEST(ProgramPaths, RelativeXdgConfigHomeIsIgnored) {
    test::TempEnv env;
    qputenv("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_EQ(ConfigFolder(), env.path(QStringLiteral("home/.config")));
}

} // namespace
} // namespace kx
