/*
 * Writes files through system calls, publishes finished ones under a final name and holds lock
 * files. Contents are synced by WriteSyncClose before ReplaceFileAtomically renames the temporary
 * file over the target, so a reader finds the old contents or the new, not a mixture. Failure
 * texts are made from errno, so cleanup before a report has to keep it.
 */
#include "platform/FileIO.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

// Read without changing it: setting the mask to find it would race other threads' new files.
mode_t CurrentUmask() {
    // The line gives the mask in octal: "Umask: 0027" yields 027, and a new file then gets 0666 &
    // ~027 = 0640.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return static_cast<mode_t>(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 022;
}

QString Failed(const QString& step) {
    return step + QStringLiteral(": ") + LastSystemError();
}

// Writes and syncs Bytes to the open Fd, closing it; empty or what failed.
QString WriteSyncClose(int fd, const QByteArray& bytes) {
    if (!WriteAll(fd, bytes.constData(), bytes.size())) {
        // close may overwrite errno, which Failed reads afterwards.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return Failed(QStringLiteral("write"));
    }
    if (::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return Failed(QStringLiteral("sync"));
    }
    if (::close(fd) != 0)
        return Failed(QStringLiteral("close"));
    return {};
}

} // namespace

QString LastSystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// write may take fewer bytes than asked, so the loop goes on from the first byte not yet taken. On
// false, errno tells the cause and a part may already be written.
bool WriteAll(int fd, const char* data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// O_EXCL turns an existing name into EEXIST, which leads to another random name; other errors end
// the search. Name keeps the last name tried even on failure.
int CreateTempFileAt(int dirFd, const QByteArray& prefix, QByteArray& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
        const int fd =
            ::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

QString ReplaceFileAtomically(const QString& target, const QByteArray& bytes) {
    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray base = QFile::encodeName(info.fileName());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return Failed(QStringLiteral("open the folder"));
    QByteArray temp;
    const auto fail = [&](const QString& error) {
        const int saved = errno;
        if (!temp.isEmpty())
            ::unlinkat(dir, temp.constData(), 0);
        ::close(dir);
        errno = saved;
        return error;
    };
    const int fd = CreateTempFileAt(dir, "." + base + ".", temp);
    if (fd < 0) {
        // The last name tried may be someone else's file, so fail must not unlink it.
        temp.clear();
        return fail(Failed(QStringLiteral("create a temporary file")));
    }
    // fchmod ignores the umask, so the mode of a new file is masked by hand: 0666 under 022 gives
    // 0644. An existing target passes on its own mode.
    struct stat old {};
    ::fchmod(fd,
             ::fstatat(dir, base.constData(), &old, 0) == 0 ? (old.st_mode & 07777) : 0666 & ~CurrentUmask());
    if (const QString error = WriteSyncClose(fd, bytes); !error.isEmpty())
        return fail(error);
    if (::renameat(dir, temp.constData(), dir, base.constData()) != 0)
        return fail(Failed(QStringLiteral("rename")));
    ::close(dir);
    return {};
}

QString WriteNewFile(const QString& path, const QByteArray& bytes) {
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) { // left by a process of the same number that died
        ::unlink(native.constData());
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd < 0)
        return Failed(QStringLiteral("create"));
    return WriteSyncClose(fd, bytes);
}

// link refuses an existing name in one step and leaves Temp as a second name of the file, while
// the rename further down uses Temp up.
TPublishResult PublishFile(const QString& temp, const QString& final, QString& error) {
    const QByteArray nativeTemp = QFile::encodeName(temp);
    const QByteArray nativeFinal = QFile::encodeName(final);
    if (::link(nativeTemp.constData(), nativeFinal.constData()) == 0)
        return TPublishResult::Published;
    if (errno == EEXIST)
        return TPublishResult::FinalExists;
    // File systems without hard links: a rename, which cannot refuse an existing name.
    if (QFileInfo::exists(final))
        return TPublishResult::FinalExists;
    if (::rename(nativeTemp.constData(), nativeFinal.constData()) != 0) {
        error = Failed(QStringLiteral("rename"));
        return TPublishResult::Failed;
    }
    return TPublishResult::Published;
}

bool RemoveFile(const QString& path) {
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

TLockFile::TLockFile(const QString& path) : native_(QFile::encodeName(path)) {}

// The name goes while the lock is still held; after the close it could already belong to the next
// holder.
TLockFile::~TLockFile() {
    if (fd_ >= 0) {
        ::unlink(native_.constData());
        ::close(fd_);
    }
}

TLockFile::TResult TLockFile::TryLock(QString& error) {
    if (fd_ >= 0)
        return TResult::Locked;
    const int fd = ::open(native_.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = LastSystemError();
        return TResult::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // A former holder may have unlinked the file between the open and the flock. The lock then
        // sits on a file without a name, while another process can lock a new one at the same
        // path. So it counts only when descriptor and path show the same device and inode;
        // otherwise the answer is Busy.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(native_.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fd_ = fd;
            return TResult::Locked;
        }
    } else if (errno != EWOULDBLOCK && errno != EINTR) {
        error = LastSystemError();
        ::close(fd);
        return TResult::Failed;
    }
    ::close(fd);
    return TResult::Busy;
}

} // namespace kx
