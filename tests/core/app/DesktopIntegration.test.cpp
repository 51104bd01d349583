#include "monitor/core/base/Autostart.h"
#include "monitor/core/base/FileTypes.h"
#include "monitor/core/base/XdgDesktop.h"

#include "platform/ProgramPaths.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kx {
namespace {

ino_t Inode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST(QuoteExecArgumentTest, ReservedCharactersAreEscapedForTheExecKey) {
    const struct {
        const char* path;
        const char* quoted;
    } cases[] = {
        {"/opt/kestrix/Kestrix", "\"/opt/kestrix/Kestrix\""},
        {"/home/u/my programs/Kestrix", "\"/home/u/my programs/Kestrix\""},
        {"/a\"b", "\"/a\\\\\"b\""},   // \" inside the quotes, its backslash escaped again for the file
        {"/a\\b", "\"/a\\\\\\\\b\""}, // a literal backslash takes four
        {"/$HOME/`x`", "\"/\\\\$HOME/\\\\`x\\\\`\""},
        {"/100%/K", "\"/100%%/K\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(QuoteExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.quoted));
    }
    EXPECT_FALSE(QuoteExecArgument(QStringLiteral("/a\nb")).has_value());
}

class DesktopFilesTest : public ::testing::Test {
protected:
    test::TempEnv env;
};

TEST_F(DesktopFilesTest, AProfileTypeIsRegisteredOnceForTheProgram) {
    const QString exe = QStringLiteral("/opt/my kestrix/Kestrix");
    RegisterFileType(QStringLiteral("kxr_def"), exe, 1, QStringLiteral("Router-Profile <&>"));
    const QString package = FileTypeMimePackagePath(QStringLiteral("kxr_def"));
    const QString entry = FileTypeDesktopEntryPath(QStringLiteral("kxr_def"));
    EXPECT_EQ(package, env.path(QStringLiteral("home/.local/share/mime/packages/Kestrix-kxr_def.xml")));

    const QByteArray xml = test::TempEnv::readFile(package);
    EXPECT_TRUE(xml.contains("<mime-type type=\"application/x-kxr_deffile\">")) << xml.constData();
    EXPECT_TRUE(xml.contains("<comment>Router-Profile &lt;&amp;&gt;</comment>"));
    EXPECT_TRUE(xml.contains("<glob pattern=\"*.kxr_def\"/>"));
    const QByteArray desktop = test::TempEnv::readFile(entry);
    EXPECT_TRUE(desktop.contains("\nExec=\"/opt/my kestrix/Kestrix\" %f\n")) << desktop.constData();
    EXPECT_TRUE(desktop.contains("\nMimeType=application/x-kxr_deffile;\n"));

    // Already right: nothing is replaced.
    const ino_t before = Inode(entry);
    RegisterFileType(QStringLiteral("kxr_def"), exe, 1, QStringLiteral("Router-Profile <&>"));
    EXPECT_EQ(Inode(entry), before);
    // Another program path is.
    RegisterFileType(QStringLiteral("kxr_def"), QStringLiteral("/usr/bin/Kestrix"), 1, QStringLiteral("R"));
    EXPECT_TRUE(test::TempEnv::readFile(entry).contains("\nExec=\"/usr/bin/Kestrix\" %f\n"));
}

TEST_F(DesktopFilesTest, AnUnwritableDataFolderIsReported) {
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/proc/kestrix-data"); // nobody may create anything there
    EXPECT_THROW(RegisterFileType(QStringLiteral("kxd_def"), ProgramPath(), 2, QStringLiteral("D")),
                 EDesktopFileError);
    old.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", old);
}

TEST_F(DesktopFilesTest, TheAutostartEntryExistsWhileTheBoxIsTicked) {
    OverrideProgramPath(env.path(QStringLiteral("my program/Kestrix")));
    WriteAutostartEntry(true);
    const QByteArray entry = test::TempEnv::readFile(AutostartEntryPath());
    EXPECT_EQ(AutostartEntryPath(), env.path(QStringLiteral("home/.config/autostart/Kestrix.desktop")));
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"" + env.path(QStringLiteral("my program/Kestrix")).toUtf8() +
                               "\" \"NoSound\"\n"))
        << entry.constData();
    WriteAutostartEntry(false);
    EXPECT_FALSE(QFile::exists(AutostartEntryPath()));
    EXPECT_NO_THROW(WriteAutostartEntry(false));
}

} // namespace
} // namespace kx
