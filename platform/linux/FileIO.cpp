#include "platform/FileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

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

// Writes and syncs Bytes to the open Fd; empty or what failed.
QString WriteAndSync(int fd, const QByteArray& bytes) {
    if (!WriteAll(fd, bytes.constData(), bytes.size()))
        return Failed(QStringLiteral("write"));
    if (::fsync(fd) != 0)
        return Failed(QStringLiteral("sync"));
    return {};
}

// Fd, opened by the name Name in DirFd, is still the file of that name: no one removed or
// replaced it meanwhile.
bool StillNamed(int dirFd, const char* name, int fd) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The temporary files of ReplaceFileAtomically: "." + the target's name + "." + CreateTempFileAt's
// random part.
QByteArray ReplacementPrefix(const QByteArray& targetName) {
    return "." + targetName + ".";
}
const QRegularExpression& ReplacementName() {
    static const QRegularExpression name(QStringLiteral("^\\..+\\.[0-9a-f]{1,16}\\.tmp$"));
    return name;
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

int CreateTempFileAt(int dirFd, const QByteArray& prefix, QByteArray& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
        const int fd =
            ::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return -1;
        if (fd < 0)
            continue;
        // Between the creation and the lock, another copy's start may take the file for a leftover
        // and remove it; then a new name is tried. On a file system without locks no start can
        // take it for one either.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if ((!locked && errno != EWOULDBLOCK) || (locked && StillNamed(dirFd, name.constData(), fd)))
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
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
    const int fd = CreateTempFileAt(dir, ReplacementPrefix(base), temp);
    if (fd < 0) {
        temp.clear();
        return fail(Failed(QStringLiteral("create a temporary file")));
    }
    struct stat old {};
    ::fchmod(fd,
             ::fstatat(dir, base.constData(), &old, 0) == 0 ? (old.st_mode & 07777) : 0666 & ~CurrentUmask());
    // The descriptor, and with it the lock, is kept until the rename, so that the file is never
    // taken for a leftover while it has its temporary name.
    QString error = WriteAndSync(fd, bytes);
    if (error.isEmpty() && ::renameat(dir, temp.constData(), dir, base.constData()) != 0)
        error = Failed(QStringLiteral("rename"));
    ::close(fd);
    if (!error.isEmpty())
        return fail(error);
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
    const QString error = WriteAndSync(fd, bytes);
    if (::close(fd) != 0 && error.isEmpty())
        return Failed(QStringLiteral("close"));
    return error;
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

void RemoveLeftoverFiles(const QString& folder, const QStringList& lockNames) {
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!lockNames.contains(name) && !ReplacementName().match(name).hasMatch())
            continue;
        const QByteArray native = QFile::encodeName(name);
        const int fd = ::openat(dir, native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A writer that runs holds the lock; one that was killed lost it with its process.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(dir, native.constData(), fd))
            ::unlinkat(dir, native.constData(), 0);
        ::close(fd);
    }
    ::close(dir);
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
        if (StillNamed(AT_FDCWD, native_.constData(), fd)) {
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
