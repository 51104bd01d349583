// Files are replaced whole, temporary names cannot be planted, and links are not followed.

#include "platform/FileIO.h"
#include "platform/System.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kx::test {
namespace {

int ModeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

TEST(FileIO, ReplacingKeepsTheModeLeavesNoTemporaryFileAndFollowsNoLink) {
    TempEnv env;
    const QString target = env.writeFile(QStringLiteral("d/log.txt"), "old");
    ::chmod(QFile::encodeName(target).constData(), 0640);
    // A link planted under the name an earlier version used for its temporary file.
    const QString victim = env.writeFile(QStringLiteral("victim"), "mine");
    QFile::link(victim, target + QStringLiteral(".tmp"));
    EXPECT_EQ(ReplaceFileAtomically(target, "new"), QString());
    EXPECT_EQ(TempEnv::readFile(target), QByteArray("new"));
    EXPECT_EQ(ModeOf(target), 0640);
    EXPECT_EQ(TempEnv::readFile(victim), QByteArray("mine"));
    EXPECT_EQ(QDir(env.path(QStringLiteral("d"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("log.txt"), QStringLiteral("log.txt.tmp")}));

    // A link in the target's place is replaced, not written through.
    const QString linked = env.path(QStringLiteral("d/linked.txt"));
    QFile::link(victim, linked);
    EXPECT_EQ(ReplaceFileAtomically(linked, "text"), QString());
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(TempEnv::readFile(victim), QByteArray("mine"));

    EXPECT_FALSE(ReplaceFileAtomically(env.path(QStringLiteral("missing/x")), "x").isEmpty());
}

TEST(FileIO, ALockFileThatIsALinkIsNotFollowed) {
    TempEnv env;
    const QString victim = env.path(QStringLiteral("created-elsewhere"));
    const QString lockPath = env.path(QStringLiteral("log.lock"));
    QFile::link(victim, lockPath);
    TLockFile lock(lockPath);
    QString error;
    EXPECT_EQ(lock.TryLock(error), TLockFile::TResult::Failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(victim));

    TLockFile plain(env.path(QStringLiteral("plain.lock")));
    EXPECT_EQ(plain.TryLock(error), TLockFile::TResult::Locked);
    TLockFile second(env.path(QStringLiteral("plain.lock")));
    EXPECT_EQ(second.TryLock(error), TLockFile::TResult::Busy);
}

TEST(FileIO, OnlyTheUsersOwnClosedFoldersAndFilesCount) {
    TempEnv env;
    const QString folder = env.path(QStringLiteral("f"));
    QDir().mkpath(folder);
    const QString file = env.writeFile(QStringLiteral("f/file"), "x");
    const QString link = env.path(QStringLiteral("link"));
    QFile::link(folder, link);
    struct Case {
        const QString* path;
        int mode;
        bool folderOk, fileOk;
    };
    const Case cases[] = {
        {&folder, 0700, true, false},  {&folder, 0755, true, false}, {&folder, 0777, false, false},
        {&folder, 0757, false, false}, {&file, 0644, false, true},   {&file, 0666, false, false},
    };
    for (const Case& c : cases) {
        ::chmod(QFile::encodeName(*c.path).constData(), static_cast<mode_t>(c.mode));
        EXPECT_EQ(IsPrivateFolder(*c.path), c.folderOk) << c.path->toStdString() << ' ' << c.mode;
        EXPECT_EQ(IsOwnFile(*c.path), c.fileOk) << c.path->toStdString() << ' ' << c.mode;
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    EXPECT_FALSE(IsPrivateFolder(link));
}

} // namespace
} // namespace kx::test
