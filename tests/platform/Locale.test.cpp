/*
 * Checks the lookup from a QLocale to a telephone calling code and the table behind it. One test
 * compares chosen locales with fixed codes, the next checks the order and format of the table, and
 * the last walks through Qt's territories and looks up the two-letter codes that are not exempt.
 * That last test relies on the order the second one proves, since a binary search gives no
 * reliable answer in an unsorted table.
 */
#include "platform/Locale.h"

#include <QLocale>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

struct LocaleCase {
    const char* name;
    QLocale locale;
    int expected;
};

TEST(Locale, CountryCodeForLocale) {
    const LocaleCase cases[] = {
        {"de_CH", QLocale(QStringLiteral("de_CH")), 41},
        {"de_AT", QLocale(QStringLiteral("de_AT")), 43},
        {"de_DE", QLocale(QStringLiteral("de_DE")), 49},
        {"fr_LU", QLocale(QStringLiteral("fr_LU")), 352},
        {"en_US", QLocale(QStringLiteral("en_US")), 1},
        {"en_GB", QLocale(QStringLiteral("en_GB")), 44},
        {"fr_CA", QLocale(QStringLiteral("fr_CA")), 1},
        {"ja_JP", QLocale(QStringLiteral("ja_JP")), 81},
        {"ru_KZ shares Russia's plan", QLocale(QStringLiteral("ru_KZ")), 7},
        {"it_VA gives Italy's code", QLocale(QStringLiteral("it_VA")), 39},
        {"sv_AX gives Finland's code", QLocale(QStringLiteral("sv_AX")), 358},
        {"C locale", QLocale::c(), 1},
        {"POSIX name", QLocale(QStringLiteral("POSIX")), 1},
        // A region rather than a country: no code, the caller picks its default.
        {"es_419", QLocale(QStringLiteral("es_419")), 0},
        {"eo (World)", QLocale(QLocale::Esperanto), 0},
    };
    for (const LocaleCase& c : cases)
        EXPECT_EQ(kx::CountryCodeForLocale(c.locale), c.expected) << c.name;
}

TEST(Locale, TableIsSortedUniqueAndWellFormed) {
    const auto table = kx::TerritoryCallingCodes();
    EXPECT_GE(table.size(), 240u);
    // adjacent_find stops at the first pair of neighbours whose left code is greater than or equal
    // to the right one, so end() means strictly ascending. CH followed by CH is caught as a
    // repeat, CH followed by AT as a wrong order. The message that reads bad->territory is built
    // only on failure, when bad points at an entry.
    const auto bad =
        std::ranges::adjacent_find(table, std::ranges::greater_equal{}, &kx::TerritoryCallingCode::territory);
    EXPECT_EQ(bad, table.end()) << "out of order or repeated at " << bad->territory;
    for (const kx::TerritoryCallingCode& e : table) {
        EXPECT_TRUE(e.territory.size() == 2 &&
                    std::ranges::all_of(e.territory, [](char ch) { return ch >= 'A' && ch <= 'Z'; }))
            << e.territory;
        EXPECT_TRUE(e.callingCode >= 1 && e.callingCode <= 999) << e.territory;
    }
}

// Every country Qt can report must be in the table, or its users silently get the default.
TEST(Locale, CoversEveryTerritoryQtKnows) {
    // Qt's groupings and uninhabited places without a code of their own.
    const QSet<QString> noCode = {QStringLiteral("CP"), QStringLiteral("EU"), QStringLiteral("EZ"),
                                  QStringLiteral("QO"), QStringLiteral("UN")};
    const auto table = kx::TerritoryCallingCodes();
    for (int t = QLocale::AnyTerritory + 1; t <= QLocale::LastTerritory; ++t) {
        const auto territory = static_cast<QLocale::Territory>(t);
        const QString code = QLocale::territoryToCode(territory);
        // Codes of another length, such as 419 for Latin America, name a region and cannot be keys
        // of the two-letter table.
        if (code.size() != 2 || noCode.contains(code))
            continue;
        const std::string key = code.toStdString();
        EXPECT_TRUE(std::ranges::binary_search(table, std::string_view(key), {},
                                               &kx::TerritoryCallingCode::territory))
            << key;
    }
}

} // namespace
