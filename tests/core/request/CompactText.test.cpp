#include "monitor/core/request/CompactText.h"
#include "monitor/core/cycle/StatusDecision.h"
#include "platform/IniFile.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(CompactText, RemovesSpacingAndQuotesAndLowersOnlyAsciiLetters) {
    EXPECT_EQ(CompactText(QStringLiteral("<TD>IP Address</TD><TD ALIGN=CENTER>")),
              QStringLiteral("<td>ipaddress</td><tdalign=center>"));
    EXPECT_EQ(CompactText(QStringLiteral("a\r\nb\tc \"d\" 'e'")), QStringLiteral("abcde"));
    // Letters beyond A-Z keep their case, so markers and pages must agree on them.
    EXPECT_EQ(CompactText(QStringLiteral("WÄHLEN Wählen")), QStringLiteral("wÄhlenwählen"));
    // Control characters other than tab and line ends stay, a NUL too.
    EXPECT_EQ(CompactText(QStringView(u"A\0 \x01Z", 5).toString()), QStringView(u"a\0\x01z", 4).toString());
    EXPECT_EQ(CompactText(QString()), QString());
}

// Any mix of kept, dropped, upper-case and non-ASCII characters, at every length and offset of the
// eight-character blocks, compacts as one character at a time does.
TEST(CompactText, BlocksAgreeWithOneCharacterAtATime) {
    const char16_t pool[] = {u'a', u'Z', u'A', u' ', u'\n', u'\r',   u'\t',     u'"',      u'\'', u'<',
                             u'@', u'[', u'`', u'{', u'\0', u'\xC4', u'\x8000', u'\xFFFF', u'9'};
    unsigned seed = 12345;
    for (int length = 0; length < 70; ++length) {
        for (int round = 0; round < 20; ++round) {
            QString text, expected;
            for (int i = 0; i < length; ++i) {
                seed = seed * 1103515245u + 12345u;
                const char16_t c = pool[(seed >> 16) % (sizeof pool / sizeof pool[0])];
                text += QChar(c);
                if (c == u' ' || c == u'\n' || c == u'\r' || c == u'\t' || c == u'"' || c == u'\'')
                    continue;
                expected += QChar((c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c);
            }
            ASSERT_EQ(CompactText(text), expected) << length << " " << round;
        }
    }
}

// Runs Test once with each kind of vector instructions up to the best this processor has.
template <typename Test> void AtEveryVectorLevel(Test test) {
    for (const TVectorLevel level :
         {TVectorLevel::None, TVectorLevel::Sse2, TVectorLevel::Ssse3, TVectorLevel::Avx2}) {
        if (level > BestVectorLevel())
            break;
        SetVectorLevel(level);
        SCOPED_TRACE(static_cast<int>(level));
        test();
    }
    SetVectorLevel(BestVectorLevel());
}

// Pages of every length around the 16- and 32-byte blocks, of ASCII bytes or with a UTF-8 or
// Windows-1252 character somewhere, with or without a byte order mark, read into strings that
// held a longer page before: the text and its compaction as decoding and compacting apart give.
TEST(DecodeAndCompact, AgreesWithDecodingAndCompactingApart) {
    const char ascii[] = {'a', 'Z', 'A', ' ', '\n', '\r', '\t', '"',   '\'',
                          '<', '@', '[', '`', '{',  '\0', '9',  '\x7F'};
    const QByteArray others[] = {QByteArray(), QByteArray("\xC3\x84"), QByteArray("\xC4"),
                                 QByteArray("\x80")};
    AtEveryVectorLevel([&] {
        unsigned seed = 4711;
        const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        QString raw, compact;
        for (int length = 0; length < 100; ++length) {
            for (const QByteArray& other : others) {
                for (const bool mark : {false, true}) {
                    QByteArray bytes;
                    for (int i = 0; i < length; ++i)
                        bytes += ascii[next() % sizeof ascii];
                    if (!other.isEmpty())
                        bytes.insert(static_cast<qsizetype>(next() % (bytes.size() + 1)), other);
                    if (mark)
                        bytes.prepend("\xEF\xBB\xBF");
                    DecodeAndCompact(bytes, raw, compact);
                    const QString expected = DecodeTextBytes(bytes);
                    ASSERT_EQ(raw, expected) << length << " " << other.toHex().toStdString() << " " << mark;
                    ASSERT_EQ(compact, CompactText(expected)) << length << " " << other.toHex().toStdString();
                }
            }
        }
    });
}

// The strings' storage serves the next page only when nothing else holds it.
TEST(DecodeAndCompact, TextHeldElsewhereStaysAsItWas) {
    QString raw, compact;
    DecodeAndCompact(QByteArray("The First Page, a little longer"), raw, compact);
    const QString heldRaw = raw, heldCompact = compact;
    DecodeAndCompact(QByteArray("Next"), raw, compact);
    EXPECT_EQ(heldRaw, QStringLiteral("The First Page, a little longer"));
    EXPECT_EQ(heldCompact, QStringLiteral("thefirstpage,alittlelonger"));
    EXPECT_EQ(raw, QStringLiteral("Next"));
    EXPECT_EQ(compact, QStringLiteral("next"));
}

// Texts taken from the page and made up, in pages of every length around the 16- and 32-character
// blocks, searched from every kind of place: FindText answers as QString::indexOf does. Characters
// from U+8000 on are negative to the vector comparisons.
TEST(FindText, AgreesWithIndexOf) {
    const char16_t pool[] = {u'<', u'>',  u't',    u'd',     u'/',      u'q',     u'-',
                             u'0', u'\0', u'\xFF', u'\x100', u'\x8000', u'\xFFFF'};
    AtEveryVectorLevel([&] {
        unsigned seed = 815;
        const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        const auto text = [&](qsizetype length) {
            QString t;
            for (qsizetype i = 0; i < length; ++i)
                t += QChar(pool[next() % (sizeof pool / sizeof pool[0])]);
            return t;
        };
        for (const qsizetype length : {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 70, 100, 200, 333}) {
            for (int round = 0; round < 40; ++round) {
                const QString page = text(length);
                const qsizetype size = 1 + next() % 50;
                const qsizetype at = length == 0 ? 0 : next() % length;
                const QString needles[] = {page.mid(at, size), page.right(size), text(size),
                                           text(1 + next() % 3)};
                for (const QString& needle : needles) {
                    for (const qsizetype from :
                         {qsizetype(0), length == 0 ? 0 : next() % length, length, length + 1}) {
                        ASSERT_EQ(FindText(page, needle, from), page.indexOf(needle, from))
                            << length << " " << round << " " << needle.size() << " " << from;
                    }
                }
            }
        }
    });
}

TEST(MarkerOccurs, EmptyAndSwitchedOffMarkersNeverMatch) {
    const QString page = QStringLiteral("status:~~online");
    EXPECT_TRUE(MarkerOccurs(page, QStringLiteral("online")));
    EXPECT_FALSE(MarkerOccurs(page, QStringLiteral("offline")));
    EXPECT_FALSE(MarkerOccurs(page, QString()));
    EXPECT_FALSE(MarkerOccurs(page, QStringLiteral("~~")));
}

TEST(IsValidIPv4, AcceptsOnlyFourDecimalPartsUpTo255) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"10.0.0.1", true},
        {"255.255.255.255", true},
        {"0.0.0.0", true},
        {"010.001.0.9", true},
        {"192.168.1.1.5", false},
        {"300.1.1.1", false},
        {"1.2.3", false},
        {"1.2.3.", false},
        {"", false},
        {"-1.2.3.4", false},
        {"+1.2.3.4", false},
        {"1.2.3.4 ", false},
        {"0001.2.3.4", false},
        {"n/a", false},
        {"1.2.3.0x1", false},
        {"١.2.3.4", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidIPv4(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(CutWanIP, TakesTheTextBetweenTheFirstMarkers) {
    QString page = QStringLiteral("<td>ip</td><td>84.1.2.3</td><td>ip</td><td>10.0.0.1</td>");
    QString wan = QStringLiteral("old");
    ASSERT_TRUE(CutWanIP(page, QStringLiteral("<td>ip</td><td>"), QStringLiteral("<"), wan));
    EXPECT_EQ(wan, QStringLiteral("84.1.2.3"));
    EXPECT_EQ(page, QStringLiteral("<td>ip</td><td>84.1.2.3</td><td>ip</td><td>10.0.0.1</td>"));
}

TEST(CutWanIP, WithoutBeforeIPTheWanIPStays) {
    QString page = QStringLiteral("<td>noip</td>");
    QString wan = QStringLiteral("84.1.2.3");
    EXPECT_FALSE(CutWanIP(page, QStringLiteral("<td>ip</td>"), QStringLiteral("<"), wan));
    EXPECT_FALSE(CutWanIP(page, QString(), QStringLiteral("<"), wan));
    EXPECT_EQ(wan, QStringLiteral("84.1.2.3"));
    EXPECT_EQ(page, QStringLiteral("<td>noip</td>"));
}

TEST(CutWanIP, AnInvalidAddressBecomesZeroInThePageToo) {
    const struct {
        const char* page;
        const char* after;
        const char* pageAfterCut;
    } cases[] = {
        {"ip:n/a<br>state:down", "<", "ip:0.0.0.0<br>state:down"},
        {"ip:300.1.1.1<br>", "<", "ip:0.0.0.0<br>"},
        {"ip:<br>", "<", "ip:0.0.0.0<br>"},
        // No AfterIP after the address: nothing is cut, so the address counts as none.
        {"ip:84.1.2.3", "<", "ip:0.0.0.084.1.2.3"},
    };
    for (const auto& c : cases) {
        QString page = QString::fromUtf8(c.page);
        QString wan;
        ASSERT_TRUE(CutWanIP(page, QStringLiteral("ip:"), QString::fromUtf8(c.after), wan)) << c.page;
        EXPECT_EQ(wan, QStringLiteral("0.0.0.0")) << c.page;
        EXPECT_EQ(page, QString::fromUtf8(c.pageAfterCut)) << c.page;
    }
}

// Markers named after their row, so that a page lists the markers it holds.
RouterProfile MarkerProfile() {
    RouterProfile p;
    p.Ignore = QStringLiteral("[ignore]");
    p.IsError = QStringLiteral("[error]");
    p.IsDSLCheck = QStringLiteral("[dsl]");
    p.NotOnlineCheck = QStringLiteral("[offline]");
    p.IsOnlineCheck = QStringLiteral("[online]");
    p.IsStaticCheck = QStringLiteral("[static]");
    p.IsUnreachCheck = QStringLiteral("[unreach]");
    p.IsDynamicCheck = QStringLiteral("[dynamic]");
    p.IsDynamicOffline = QStringLiteral("[dynoff]");
    p.IsDynamicReconf = QStringLiteral("[reconf]");
    p.IsDialing = QStringLiteral("[dialing]");
    return p;
}

TEST(DecideStatusRow, FirstApplyingRowWins) {
    using R = TStatusRow;
    const struct {
        const char* page;
        R row;
    } cases[] = {
        {"[ignore][error][dsl][online]", R::Ignore},
        {"[error][dsl][online]", R::DialUpFails},
        {"[dsl][offline][online]", R::xDSLOffline}, // an offline page may hold the online marker
        {"[dsl][online]", R::xDSLOnline},
        {"[dsl][static]", R::xDSLNoRouter},
        {"[static][unreach][online]", R::StaticUnreachable},
        {"[static][offline]", R::StaticOnline},
        {"[dynamic][offline]", R::DynamicOnline},
        {"[dynamic][dynoff][reconf]", R::DynamicReconfiguring},
        {"[dynamic][dynoff]", R::DynamicOffline},
        {"[dynamic][reconf]", R::DynamicOnline},
        {"[offline][online]", R::ModemOffline},
        {"[offline][dialing]", R::ModemDialing},
        {"[online]", R::ModemOnline},
        {"[online][dialing]", R::NoRouter},
        {"[unreach][dynoff][reconf]", R::NoRouter},
        {"", R::NoRouter},
    };
    const RouterProfile p = MarkerProfile();
    for (const auto& c : cases)
        EXPECT_EQ(DecideStatusRow(QString::fromUtf8(c.page), p), c.row) << c.page;
}

TEST(DecideStatusRow, EmptyAndSwitchedOffMarkersDecideNothing) {
    RouterProfile p = MarkerProfile();
    p.Ignore.clear();
    p.IsError = QStringLiteral("~~");
    EXPECT_EQ(DecideStatusRow(QStringLiteral("~~[dsl][online]"), p), TStatusRow::xDSLOnline);
}

} // namespace
} // namespace kx
