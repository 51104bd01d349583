#pragma once
// The one form in which page text and router markers are compared.

#include <QString>

namespace kx {

// Text without line feeds, carriage returns, tabs, blanks, double quotes and apostrophes, with
// A to Z lowered; every other character stays as it is.
QString CompactText(const QString& text);

// Whether a compacted marker occurs anywhere in a compacted page. An empty marker and "~~" never
// occur, so a profile switches a test off with either.
bool MarkerOccurs(const QString& page, const QString& marker);

// Four decimal parts of one to three digits, each 0 to 255, joined by dots.
bool IsValidIPv4(const QString& text);

// The WAN IP of a compacted status page: the text after the first BeforeIP, cut before the first
// AfterIP that follows it. Returns false, leaving WanIP alone, when BeforeIP does not occur.
// A text that is no valid IPv4 address gives "0.0.0.0" and is replaced by "0.0.0.0" in the
// page too, so that offline markers holding that address match.
bool CutWanIP(QString& statusPage, const QString& beforeIP, const QString& afterIP, QString& wanIP);

} // namespace kx
