#pragma once
// Small routines both programs share: the password scrambler, the version text, temporary file
// names, substring removal and URL form encoding. They hold no state.

#include <QString>

namespace kx {

// Mode 1 scrambles for storage, Mode 0 restores; any other mode returns Text unchanged. The text's
// characters are taken as bytes 0-255 (Latin-1 code points); so is the result. Key is one of the
// keys of common/InstallSettings.h.
QString ScrambleText(const QString& text, int mode, const QString& key);

// The running program's version, four numbers joined by dots ("6.2.0.5").
QString GetVersion();

// A name in the temporary folder that does not exist yet: "~" + a unique part + Extension, where
// Extension replaces the dot too ("tmp" gives "…tmp", ".tmp" gives "….tmp"). The name is created
// as an empty file, so no other process can take it; the caller owns and removes it.
QString GetTempFileNameWithExt(const QString& extension);

// Text without any occurrence of Sub, also those that a removal brings together.
QString DeleteAllOf(const QString& sub, const QString& text);

// URL form encoding: letters and "*-.@_" stay, a blank becomes "+", everything else (digits too)
// "%XX" with upper-case hex digits of its UTF-8 bytes; a NUL character ends the text.
QString HTTPEncode(const QString& text);

} // namespace kx
