#pragma once
// Reader of the resource block appended to a program file: checks the block and exposes its
// entries as streams, either as read-only windows into the file (one shared handle) or as
// private copies in temporary files or in memory.

#include "setup/core/Streams.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <stdexcept>
#include <vector>

namespace kx {

// Every error of the container reader.
class EExtraResError : public std::runtime_error {
public:
    explicit EExtraResError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

struct TExtraResInfo {
    quint32 Size = 0;  // N, the whole block
    quint16 Count = 0; // entries
    QString Marker;    // 40 hex digits
};

// A window [StartPos, EndPos) of a file descriptor that it does not own. Each window keeps its
// own position and reads with pread, so windows on one shared handle never disturb each other.
class TReadOnlyStream final : public TStream {
public:
    TReadOnlyStream(int handle, qint64 startPos, qint64 endPos);
    qint64 Read(void* buffer, qint64 count) override;
    qint64 Write(const void* buffer, qint64 count) override; // always raises EStreamError
    qint64 Seek(qint64 offset, TSeekOrigin origin) override; // clamped to the window
    int Handle() const { return handle_; }
    qint64 StartPos() const { return startPos_; }
    qint64 EndPos() const { return endPos_; }

private:
    int handle_;
    qint64 startPos_;
    qint64 endPos_;
    qint64 pos_; // absolute
};

class TExtraResManager;
class TExtraResources;

class TTempOptions {
public:
    explicit TTempOptions(TExtraResManager& owner);
    bool UseTempFiles() const { return useTempFiles_; }
    // On a change, moves every entry to the new storage.
    void SetUseTempFiles(bool value);
    // With a trailing "/". Default: the running program's folder.
    const QString& TempFolder() const { return tempFolder_; }
    void SetTempFolder(const QString& value);

private:
    friend class TExtraResManager;
    TExtraResManager& owner_;
    bool useTempFiles_ = true;
    QString tempFolder_;
};

class TExtraResource {
public:
    // Copies Source (all of it, from its start) into a temporary file or memory; no Source: empty.
    TExtraResource(TExtraResources& owner, qint32 id, const QString& name, TStream* source);
    // Takes over a window stream.
    static std::unique_ptr<TExtraResource> CreateReadOnly(TExtraResources& owner, qint32 id,
                                                          const QString& name,
                                                          std::unique_ptr<TReadOnlyStream> window);
    ~TExtraResource();
    TExtraResource(const TExtraResource&) = delete;
    TExtraResource& operator=(const TExtraResource&) = delete;

    qint32 ID() const { return id_; }
    const QString& Name() const { return name_; }
    void SetID(qint32 id);
    void SetName(const QString& name);
    TStream& Data() { return *data_; }
    const QString& TempFileName() const { return tempFileName_; }

private:
    friend class TExtraResources;
    TExtraResource(TExtraResources& owner, qint32 id, const QString& name);
    void CopyToStorage(TStream& source, bool toTempFiles);

    TExtraResources& owner_;
    bool listed_ = false; // counted in the owner's ID and name sets
    qint32 id_ = 0;
    QString name_;
    std::unique_ptr<TStream> data_;
    QString tempFileName_;
};

class TExtraResources {
public:
    explicit TExtraResources(TExtraResManager& manager) : manager_(manager) {}
    ~TExtraResources();
    TExtraResources(const TExtraResources&) = delete;
    TExtraResources& operator=(const TExtraResources&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    TExtraResource& Items(int index) const;
    TExtraResource* FindName(const QString& name) const; // nullptr when no entry has it
    TExtraResource& Add(TStream* stream, qint32 id, const QString& name);
    TExtraResource& AddReadOnly(std::unique_ptr<TReadOnlyStream> stream, qint32 id, const QString& name);
    void Clear();
    bool IsIDFree(qint32 id) const;
    bool IsNameFree(const QString& name) const;
    void MoveToStorage(bool toTempFiles);
    bool ReadOnly() const { return readOnly_; }
    TExtraResManager& Manager() const { return manager_; }

private:
    friend class TExtraResManager;
    friend class TExtraResource;
    void CheckWritable() const;
    TExtraResource& Append(std::unique_ptr<TExtraResource> entry);
    void RemoveAll();
    TExtraResManager& manager_;
    std::vector<std::unique_ptr<TExtraResource>> items_;
    // Every ID and name in use, so that a load of many entries stays linear.
    QSet<qint32> ids_;
    QSet<QString> names_;
    bool readOnly_ = false;
};

class TExtraResManager {
public:
    TExtraResManager();
    ~TExtraResManager();
    TExtraResManager(const TExtraResManager&) = delete;
    TExtraResManager& operator=(const TExtraResManager&) = delete;

    TTempOptions& TempOptions() { return tempOptions_; }
    TExtraResources& Resources() { return resources_; }
    int Handle() const { return handle_; }

    // True when FileName ends in a valid block whose every entry lies inside its body. Fills
    // Info when given, and Problem with the reason when the answer is False. A file that cannot
    // be opened raises EExtraResError with the system's message.
    static bool IsExtraResFile(const QString& fileName, TExtraResInfo* info = nullptr,
                               QString* problem = nullptr);
    // Replaces the list with the file's entries.
    void LoadFromFile(const QString& fileName, bool readOnly);

private:
    void CloseHandle();
    int handle_ = -1;
    TTempOptions tempOptions_;
    TExtraResources resources_;
};

// A new, empty file with a unique name that begins with "$ER" in Folder; returns its name.
QString MakeTempFileName(const QString& folder);

} // namespace kx
