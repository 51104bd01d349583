#pragma once
// INI files with the behaviour of the Windows profile functions: section and key names compare
// without case, the first match wins, file order and unknown lines are kept, values are trimmed,
// a key is written in place and a new one at the end of its section, a new section at the end of
// the file. Files are read as UTF-8 when valid, else as Windows-1252, and written as UTF-8 with
// CR LF line ends, always by an atomic replace.
//
// Duplicates: only the first section of a name is read and written (its keys alone count), and
// within it the first line of a key. EraseSection removes every section of the name. Not safe
// for use by several threads at once; give each thread its own object.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace kx {

// A change that could not be saved: the file could not be replaced (or was unreadable, so that
// replacing it would lose its contents), or the name or value cannot be written as one line.
// The old file is left whole.
class EIniFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The common reading interface and the in-memory model of one file.
class TCustomIniFile {
public:
    explicit TCustomIniFile(const QString& fileName);
    virtual ~TCustomIniFile();
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const QString& FileName() const;

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    // Decimal or "0x" hex, blanks around allowed; anything else gives the default.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const; // integer != 0

    // Raise EIniFileException for a value with CR or LF, a key name that is empty or holds "=",
    // a section name with "]", or a failed save.
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int value);
    void WriteBool(const QString& section, const QString& ident, bool value); // "1" / "0"

    bool SectionExists(const QString& section) const; // also a section without keys
    bool ValueExists(const QString& section, const QString& ident) const;
    QStringList ReadSections() const;                            // file order, no duplicates
    QStringList ReadSection(const QString& section) const;       // key names, file order, no duplicates
    QStringList ReadSectionValues(const QString& section) const; // "Key=Value" per key line, file order
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);

    // Writes pending changes; TIniFile writes on every change and this does nothing more.
    virtual void UpdateFile() = 0;

protected:
    struct Impl;
    std::unique_ptr<Impl> d;
    virtual void Prepare() const = 0; // called before every access of the model
    virtual void Changed() = 0;       // called after every change of the model
    void Save();                      // atomic replace of the file with the model; raises on failure
    void Reload();                    // reads the file again (missing file: empty)
    bool ChangedOnDisk() const;       // the file differs from the one last read or written
};

// Every write goes to the file at once, like the Windows profile functions. The file is read
// lazily and again when it changed on disk since it was last read, so another writer's changes
// are seen. After a failed write the model is read again from the file.
class TIniFile : public TCustomIniFile {
public:
    explicit TIniFile(const QString& fileName);
    void UpdateFile() override;

protected:
    void Prepare() const override;
    void Changed() override;
};

// Reads the file once, collects changes in memory and writes them on UpdateFile (bulk copies).
// After a failed UpdateFile the changes are still pending.
class TMemIniFile : public TCustomIniFile {
public:
    explicit TMemIniFile(const QString& fileName);
    ~TMemIniFile() override;    // does not write: call UpdateFile
    void UpdateFile() override; // writes only when something changed

protected:
    void Prepare() const override;
    void Changed() override;
};

// Decodes file bytes: UTF-8 when valid (a BOM is skipped), else Windows-1252.
QString DecodeTextBytes(const QByteArray& bytes);

} // namespace kx
