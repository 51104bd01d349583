#include "monitor/core/request/CompactText.h"

#include <QStringList>

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // Every status page passes here once per cycle: eight characters at a time where the CPU
    // allows, every character written and the end moved on only past those that stay.
    QString out(text.size(), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    char16_t* const begin = to;
    const char16_t* from = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = from + text.size();
#if defined(__SSE2__)
    const __m128i a = _mm_set1_epi16('A' - 1), z = _mm_set1_epi16('Z' + 1), lower = _mm_set1_epi16(0x20);
    const __m128i lf = _mm_set1_epi16('\n'), cr = _mm_set1_epi16('\r'), tab = _mm_set1_epi16('\t'),
                  blank = _mm_set1_epi16(' '), quote = _mm_set1_epi16('"'), apostrophe = _mm_set1_epi16('\'');
    for (; end - from >= 8; from += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        // A to Z only: the signed comparison leaves everything from U+8000 alone.
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(v, a), _mm_cmpgt_epi16(z, v));
        const __m128i mapped = _mm_add_epi16(v, _mm_and_si128(upper, lower));
        const __m128i dropped =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr)),
                                      _mm_or_si128(_mm_cmpeq_epi16(v, tab), _mm_cmpeq_epi16(v, blank))),
                         _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, apostrophe)));
        const int drops = _mm_movemask_epi8(dropped);
        if (drops == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), mapped);
            to += 8;
            continue;
        }
        alignas(16) char16_t block[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(block), mapped);
        for (int i = 0; i < 8; ++i) {
            *to = block[i];
            to += ((drops >> (2 * i)) & 1) ^ 1;
        }
    }
#endif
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
