#pragma once
// The appended-resource block: its sizes, its SHA-1 marker and the one writer of it.
//
//   marker (40 upper-case hex digits of the body's SHA-1) | body | marker | N (u32 LE, whole block)
//   body: count (u16 LE), then per entry: size (u32 LE), ID (i32 LE), name length (u8), name, data

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace kx::extrares {

inline constexpr qint64 MarkerSize = 40;
inline constexpr qint64 TrailerSize = 4;
inline constexpr qint64 FrameSize = 2 * MarkerSize + TrailerSize; // 84
inline constexpr qint64 CountSize = 2;
inline constexpr qint64 MinBlockSize = FrameSize + CountSize; // an empty container
inline constexpr qint64 MaxBlockSize = 0xFFFFFFFFLL;
inline constexpr qint64 EntryHeaderSize = 9; // size, ID, name length
inline constexpr int MaxNameLength = 255;
inline constexpr int MaxEntryCount = 0xFFFF;

// Incremental SHA-1 whose result is written as the marker is.
class TSha1 {
public:
    TSha1();
    ~TSha1();
    TSha1(const TSha1&) = delete;
    TSha1& operator=(const TSha1&) = delete;
    void Update(const void* data, qint64 size);
    QByteArray HexDigest(); // 40 upper-case hex digits; ends the computation
private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

// The bytes Name takes in a body: a name the reader decodes from Windows-1252 takes one byte a
// character, any other its UTF-8 form.
int StoredNameSize(const QString& name);

// Bytes as the body stores them.
QByteArray EncodeEntryHeader(quint32 dataSize, qint32 id, const QByteArray& name);
QByteArray EncodeCount(quint16 count);

// Appends one block to a file descriptor opened for writing, positioned at its end. The body
// is written as the caller gives it, so tests can also write bodies that are not well formed.
// Raises std::runtime_error with the system's message when a write fails.
class TExtraResBlockWriter {
public:
    explicit TExtraResBlockWriter(int fd);
    void WriteBody(const void* data, qint64 size);
    void WriteBody(const QByteArray& data) { WriteBody(data.constData(), data.size()); }
    // Copies Size bytes of Source (read from its current position) into the body.
    void WriteBodyFromFile(int source, qint64 size);
    void Finish(); // trailing marker and N, then the leading marker in its place

private:
    void Put(qint64 offset, const void* data, qint64 size);
    int fd_;
    qint64 start_;
    qint64 pos_;
    TSha1 sha_;
};

// One entry to append: its data come from Data, or from the file SourceFile when that is set.
struct TEntrySource {
    qint32 ID = 0;
    QByteArray Name; // encoded name, at most MaxNameLength bytes
    QByteArray Data;
    QString SourceFile;
};

// Appends a well-formed block with Entries to Fd (at its end). Raises std::runtime_error naming
// the entry or file that failed.
void AppendExtraResBlock(int fd, const std::vector<TEntrySource>& entries);

} // namespace kx::extrares
