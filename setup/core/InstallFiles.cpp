/*
 * Installs archive entries in two phases: Add writes one to a temporary file in the target folder,
 * and Commit syncs all of these before it renames them to their final names. InstallEntries drives
 * one Installer, calling Add per entry and Commit at the end or after a failure. The batch of
 * pending files links both phases; what is still in it when the Installer is destroyed gets
 * deleted.
 */
#include "setup/core/InstallFiles.h"

#include "platform/FileIO.h"
#include "setup/core/ExtraResManager.h"
#include "setup/core/ListFile.h"
#include "setup/core/SetupError.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kx::setup {

namespace {

constexpr qint64 kChunk = qint64(1) << 20;
// The hidden temporary files of an install; a killed setup leaves them, the next one removes them.
constexpr char kTempPrefix[] = ".~kx";
constexpr qint64 kWritebackChunk = qint64(8) << 20;

bool IsInstalled(const TExtraResources& list, int index) {
    return index > 0 && list.Items(index).Name() != QLatin1String(ReadmeEntryName);
}

// A plain record that closes and deletes nothing itself; Discard does that. Fd -1 means no open
// descriptor, an empty TempName no temporary file left to delete.
struct Pending {
    QString Name;
    QByteArray FinalName;
    QByteArray TempName;
    int Fd = -1;
};

// Creates, renames and deletes go through the descriptor dir_, so they stay in the folder opened
// at the start even if its path changes meanwhile.
class Installer {
public:
    Installer(const QString& target) : target_(target) {
        dir_ = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_ < 0)
            throw Fail(QString(), errno);
        // umask returns the old mask only while setting a new one, so it is restored at once.
        // fchmod ignores the mask, hence it is applied here: 022 gives 0644 for data and 0755 for
        // programs.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        fileMode_ = 0666 & ~mask;
        programMode_ = 0777 & ~mask;
        RemoveLeftovers();
    }
    ~Installer() {
        for (Pending& p : batch_)
            Discard(p);
        if (dir_ >= 0)
            ::close(dir_);
    }
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    void Add(TExtraResource& entry) {
        // A name with a separator would let the rename leave the target folder.
        if (!IsPlainFileName(entry.Name()))
            throw ESetupError(
                QStringLiteral("Cannot write %1: no plain file name").arg(target_ + entry.Name()));
        Pending p;
        p.Name = entry.Name();
        p.FinalName = QFile::encodeName(entry.Name());
        p.Fd = CreateTemp(p.TempName);
        batch_.push_back(p);
        // The entry is already in the batch, so a failed write must take it out again before
        // InstallEntries commits the complete files.
        try {
            Write(entry.Data(), batch_.back());
        } catch (...) {
            Discard(batch_.back());
            batch_.pop_back();
            throw;
        }
        ::close(batch_.back().Fd);
        batch_.back().Fd = -1;
    }

    // Syncs and renames the files written so far. All are synced at the end, so the disk writes
    // the first files while the later ones are made, and one journal commit covers most of them.
    void Commit() {
        std::vector<Pending> batch;
        batch.swap(batch_);
        try {
            for (Pending& p : batch) {
                // Reopened because Add closed it, which keeps the number of open descriptors
                // independent of the number of files. A read-only descriptor is enough for fsync.
                p.Fd = ::openat(dir_, p.TempName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                if (p.Fd < 0 || ::fsync(p.Fd) != 0)
                    throw Fail(p.Name, errno);
                ::close(p.Fd);
                p.Fd = -1;
            }
            // No rename happens until every sync has succeeded, so one failed sync installs
            // nothing of this batch.
            for (Pending& p : batch) {
                if (::renameat(dir_, p.TempName.constData(), dir_, p.FinalName.constData()) != 0)
                    throw Fail(p.Name, errno);
                // Marks the file as installed for the handler below. If the second of three
                // renames fails, the first file stays, count_ is 1 and the other two temporary
                // files are deleted.
                p.TempName.clear();
                ++count_;
            }
        } catch (...) {
            for (Pending& p : batch)
                Discard(p);
            throw;
        }
        // Makes the renames themselves durable. EINVAL is tolerated because some file systems
        // cannot sync a folder.
        if (::fsync(dir_) != 0 && errno != EINVAL)
            throw Fail(QString(), errno);
    }

    int Count() const { return count_; }

private:
    ESetupError Fail(const QString& name, int code) const {
        return ESetupError(QStringLiteral("Cannot write %1: %2").arg(target_ + name, SystemErrorText(code)));
    }

    // Only names of our own pattern, plain files of this user: nothing else in the folder is touched.
    void RemoveLeftovers() {
        const QDir folder(target_);
        const QStringList names = folder.entryList(
            {QString::fromLatin1(kTempPrefix) + QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
        // The wildcard also lets through names such as .~kxyz.tmp; only hexadecimal digits, as in
        // .~kx1f.tmp, pass here.
        static const QRegularExpression ours(QStringLiteral("^\\.~kx[0-9a-f]{1,16}\\.tmp$"));
        for (const QString& name : names) {
            if (!ours.match(name).hasMatch())
                continue;
            const QByteArray native = QFile::encodeName(name);
            struct stat st {};
            if (::fstatat(dir_, native.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                st.st_uid == ::geteuid())
                ::unlinkat(dir_, native.constData(), 0);
        }
    }

    int CreateTemp(QByteArray& name) {
        const int fd = CreateTempFileAt(dir_, kTempPrefix, name);
        if (fd < 0)
            throw Fail(QString(), errno ? errno : EEXIST);
        return fd;
    }

    void Discard(Pending& p) {
        if (p.Fd >= 0)
            ::close(p.Fd);
        p.Fd = -1;
        if (!p.TempName.isEmpty())
            ::unlinkat(dir_, p.TempName.constData(), 0);
        p.TempName.clear();
    }

    // Chooses the mode by content, not by name: the ELF signature or a leading #! makes a program.
    // The stream is rewound afterwards because the test consumed its head.
    void Write(TStream& data, const Pending& p) {
        char head[4] = {};
        data.Seek(0, TSeekOrigin::soBeginning);
        const qint64 headSize = data.Read(head, sizeof head);
        const bool program =
            (headSize >= 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
            (headSize >= 2 && head[0] == '#' && head[1] == '!');
        data.Seek(0, TSeekOrigin::soBeginning);
        // Entries held in temporary files or memory are no windows and take the buffer path.
        // CopyInKernel leaves the stream's position alone, so the buffer copy can still start at
        // the beginning.
        if (auto* window = dynamic_cast<TReadOnlyStream*>(&data); !window || !CopyInKernel(*window, p))
            CopyByBuffer(data, p);
        if (::fchmod(p.Fd, program ? programMode_ : fileMode_) != 0)
            throw Fail(p.Name, errno);
    }

    // Copies a window of the archive without passing it through user space; false when this
    // file system cannot, before anything was copied. Writeback of each chunk starts at once, so
    // the disk works while the copy goes on and the final fsync has little left to wait for.
    bool CopyInKernel(const TReadOnlyStream& window, const Pending& p) {
        loff_t in = window.StartPos();
        qint64 left = window.EndPos() - window.StartPos();
        qint64 written = 0;
        // The kernel advances both offsets by n, which may be less than asked. A 20 MiB window
        // takes at least three rounds, 8, 8 and 4 MiB; an empty one takes none.
        while (left > 0) {
            const size_t chunk = static_cast<size_t>(std::min(left, kWritebackChunk));
            const ssize_t n = ::copy_file_range(window.Handle(), &in, p.Fd, nullptr, chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            // Falling back is possible only before the first byte; later, the buffer copy would
            // append the whole entry behind the part already written.
            if (n < 0 && written == 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
                return false;
            if (n < 0)
                throw Fail(p.Name, errno);
            if (n == 0)
                throw ESetupError(
                    QStringLiteral("Cannot write %1: the archive ended early").arg(target_ + p.Name));
            ::sync_file_range(p.Fd, written, n, SYNC_FILE_RANGE_WRITE);
            left -= n;
            written += n;
        }
        return true;
    }

    void CopyByBuffer(TStream& data, const Pending& p) {
        std::vector<char> buffer(static_cast<size_t>(kChunk));
        for (;;) {
            const qint64 n = data.Read(buffer.data(), kChunk);
            if (n <= 0)
                break;
            if (!WriteAll(p.Fd, buffer.data(), n))
                throw Fail(p.Name, errno);
        }
        ::sync_file_range(p.Fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }

    QString target_;
    int dir_ = -1;
    mode_t fileMode_ = 0644;
    mode_t programMode_ = 0755;
    std::vector<Pending> batch_;
    int count_ = 0;
};

} // namespace

bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Counted in encoded bytes, not characters: in UTF-8, 128 letters of two bytes each make 256
    // and are refused.
    if (QFile::encodeName(name).size() > 255)
        return false;
    for (const QChar ch : name) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

std::optional<QString> FindUnsafeEntryName(const TExtraResources& list) {
    for (int i = 1; i < list.Count(); ++i) {
        if (IsInstalled(list, i) && !IsPlainFileName(list.Items(i).Name()))
            return list.Items(i).Name();
    }
    return std::nullopt;
}

int InstallEntries(const TExtraResources& list, const QString& targetFolder) {
    Installer installer(targetFolder);
    try {
        for (int i = 1; i < list.Count(); ++i) {
            if (IsInstalled(list, i))
                installer.Add(list.Items(i));
        }
    } catch (...) {
        // What was complete before the failure stays, as a whole file.
        try {
            // An error here is dropped so that the caller sees the one that stopped the
            // installation.
            installer.Commit();
        } catch (...) {
        }
        throw;
    }
    // The count grows with each rename, so it must be read after this call.
    installer.Commit();
    return installer.Count();
}

} // namespace kx::setup
