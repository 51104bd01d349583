/*
 * Checks how a text is chosen by country code, how line breaks are escaped, how a language file
 * overrides and collects texts, and how Qt's own button texts follow the same choice. The state
 * behind these functions is process-wide, so the fixture resets it around each test. The tests
 * write Kestrix.kxl_def into the program folder of their TempEnv or leave it out, then compare
 * both the returned texts and what the file holds afterwards.
 */
#include "common/LanguageText.h"

#include "platform/IniFile.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <gtest/gtest.h>

namespace kx {
namespace {

// Resets before and after, since a country code or a set HeaderFlag would otherwise carry over
// into the next test of the process.
class LanguageTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        LanguageTextUnit() = LanguageTextState{};
        // Code 1 picks English, so tests that expect German set 49 themselves.
        LanguageTextUnit().CountryCodeOverride = 1;
    }
    void TearDown() override { LanguageTextUnit() = LanguageTextState{}; }
    QString langFile() const { return env.programFolder() + QStringLiteral("Kestrix.kxl_def"); }

    test::TempEnv env;
};

TEST_F(LanguageTextTest, GermanForTheGermanSpeakingCountries) {
    struct Case {
        int code;
        bool german;
    };
    // 44 lies between the German codes 43 and 49, so a plain range check from 41 to 49 would fail
    // here. The code is printed to name the failing row.
    const Case cases[] = {{1, false}, {41, true},  {43, true}, {44, false},
                          {49, true}, {352, true}, {33, false}};
    for (const Case& c : cases) {
        LanguageTextUnit().CountryCodeOverride = c.code;
        EXPECT_EQ(PickLanguageText(QStringLiteral("en"), QStringLiteral("de")),
                  c.german ? QStringLiteral("de") : QStringLiteral("en"))
            << c.code;
    }
}

TEST_F(LanguageTextTest, PickUnescapesButTheRawFormDoesNot) {
    EXPECT_EQ(PickLanguageText(QStringLiteral("one~#~two"), QString()), QStringLiteral("one\rtwo"));
    EXPECT_EQ(PickLanguageTextRaw(QStringLiteral("one~#~two"), QString()), QStringLiteral("one~#~two"));
}

TEST_F(LanguageTextTest, EscapeAndUnescape) {
    struct Case {
        const char* in;
        const char* out;
    };
    // In these literals "\\n" is a backslash and an n, which together become one CR. "~#~#~" holds
    // a single marker: the first three characters use up the middle ~, and "#~" is left over.
    const Case unescape[] = {
        {"one~#~two", "one\rtwo"},
        {"one\\ntwo", "one\rtwo"},
        {"one\\\\ntwo", "one\\\\ntwo"}, // a doubled backslash keeps its n
        {"a~#~~#~b\\n", "a\r\rb\r"},
        {"~#~#~", "\r#~"},
        {"plain", "plain"},
    };
    for (const Case& c : unescape)
        EXPECT_EQ(UnescapeLanguageText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // CR LF and a lone CR both become one backslash-n, and the line feed at the very end is
    // dropped.
    const Case escape[] = {
        {"one\r\ntwo", "one\\ntwo"},
        {"one\rtwo\n", "one\\ntwo"},
        {"plain", "plain"},
    };
    for (const Case& c : escape)
        EXPECT_EQ(EscapeLanguageText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // CR LF is written as one "\n" and reads back as a single CR.
    EXPECT_EQ(UnescapeLanguageText(EscapeLanguageText(QStringLiteral("a\r\nb"))), QStringLiteral("a\rb"));
}

// Without a file the two functions differ: ReadLanguageFileText returns an empty string and not
// the default passed in, while TranslateText falls back to the built-in text, English for code 1.
TEST_F(LanguageTextTest, NoLanguageFileMeansNoneIsCreated) {
    EXPECT_EQ(
        ReadLanguageFileText(QStringLiteral("Btn_OK"), QStringLiteral(".kxl_def"), QStringLiteral("&OK")),
        QString());
    EXPECT_EQ(TranslateText(QStringLiteral("Options"), QStringLiteral("Optionen"),
                            QStringLiteral("Title_Options"), QStringLiteral(".kxl_def")),
              QStringLiteral("Options"));
    EXPECT_FALSE(QFileInfo::exists(langFile()));
    EXPECT_FALSE(LanguageTextUnit().HeaderFlag);
}

TEST_F(LanguageTextTest, FileValuesWinAndMissingKeysAreWrittenBack) {
    // The three entries cover a value with blanks around it, which are trimmed, an empty value,
    // and one with an escaped line break.
    env.writeFile(QStringLiteral("program/Kestrix.kxl_def"),
                  "[Kestrix]\r\nTitle_Options=  Einstellungen  \r\nBtn_OK=\r\nMsg_Two=first\\nsecond\r\n");
    LanguageTextUnit().CountryCodeOverride = 49;
    {
        // The block ends the LanguageFile before a separate TIniFile opens the same file for the
        // checks.
        LanguageFile file(QStringLiteral(".kxl_def"));
        ASSERT_TRUE(file.Exists());
        EXPECT_EQ(file.Translate(QStringLiteral("Options"), QStringLiteral("Optionen"),
                                 QStringLiteral("Title_Options")),
                  QStringLiteral("Einstellungen"));
        // An empty value falls back to the built-in text and leaves the file alone.
        EXPECT_EQ(file.Translate(QStringLiteral("&OK"), QStringLiteral("&OK"), QStringLiteral("Btn_OK")),
                  QStringLiteral("&OK"));
        EXPECT_EQ(file.Translate(QString(), QString(), QStringLiteral("Msg_Two")),
                  QStringLiteral("first\rsecond"));
        // Msg_New is not in the file, so the built-in German text is returned with a CR for ~#~
        // and stored under its key with that break written as backslash-n.
        EXPECT_EQ(file.Translate(QStringLiteral("Ready~#~now"), QStringLiteral("Fertig~#~jetzt"),
                                 QStringLiteral("Msg_New")),
                  QStringLiteral("Fertig\rjetzt"));
    }
    TIniFile ini(langFile());
    EXPECT_EQ(ini.ReadString(QStringLiteral("Kestrix"), QStringLiteral("Msg_New"), QString()),
              QStringLiteral("Fertig\\njetzt"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Kestrix"), QStringLiteral("Btn_OK"), QStringLiteral("x")),
              QString());
    // The new key is appended after the old ones, and the empty Btn_OK is neither filled nor
    // doubled.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Kestrix")),
              (QStringList{QStringLiteral("Title_Options"), QStringLiteral("Btn_OK"),
                           QStringLiteral("Msg_Two"), QStringLiteral("Msg_New")}));
    // The file began without a [Language] section, so writing to it also adds this header.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Language"), QStringLiteral("Title"), QString()),
              QStringLiteral("Sprachdatei für Kestrix"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Language"), QStringLiteral("BtOK"), QString()),
              QStringLiteral("&OK"));
    EXPECT_TRUE(LanguageTextUnit().HeaderFlag);
}

// The Windows program names the section after its file with ".exe"; ours is read first.
TEST_F(LanguageTextTest, ASectionOfTheWindowsProgramIsReadToo) {
    env.writeFile(
        QStringLiteral("program/Kestrix.kxl_def"),
        "[Kestrix.exe]\r\nTitle_Options=Réglages\r\nBtn_OK=D'accord\r\n[Kestrix]\r\nBtn_OK=Bien\r\n");
    // The fallback works key by key: Title_Options stands only in [Kestrix.exe] and is still
    // found, while Btn_OK stands in both and gives "Bien", although the other section comes first
    // in the file.
    LanguageFile file(QStringLiteral(".kxl_def"));
    EXPECT_EQ(file.ReadText(QStringLiteral("Title_Options"), QStringLiteral("Options")),
              QStringLiteral("Réglages"));
    EXPECT_EQ(file.ReadText(QStringLiteral("Btn_OK"), QStringLiteral("OK")), QStringLiteral("Bien"));
}

// The buttons of a message box speak the chosen language, not always English.
TEST_F(LanguageTextTest, TheToolkitsOwnTextsFollowTheLanguage) {
    // A lambda, so that the text is looked up anew after each loading.
    const auto yes = [] { return QCoreApplication::translate("QPlatformTheme", "&Yes"); };
    LanguageTextUnit().CountryCodeOverride = 49;
    ASSERT_TRUE(LoadToolkitTranslations()) << "qt6-translations-l10n is missing";
    EXPECT_EQ(yes(), QStringLiteral("&Ja"));
    ASSERT_TRUE(LoadToolkitTranslations()); // loading again replaces, never stacks
    // Going back to English must bring the untranslated "&Yes"; a German translator left installed
    // would still answer "&Ja".
    LanguageTextUnit().CountryCodeOverride = 1;
    ASSERT_TRUE(LoadToolkitTranslations());
    EXPECT_EQ(yes(), QStringLiteral("&Yes"));
}

TEST_F(LanguageTextTest, HeaderIsWrittenOncePerProcessAndOnlyWhenMissing) {
    // The section has Title but no BtOK. The list below stays at Title, so an existing section is
    // not completed.
    env.writeFile(QStringLiteral("program/Kestrix.kxl_def"), "[Language]\r\nTitle=Mine\r\n");
    ReadLanguageFileText(QStringLiteral("A"), QStringLiteral(".kxl_def"), QStringLiteral("a"));
    TIniFile ini(langFile());
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Language")), QStringList{QStringLiteral("Title")});

    // With the section gone, a second read with another key would write the header again if the
    // check were made per call.
    ini.EraseSection(QStringLiteral("Language"));
    ReadLanguageFileText(QStringLiteral("B"), QStringLiteral(".kxl_def"), QStringLiteral("b"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Language"))); // the flag is already set
}

TEST_F(LanguageTextTest, ReadOnlyLanguageFileStillGivesTheTexts) {
    const QByteArray before = "[Kestrix]\r\nTitle_Options=Setup\r\n";
    env.writeFile(QStringLiteral("program/Kestrix.kxl_def"), before);
    // Takes the write permission from the folder and leaves that of the file alone.
    QFile::setPermissions(env.programFolder(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(TranslateText(QStringLiteral("Options"), QString(), QStringLiteral("Title_Options"),
                            QStringLiteral(".kxl_def")),
              QStringLiteral("Setup"));
    // Btn_Exit is missing and cannot be written back here, yet the caller still gets the built-in
    // text and no error.
    EXPECT_EQ(TranslateText(QStringLiteral("Exit"), QString(), QStringLiteral("Btn_Exit"),
                            QStringLiteral(".kxl_def")),
              QStringLiteral("Exit"));
    // Restored before the test ends, because files in a folder without write permission cannot be
    // deleted.
    QFile::setPermissions(env.programFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (geteuid() != 0) { // root writes through the permission bits
        EXPECT_EQ(test::TempEnv::readFile(langFile()), before);
    }
}

} // namespace
} // namespace kx
