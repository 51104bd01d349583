#include "monitor/core/base/LanguageTable.h"

#include "common/LanguageText.h"
#include "platform/IniFile.h"
#include "platform/ProgramPaths.h"
#include "tests/support/TestEnv.h"

#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

namespace kx {
namespace {

using Kind = LanguageEntry::Kind;

class LanguageTableTest : public ::testing::Test {
protected:
    void SetUp() override { LanguageTextUnit() = LanguageTextState{}; }
    void TearDown() override { LanguageTextUnit() = LanguageTextState{}; }
    void Load(int country) {
        LanguageTextUnit().CountryCodeOverride = country;
        LoadLanguage(table);
    }
    QString langFile() const { return env.programFolder() + QStringLiteral("Kestrix.kxl_def"); }

    // The keys a complete language file holds, in table order, each once.
    static QStringList FileKeys(bool late) {
        QStringList keys;
        for (const LanguageEntry& e : LanguageEntries()) {
            if ((e.kind == Kind::Text && !late) || (e.kind == Kind::Late && late)) {
                const QString key = QString::fromLatin1(e.key);
                if (!keys.contains(key))
                    keys << key;
            }
        }
        return keys;
    }

    test::TempEnv env;
    LanguageTable table;
};

TEST_F(LanguageTableTest, TableIsWellFormed) {
    QSet<QString> keys;
    QStringList duplicates;
    int texts = 0;
    for (const LanguageEntry& e : LanguageEntries()) {
        if (e.kind != Kind::Text && e.kind != Kind::Late)
            continue;
        ++texts;
        const QString key = QString::fromLatin1(e.key);
        if (keys.contains(key))
            duplicates << key;
        keys.insert(key);
        EXPECT_TRUE(key.contains(QLatin1Char('_'))) << e.key;
    }
    // Two keys name two different texts each; everything else is unique.
    EXPECT_EQ(duplicates, (QStringList{QStringLiteral("Label_IPAddress"), QStringLiteral("Msg_SMTP")}));
    EXPECT_GE(texts, 360);
}

TEST_F(LanguageTableTest, BuiltInTextsInBothLanguages) {
    Load(1);
    EXPECT_EQ(table.Title_Options, QStringLiteral("Options"));
    EXPECT_EQ(table.Stat_xDSLonline, QStringLiteral("xDSL (online)"));
    EXPECT_EQ(table.Stat_Searching, QStringLiteral("searching..."));
    EXPECT_EQ(table.Err_ErrorsFrom, QStringLiteral("Errors from:"));
    EXPECT_EQ(table.Events_ActionsFrom, QStringLiteral("Actions from:"));
    EXPECT_EQ(table.Err_UsernamePasswordHidden, QStringLiteral("[username hidden]:[password hidden]"));
    EXPECT_EQ(table.Help_Index, QStringLiteral("hlp_index_e"));
    EXPECT_EQ(table.Msg_Lang_Imported,
              QStringLiteral("Language file sucessfull imported.\r\n\r\nPlease restart the application!"));
    EXPECT_EQ(table.Msg_RouterExistsAfterName,
              QStringLiteral("already exists!\rDo you want to overwrite it?"));
    EXPECT_EQ(table.Label_IPAddress, QStringLiteral("Router &IP Address"));
    EXPECT_EQ(table.Label_IPAddress_NewRouter, QStringLiteral("Router IP-Address"));
    EXPECT_EQ(table.Msg_SMTP, QStringLiteral("Mail-Notification"));
    EXPECT_EQ(table.Msg_SMTP_Report, QStringLiteral("SMTP-Service"));
    EXPECT_EQ(table.CompanityDomain, QStringLiteral("companity.com"));
    EXPECT_TRUE(table.Fil_RouterProfile.isEmpty()); // looked up later by the start-up

    Load(43);
    EXPECT_EQ(table.Title_Options, QStringLiteral("Optionen"));
    EXPECT_EQ(table.Stat_Searching, QStringLiteral("Suche läuft..."));
    EXPECT_EQ(table.Stat_ModemDialing, QStringLiteral("Modem (wählt...)"));
    EXPECT_EQ(table.Err_ErrorsFrom, QStringLiteral("Fehler vom:"));
    EXPECT_EQ(table.Help_Index, QStringLiteral("hlp_index"));
    EXPECT_EQ(table.Msg_SMTP_Report, QStringLiteral("SMTP-Dienst"));
    EXPECT_EQ(table.CompanityDomain, QStringLiteral("companity.de"));
    LoadFileTypeTexts(table);
    EXPECT_EQ(table.Fil_RouterProfile, QStringLiteral("Router-Profil"));
}

TEST_F(LanguageTableTest, EveryModemTextSaysModem) {
    for (int country : {1, 49}) {
        Load(country);
        for (const QString* text :
             {&table.Stat_ModemOffline, &table.Stat_ModemOnline, &table.Stat_ModemDialing})
            EXPECT_TRUE(text->contains(QStringLiteral("modem"), Qt::CaseInsensitive)) << text->toStdString();
    }
}

TEST_F(LanguageTableTest, NoLanguageFileIsCreated) {
    Load(49);
    EXPECT_FALSE(QFileInfo::exists(langFile()));
}

TEST_F(LanguageTableTest, EmptyLanguageFileIsCompletedInTableOrder) {
    env.writeFile(QStringLiteral("program/Kestrix.kxl_def"), "; made by hand\r\n");
    Load(49);
    LoadFileTypeTexts(table);
    TIniFile ini(langFile());
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("Language"), QStringLiteral("Kestrix")}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Kestrix")), FileKeys(false) + FileKeys(true));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Kestrix"), QStringLiteral("Title_Options"), QString()),
              QStringLiteral("Optionen"));
    // Line breaks are stored as "\n".
    EXPECT_EQ(ini.ReadString(QStringLiteral("Kestrix"), QStringLiteral("Msg_Lang_Imported"), QString()),
              QStringLiteral(
                  "Die Sprachdatei wurde erfolgreich importiert.\\nBitte starten Sie das Programm neu!"));

    // A second start reads the file back to the same texts and changes nothing.
    const QByteArray written = test::TempEnv::readFile(langFile());
    LanguageTable again;
    LanguageTextUnit().HeaderFlag = false;
    LoadLanguage(again);
    EXPECT_EQ(again.Msg_RouterExistsAfterName, table.Msg_RouterExistsAfterName);
    EXPECT_EQ(again.Title_Options, table.Title_Options);
    EXPECT_EQ(test::TempEnv::readFile(langFile()), written);
}

TEST_F(LanguageTableTest, PartialFileKeepsItsTextsAndGetsTheRestAppended) {
    env.writeFile(QStringLiteral("program/Kestrix.kxl_def"),
                  "[Kestrix]\r\nMenu_Exit=&Quit now\r\nLabel_IPAddress=Box address\r\nMsg_SMTP=Mail\r\n");
    Load(1);
    EXPECT_EQ(table.Menu_Exit, QStringLiteral("&Quit now"));
    // Both entries of a duplicate key take the file's one value.
    EXPECT_EQ(table.Label_IPAddress, QStringLiteral("Box address"));
    EXPECT_EQ(table.Label_IPAddress_NewRouter, QStringLiteral("Box address"));
    EXPECT_EQ(table.Msg_SMTP_Report, QStringLiteral("Mail"));
    const QStringList keys = TIniFile(langFile()).ReadSection(QStringLiteral("Kestrix"));
    QStringList expected{QStringLiteral("Menu_Exit"), QStringLiteral("Label_IPAddress"),
                         QStringLiteral("Msg_SMTP")};
    for (const QString& k : FileKeys(false)) {
        if (!expected.contains(k))
            expected << k;
    }
    EXPECT_EQ(keys, expected);
}

TEST_F(LanguageTableTest, RenamedProgramStartsANewSection) {
    env.writeFile(QStringLiteral("program/Kestrix.kxl_def"), "[Kestrix]\r\nMenu_Exit=&Quit now\r\n");
    OverrideProgramPath(env.programFolder() + QStringLiteral("Kestrix2"));
    env.writeFile(QStringLiteral("program/Kestrix2.kxl_def"), "[Kestrix]\r\nMenu_Exit=&Quit now\r\n");
    Load(1);
    EXPECT_NE(table.Menu_Exit, QStringLiteral("&Quit now"));
    const QString file2 = env.programFolder() + QStringLiteral("Kestrix2.kxl_def");
    EXPECT_EQ(TIniFile(file2).ReadSection(QStringLiteral("Kestrix2")), FileKeys(false));
}

} // namespace
} // namespace kx
