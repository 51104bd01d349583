/*
 * Loads the resource block at the end of a file and manages its entries in memory, in temporary
 * files or as windows onto the open file. ScanBlock checks the block and notes where the data of
 * the entries lie; LoadFromFile then turns these positions into TReadOnlyStream windows, which are
 * kept in read-only mode and copied otherwise. Kept windows share the manager's handle, so entries
 * must go before it is closed. The list keeps sets of used IDs and names beside the entries, and
 * the setters and Append keep them in step.
 */
#include "setup/core/ExtraResManager.h"

#include "setup/core/ExtraResFormat.h"

#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

using namespace extrares;

namespace {

const char kReadOnlyText[] = "This ExtraResource is ReadOnly";

// Reads exactly Size bytes at Offset; false on an error or a short file.
bool ReadAt(int fd, qint64 offset, void* buffer, qint64 size) {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        // pread leaves the descriptor's own position alone, so reads at different places do not
        // disturb each other.
        const ssize_t n = ::pread(fd, p, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += n;
        size -= n;
    }
    return true;
}

// The caller owns the descriptor and must close it, also when a later step throws.
int OpenForReading(const QString& fileName) {
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EExtraResError(fileName + QStringLiteral(": ") + SystemErrorText(errno));
    return fd;
}

struct ScannedEntry {
    quint32 Size;
    qint32 ID;
    QString Name;
    qint64 DataPos; // absolute
};

// What ScanBlock found; it is filled in only when the whole block has passed.
struct Scan {
    TExtraResInfo Info;
    std::vector<ScannedEntry> Entries;
};

// Checks the whole block before anything is taken from it: N, both markers, the digest, and
// every entry header against the body, which must end exactly after the last entry's data.
bool ScanBlock(int fd, Scan& out, QString& problem) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = QStringLiteral("not a regular file");
        return false;
    }
    const qint64 fileSize = st.st_size;
    if (fileSize < MinBlockSize) {
        problem = QStringLiteral("the file is too short to hold a container");
        return false;
    }
    // The trailing marker and N are the last 44 bytes and are fetched in one read.
    std::array<char, MarkerSize + TrailerSize> trailer{};
    if (!ReadAt(fd, fileSize - MarkerSize - TrailerSize, trailer.data(), trailer.size())) {
        problem = QStringLiteral("the end of the file cannot be read");
        return false;
    }
    const qint64 n = qFromLittleEndian<quint32>(trailer.data() + MarkerSize);
    // Checked before N is used as a distance, so blockStart cannot be negative. In a file of 1000
    // bytes, N = 186 puts the block at 814 and the body from 854 to 956.
    if (n < MinBlockSize || n > fileSize) {
        problem = QStringLiteral("the block size %1 does not fit the file").arg(n);
        return false;
    }
    const qint64 blockStart = fileSize - n;
    std::array<char, MarkerSize> leading{};
    if (!ReadAt(fd, blockStart, leading.data(), leading.size())) {
        problem = QStringLiteral("the start of the block cannot be read");
        return false;
    }
    // A cheap test that turns away most files without a block before the body is hashed.
    if (!std::equal(leading.begin(), leading.end(), trailer.begin())) {
        problem = QStringLiteral("the two markers differ");
        return false;
    }
    const qint64 bodyStart = blockStart + MarkerSize;
    const qint64 bodyEnd = fileSize - MarkerSize - TrailerSize;
    TSha1 sha;
    {
        // The body is hashed in pieces of up to 1 MiB, so a large container need not fit into
        // memory.
        std::vector<char> buffer(static_cast<size_t>(std::min<qint64>(bodyEnd - bodyStart, 1 << 20)));
        for (qint64 pos = bodyStart; pos < bodyEnd;) {
            const qint64 chunk = std::min<qint64>(bodyEnd - pos, static_cast<qint64>(buffer.size()));
            if (!ReadAt(fd, pos, buffer.data(), chunk)) {
                problem = QStringLiteral("the body cannot be read");
                return false;
            }
            sha.Update(buffer.data(), chunk);
            pos += chunk;
        }
    }
    if (sha.HexDigest() != QByteArray(leading.data(), leading.size())) {
        problem = QStringLiteral("the body does not match its SHA-1 marker");
        return false;
    }
    std::array<char, CountSize> countBytes{};
    ReadAt(fd, bodyStart, countBytes.data(), countBytes.size()); // inside the hashed range
    const quint16 count = qFromLittleEndian<quint16>(countBytes.data());

    std::vector<ScannedEntry> entries;
    entries.reserve(count);
    qint64 pos = bodyStart + CountSize;
    for (int i = 0; i < count; ++i) {
        std::array<char, EntryHeaderSize> header{};
        // pos does not pass bodyEnd in this loop, so the remaining length can be compared without
        // overflow. The length test comes first, as a read could otherwise succeed on the trailing
        // marker.
        if (bodyEnd - pos < EntryHeaderSize || !ReadAt(fd, pos, header.data(), header.size())) {
            problem = QStringLiteral("entry %1: its header reaches past the body").arg(i);
            return false;
        }
        const quint32 size = qFromLittleEndian<quint32>(header.data());
        const qint32 id = qFromLittleEndian<qint32>(header.data() + 4);
        const int nameLength = static_cast<quint8>(header[8]);
        pos += EntryHeaderSize;
        QByteArray name(nameLength, Qt::Uninitialized);
        // A name of length 0 passes: ReadAt has nothing to read and returns true.
        if (bodyEnd - pos < nameLength || !ReadAt(fd, pos, name.data(), nameLength)) {
            problem = QStringLiteral("entry %1: its name reaches past the body").arg(i);
            return false;
        }
        pos += nameLength;
        // The data are not read here, only measured and skipped; their position goes into the
        // entry. The size is widened to 64 bits because it may be close to 4 GiB.
        if (bodyEnd - pos < static_cast<qint64>(size)) {
            problem = QStringLiteral("entry %1: its %2 data bytes reach past the body").arg(i).arg(size);
            return false;
        }
        entries.push_back({size, id, DecodeTextBytes(name), pos});
        pos += size;
    }
    // The checks above rule out pos beyond bodyEnd, so the difference is a positive number of
    // surplus bytes.
    if (pos != bodyEnd) {
        problem = QStringLiteral("%1 bytes follow the last entry").arg(bodyEnd - pos);
        return false;
    }
    // Duplicate IDs or names are not looked for here; they make the entry's setters throw while
    // the list is filled.
    out.Info.Size = static_cast<quint32>(n);
    out.Info.Count = count;
    out.Info.Marker = QString::fromLatin1(leading.data(), leading.size());
    out.Entries = std::move(entries);
    return true;
}

// A new uniquely named file in Folder; returns its descriptor (read and write) and its name.
int CreateTempFile(const QString& folder, QString& name) {
    // mkostemp creates the file and replaces the X characters in pattern itself, so the name can
    // be taken from it only afterwards. An empty folder means the current directory. The caller
    // owns both the descriptor and the file.
    QByteArray pattern = QFile::encodeName(folder);
    if (!pattern.isEmpty() && !pattern.endsWith('/'))
        pattern += '/';
    pattern += "$ERXXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw EExtraResError(folder + QStringLiteral(": ") + SystemErrorText(errno));
    name = QFile::decodeName(pattern);
    return fd;
}

} // namespace

// --- TReadOnlyStream

TReadOnlyStream::TReadOnlyStream(int handle, qint64 startPos, qint64 endPos)
    : handle_(handle), startPos_(startPos), endPos_(std::max(startPos, endPos)), pos_(startPos) {}

qint64 TReadOnlyStream::Read(void* buffer, qint64 count) {
    // Cuts the request to what is left of the window: with a window from 100 to 150 and pos_ at
    // 140, a request for 20 bytes gets 10. A negative count reads nothing.
    const qint64 n = std::clamp<qint64>(endPos_ - pos_, 0, std::max<qint64>(count, 0));
    qint64 done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < n) {
        // Reading at an explicit offset lets many windows share one handle, each with its own
        // pos_.
        const ssize_t r = ::pread(handle_, p + done, static_cast<size_t>(n - done), static_cast<off_t>(pos_));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            throw EStreamError("Stream read error: " + SystemErrorText(errno).toStdString());
        // The file ends before the window does, so the caller gets fewer bytes than asked for.
        if (r == 0)
            break;
        done += r;
        pos_ += r;
    }
    return done;
}

// Part of the stream interface, but a window onto the container cannot be changed.
qint64 TReadOnlyStream::Write(const void*, qint64) {
    throw EStreamError("In einen zum Lesen geöffneten ExtraRessourcen-Stream kann nicht geschrieben werden");
}

// Takes and returns positions relative to the window but keeps pos_ absolute, and stops at the
// window's ends. For a window from 100 to 150, -10 from the end gives 40, and 80 from the
// beginning gives 50.
qint64 TReadOnlyStream::Seek(qint64 offset, TSeekOrigin origin) {
    const qint64 base = origin == TSeekOrigin::soBeginning ? startPos_
                        : origin == TSeekOrigin::soCurrent ? pos_
                                                           : endPos_;
    pos_ = std::clamp(base + offset, startPos_, endPos_);
    return pos_ - startPos_;
}

// --- TTempOptions

TTempOptions::TTempOptions(TExtraResManager& owner) : owner_(owner), tempFolder_(ProgramFolder()) {}

// Moves the existing entries first and changes the flag only when that has worked. The early
// return matters for a read-only list: setting the same value again leaves its windows and its
// write protection as they are.
void TTempOptions::SetUseTempFiles(bool value) {
    if (value == useTempFiles_)
        return;
    owner_.Resources().MoveToStorage(value);
    useTempFiles_ = value;
}

// Affects temporary files made from now on; existing ones stay where they are.
void TTempOptions::SetTempFolder(const QString& value) {
    if (value != tempFolder_)
        tempFolder_ = value;
}

// --- TExtraResource

TExtraResource::TExtraResource(TExtraResources& owner, qint32 id, const QString& name) : owner_(owner) {
    // Going through the setters means that a used ID, a used name or one that is too long throws
    // here, before the entry can reach the list.
    SetID(id);
    SetName(name);
}

TExtraResource::TExtraResource(TExtraResources& owner, qint32 id, const QString& name, TStream* source)
    : TExtraResource(owner, id, name) {
    const bool toTempFiles = owner_.Manager().TempOptions().UseTempFiles();
    // Without a source the entry starts with empty memory, even when temporary files are in use.
    if (source) {
        CopyToStorage(*source, toTempFiles);
    } else {
        data_ = std::make_unique<TMemoryStream>();
    }
}

std::unique_ptr<TExtraResource> TExtraResource::CreateReadOnly(TExtraResources& owner, qint32 id,
                                                               const QString& name,
                                                               std::unique_ptr<TReadOnlyStream> window) {
    // Takes over the window instead of copying it, so the entry depends on the manager's handle
    // staying open. The setters run here too, so the list must not be marked read-only yet.
    std::unique_ptr<TExtraResource> entry(new TExtraResource(owner, id, name));
    entry->data_ = std::move(window);
    return entry;
}

TExtraResource::~TExtraResource() {
    // The stream closes its file before the file is removed.
    data_.reset();
    if (!tempFileName_.isEmpty())
        QFile::remove(tempFileName_);
}

// Replaces the data stream by a copy of all of Source; the copy is rewound.
void TExtraResource::CopyToStorage(TStream& source, bool toTempFiles) {
    // The copy is completed before anything old is given up, so a failure leaves the entry with
    // its former data and file.
    std::unique_ptr<TStream> copy;
    QString newName;
    if (toTempFiles) {
        const int fd = CreateTempFile(owner_.Manager().TempOptions().TempFolder(), newName);
        copy = std::make_unique<TFileStream>(fd);
    } else {
        auto memory = std::make_unique<TMemoryStream>();
        memory->Reserve(source.Size());
        copy = std::move(memory);
    }
    try {
        copy->CopyFrom(source, 0);
        copy->Seek(0, TSeekOrigin::soBeginning);
    } catch (...) {
        // Closes the unfinished temporary file before removing it; in memory mode newName is empty
        // and there is nothing to remove.
        copy.reset();
        if (!newName.isEmpty())
            QFile::remove(newName);
        throw;
    }
    // Source may be this entry's own stream, as in MoveToStorage. It is destroyed here, so it must
    // not be touched after this line.
    data_ = std::move(copy);
    if (!tempFileName_.isEmpty())
        QFile::remove(tempFileName_);
    tempFileName_ = newName;
}

void TExtraResource::SetID(qint32 id) {
    if (owner_.ReadOnly())
        throw EExtraResError(QString::fromLatin1(kReadOnlyText));
    if (!owner_.IsIDFree(id))
        throw EExtraResError(QStringLiteral("Ungültige Resource-ID ") + QString::number(id));
    // The set must follow the change, or the old ID would stay taken and the new one would look
    // free. An entry not yet listed is registered by Append instead.
    if (listed_) {
        owner_.ids_.remove(id_);
        owner_.ids_.insert(id);
    }
    id_ = id;
}

void TExtraResource::SetName(const QString& name) {
    if (owner_.ReadOnly())
        throw EExtraResError(QString::fromLatin1(kReadOnlyText));
    // A short string of 255 bytes: a longer name cannot be stored.
    if (!owner_.IsNameFree(name) || StoredNameSize(name) > MaxNameLength)
        throw EExtraResError(QStringLiteral("Ungültiger Resource-Name ") + name);
    // Same bookkeeping as for the ID; FindName also relies on this set.
    if (listed_) {
        owner_.names_.remove(name_);
        owner_.names_.insert(name);
    }
    name_ = name;
}

// --- TExtraResources

TExtraResources::~TExtraResources() {
    readOnly_ = false;
    RemoveAll();
}

// Registers the ID and name and takes ownership. From here on listed_ makes the setters maintain
// both sets. The returned reference stays valid while the list grows, because the list holds
// pointers.
TExtraResource& TExtraResources::Append(std::unique_ptr<TExtraResource> entry) {
    ids_.insert(entry->ID());
    names_.insert(entry->Name());
    entry->listed_ = true;
    items_.push_back(std::move(entry));
    return *items_.back();
}

// Does not test for read-only, so that loading and destruction can empty a protected list; Clear
// does the test for outside callers. Destroying the entries also removes their temporary files.
void TExtraResources::RemoveAll() {
    items_.clear();
    ids_.clear();
    names_.clear();
}

TExtraResource& TExtraResources::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EExtraResError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *items_[static_cast<size_t>(index)];
}

// The set settles a miss at once; only a hit needs the walk through the entries.
TExtraResource* TExtraResources::FindName(const QString& name) const {
    if (!names_.contains(name))
        return nullptr;
    for (const auto& item : items_) {
        if (item->Name() == name)
            return item.get();
    }
    return nullptr;
}

void TExtraResources::CheckWritable() const {
    if (readOnly_)
        throw EExtraResError(QString::fromLatin1(kReadOnlyText));
}

// The stream is copied and remains the caller's; null makes an empty entry.
TExtraResource& TExtraResources::Add(TStream* stream, qint32 id, const QString& name) {
    CheckWritable();
    return Append(std::make_unique<TExtraResource>(*this, id, name, stream));
}

TExtraResource& TExtraResources::AddReadOnly(std::unique_ptr<TReadOnlyStream> stream, qint32 id,
                                             const QString& name) {
    return Append(TExtraResource::CreateReadOnly(*this, id, name, std::move(stream)));
}

void TExtraResources::Clear() {
    CheckWritable();
    RemoveAll();
}

bool TExtraResources::IsIDFree(qint32 id) const {
    return !ids_.contains(id);
}

bool TExtraResources::IsNameFree(const QString& name) const {
    return !names_.contains(name);
}

// Once the entries have copies of their own they no longer depend on the container file, so the
// list becomes writable. Data() is both the source and the stream that gets replaced.
void TExtraResources::MoveToStorage(bool toTempFiles) {
    readOnly_ = false;
    for (const auto& item : items_)
        item->CopyToStorage(item->Data(), toTempFiles);
}

// --- TExtraResManager

TExtraResManager::TExtraResManager() : tempOptions_(*this), resources_(*this) {}

// The entries go before the handle, since read-only windows still refer to it.
TExtraResManager::~TExtraResManager() {
    resources_.readOnly_ = false;
    resources_.RemoveAll();
    CloseHandle();
}

// Resetting to -1 makes a second call harmless and keeps a reused descriptor number from being
// closed by mistake.
void TExtraResManager::CloseHandle() {
    if (handle_ >= 0)
        ::close(handle_);
    handle_ = -1;
}

// A file that cannot be opened throws; one that opens but holds no valid block gives false and the
// reason in problem. On success problem is set to an empty string, and on failure info is left
// untouched.
bool TExtraResManager::IsExtraResFile(const QString& fileName, TExtraResInfo* info, QString* problem) {
    const int fd = OpenForReading(fileName);
    Scan scan;
    QString why;
    bool ok = false;
    try {
        ok = ScanBlock(fd, scan, why);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (ok && info)
        *info = scan.Info;
    if (problem)
        *problem = why;
    return ok;
}

void TExtraResManager::LoadFromFile(const QString& fileName, bool readOnly) {
    // The old windows read through the old handle, so they go before it is closed.
    resources_.readOnly_ = false;
    // The previous contents are gone from here on, even if the new file turns out to be unusable.
    resources_.RemoveAll();
    CloseHandle();
    // The check runs on the handle that is kept, so the entries read are the ones checked.
    const int fd = OpenForReading(fileName);
    Scan scan;
    QString problem;
    bool ok = false;
    try {
        ok = ScanBlock(fd, scan, problem);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (!ok) {
        ::close(fd);
        throw EExtraResError(QStringLiteral("File doesn't contain ExtraResources"));
    }
    // The member owns the descriptor from here, so later failures must not close fd directly.
    handle_ = fd;
    // Windows are not temporary files, so the flag has to say so; a later switch to temporary
    // files then really copies the entries.
    if (readOnly)
        tempOptions_.useTempFiles_ = false;
    try {
        for (const ScannedEntry& e : scan.Entries) {
            // The end is exclusive: data at 900 with size 50 give a window from 900 to 950.
            auto window = std::make_unique<TReadOnlyStream>(handle_, e.DataPos, e.DataPos + e.Size);
            if (readOnly) {
                resources_.AddReadOnly(std::move(window), e.ID, e.Name);
            } else {
                // Here the window is just the source of the copy and ends with this pass of the
                // loop.
                resources_.Add(window.get(), e.ID, e.Name);
            }
        }
    } catch (...) {
        // Entries made before the failure stay; a copy-mode load never keeps the handle.
        if (!readOnly)
            CloseHandle();
        throw;
    }
    // Set after the loop, because the setters used while adding entries throw on a read-only list.
    resources_.readOnly_ = readOnly;
    // The copies no longer need the file; in read-only mode the handle stays open for the windows.
    if (!readOnly)
        CloseHandle();
}

// Leaves the empty file in place so that the name stays reserved. Removing it is up to the caller.
QString MakeTempFileName(const QString& folder) {
    QString name;
    ::close(CreateTempFile(folder, name));
    return name;
}

} // namespace kx
