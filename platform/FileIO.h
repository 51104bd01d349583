#pragma once
// Low-level file writing shared by the logs, the router database and the installer. Each routine
// that can fail returns what failed as text ("<step>: <system error>"), empty when it succeeded.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kx {

// Writes all Size bytes of Data to Fd, going on after signals and short writes. Returns false
// with errno set when the write fails (EIO when the system wrote nothing without saying why).
bool WriteAll(int fd, const char* data, qint64 size);

// Creates a new file "<Prefix><random>.tmp" in the folder DirFd, exclusively, without following a
// link, readable only by the user, and holds an exclusive lock on it for as long as the descriptor
// is open, so that RemoveLeftoverFiles leaves it alone; Name gets its name. Returns its
// descriptor, or -1 with errno.
int CreateTempFileAt(int dirFd, const QByteArray& prefix, QByteArray& name);

// Replaces Target with Bytes: a temporary file of its own beside it (CreateTempFileAt), synced,
// given the permissions of Target where Target exists, and renamed over Target, so that a reader
// only ever sees a whole file. The temporary file is removed when a step fails; one left by a
// writer killed half-way is named ".<target's name>.<random>.tmp".
QString ReplaceFileAtomically(const QString& target, const QByteArray& bytes);

// Removes from Folder what writers killed half-way left: the lock files (TLockFile) named in
// LockNames and the temporary files of ReplaceFileAtomically, each only when no process holds its
// lock, and only regular files of this user.
void RemoveLeftoverFiles(const QString& folder, const QStringList& lockNames);

// Creates Path anew, exclusively (a leftover of the same name is removed first), with Bytes,
// synced.
QString WriteNewFile(const QString& path, const QByteArray& bytes);

// Gives the file Temp the name Final unless Final exists meanwhile (a hard link, or a rename on
// file systems without them).
enum class TPublishResult { Published, FinalExists, Failed };
TPublishResult PublishFile(const QString& temp, const QString& final, QString& error);

// Removes Path; false when it could not (a missing file counts as removed).
bool RemoveFile(const QString& path);

// An exclusive lock on a lock file, held by the kernel: a process killed while it holds the lock
// loses it at once. The file is removed on release; a waiter that locked the removed file notices
// and tries again. A symbolic link in its place is not followed: the lock fails.
class TLockFile {
public:
    explicit TLockFile(const QString& path);
    ~TLockFile();
    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;

    enum class TResult { Locked, Busy, Failed };
    // One attempt without waiting; Error tells why it failed.
    TResult TryLock(QString& error);

private:
    QByteArray native_;
    int fd_ = -1;
};

// The text of the last system error (errno).
QString LastSystemError();

} // namespace kx
