/*
 * Builds the exact-count, copy and whole-stream helpers on the virtual Read, Write and Seek, and
 * implements these three for a file descriptor and for a byte array. Reading and writing share one
 * position per stream, so code that switches between them has to seek in between. Failed system
 * calls and short transfers reach the caller as EStreamError.
 */
#include "setup/core/Streams.h"
#include "platform/FileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace kx {

TStream::~TStream() = default;

// Measures by seeking to the end and back: at position 40 of 100 bytes it returns 100 and stands
// at 40 again. If a Seek raises, the old position is not restored.
qint64 TStream::Size() {
    const qint64 pos = Seek(0, TSeekOrigin::soCurrent);
    const qint64 size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

// A count of zero or less does nothing. After a short read the position has already moved past the
// bytes that were there.
void TStream::ReadBuffer(void* buffer, qint64 count) {
    if (count > 0 && Read(buffer, count) != count)
        throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, qint64 count) {
    if (count > 0 && Write(buffer, count) != count)
        throw EStreamError("Stream write error");
}

// Since 0 means everything, a caller whose computed length may be 0 must skip the call itself. A
// negative count is not allowed, because it sizes the buffer.
qint64 TStream::CopyFrom(TStream& source, qint64 count) {
    if (count == 0) {
        source.Seek(0, TSeekOrigin::soBeginning);
        count = source.Size();
    }
    // Holds at most 1 MiB at a time: 2.5 MiB goes in pieces of 1, 1 and 0.5 MiB, and 300 bytes
    // need a buffer of 300.
    constexpr qint64 chunk = qint64(1) << 20;
    std::vector<char> buffer(static_cast<size_t>(std::min(count, chunk)));
    qint64 left = count;
    while (left > 0) {
        const qint64 n = std::min(left, chunk);
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

QByteArray TStream::ReadAll() {
    Seek(0, TSeekOrigin::soBeginning);
    const qint64 size = Size();
    // Can stay uninitialized because ReadBuffer fills all of it or raises.
    QByteArray data(static_cast<qsizetype>(size), Qt::Uninitialized);
    ReadBuffer(data.data(), size);
    return data;
}

TFileStream::~TFileStream() {
    if (handle_ >= 0)
        ::close(handle_);
}

qint64 TFileStream::Read(void* buffer, qint64 count) {
    qint64 done = 0;
    auto* out = static_cast<char*>(buffer);
    // read may deliver less than asked before the end, so the loop goes on until count is reached
    // or 0 marks the end. A call interrupted by a signal is repeated.
    while (done < count) {
        const ssize_t n = ::read(handle_, out + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EStreamError("Stream read error: " + SystemErrorText(errno).toStdString());
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

qint64 TFileStream::Write(const void* buffer, qint64 count) {
    if (!WriteAll(handle_, static_cast<const char*>(buffer), count))
        throw EStreamError("Stream write error: " + SystemErrorText(errno).toStdString());
    return count;
}

qint64 TFileStream::Seek(qint64 offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t pos = ::lseek(handle_, static_cast<off_t>(offset), whence);
    if (pos < 0)
        throw EStreamError("Stream seek error: " + SystemErrorText(errno).toStdString());
    return pos;
}

qint64 TMemoryStream::Read(void* buffer, qint64 count) {
    // With 10 bytes and position 8, a request for 5 gives 2. After a seek to 12 the difference is
    // -2, which the clamp turns into 0.
    const qint64 n = std::clamp<qint64>(data_.size() - pos_, 0, std::max<qint64>(count, 0));
    if (n > 0)
        std::memcpy(buffer, data_.constData() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

qint64 TMemoryStream::Write(const void* buffer, qint64 count) {
    if (count <= 0)
        return 0;
    // Overwrites in place and grows only by what sticks out: 5 bytes at position 8 of 10 make the
    // size 13.
    if (pos_ + count > data_.size())
        data_.resize(static_cast<qsizetype>(pos_ + count));
    std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
    pos_ += count;
    return count;
}

qint64 TMemoryStream::Seek(qint64 offset, TSeekOrigin origin) {
    const qint64 base = origin == TSeekOrigin::soBeginning ? 0
                        : origin == TSeekOrigin::soCurrent ? pos_
                                                           : data_.size();
    // A target before the start stops at 0, whereas the file stream raises an error for it.
    pos_ = std::max<qint64>(base + offset, 0);
    return pos_;
}

void TMemoryStream::Reserve(qint64 size) {
    data_.reserve(static_cast<qsizetype>(size));
}

QString SystemErrorText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace kx
