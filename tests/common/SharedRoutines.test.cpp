#include "common/SharedRoutines.h"
#include "common/InstallSettings.h"

#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kx {
namespace {

QString Bytes(std::initializer_list<int> codes) {
    QString s;
    for (int c : codes)
        s += QChar(c);
    return s;
}

QList<int> Codes(const QString& s) {
    QList<int> out;
    for (QChar c : s)
        out << c.unicode();
    return out;
}

const QString kKeys[] = {QString::fromLatin1(settings::ProfileKey), QString::fromLatin1(settings::ServiceKey),
                         QString::fromLatin1(settings::MailKey)};

TEST(ScrambleText, KeysHaveTheirFixedForm) {
    EXPECT_EQ(QString::fromLatin1(settings::ProfileKey).size(), 14);
    EXPECT_EQ(QString::fromLatin1(settings::MailKey).size(), 9);
    const QString service = QString::fromLatin1(settings::ServiceKey);
    EXPECT_EQ(service.size(), 10);
    EXPECT_EQ(service.count(QLatin1Char(' ')), 1);
    for (const QString& key : kKeys) {
        for (QChar c : key)
            EXPECT_TRUE((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char(' '))
                << key.toStdString();
    }
}

TEST(ScrambleText, RoundTripsEveryByteValueAndLength) {
    for (const QString& key : kKeys) {
        for (int length = 0; length <= 40; ++length) {
            for (int start = 0; start < 256; start += 37) {
                QString clear;
                for (int i = 0; i < length; ++i)
                    clear += QChar((start + i * 7) % 256);
                const QString scrambled = ScrambleText(clear, 1, key);
                for (QChar c : scrambled)
                    ASSERT_LE(c.unicode(), 0xFF);
                ASSERT_EQ(ScrambleText(scrambled, 0, key), clear) << "length " << length;
            }
        }
        QString all;
        for (int c = 0; c < 256; ++c)
            all += QChar(c);
        EXPECT_EQ(ScrambleText(ScrambleText(all, 1, key), 0, key), all);
    }
}

TEST(ScrambleText, HandComputedVectorAndWrapAround) {
    // L = 4 for six characters, so the counter runs 1 2 3 4 1 2 while the key cycles a b.
    // 'A' (65) + 'a' (97) - 1 = 161, 65 + 'b' (98) - 2 = 161, 65 + 97 - 3 = 159, ...
    EXPECT_EQ(Codes(ScrambleText(QStringLiteral("AAAAAA"), 1, QStringLiteral("ab"))),
              (QList<int>{161, 161, 159, 159, 161, 161}));
    // Only the low eight bits stay: 0 - 4 + 1 = -3 gives 253; '.' (46) + 255 - 1 = 300 gives 44.
    EXPECT_EQ(Codes(ScrambleText(Bytes({0}), 0, Bytes({4}))), (QList<int>{253}));
    EXPECT_EQ(Codes(ScrambleText(QStringLiteral("."), 1, Bytes({255}))), (QList<int>{44}));
    // Clear text beyond ASCII is scrambled as its UTF-8 bytes: U+00E4 is C3 A4.
    EXPECT_EQ(Codes(ScrambleText(Bytes({0xE4}), 1, QStringLiteral("a"))),
              (QList<int>{0xC3 + 97 - 1 - 256, 0xA4 + 97 - 1 - 256}));
}

TEST(ScrambleText, CounterRestartsAfterTwoThirdsOfTheLength) {
    // With a one-letter key the only thing that changes along the text is the counter.
    struct Case {
        int length;
        QList<int> counters;
    };
    const Case cases[] = {
        {1, {1}}, {2, {1, 1}}, {3, {1, 2, 1}}, {6, {1, 2, 3, 4, 1, 2}}, {7, {1, 2, 3, 4, 5, 1, 2}}};
    for (const Case& c : cases) {
        const QString scrambled = ScrambleText(QString(c.length, QLatin1Char('a')), 1, QStringLiteral("A"));
        QList<int> counters;
        for (QChar ch : scrambled)
            counters << 'a' + 'A' - ch.unicode();
        EXPECT_EQ(counters, c.counters) << "length " << c.length;
    }
}

TEST(ScrambleText, OtherKeysModesAndTexts) {
    const QString clear = QStringLiteral("secret password");
    const QString scrambled = ScrambleText(clear, 1, kKeys[0]);
    EXPECT_NE(scrambled, clear);
    EXPECT_EQ(scrambled.size(), clear.size());
    EXPECT_NE(ScrambleText(scrambled, 0, kKeys[1]), clear);
    EXPECT_NE(ScrambleText(scrambled, 1, kKeys[0]), clear);
    EXPECT_EQ(ScrambleText(clear, 2, kKeys[0]), clear);
    EXPECT_EQ(ScrambleText(QString(), 1, kKeys[0]), QString());
    // Characters beyond Latin-1 survive the trip.
    const QString wide = QStringLiteral("Pässwörd€ 密码");
    EXPECT_EQ(ScrambleText(ScrambleText(wide, 1, kKeys[2]), 0, kKeys[2]), wide);
}

TEST(SharedRoutines, GetVersionIsTheMonitorVersion) {
    EXPECT_EQ(GetVersion(), QStringLiteral("6.2.0.5"));
}

TEST(SharedRoutines, DeleteAllOf) {
    EXPECT_EQ(DeleteAllOf(QStringLiteral("&"), QStringLiteral("&Options && more&")),
              QStringLiteral("Options  more"));
    EXPECT_EQ(DeleteAllOf(QStringLiteral("ab"), QStringLiteral("aabb")), QString());
    EXPECT_EQ(DeleteAllOf(QString(), QStringLiteral("text")), QStringLiteral("text"));
    EXPECT_EQ(DeleteAllOf(QStringLiteral("A"), QStringLiteral("aA")), QStringLiteral("a"));
}

TEST(SharedRoutines, HTTPEncode) {
    struct Case {
        QString in, out;
    };
    const Case cases[] = {
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral(" "), QStringLiteral("+")},
        {QStringLiteral("1"), QStringLiteral("%31")},
        {QStringLiteral("0,"), QStringLiteral("%30%2C")},
        {QStringLiteral("A*-.@_z"), QStringLiteral("A*-.@_z")},
        {QStringLiteral("a&b=c/d?#"), QStringLiteral("a%26b%3Dc%2Fd%3F%23")},
        {QStringLiteral("ä"), QStringLiteral("%C3%A4")},
        {QString(), QString()},
        {QString::fromUtf16(u"ab\0cd", 5), QStringLiteral("ab")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HTTPEncode(c.in), c.out) << c.in.toStdString();
}

TEST(SharedRoutines, TempFileNamesAreUniqueAndReserved) {
    test::TempEnv env;
    const QString a = GetTempFileNameWithExt(QStringLiteral("tmp"));
    const QString b = GetTempFileNameWithExt(QStringLiteral("tmp"));
    const QString c = GetTempFileNameWithExt(QStringLiteral(".~kx"));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    for (const QString& name : {a, b, c}) {
        const QFileInfo info(name);
        EXPECT_EQ(info.absolutePath() + QLatin1Char('/'), env.path(QStringLiteral("tmp/")));
        EXPECT_TRUE(info.fileName().startsWith(QLatin1Char('~')));
        EXPECT_TRUE(info.isFile());
        EXPECT_EQ(info.size(), 0);
    }
    EXPECT_TRUE(a.endsWith(QStringLiteral("tmp")));
    EXPECT_FALSE(a.endsWith(QStringLiteral(".tmp")));
    EXPECT_TRUE(c.endsWith(QStringLiteral(".~kx")));
    // Nothing besides the three names is left in the folder.
    EXPECT_EQ(QDir(env.path(QStringLiteral("tmp"))).entryList(QDir::Files).size(), 3);
}

} // namespace
} // namespace kx
