#include "monitor/core/request/CompactText.h"

#include "platform/IniFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#define KX_X86_64 1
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

// Compacts N characters at From into To; returns the compacted length.
qsizetype CompactChars(const char16_t* from, qsizetype n, char16_t* to) {
    char16_t* const begin = to;
    const char16_t* const end = from + n;
#if defined(KX_X86_64)
    // Eight characters at a time, every character written and the end moved on only past those
    // that stay.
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
    return to - begin;
}

// One byte at a time: Raw gets the bytes as characters and To their compacted text. Returns the
// compacted length, or -1 at the first byte from 0x80 on (no ASCII page).
qsizetype CompactAsciiBytes(const unsigned char* from, qsizetype n, char16_t* raw, char16_t* to) {
    char16_t* const begin = to;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = from[i];
        if (c >= 0x80)
            return -1;
        raw[i] = c;
        *to = kCompact.To[c];
        to += kCompact.Stays[c];
    }
    return to - begin;
}

#if defined(KX_X86_64)
// For each set of dropped bytes among eight, where the kept ones stand (0x80: none, which the
// byte shuffle reads as zero) and how many there are.
struct TPackTable {
    alignas(16) unsigned char Index[256][8];
    unsigned char Kept[256];
};
constexpr TPackTable kPack = [] {
    TPackTable t{};
    for (int drops = 0; drops < 256; ++drops) {
        int kept = 0;
        for (int i = 0; i < 8; ++i) {
            if (!((drops >> i) & 1))
                t.Index[drops][kept++] = static_cast<unsigned char>(i);
        }
        t.Kept[drops] = static_cast<unsigned char>(kept);
        for (int i = kept; i < 8; ++i)
            t.Index[drops][i] = 0x80;
    }
    return t;
}();

// CompactAsciiBytes sixteen bytes at a time: the dropped bytes found by their two halves (09 0A
// 0D have the high half 0, 20 22 27 the high half 2), the kept ones packed with a byte shuffle.
__attribute__((target("ssse3"))) qsizetype CompactAsciiBytesSsse3(const unsigned char* from, qsizetype n,
                                                                  char16_t* raw, char16_t* to) {
    char16_t* const begin = to;
    const unsigned char* const end = from + n;
    const __m128i zero = _mm_setzero_si128(), halfMask = _mm_set1_epi8(0x0F);
    const __m128i a = _mm_set1_epi8('A' - 1), z = _mm_set1_epi8('Z' + 1), lower = _mm_set1_epi8(0x20);
    const __m128i lowHalf = _mm_setr_epi8(2, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 0, 0, 1, 0, 0);
    const __m128i highHalf = _mm_setr_epi8(1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i secondEight = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8);
    // Every store below ends at most sixteen characters after the bytes read so far.
    for (; end - from >= 16; from += 16, raw += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        if (_mm_movemask_epi8(v) != 0)
            return -1;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(raw), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(raw + 8), _mm_unpackhi_epi8(v, zero));
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, a), _mm_cmpgt_epi8(z, v));
        const __m128i mapped = _mm_add_epi8(v, _mm_and_si128(upper, lower));
        const __m128i kind =
            _mm_and_si128(_mm_shuffle_epi8(lowHalf, _mm_and_si128(v, halfMask)),
                          _mm_shuffle_epi8(highHalf, _mm_and_si128(_mm_srli_epi16(v, 4), halfMask)));
        const unsigned drops = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(kind, zero)));
        if (drops == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(mapped, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(mapped, zero));
            to += 16;
            continue;
        }
        const unsigned first = drops & 0xFF, second = drops >> 8;
        const __m128i index = _mm_add_epi8(
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.Index[first])),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.Index[second]))),
            secondEight);
        const __m128i packed = _mm_shuffle_epi8(mapped, index);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(packed, zero));
        to += kPack.Kept[first];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpackhi_epi8(packed, zero));
        to += kPack.Kept[second];
    }
    const qsizetype tail = CompactAsciiBytes(from, end - from, raw, to);
    return tail < 0 ? -1 : to - begin + tail;
}

// The same, thirty-two bytes at a time: the byte shuffle packs each eight within its half.
__attribute__((target("avx2"))) qsizetype CompactAsciiBytesAvx2(const unsigned char* from, qsizetype n,
                                                                char16_t* raw, char16_t* to) {
    char16_t* const begin = to;
    const unsigned char* const end = from + n;
    const __m256i zero = _mm256_setzero_si256(), halfMask = _mm256_set1_epi8(0x0F);
    const __m256i a = _mm256_set1_epi8('A' - 1), z = _mm256_set1_epi8('Z' + 1),
                  lower = _mm256_set1_epi8(0x20);
    const __m256i lowHalf = _mm256_setr_epi8(2, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 0, 0, 1, 0, 0, //
                                             2, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 0, 0, 1, 0, 0);
    const __m256i highHalf = _mm256_setr_epi8(1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                                              1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i secondEight = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, //
                                                 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8);
    const auto index = [](unsigned drops) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPack.Index[drops & 0xFF]));
    };
    for (; end - from >= 32; from += 32, raw += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        if (_mm256_movemask_epi8(v) != 0)
            return -1;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(raw), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(raw + 16),
                            _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
        const __m256i upper = _mm256_and_si256(_mm256_cmpgt_epi8(v, a), _mm256_cmpgt_epi8(z, v));
        const __m256i mapped = _mm256_add_epi8(v, _mm256_and_si256(upper, lower));
        const __m256i kind = _mm256_and_si256(
            _mm256_shuffle_epi8(lowHalf, _mm256_and_si256(v, halfMask)),
            _mm256_shuffle_epi8(highHalf, _mm256_and_si256(_mm256_srli_epi16(v, 4), halfMask)));
        const unsigned drops = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(kind, zero)));
        if (drops == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                                _mm256_cvtepu8_epi16(_mm256_castsi256_si128(mapped)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 16),
                                _mm256_cvtepu8_epi16(_mm256_extracti128_si256(mapped, 1)));
            to += 32;
            continue;
        }
        const __m256i where =
            _mm256_add_epi8(_mm256_inserti128_si256(
                                _mm256_castsi128_si256(_mm_unpacklo_epi64(index(drops), index(drops >> 8))),
                                _mm_unpacklo_epi64(index(drops >> 16), index(drops >> 24)), 1),
                            secondEight);
        const __m256i packed = _mm256_shuffle_epi8(mapped, where);
        const __m256i first = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(packed));
        const __m256i second = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(packed, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(first));
        to += kPack.Kept[drops & 0xFF];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_extracti128_si256(first, 1));
        to += kPack.Kept[(drops >> 8) & 0xFF];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(second));
        to += kPack.Kept[(drops >> 16) & 0xFF];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_extracti128_si256(second, 1));
        to += kPack.Kept[drops >> 24];
    }
    const qsizetype tail = CompactAsciiBytesSsse3(from, end - from, raw, to);
    return tail < 0 ? -1 : to - begin + tail;
}
#endif

TVectorLevel DetectVectorLevel() {
#if defined(KX_X86_64)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return TVectorLevel::Avx2;
    return __builtin_cpu_supports("ssse3") ? TVectorLevel::Ssse3 : TVectorLevel::Sse2;
#else
    return TVectorLevel::None;
#endif
}
const TVectorLevel kBestLevel = DetectVectorLevel();
std::atomic<TVectorLevel> g_level{kBestLevel};

// Storage for N characters: the string's own when nothing shares it and it is not far too big
// (a single huge page is not kept for ever), else new; the old text is not copied.
void MakeRoom(QString& s, qsizetype n) {
    if (!s.isDetached() || s.capacity() < n || s.capacity() > 4 * n + 64 * 1024)
        s = QString(n, Qt::Uninitialized);
    else
        s.resize(n);
}

// How common a character is in compacted pages, most common first; characters not listed count
// as rare. The search looks for the two rarest characters of a text at their distance, many places
// at a time, and compares the text whole only where both stand: "<" and ">" would make every tag a
// candidate.
constexpr std::array<unsigned char, 128> kCommonness = [] {
    std::array<unsigned char, 128> c{};
    const char order[] = "<>td/raeniolscp=hfbgmu0123456789y.:;-w_#&kv%x?!,()+*jqz";
    for (size_t i = 0; order[i] != 0; ++i)
        c[static_cast<unsigned char>(order[i])] = static_cast<unsigned char>(sizeof order - i);
    return c;
}();

// The places in Text of its two rarest characters.
struct TAnchors {
    qsizetype First = 0, Second = 1;
};
TAnchors RarestTwo(const char16_t* text, qsizetype m) {
    const auto commonness = [](char16_t c) { return c < 128 ? kCommonness[c] : 0; };
    TAnchors a;
    unsigned first = commonness(text[0]), second = commonness(text[1]);
    if (second < first) {
        std::swap(a.First, a.Second);
        std::swap(first, second);
    }
    for (qsizetype i = 2; i < m; ++i) {
        const unsigned c = commonness(text[i]);
        if (c < first) {
            a.Second = a.First;
            second = first;
            a.First = i;
            first = c;
        } else if (c < second) {
            a.Second = i;
            second = c;
        }
    }
    return a;
}

bool SameAt(const char16_t* at, const char16_t* text, qsizetype m) {
    return std::memcmp(at, text, sizeof(char16_t) * static_cast<size_t>(m)) == 0;
}

// Text has two characters or more and fits into the N characters of Page; from place I on.
qsizetype FindScalar(const char16_t* page, qsizetype n, const char16_t* text, qsizetype m, TAnchors a,
                     qsizetype i) {
    const char16_t first = text[a.First], second = text[a.Second];
    for (; i + m <= n; ++i) {
        if (page[i + a.First] == first && page[i + a.Second] == second && SameAt(page + i, text, m))
            return i;
    }
    return -1;
}

#if defined(KX_X86_64)
qsizetype FindSse2(const char16_t* page, qsizetype n, const char16_t* text, qsizetype m, TAnchors a) {
    const __m128i first = _mm_set1_epi16(static_cast<short>(text[a.First]));
    const __m128i second = _mm_set1_epi16(static_cast<short>(text[a.Second]));
    qsizetype i = 0;
    // The loads end at place i + 16 + m - 2 at most.
    for (; i + 16 + m - 1 <= n; i += 16) {
        const char16_t* p = page + i;
        const auto at = [p](qsizetype k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
        const __m128i hit0 =
            _mm_and_si128(_mm_cmpeq_epi16(at(a.First), first), _mm_cmpeq_epi16(at(a.Second), second));
        const __m128i hit1 =
            _mm_and_si128(_mm_cmpeq_epi16(at(a.First + 8), first), _mm_cmpeq_epi16(at(a.Second + 8), second));
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(hit0)) |
                        (static_cast<unsigned>(_mm_movemask_epi8(hit1)) << 16);
        while (hits != 0) {
            const int bit = __builtin_ctz(hits);
            if (SameAt(p + bit / 2, text, m))
                return i + bit / 2;
            hits &= ~(3u << bit);
        }
    }
    return FindScalar(page, n, text, m, a, i);
}

// The first of the 32 places from Q where Text stands, or -1.
__attribute__((target("avx2"))) inline qsizetype FindIn32(const char16_t* q, const char16_t* text,
                                                          qsizetype m, TAnchors a) {
    const __m256i first = _mm256_set1_epi16(static_cast<short>(text[a.First]));
    const __m256i second = _mm256_set1_epi16(static_cast<short>(text[a.Second]));
    const auto* q1 = reinterpret_cast<const __m256i*>(q + a.First);
    const auto* q2 = reinterpret_cast<const __m256i*>(q + a.Second);
    const __m256i hit0 = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(q1), first),
                                          _mm256_cmpeq_epi16(_mm256_loadu_si256(q2), second));
    const __m256i hit1 = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(q1 + 1), first),
                                          _mm256_cmpeq_epi16(_mm256_loadu_si256(q2 + 1), second));
    unsigned long long hits =
        static_cast<unsigned>(_mm256_movemask_epi8(hit0)) |
        (static_cast<unsigned long long>(static_cast<unsigned>(_mm256_movemask_epi8(hit1))) << 32);
    while (hits != 0) {
        const int bit = __builtin_ctzll(hits);
        if (SameAt(q + bit / 2, text, m))
            return bit / 2;
        hits &= ~(3ull << bit);
    }
    return -1;
}

// Where among the 32 places from P1 and P2 the characters packed to bytes are First8 and Second8.
__attribute__((target("avx2"))) inline __m256i PackedHits(const __m256i* p1, const __m256i* p2,
                                                          __m256i first8, __m256i second8) {
    return _mm256_and_si256(
        _mm256_cmpeq_epi8(_mm256_packus_epi16(_mm256_loadu_si256(p1), _mm256_loadu_si256(p1 + 1)), first8),
        _mm256_cmpeq_epi8(_mm256_packus_epi16(_mm256_loadu_si256(p2), _mm256_loadu_si256(p2 + 1)), second8));
}

// Sixty-four places at a time with the characters packed to bytes (saturated: a character from
// U+0100 on packs as 255, one from U+8000 on as 0, and the two characters looked for the same way),
// so that a place is a candidate in one comparison per character; a block that holds one is then
// compared as characters.
__attribute__((target("avx2"))) qsizetype FindAvx2(const char16_t* page, qsizetype n, const char16_t* text,
                                                   qsizetype m, TAnchors a) {
    const __m256i first = _mm256_set1_epi16(static_cast<short>(text[a.First]));
    const __m256i second = _mm256_set1_epi16(static_cast<short>(text[a.Second]));
    const __m256i first8 = _mm256_packus_epi16(first, first), second8 = _mm256_packus_epi16(second, second);
    qsizetype i = 0;
    for (; i + 64 + m - 1 <= n; i += 64) {
        const auto* p1 = reinterpret_cast<const __m256i*>(page + i + a.First);
        const auto* p2 = reinterpret_cast<const __m256i*>(page + i + a.Second);
        const __m256i hit =
            _mm256_or_si256(PackedHits(p1, p2, first8, second8), PackedHits(p1 + 2, p2 + 2, first8, second8));
        if (_mm256_testz_si256(hit, hit))
            continue;
        for (qsizetype k = 0; k < 64; k += 32) {
            const qsizetype at = FindIn32(page + i + k, text, m, a);
            if (at >= 0)
                return i + k + at;
        }
    }
    for (; i + 32 + m - 1 <= n; i += 32) {
        const qsizetype at = FindIn32(page + i, text, m, a);
        if (at >= 0)
            return i + at;
    }
    // The last places as one more block that ends with them: those it shares with the blocks
    // before held no match.
    if (i > 0 && i + m - 1 < n) {
        const qsizetype last = n - m + 1 - 32;
        const qsizetype at = FindIn32(page + last, text, m, a);
        return at < 0 ? -1 : last + at;
    }
    return FindScalar(page, n, text, m, a, i);
}
#endif

} // namespace

QString CompactText(const QString& text) {
    QString out(text.size(), Qt::Uninitialized);
    out.truncate(CompactChars(reinterpret_cast<const char16_t*>(text.constData()), text.size(),
                              reinterpret_cast<char16_t*>(out.data())));
    return out;
}

void DecodeAndCompact(const QByteArray& bytes, QString& raw, QString& compact) {
    // A byte order mark is no text; after it the rest may still be ASCII.
    QByteArrayView b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b = b.sliced(3);
    const qsizetype n = b.size();
    MakeRoom(raw, n);
    MakeRoom(compact, n);
    const auto* from = reinterpret_cast<const unsigned char*>(b.data());
    auto* rawTo = reinterpret_cast<char16_t*>(raw.data());
    auto* to = reinterpret_cast<char16_t*>(compact.data());
    qsizetype length = 0;
    switch (g_level.load(std::memory_order_relaxed)) {
#if defined(KX_X86_64)
    case TVectorLevel::Avx2:
        length = CompactAsciiBytesAvx2(from, n, rawTo, to);
        break;
    case TVectorLevel::Ssse3:
        length = CompactAsciiBytesSsse3(from, n, rawTo, to);
        break;
#endif
    default:
        length = CompactAsciiBytes(from, n, rawTo, to);
    }
    if (length >= 0) {
        compact.truncate(length);
        return;
    }
    raw = DecodeTextBytes(bytes);
    MakeRoom(compact, raw.size());
    compact.truncate(CompactChars(reinterpret_cast<const char16_t*>(raw.constData()), raw.size(),
                                  reinterpret_cast<char16_t*>(compact.data())));
}

qsizetype FindText(QStringView page, QStringView text, qsizetype from) {
    const qsizetype n = page.size(), m = text.size();
    if (from < 0 || from > n)
        return -1;
    if (m == 0)
        return from;
    if (m > n - from)
        return -1;
    if (m == 1)
        return page.indexOf(text.front(), from);
    const auto* p = reinterpret_cast<const char16_t*>(page.data()) + from;
    const auto* t = reinterpret_cast<const char16_t*>(text.data());
    const TAnchors anchors = RarestTwo(t, m);
    qsizetype at = -1;
    switch (g_level.load(std::memory_order_relaxed)) {
#if defined(KX_X86_64)
    case TVectorLevel::Avx2:
        at = FindAvx2(p, n - from, t, m, anchors);
        break;
    case TVectorLevel::Ssse3:
    case TVectorLevel::Sse2:
        at = FindSse2(p, n - from, t, m, anchors);
        break;
#endif
    default:
        at = FindScalar(p, n - from, t, m, anchors, 0);
    }
    return at < 0 ? -1 : from + at;
}

TVectorLevel BestVectorLevel() {
    return kBestLevel;
}

void SetVectorLevel(TVectorLevel level) {
    g_level.store(std::min(level, kBestLevel), std::memory_order_relaxed);
}

bool MarkerOccurs(QStringView page, QStringView marker) {
    return !marker.isEmpty() && marker != u"~~" && FindText(page, marker) >= 0;
}

bool IsValidIPv4(QStringView text) {
    int parts = 0;
    qsizetype i = 0;
    for (;;) {
        int value = 0, digits = 0;
        for (; i < text.size() && text[i] != u'.'; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9' || ++digits > 3)
                return false;
            value = value * 10 + (c - u'0');
        }
        if (digits == 0 || value > 255 || ++parts > 4)
            return false;
        if (i == text.size())
            return parts == 4;
        ++i; // the dot
    }
}

bool CutWanIP(QString& statusPage, const QString& beforeIP, const QString& afterIP, QString& wanIP) {
    if (beforeIP.isEmpty() || beforeIP == u"~~")
        return false;
    const qsizetype at = FindText(statusPage, beforeIP);
    if (at < 0)
        return false;
    const qsizetype start = at + beforeIP.size();
    const qsizetype end = afterIP.isEmpty() ? -1 : FindText(statusPage, afterIP, start);
    const qsizetype length = end < 0 ? 0 : end - start;
    wanIP = QStringView(statusPage).sliced(start, length).trimmed().toString();
    if (!IsValidIPv4(wanIP)) {
        statusPage.replace(start, length, QStringLiteral("0.0.0.0"));
        wanIP = QStringLiteral("0.0.0.0");
    }
    return true;
}

} // namespace kx
