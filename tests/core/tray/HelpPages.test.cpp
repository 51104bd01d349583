// The help pages that Help and F1 open: one per language, built next to Kestrix and carried by
// the installer.
#include "common/LanguageText.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/WebPage.h"
#include "monitor/core/tray/TrayMenu.h"
#include "setup/core/ExtraResManager.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TEST(HelpPages, EveryTopicHasItsPageInBothLanguagesAndHelpOpensIt) {
    FreshUnits::Reset();
    TempEnv env;
    FakeUserInterface ui;
    QList<QUrl> opened;
    WebPageUnit().OpenUrl = [&opened](const QUrl& url) {
        opened << url;
        return true;
    };
    const QString built = QFileInfo(QStringLiteral(KX_KESTRIX)).path() + QLatin1Char('/');
    TExtraResManager installer;
    installer.LoadFromFile(QStringLiteral(KX_INSTALLER), true);

    const struct {
        int country;
        const char* topic;
        const char* lang;
        const char* heading;
    } cases[] = {{1, "hlp_index_e", "en", "Kestrix Help"}, {49, "hlp_index", "de", "Kestrix Hilfe"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        LanguageTextUnit().CountryCodeOverride = c.country;
        LoadLanguage(Language());
        const QString page = QString::fromLatin1(c.topic) + QStringLiteral(".html");
        EXPECT_EQ(Language().Help_Index, QString::fromLatin1(c.topic));

        // The build puts the page next to the program, as setup does.
        QFile file(built + page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << (built + page).toStdString();
        const QByteArray html = file.readAll();
        EXPECT_TRUE(html.contains(QByteArray("<html lang=\"") + c.lang + "\">"));
        EXPECT_TRUE(html.contains(c.heading));
        EXPECT_TRUE(html.contains("<link rel=\"stylesheet\" href=\"kestrix-help.css\">"));
        for (const char* part : {"id=\"settings\"", "id=\"tray\"", "id=\"dialogs\"", "id=\"profiles\""})
            EXPECT_TRUE(html.contains(part)) << part;

        // The installer carries it unchanged.
        TExtraResource* entry = installer.Resources().FindName(page);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Data().ReadAll(), html);

        // Help and F1 open the page of the chosen language next to the program.
        env.writeFile(QStringLiteral("program/") + page, html);
        opened.clear();
        Help1Click();
        Action1Execute();
        ASSERT_EQ(opened.size(), 2);
        for (const QUrl& url : opened)
            EXPECT_EQ(url, QUrl::fromLocalFile(env.programFolder() + page));
    }
    EXPECT_TRUE(ui.shown.empty());
    // Both pages take their look from one stylesheet beside them.
    EXPECT_TRUE(QFileInfo(built + QStringLiteral("kestrix-help.css")).isFile());
    EXPECT_NE(installer.Resources().FindName(QStringLiteral("kestrix-help.css")), nullptr);
    LanguageTextUnit().CountryCodeOverride = 0;
    ResetAllUnits();
}

} // namespace
} // namespace kx::test
