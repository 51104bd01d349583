#pragma once
// The archive's list file "Setup.~lst": an INI file with [Global] settings and one [Files] key per
// archived file. Path and Title are scrambled with MailKey; the scrambled bytes are stored as
// Base64, so that no byte of them can break the INI line (CR, LF, blanks at the ends, quotes).

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace kx::setup {

inline constexpr char ListFileEntryName[] = "Setup.~lst";
inline constexpr char ReadmeEntryName[] = "readme.force";
// A list file larger than this is not read.
inline constexpr qint64 MaxListFileSize = qint64(1) << 20;

inline constexpr char GlobalSection[] = "Global";
inline constexpr char FilesSection[] = "Files";
inline constexpr char PathKey[] = "Path";
inline constexpr char TitleKey[] = "Title";
inline constexpr char InfoKey[] = "Info";
inline constexpr char CompressedKey[] = "Compressed";
inline constexpr char AutoStartKey[] = "AutoStart";
inline constexpr char LockedKey[] = "Locked";
inline constexpr char TrueText[] = "True";

// Scrambles Plain with MailKey and writes the bytes as Base64.
QString EncodeListValue(const QString& plain);
// The reverse; nothing when Stored is not Base64.
std::optional<QString> DecodeListValue(const QString& stored);

// "File0000", "File0001", ...
QString FileKeyName(int index);

struct TListFileValues {
    QString Path; // may begin with a placeholder; empty: the key is left out
    QString Title;
    QString Info; // one line
    bool Compressed = false;
    QString AutoStart;
    bool Locked = false;
    QStringList Files; // the source path of every archived file, in archive order
};

// Writes a new list file. Raises EIniFileException when a value cannot be written as one line.
void WriteListFile(const QString& fileName, const TListFileValues& values);

} // namespace kx::setup
