#pragma once
// Byte streams in the shape the container code expects: a common read/write/seek interface, a
// stream over a file descriptor it owns, and one over memory.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <stdexcept>

namespace kx {

// A read or write that a stream cannot do.
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString Message() const { return QString::fromUtf8(what()); }
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream();
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Returns the number of bytes read: less than Count only at the end of the stream.
    virtual qint64 Read(void* buffer, qint64 count) = 0;
    // Returns the number of bytes written; raises EStreamError when nothing can be written.
    virtual qint64 Write(const void* buffer, qint64 count) = 0;
    // Returns the new position.
    virtual qint64 Seek(qint64 offset, TSeekOrigin origin) = 0;

    qint64 Position() { return Seek(0, TSeekOrigin::soCurrent); }
    qint64 Size(); // keeps the position

    // Exactly Count bytes or EStreamError.
    void ReadBuffer(void* buffer, qint64 count);
    void WriteBuffer(const void* buffer, qint64 count);
    // Copies Count bytes from Source's position; Count 0 copies all of Source from its start.
    qint64 CopyFrom(TStream& source, qint64 count);
    // The whole stream from its start; the position ends at the end.
    QByteArray ReadAll();
};

// A stream over a file descriptor that it owns and closes.
class TFileStream final : public TStream {
public:
    explicit TFileStream(int handle) : handle_(handle) {}
    ~TFileStream() override;
    qint64 Read(void* buffer, qint64 count) override;
    qint64 Write(const void* buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    int Handle() const { return handle_; }

private:
    int handle_;
};

class TMemoryStream final : public TStream {
public:
    TMemoryStream() = default;
    qint64 Read(void* buffer, qint64 count) override;
    qint64 Write(const void* buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    void Reserve(qint64 size);
    const QByteArray& Memory() const { return data_; }

private:
    QByteArray data_;
    qint64 pos_ = 0;
};

// The operating system's text for errno Code.
QString SystemErrorText(int code);

} // namespace kx
