#include "tests/core/CycleFixture.h"

#include "common/SharedRoutines.h"
#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/logs/EventSound.h"

#include <QFile>

#include <functional>

namespace kx {
namespace {

using test::CycleFixture;
using test::kBR7;

using TrayIcon = CycleFixture;

// A screen whose answer to a question runs a step first, as the event loop would meanwhile.
class QuestionUI final : public TUserInterface {
public:
    // The member initializer runs before the body, so previous_ holds the interface that was
    // active before this one took over. The destructor puts it back, which means these objects
    // must end in the reverse order of their creation.
    QuestionUI() : previous_(&UserInterface()) { SetUserInterface(this); }
    ~QuestionUI() override { SetUserInterface(previous_); }
    QuestionUI(const QuestionUI&) = delete;
    QuestionUI& operator=(const QuestionUI&) = delete;

    // Left empty, the question is answered at once without a step in between.
    std::function<void()> whileAsked;
    TModalResult answer = TModalResult::No;
    QStringList asked;

    // The text is recorded before the step runs and the answer is read after it, so a step can
    // inspect asked and could still change answer.
    TModalResult MessageDlg(const QString& text, TMsgDlgType, TMsgDlgButtons) override {
        asked << text;
        if (whileAsked)
            whileAsked();
        return answer;
    }
    TModalResult MessageBox(const QString&, const QString&, TMsgDlgButtons) override {
        return TModalResult::OK;
    }
    QString OpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString SelectFolder(const QString&, const QString&) override { return {}; }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    void BringToFront() override {}
    void SetClipboardText(const QString&) override {}
    QString ClipboardText() override { return {}; }

private:
    TUserInterface* previous_;
};

class FakeInfosView final : public TInfosView {
public:
    FakeInfosView() { frmInfos::Unit().View = this; }
    // The slot is cleared only while it still points here, so a view registered later is not
    // removed by the end of this one.
    ~FakeInfosView() override {
        if (frmInfos::Unit().View == this)
            frmInfos::Unit().View = nullptr;
    }
    FakeInfosView(const FakeInfosView&) = delete;
    FakeInfosView& operator=(const FakeInfosView&) = delete;

    bool visible = false;
    int shown = 0;
    void InfosChanged() override {}
    // Showing also turns visible on, so the next tray click finds the window open, as it would
    // with a real one.
    void ShowInfos() override {
        visible = true;
        ++shown;
    }
    bool InfosVisible() const override { return visible; }
};

TEST(IconSuffix, FullColourFromTwentyFourBits) {
    // The suffix goes by exact depths, not by a threshold: 48 is more than 24 and still gives
    // "_16", and so does 15, which lies between 8 and 16.
    const std::pair<int, const char*> cases[] = {{32, ""},   {24, ""},   {16, "_256"}, {8, "_256"},
                                                 {4, "_16"}, {0, "_16"}, {15, "_16"},  {48, "_16"}};
    for (const auto& [depth, suffix] : cases)
        EXPECT_EQ(IconSuffixForDepth(depth), QString::fromLatin1(suffix)) << depth;
}

TEST_F(TrayIcon, EveryStateIconAndSoundIsThereAndAMissingIconRaises) {
    for (const char* base : {"I_Offline", "I_Online", "I_Error", "I_NetError", "I_Disabled", "I_Searching",
                             "I_Dialing", "I_Online2"}) {
        for (const char* suffix : {"", "_256", "_16"}) {
            const QString name = QString::fromLatin1(base) + QString::fromLatin1(suffix);
            QFile icon(StateIconPath(name));
            ASSERT_TRUE(icon.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_TRUE(icon.read(8).startsWith("\x89PNG")) << name.toStdString();
        }
    }
    for (int n = 1; n <= 8; ++n) {
        QFile sound(BuiltinSoundPath(n));
        ASSERT_TRUE(sound.open(QIODevice::ReadOnly)) << n;
        const QByteArray head = sound.read(12);
        EXPECT_TRUE(head.startsWith("RIFF") && head.endsWith("WAVE")) << n;
    }
    EXPECT_TRUE(BuiltinSoundPath(-1).isEmpty());
    EXPECT_TRUE(BuiltinSoundPath(9).isEmpty());

    LoadTrayIcon(QStringLiteral("I_Online"));
    EXPECT_EQ(TrayShownUnit().Icon.Icon, QStringLiteral("I_Online") + IconSuffix());
    EXPECT_THROW(LoadTrayIcon(QStringLiteral("I_Nothing")), ETrayIconError);
    EXPECT_EQ(TrayShownUnit().Icon.Icon, QStringLiteral("I_Online") + IconSuffix());
}

TEST_F(TrayIcon, ALongTipIsCutToSixtyThreeCharacters) {
    RouterProfile p;
    p.Brand = QStringLiteral("Verlane Broadband Router Family Edition");
    UseProfile(p);
    StatusCycleUnit().StatusText = QStringLiteral("Dynamische IP (Rekonfigurierung...)");
    frmInfos::Unit().NIP = QStringLiteral("255.255.255.255");
    UpdateTrayTip();
    const QString full =
        p.Brand + QStringLiteral(" - ") + StatusCycleUnit().StatusText + QStringLiteral(" - 255.255.255.255");
    ASSERT_EQ(tray.calls.size(), 1u);
    EXPECT_EQ(tray.calls[0].message, TTrayMessage::Modify);
    EXPECT_EQ(tray.calls[0].record.Tip, full.left(63));
    EXPECT_EQ(tray.calls[0].record.Tip.size(), 63);
    QMutexLocker lock(&ShownStatus().Lock);
    EXPECT_EQ(ShownStatus().TrayTip, full.left(63));
}

TEST_F(TrayIcon, TheEventSoundIsTheUsersWaveFileOrTheBuiltInOne) {
    const QString wave = env.writeFile(QStringLiteral("sounds/error.WAV"), QByteArray("RIFF"));
    const QString mp3 = env.writeFile(QStringLiteral("sounds/error.mp3"), QByteArray("ID3"));
    struct Case {
        const char* name;
        QString stored; // null: no value
        int number;
        QString played; // empty: nothing
    };
    const Case cases[] = {
        {"a .WAV file in capitals", wave, 3, wave},
        {"a file of another type", mp3, 3, QStringLiteral(":/monitor/sounds/3.wav")},
        {"a missing file", env.path(QStringLiteral("gone.wav")), 3, QStringLiteral(":/monitor/sounds/3.wav")},
        {"no value", QString(), 3, QStringLiteral(":/monitor/sounds/3.wav")},
        {"a number without a sound", QString(), -1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRegistry reg;
        reg.DeleteKey(QString::fromLatin1(ProductKey) + QStringLiteral("\\Sounds"));
        if (!c.stored.isNull()) {
            reg.OpenKey(QString::fromLatin1(ProductKey) + QStringLiteral("\\Sounds"), true);
            reg.WriteString(QStringLiteral("Sound") + QString::number(c.number), c.stored);
        }
        sounds.played.clear();
        PlayEventSound(c.number);
        EXPECT_EQ(sounds.played, c.played.isEmpty() ? QStringList() : QStringList{c.played});
    }
    frmSettings::Unit().Settings.PlaySounds = false;
    sounds.played.clear();
    PlayEventSound(3);
    EXPECT_TRUE(sounds.played.isEmpty());
}

TEST_F(TrayIcon, ExitAnsweredNoGoesOnMonitoring) {
    UseProfile(kBR7);
    QuestionUI question;
    RunTime(1);
    // A check tick comes while the question is open: it starts no cycle and leaves the timer off.
    question.whileAsked = [&] {
        EXPECT_TRUE(TrayIconUnit().ClosingFlag);
        TrayIconCallback(TTrayMouse::RightButtonDown);
        TimerCheckTimer();
        EXPECT_FALSE(StatusCycleUnit().TimerCheck.Enabled());
    };
    question.answer = TModalResult::No;
    Exit1Click();
    ASSERT_EQ(question.asked, QStringList{Language().Msg_ReallyExit});
    EXPECT_EQ(tray.popups, 0);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(StatusCycleUnit().ExitPending, 0);
    EXPECT_FALSE(TrayIconUnit().ClosingFlag);
    EXPECT_TRUE(StatusCycleUnit().TimerCheck.Enabled());
    TrayIconCallback(TTrayMouse::RightButtonDown);
    EXPECT_EQ(tray.popups, 1);
}

TEST_F(TrayIcon, ExitAnsweredYesRemovesTheIconSaysGoodByeAndEnds) {
    for (const bool soundsOn : {true, false}) {
        SCOPED_TRACE(soundsOn);
        QuestionUI question;
        question.answer = TModalResult::Yes;
        frmSettings::Unit().Settings.PlaySounds = soundsOn;
        sounds.played.clear();
        tray.calls.clear();
        int ended = 0;
        TrayIconUnit().EndProcess = [&] { ++ended; };
        RunTime(1);
        Exit1Click();
        TrayIconUnit().EndProcess = nullptr;
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(StatusCycleUnit().TimerCheck.Enabled());
        ASSERT_EQ(TrayMessages(), std::vector<TTrayMessage>{TTrayMessage::Delete});
        EXPECT_TRUE(tray.calls[0].record.Tip.isEmpty());
        EXPECT_EQ(sounds.BuiltinNumbers(), soundsOn ? std::vector<int>{6} : std::vector<int>{});
        EXPECT_TRUE(TrayIconUnit().ClosingFlag);
    }
}

TEST_F(TrayIcon, ClicksOpenTheMenuOrTheInfoWindowOnlyWhenNoWindowIsOpen) {
    FakeInfosView infos;
    {
        QMutexLocker lock(&ShownStatus().Lock);
        ShownStatus().IconState = 2;
    }
    settings.visible = true;
    TrayIconCallback(TTrayMouse::RightButtonDown);
    TrayIconCallback(TTrayMouse::LeftButtonDoubleClick);
    EXPECT_EQ(ui.bringToFrontCount, 2);
    EXPECT_EQ(tray.popups, 0);
    EXPECT_EQ(infos.shown, 0);

    settings.visible = false;
    TrayIconCallback(TTrayMouse::Other);
    TrayIconCallback(TTrayMouse::RightButtonDown);
    EXPECT_EQ(tray.popups, 1);
    TrayIconCallback(TTrayMouse::LeftButtonDoubleClick);
    EXPECT_EQ(infos.shown, 1);
    EXPECT_EQ(frmInfos::Unit().BoldLegend, 3); // L3: online
    EXPECT_EQ(frmInfos::Unit().Label7, QStringLiteral("Version ") + GetVersion());
    EXPECT_TRUE(frmInfos::Unit().LegendLoaded);

    // The Info window is open now: the tray only brings the program to the front.
    TrayIconCallback(TTrayMouse::RightButtonDown);
    EXPECT_EQ(tray.popups, 1);
    EXPECT_EQ(ui.bringToFrontCount, 3);

    TrayIconUnit().ClosingFlag = true;
    TrayIconCallback(TTrayMouse::RightButtonDown);
    EXPECT_EQ(ui.bringToFrontCount, 3);
}

TEST_F(TrayIcon, TheLegendMarksTheState) {
    // States 1 to 5 mark label state + 1, state 6 wraps to label 1, and 0 and 7 mark none, which
    // is stored as 0.
    const std::pair<int, int> cases[] = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}, {7, 0}, {0, 0}};
    for (const auto& [state, label] : cases) {
        ShowInfosState(state);
        EXPECT_EQ(frmInfos::Unit().BoldLegend, label) << state;
    }
}

TEST_F(TrayIcon, TheIconComesBackWithTheTrayAsItWas) {
    TrayShownUnit().Icon.Icon = QStringLiteral("I_Online");
    TrayShownUnit().Icon.Tip = QStringLiteral("Verlane - xDSL (online) - 84.133.20.7");
    TaskbarCreated();
    ASSERT_EQ(TrayMessages(), std::vector<TTrayMessage>{TTrayMessage::Add});
    EXPECT_EQ(tray.calls[0].record.Tip, TrayShownUnit().Icon.Tip);
    EXPECT_EQ(tray.calls[0].record.Icon, QStringLiteral("I_Online"));

    TrayIconUnit().ClosingFlag = true;
    TaskbarCreated();
    TrayIconUnit().ClosingFlag = false;
    StartupUnit().BatchMode = 1;
    TaskbarCreated();
    EXPECT_EQ(tray.calls.size(), 1u);
}

} // namespace
} // namespace kx
