#include "monitor/core/forms/Sounds.h"

#include "monitor/core/base/UnitState.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/logs/EventSound.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/tray/TrayIcon.h"
#include "platform/Registry.h"
#include "tests/support/FakeSoundPlayer.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"
#include "tests/support/WaveFile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace kx {
namespace {

using test::WaveFile;

// Gives -1 for a number that is not in the table. The tests use the result as an index into Paths
// unchecked, so they must pass numbers that have a row.
int RowOf(int sound) {
    for (int row = 0; row < kSoundRows; ++row)
        if (SoundRows()[row].Sound == sound)
            return row;
    return -1;
}

class SoundsTest : public ::testing::Test {
protected:
    void SetUp() override { frmSettings::Unit().Settings.PlaySounds = true; }

    static QString Builtin(int sound) { return QStringLiteral(":/monitor/sounds/%1.wav").arg(sound); }
    static QString SoundsKey() { return QString::fromLatin1(ProductKey) + QStringLiteral("\\Sounds"); }
    // Writes the value directly, around SaveSounds and its file check. Sound 6 becomes the value
    // "Sound6", whatever the path names.
    static void StoreSound(int sound, const QString& path) {
        TRegistry reg;
        reg.OpenKey(SoundsKey(), true);
        reg.WriteString(QStringLiteral("Sound%1").arg(sound), path);
    }
    // What the event sound Sound plays now.
    QString EventPlays(int sound) {
        // Cleared first, so that the entry read below belongs to this call. If nothing was played,
        // value(0) gives an empty string instead of failing.
        player.played.clear();
        PlayEventSound(sound);
        return player.played.value(0);
    }

    test::FreshUnits fresh;
    test::TempEnv env;
    test::FakeUserInterface ui;
    test::FakeSoundPlayer player;
};

TEST_F(SoundsTest, AChosenFileIsTakenOnlyWhenItCanBePlayed) {
    const QString pcm = env.writeFile(QStringLiteral("own/hello.wav"), WaveFile(1, 16));
    // The upper-case extension is deliberate: a name ending in .WAV has to be accepted as well.
    const QString floating = env.writeFile(QStringLiteral("own/float.WAV"), WaveFile(3, 32));
    const QString text = env.writeFile(QStringLiteral("own/text.wav"), "not a sound at all");
    const QString deep = env.writeFile(QStringLiteral("own/deep.wav"), WaveFile(1, 24));
    const QString adpcm = env.writeFile(QStringLiteral("own/adpcm.wav"), WaveFile(2, 16));
    const QString noData = env.writeFile(QStringLiteral("own/nodata.wav"), WaveFile(1, 16, false));
    // Starts as a valid 16-bit wave and is then grown to one byte over the limit, so its size is
    // the reason for the refusal.
    const QString large = env.writeFile(QStringLiteral("own/large.wav"), WaveFile(1, 16));
    {
        QFile f(large);
        ASSERT_TRUE(f.resize(kMaxSoundFileBytes + 1));
    }
    const LanguageTable& t = Language();
    struct Case {
        const char* name;
        QString chosen;  // empty: the chooser is cancelled
        QString refusal; // empty: taken
    };
    const Case cases[] = {
        {"16-bit PCM", pcm, {}},
        {"32-bit floating point", floating, {}},
        {"cancelled", {}, {}},
        {"a file that is not there", env.path(QStringLiteral("own/gone.wav")), t.Msg_SoundFileUnreadable},
        {"text with a .wav name", text, t.Msg_SoundFileNoWave},
        {"24-bit PCM", deep, t.Msg_SoundFileNoWave},
        {"ADPCM", adpcm, t.Msg_SoundFileNoWave},
        {"a format but no samples", noData, t.Msg_SoundFileNoWave},
        {"larger than 10 MiB", large, t.Msg_SoundFileTooLarge},
    };
    const int row = RowOf(3); // "Error"
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before has saved; otherwise its path could still be played when
        // this case expects the built-in sound.
        TRegistry().DeleteKey(SoundsKey());
        ui.shown.clear();
        ui.chooserCaptions.clear();
        if (!c.chosen.isEmpty())
            ui.chosenPaths.push_back(c.chosen);
        TSoundsFields fields;
        const bool taken = BrowseSound(fields, row);
        // The chooser has to open exactly once per case, so a refusal does not ask again.
        ASSERT_EQ(ui.chooserCaptions.size(), 1);
        EXPECT_EQ(taken, !c.chosen.isEmpty() && c.refusal.isEmpty());
        EXPECT_EQ(fields.Paths[row], taken ? c.chosen : QString());
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(ui.shown.empty());
        } else {
            ASSERT_EQ(ui.shown.size(), 1u);
            EXPECT_EQ(ui.shown[0].type, TMsgDlgType::Error);
            // The message begins with the reason and ends with the path, so the text between them
            // is left open.
            EXPECT_TRUE(ui.shown[0].text.startsWith(c.refusal));
            EXPECT_TRUE(ui.shown[0].text.endsWith(c.chosen));
        }
        // Saving and playing closes the loop: a taken file is what the event plays, and after a
        // refusal or a cancel the built-in sound remains.
        SaveSounds(fields);
        EXPECT_EQ(EventPlays(3), taken ? c.chosen : Builtin(3));
    }
}

TEST_F(SoundsTest, SaveKeepsExistingFilesAndRemovesTheKeyWhenNoneIsLeft) {
    const QString wave = env.writeFile(QStringLiteral("own/online.wav"), WaveFile(1, 8));
    const QString mp3 = env.writeFile(QStringLiteral("own/error.mp3"), "ID3");
    TSoundsFields fields;
    fields.Paths[RowOf(1)] = wave;
    fields.Paths[RowOf(3)] = mp3;
    fields.Paths[RowOf(6)] = env.path(QStringLiteral("own/nowhere.wav"));
    StoreSound(6, wave); // removed: its edit names no file now
    SaveSounds(fields);

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SoundsKey(), false));
    EXPECT_EQ(reg.GetValueNames(), (QStringList{QStringLiteral("Sound1"), QStringLiteral("Sound3")}));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Sound3")), mp3);
    // The mp3 is stored but shown as unusable, and the event plays the built-in sound for it.
    EXPECT_TRUE(SoundPathUsable(wave));
    EXPECT_FALSE(SoundPathUsable(mp3));
    EXPECT_EQ(EventPlays(1), wave);
    EXPECT_EQ(EventPlays(3), Builtin(3));
    TSoundsFields shown = fields;
    shown.Paths[RowOf(6)].clear();
    EXPECT_EQ(OpenSounds(), shown);

    SaveSounds(TSoundsFields{});
    EXPECT_FALSE(TRegistry().KeyExists(SoundsKey()));
    EXPECT_EQ(EventPlays(1), Builtin(1));
}

TEST_F(SoundsTest, AStoredFileThatIsGoneIsNotShownAndPlaysTheBuiltInSoundWithOneNote) {
    const QString wave = env.writeFile(QStringLiteral("own/bye.wav"), WaveFile(1, 16));
    const QString kept = env.writeFile(QStringLiteral("own/hi.wav"), WaveFile(1, 16));
    StoreSound(6, wave);
    StoreSound(5, kept);
    ASSERT_TRUE(QFile::remove(wave));

    TSoundsFields expected;
    expected.Paths[RowOf(5)] = kept;
    EXPECT_EQ(OpenSounds(), expected);

    EXPECT_EQ(EventPlays(6), Builtin(6));
    EXPECT_EQ(EventPlays(6), Builtin(6));
    EXPECT_EQ(EventPlays(5), kept);
    const QString log = QString::fromUtf8(test::TempEnv::readFile(EventLogPath()));
    EXPECT_EQ(log.count(Language().Msg_SoundFileGone + QLatin1Char(' ') + wave), 1) << log.toStdString();
}

TEST_F(SoundsTest, PreviewPlaysTheRowsSoundAlsoWithEventSoundsOff) {
    const QString wave = env.writeFile(QStringLiteral("own/note.wav"), WaveFile(1, 16));
    const QString mp3 = env.writeFile(QStringLiteral("own/note.mp3"), "ID3");
    frmSettings::Unit().Settings.PlaySounds = false;
    PreviewSound(QString(), 7);
    PreviewSound(wave, 7);
    PreviewSound(mp3, 7);
    EXPECT_EQ(player.played, (QStringList{Builtin(7), wave, Builtin(7)}));
    player.played.clear();
    PlayEventSound(7);
    EXPECT_TRUE(player.played.isEmpty());
}

} // namespace
} // namespace kx
