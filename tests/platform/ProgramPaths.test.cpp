#include "platform/ProgramPaths.h"

#include "tests/support/TestEnv.h"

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

TEST(ProgramPaths, RelativeXdgConfigHomeIsIgnored) {
    test::TempEnv env;
    qputenv("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_EQ(ConfigFolder(), env.path(QStringLiteral("home/.config")));
}

} // namespace
} // namespace kx
