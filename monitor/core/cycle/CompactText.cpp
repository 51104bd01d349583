#include "monitor/core/cycle/CompactText.h"

#include <QStringList>

#include <array>

namespace kx {

namespace {

// What each ASCII character becomes (itself, or lowered) and whether it stays.
struct TCompactTable {
    std::array<char16_t, 128> To{};
    std::array<unsigned char, 128> Stays{};
};
constexpr TCompactTable kCompact = [] {
    TCompactTable t;
    for (char16_t c = 0; c < 128; ++c) {
        t.To[c] = (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
        t.Stays[c] = 1;
    }
    for (char16_t dropped : {u'\n', u'\r', u'\t', u' ', u'"', u'\''})
        t.Stays[dropped] = 0;
    return t;
}();

} // namespace

QString CompactText(const QString& text) {
    // Every status page passes here once per cycle: every character is written and the end moves
    // on only past those that stay, without a branch per character.
    QString out(text.size(), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    char16_t* const begin = to;
    const char16_t* from = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = from + text.size();
    for (; from != end; ++from) {
        const char16_t u = *from;
        const bool ascii = u < 128;
        const unsigned index = u & 127u;
        *to = ascii ? kCompact.To[index] : u;
        to += ascii ? kCompact.Stays[index] : 1;
    }
    out.truncate(to - begin);
    return out;
}

bool MarkerOccurs(const QString& page, const QString& marker) {
    return !marker.isEmpty() && marker != u"~~" && page.contains(marker);
}

bool IsValidIPv4(const QString& text) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

bool CutWanIP(QString& statusPage, const QString& beforeIP, const QString& afterIP, QString& wanIP) {
    if (!MarkerOccurs(statusPage, beforeIP))
        return false;
    const qsizetype start = statusPage.indexOf(beforeIP) + beforeIP.size();
    const qsizetype end = afterIP.isEmpty() ? -1 : statusPage.indexOf(afterIP, start);
    const qsizetype length = end < 0 ? 0 : end - start;
    wanIP = statusPage.mid(start, length).trimmed();
    if (!IsValidIPv4(wanIP)) {
        statusPage.replace(start, length, QStringLiteral("0.0.0.0"));
        wanIP = QStringLiteral("0.0.0.0");
    }
    return true;
}

} // namespace kx
