#pragma once
// The one form in which page text and router markers are compared.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace kx {

// Text without line feeds, carriage returns, tabs, blanks, double quotes and apostrophes, with
// A to Z lowered; every other character stays as it is.
QString CompactText(const QString& text);

// Page bytes decoded as DecodeTextBytes does into Raw, and CompactText of that into Compact. Both
// keep their storage from one page to the next when nothing else shares it; a page of ASCII bytes
// (the usual one) is read once for both.
void DecodeAndCompact(const QByteArray& bytes, QString& raw, QString& compact);

// Where Text first occurs in Page at From or after it, -1 when it does not (QString::indexOf for a
// From from 0 to the page's size). Many times faster than it on pages of many kilobytes.
qsizetype FindText(QStringView page, QStringView text, qsizetype from = 0);

// The vector instructions that DecodeAndCompact and FindText use: the best the processor has, or
// fewer, so that tests run every kind on any machine.
enum class TVectorLevel { None, Sse2, Ssse3, Avx2 };
TVectorLevel BestVectorLevel();
void SetVectorLevel(TVectorLevel level); // at most the best

// Whether a compacted marker occurs anywhere in a compacted page. An empty marker and "~~" never
// occur, so a profile switches a test off with either.
bool MarkerOccurs(QStringView page, QStringView marker);

// Four decimal parts of one to three digits, each 0 to 255, joined by dots.
bool IsValidIPv4(QStringView text);

// The WAN IP of a compacted status page: the text after the first BeforeIP, cut before the first
// AfterIP that follows it. Returns false, leaving WanIP alone, when BeforeIP does not occur.
// A text that is no valid IPv4 address gives "0.0.0.0" and is replaced by "0.0.0.0" in the
// page too, so that offline markers holding that address match.
bool CutWanIP(QString& statusPage, const QString& beforeIP, const QString& afterIP, QString& wanIP);

} // namespace kx
