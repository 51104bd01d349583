/*
 * Writes the resource block at the end of a file and encodes its parts. AppendExtraResBlock checks
 * the entries and feeds count, headers, names and data in order to a TExtraResBlockWriter, which
 * hashes the body while writing it. The hash is known only after the last body byte, so the writer
 * first reserves room for the leading marker and Finish goes back to fill it in. A failure throws
 * and leaves the bytes written so far in the file.
 */
#include "setup/core/ExtraResFormat.h"

#include "platform/IniFile.h"
#include "setup/core/Streams.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::extrares {

namespace {

// Reads errno itself, so call it directly after the failed system call.
std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": " + SystemErrorText(errno).toStdString());
}

} // namespace

// One character outside Windows-1252 switches the whole name to its UTF-8 size. "Bär" takes 3
// bytes and "€" takes 1, as it is among the characters in high, but "Ωä" takes 4.
int StoredNameSize(const QString& name) {
    // Bytes 0x80-0x9F alone are no UTF-8, so the reader's Windows-1252 decoding gives them.
    static const QString high = [] {
        QByteArray bytes;
        for (int b = 0x80; b <= 0x9F; ++b)
            bytes.append(static_cast<char>(b));
        return DecodeTextBytes(bytes);
    }();
    for (const QChar ch : name) {
        const char16_t u = ch.unicode();
        if (!(u < 0x80 || (u >= 0xA0 && u <= 0xFF) || high.contains(ch)))
            return static_cast<int>(name.toUtf8().size());
    }
    return static_cast<int>(name.size());
}

TSha1::TSha1() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha1(), nullptr) != 1)
        throw std::runtime_error("SHA-1 is not available from OpenSSL");
}

TSha1::~TSha1() = default;

// Empty data is skipped, so a null pointer with size 0 is fine.
void TSha1::Update(const void* data, qint64 size) {
    if (size > 0 && EVP_DigestUpdate(ctx_.get(), data, static_cast<size_t>(size)) != 1)
        throw std::runtime_error("SHA-1 computation failed");
}

QByteArray TSha1::HexDigest() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), digest.data(), &length) != 1)
        throw std::runtime_error("SHA-1 computation failed");
    // The 20 digest bytes become 40 digits. The case matters, because the reader compares the
    // marker byte for byte with this text.
    return QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<qsizetype>(length))
        .toHex()
        .toUpper();
}

// The length field is one byte, so the caller must keep names to 255 bytes; 256 would be stored as
// 0. Size 5, ID -1 and name "ab" give 05 00 00 00 FF FF FF FF 02 61 62.
QByteArray EncodeEntryHeader(quint32 dataSize, qint32 id, const QByteArray& name) {
    QByteArray header(static_cast<qsizetype>(EntryHeaderSize), Qt::Uninitialized);
    qToLittleEndian<quint32>(dataSize, header.data());
    qToLittleEndian<qint32>(id, header.data() + 4);
    header[8] = static_cast<char>(static_cast<quint8>(name.size()));
    return header + name;
}

QByteArray EncodeCount(quint16 count) {
    QByteArray bytes(static_cast<qsizetype>(CountSize), Qt::Uninitialized);
    qToLittleEndian<quint16>(count, bytes.data());
    return bytes;
}

// The descriptor must not be in append mode: on Linux pwrite then ignores its offset, and Finish
// could not put the marker at start_.
TExtraResBlockWriter::TExtraResBlockWriter(int fd) : fd_(fd) {
    start_ = ::lseek(fd_, 0, SEEK_END);
    if (start_ < 0)
        throw SystemError("cannot find the end of the output file");
    pos_ = start_;
    const QByteArray placeholder(static_cast<qsizetype>(MarkerSize), '0');
    Put(pos_, placeholder.constData(), MarkerSize);
}

// Repeats short writes until everything is out. pos_ moves only when a write reaches beyond it, so
// filling in the leading marker leaves the end of the block where it is.
void TExtraResBlockWriter::Put(qint64 offset, const void* data, qint64 size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd_, p, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw SystemError("cannot write the container");
        p += n;
        offset += n;
        size -= n;
        if (offset > pos_)
            pos_ = offset;
    }
}

// Body bytes have to come through here to be hashed; markers and N go straight to Put, as the
// digest must not cover them.
void TExtraResBlockWriter::WriteBody(const void* data, qint64 size) {
    sha_.Update(data, size);
    Put(pos_, data, size);
}

void TExtraResBlockWriter::WriteBodyFromFile(int source, qint64 size) {
    // At most 1 MiB is held at a time, whatever the file's size.
    std::vector<char> buffer(static_cast<size_t>(std::min<qint64>(size, 1 << 20)));
    while (size > 0) {
        const ssize_t n = ::read(source, buffer.data(), std::min(buffer.size(), static_cast<size_t>(size)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw SystemError("cannot read an input file");
        // The entry header already promises the full size, so a shorter file cannot be accepted.
        // If the file has grown, the extra bytes are left out.
        if (n == 0)
            throw std::runtime_error("an input file became shorter while it was read");
        WriteBody(buffer.data(), n);
        size -= n;
    }
}

void TExtraResBlockWriter::Finish() {
    const QByteArray marker = sha_.HexDigest();
    Put(pos_, marker.constData(), MarkerSize);
    // pos_ already includes the trailing marker, so only N is still to be added. An empty
    // container gives 40 + 2 + 40 + 4 = 86.
    const qint64 total = pos_ + TrailerSize - start_;
    if (total > MaxBlockSize)
        throw std::runtime_error("the container would exceed 4 GiB");
    std::array<char, TrailerSize> n{};
    qToLittleEndian<quint32>(static_cast<quint32>(total), n.data());
    Put(pos_, n.data(), TrailerSize);
    // Written last: until then the block starts with zeros that do not match the trailing marker,
    // so an interrupted write is not taken for a valid block.
    Put(start_, marker.constData(), MarkerSize);
}

void AppendExtraResBlock(int fd, const std::vector<TEntrySource>& entries) {
    if (entries.size() > static_cast<size_t>(MaxEntryCount))
        throw std::runtime_error("a container holds at most 65535 entries");
    TExtraResBlockWriter writer(fd);
    writer.WriteBody(EncodeCount(static_cast<quint16>(entries.size())));
    for (const TEntrySource& e : entries) {
        const std::string name = e.Name.toStdString();
        if (e.Name.size() > MaxNameLength)
            throw std::runtime_error("entry name longer than 255 bytes: " + name);
        if (e.SourceFile.isEmpty()) {
            if (e.Data.size() > MaxBlockSize)
                throw std::runtime_error("entry too large: " + name);
            writer.WriteBody(EncodeEntryHeader(static_cast<quint32>(e.Data.size()), e.ID, e.Name));
            writer.WriteBody(e.Data);
            continue;
        }
        const std::string path = QFile::encodeName(e.SourceFile).toStdString();
        const int src = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (src < 0)
            throw SystemError("cannot open " + path);
        struct stat st {};
        // Only a regular file has a size that can be written into the header before the data are
        // read.
        if (::fstat(src, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxBlockSize) {
            ::close(src);
            throw std::runtime_error(path + " is not a regular file of less than 4 GiB");
        }
        // The descriptor is a plain int, so it must be closed on the failing path as well.
        try {
            writer.WriteBody(EncodeEntryHeader(static_cast<quint32>(st.st_size), e.ID, e.Name));
            writer.WriteBodyFromFile(src, st.st_size);
        } catch (...) {
            ::close(src);
            throw;
        }
        ::close(src);
    }
    writer.Finish();
}

} // namespace kx::extrares
