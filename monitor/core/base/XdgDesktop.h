#pragma once
// Desktop entries and the user's data folders, laid out the freedesktop.org way.

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace kx {

// A file of the user's desktop folders that could not be written; the message names it.
class EDesktopFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $XDG_DATA_HOME when absolute, else ~/.local/share (no trailing "/").
QString DataHomeFolder();

// One argument of an Exec key: quoted, with the characters the Exec rules reserve escaped, and
// the string escapes of the file applied. Empty when the text holds a control character, which
// an Exec key cannot carry.
std::optional<QString> QuoteExecArgument(const QString& argument);

// A text for a string value of a desktop entry: backslashes escaped, control characters blanked.
QString EscapeDesktopString(const QString& text);

// Writes Data to Path by an atomic replace, creating the folders on the way, unless the file
// holds exactly Data already. True when it wrote. Raises EDesktopFileError.
bool WriteFileIfChanged(const QString& path, const QByteArray& data);

// Removes Path when it exists. Raises EDesktopFileError when it stays.
void RemoveFileIfPresent(const QString& path);

} // namespace kx
