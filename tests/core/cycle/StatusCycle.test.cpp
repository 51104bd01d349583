#include "tests/core/CycleFixture.h"

#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/ShownStatus.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/logs/EventLog.h"
#include "platform/ProgramPaths.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QFile>

#include <functional>

namespace kx {
namespace {

using test::CycleFixture;
using test::kBR7;
using test::kBR7M;
using test::kTesmer;

using StatusCycle = CycleFixture;

// The expected outcome of one cycle that starts from fresh state. A connState of -1 is the
// starting value, so it means that the cycle left ConnState alone.
struct RowCase {
    const char* name;
    const QString* profile;
    QString page; // a fixture file name, or the page itself when it holds "<"
    int iconState;
    QString statusText;
    int connState; // after the tray step's transition from the start
    int lineType;
    int sound;        // 0: none
    const char* icon; // tray icon resource, without the size suffix
};

QString PageOf(const QString& page) {
    // No fixture path holds a "<" and every inline page does, so this one character tells them
    // apart.
    return page.contains(QLatin1Char('<')) ? page : CycleFixture::FixturePage(page);
}

// One row per row of the decision, each the first decided cycle after a normal start.
TEST_F(StatusCycle, EachDecisionRowShowsItsStateAndSound) {
    const RowCase cases[] = {
        {"1 dial-up fails", &kBR7M, QStringLiteral("verlane-br-7m/dialup-failed.html"), 3,
         QStringLiteral("Dialup fails!"), 3, 0, 3, "I_Error"},
        {"xDSL offline (page holds the online marker too)", &kBR7,
         QStringLiteral("verlane-br-7/pppoe-offline.html"), 1, QStringLiteral("xDSL (offline)"), 8, 1, 8,
         "I_Offline"},
        {"xDSL online", &kBR7, QStringLiteral("verlane-br-7/pppoe-online.html"), 2,
         QStringLiteral("xDSL (online)"), 1, 1, 1, "I_Online"},
        {"xDSL, neither online nor offline", &kBR7,
         QStringLiteral("<TR><TD>Connection Type</TD><TD ALIGN=CENTER>PPPoE</TD></TR>"), 5,
         QStringLiteral("No Verlane!"), 3, 1, 3, "I_Disabled"},
        {"static unreachable", &kBR7, QStringLiteral("verlane-br-7/static-unreachable.html"), 3,
         QStringLiteral("Static IP (unreachable)"), 3, 0, 3, "I_Error"},
        {"static online", &kBR7, QStringLiteral("verlane-br-7/static-online.html"), 2,
         QStringLiteral("Static IP (online)"), 1, 0, 1, "I_Online"},
        {"dynamic online", &kBR7, QStringLiteral("verlane-br-7/dhcp-online.html"), 2,
         QStringLiteral("Dynamic IP (online)"), 1, 0, 1, "I_Online"},
        {"dynamic reconfiguring keeps ConnState", &kBR7,
         QStringLiteral("verlane-br-7/dhcp-reconfiguring.html"), 1,
         QStringLiteral("Dynamic IP (Reconfiguring...)"), -1, 0, 0, "I_Dialing"},
        {"dynamic offline", &kBR7, QStringLiteral("verlane-br-7/dhcp-offline.html"), 1,
         QStringLiteral("Dynamic IP (offline)"), 8, 0, 8, "I_Offline"},
        {"modem offline", &kBR7M, QStringLiteral("verlane-br-7m/modem-offline.html"), 1,
         QStringLiteral("Modem (offline)"), 8, 2, 8, "I_Offline"},
        {"modem dialing keeps ConnState", &kBR7M, QStringLiteral("verlane-br-7m/modem-dialing.html"), 1,
         QStringLiteral("Modem (dialing...)"), -1, 2, 0, "I_Dialing"},
        {"modem online", &kBR7M, QStringLiteral("verlane-br-7m/modem-online.html"), 2,
         QStringLiteral("Modem (online)"), 1, 2, 1, "I_Online"},
        {"none of the markers", &kBR7, QStringLiteral("<html><body>Welcome</body></html>"), 5,
         QStringLiteral("No Verlane !"), 3, 2, 3, "I_Disabled"},
        {"online and dialling markers only", &kBR7M,
         QStringLiteral("<TD>Connection Time</TD><TD ALIGN=CENTER>Dialing</TD>"), 5,
         QStringLiteral("No Verlane !"), 3, 2, 3, "I_Disabled"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        TUnitState<frmSettings::State>::Reset();
        {
            // A fresh cycle that keeps the fixture's fetch and posting.
            StatusCycleState& cycle = StatusCycleUnit();
            auto fetch = cycle.Fetch;
            auto post = cycle.Post;
            TUnitState<StatusCycleState>::Reset();
            StatusCycleUnit().Fetch = fetch;
            StatusCycleUnit().Post = post;
        }
        settings.visible = false;
        frmSettings::Unit().Window.View = &settings;
        StartupUnit().FirstCheck = 1;
        sounds.played.clear();
        tray.calls.clear();
        UseProfile(*c.profile);

        Cycle(PageOf(c.page));

        EXPECT_EQ(IconState(), c.iconState);
        EXPECT_EQ(StatusCycleUnit().StatusText, c.statusText);
        EXPECT_EQ(StatusCycleUnit().ConnState, c.connState);
        EXPECT_EQ(StatusCycleUnit().LineType, c.lineType);
        EXPECT_EQ(sounds.BuiltinNumbers(), c.sound ? std::vector<int>{c.sound} : std::vector<int>{});
        ASSERT_FALSE(tray.calls.empty());
        EXPECT_EQ(tray.calls.back().message, TTrayMessage::Modify);
        EXPECT_EQ(tray.calls.back().record.Icon, QString::fromLatin1(c.icon) + IconSuffix());
        EXPECT_EQ(StartupUnit().FirstCheck, 0);
        EXPECT_TRUE(StatusCycleUnit().TimerCheck.Enabled());
    }
}

TEST_F(StatusCycle, TheTipShowsBrandStateAndWanIP) {
    UseProfile(kBR7);
    Cycle(FixturePage(QStringLiteral("verlane-br-7/pppoe-online.html")));
    EXPECT_EQ(StatusCycleUnit().WanIP, QStringLiteral("84.133.20.7"));
    EXPECT_EQ(TrayShownUnit().Icon.Tip, QStringLiteral("Verlane - xDSL (online) - 84.133.20.7"));
    EXPECT_EQ(frmInfos::Unit().NIP, QStringLiteral("84.133.20.7"));
    EXPECT_EQ(requests, QStringList{QStringLiteral("http://192.168.123.254:80/status.htm")});
}

TEST_F(StatusCycle, TransitionsChooseTheSounds) {
    UseProfile(kBR7M);
    const QString online = FixturePage(QStringLiteral("verlane-br-7m/modem-online.html"));
    const QString offline = FixturePage(QStringLiteral("verlane-br-7m/modem-offline.html"));
    const QString failed = FixturePage(QStringLiteral("verlane-br-7m/dialup-failed.html"));
    struct Step {
        QString page;
        int sound; // 0: none
    };
    // The sound depends on the state before as well as the new one. Online gives 1 at the start or
    // after an error but 4 after offline, and offline gives 2 after online but 8 after an error.
    // An unchanged state is silent.
    const Step steps[] = {
        {online, 1},  // online at start
        {offline, 2}, // connection closed
        {online, 4},  // connection established
        {online, 0},  // steady
        {failed, 3},  // error
        {online, 1},  // online after an error
        {failed, 3},  // error
        {offline, 8}, // offline after an error
        {offline, 0}, // steady
    };
    std::vector<int> expected;
    for (const Step& step : steps) {
        Cycle(step.page);
        // Silent steps add nothing, so a sound played in one of them makes the recorded list
        // longer than this one and fails the comparison.
        if (step.sound)
            expected.push_back(step.sound);
    }
    EXPECT_EQ(sounds.BuiltinNumbers(), expected);
}

TEST_F(StatusCycle, TheFifthMissingAnswerShowsNoResponseAndTheCountStartsAgain) {
    UseProfile(kBR7);
    for (int i = 0; i < 4; ++i)
        Cycle(QString());
    // Four cycles without a page change nothing: still searching, no tray update, no sound.
    EXPECT_EQ(IconState(), 6);
    EXPECT_EQ(StartupUnit().FirstCheck, 1);
    EXPECT_TRUE(tray.calls.empty());
    EXPECT_TRUE(sounds.played.isEmpty());
    EXPECT_TRUE(StatusCycleUnit().TimerCheck.Enabled());

    Cycle(QStringLiteral("<!-- StatusProxy-ERROR -->")); // another copy's proxy without a router
    EXPECT_EQ(IconState(), 4);
    EXPECT_EQ(StatusCycleUnit().ConnState, 3);
    EXPECT_EQ(StatusCycleUnit().StatusText, QStringLiteral("No Response!"));
    EXPECT_EQ(StatusCycleUnit().NoResponseCount, 0);
    EXPECT_EQ(sounds.BuiltinNumbers(), std::vector<int>{3});
    EXPECT_EQ(RegistryValue(QStringLiteral("Status")), QStringLiteral("error"));
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(posts, 0);

    Cycle(FixturePage(QStringLiteral("verlane-br-7/pppoe-online.html")));
    for (int i = 0; i < 4; ++i)
        Cycle(QString());
    EXPECT_EQ(StatusCycleUnit().StatusText, QStringLiteral("xDSL (online)"));
    Cycle(QString());
    EXPECT_EQ(StatusCycleUnit().StatusText, QStringLiteral("No Response!"));
}

TEST_F(StatusCycle, ARecognisedDynamicPageResetsTheNoResponseCount) {
    UseProfile(kBR7);
    const QString dynamic = FixturePage(QStringLiteral("verlane-br-7/dhcp-online.html"));
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i)
            Cycle(QString());
        Cycle(dynamic);
    }
    EXPECT_EQ(StatusCycleUnit().StatusText, QStringLiteral("Dynamic IP (online)"));
    EXPECT_EQ(StatusCycleUnit().NoResponseCount, 0);
}

TEST_F(StatusCycle, PauseOnErrorsShowsTheBoxOnceAndPollingGoesOn) {
    UseProfile(kBR7);
    frmSettings::Unit().Settings.PauseOnErrors = true;
    for (int i = 0; i < 9; ++i)
        Cycle(QString());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].type, TMsgDlgType::Error);
    EXPECT_EQ(ui.shown[0].text, Language().Err_NoResponsePaused);
    EXPECT_EQ(StatusCycleUnit().StatusText, QStringLiteral("No Response! (paused)"));
    EXPECT_TRUE(TrayShownUnit().Menu.Restart1.Visible);
    EXPECT_TRUE(TrayShownUnit().Menu.Restart1.Enabled);
    EXPECT_FALSE(TrayShownUnit().Menu.GoTo1.Enabled);
    EXPECT_TRUE(StatusCycleUnit().TimerCheck.Enabled());
    EXPECT_TRUE(StatusCycleUnit().PendingErrorMessage.isEmpty());
}

TEST_F(StatusCycle, AnUnknownPageIsLoggedInEveryCycleAndPausedShowsItsBox) {
    UseProfile(kBR7);
    frmSettings::Unit().Settings.PauseOnErrors = true;
    SetRouterAccess(
        {QStringLiteral("192.168.123.254"), {}, QStringLiteral("admin"), QStringLiteral("secret")});
    const QString unknown = QStringLiteral("<html><body>Welcome</body></html>");
    Cycle(unknown);
    Cycle(unknown);
    EXPECT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(StatusCycleUnit().StatusText, QStringLiteral("No Verlane ! (paused)"));
    EXPECT_TRUE(StatusCycleUnit().TimerCheck.Enabled());
    EXPECT_EQ(posts, 0);
    QFile log(EventLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count(QStringLiteral("Code=2")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("<html><body>welcome</body></html>")));
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
}

TEST_F(StatusCycle, TheIgnoreMarkerChangesNothing) {
    UseProfile(kTesmer);
    Cycle(FixturePage(QStringLiteral("tesmer-homedsl-w/busy.html")));
    EXPECT_EQ(IconState(), 6);
    EXPECT_TRUE(StatusCycleUnit().StatusText.isEmpty());
    EXPECT_EQ(StatusCycleUnit().ConnState, -1);
    EXPECT_EQ(StartupUnit().FirstCheck, 0);
    EXPECT_TRUE(tray.calls.empty());
    EXPECT_TRUE(sounds.played.isEmpty());
    EXPECT_TRUE(RegistryValue(QStringLiteral("Status")).isEmpty());
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(StatusCycleUnit().TimerCheck.Enabled());
}

TEST_F(StatusCycle, OnlyARecognisedPageWithAWanIPIsPosted) {
    UseProfile(kBR7);
    struct Case {
        const char* name;
        QString page;
        int mode;
        int posts;
    };
    const QString online = FixturePage(QStringLiteral("verlane-br-7/pppoe-online.html"));
    const Case cases[] = {
        {"online with an address", online, 0, 1},
        {"the batch check never posts", online, 2, 0},
        {"offline, address 0.0.0.0", FixturePage(QStringLiteral("verlane-br-7/pppoe-offline.html")), 0, 0},
        {"a page without BeforeIP keeps the old WAN IP but posts nothing",
         QStringLiteral("<TD>PPPoE</TD><TD>Connection Time</TD><TD ALIGN=CENTER>1:00</TD>"), 0, 0},
        {"an unknown page", QStringLiteral("<TD>IP Address</TD><TD ALIGN=CENTER>1.2.3.4</TD>"), 0, 0},
        {"no answer", QString(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posts = 0;
        StatusCycleUnit().WanIP = QStringLiteral("84.133.20.7");
        Cycle(c.page, c.mode);
        EXPECT_EQ(posts, c.posts);
    }
}

TEST_F(StatusCycle, TheRegistryStatusFollowsNewAddressesAndErrors) {
    UseProfile(kBR7);
    TRegistry reg;
    reg.OpenKey(QString::fromLatin1(ProductKey) + QStringLiteral("\\StatusProxy"), true);
    reg.WriteBool(QStringLiteral("Active"), true);

    // The address is new to the registry, so status and address are both written.
    Cycle(FixturePage(QStringLiteral("verlane-br-7/pppoe-online.html")));
    EXPECT_EQ(RegistryValue(QStringLiteral("Status")), QStringLiteral("online"));
    EXPECT_EQ(RegistryValue(QStringLiteral("CurrentIP")), QStringLiteral("84.133.20.7"));

    // The same address again: nothing is written.
    reg.OpenKey(QString::fromLatin1(ProductKey), false);
    // The planted text makes a write visible: it survives only if the cycle leaves the value
    // alone.
    reg.WriteString(QStringLiteral("Status"), QStringLiteral("left alone"));
    Cycle(FixturePage(QStringLiteral("verlane-br-7/pppoe-online.html")));
    EXPECT_EQ(RegistryValue(QStringLiteral("Status")), QStringLiteral("left alone"));

    // An error state is written in every cycle.
    const QString unknown = QStringLiteral("<TD>IP Address</TD><TD ALIGN=CENTER>84.133.20.7</TD>");
    // The page has the address but no marker of any row, so the state turns to error at an
    // unchanged address.
    Cycle(unknown);
    EXPECT_EQ(RegistryValue(QStringLiteral("Status")), QStringLiteral("error"));
    reg.WriteString(QStringLiteral("Status"), QStringLiteral("left alone"));
    Cycle(unknown);
    EXPECT_EQ(RegistryValue(QStringLiteral("Status")), QStringLiteral("error"));

    // Back online at the same address: the state is written again.
    Cycle(FixturePage(QStringLiteral("verlane-br-7/pppoe-online.html")));
    // The address is the same as before the error, so it is the end of the error that causes this
    // write.
    EXPECT_EQ(RegistryValue(QStringLiteral("Status")), QStringLiteral("online"));
    EXPECT_EQ(RegistryValue(QStringLiteral("CurrentIP")), QStringLiteral("84.133.20.7"));

    QFile statusLog(StatusLogPath());
    ASSERT_TRUE(statusLog.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(statusLog.readAll());
    EXPECT_TRUE(lines.contains(QStringLiteral("\"online\";")));
    EXPECT_EQ(lines.count(QStringLiteral("\"error\";")), 1); // the same error at the same address once
    EXPECT_TRUE(lines.trimmed().endsWith(QStringLiteral("\"84.133.20.7\"")));
    // One line for the first online cycle and one for the return after the error. The repeated
    // online cycle in between added none.
    EXPECT_EQ(lines.count(QStringLiteral("\"online\";")), 2);
}

TEST_F(StatusCycle, AWanIPThatIsNoAddressBecomesZeroSoTheOfflineMarkerMatches) {
    RouterProfile p = UseProfile(kBR7);
    p.NotOnlineCheck = CompactText(QStringLiteral("<TD>IP Address</TD><TD ALIGN=CENTER>0.0.0.0</TD>"));
    UseProfile(p);
    Cycle(QStringLiteral("<TD>PPPoE</TD><TD>IP Address</TD><TD ALIGN=CENTER>n/a</TD>"));
    EXPECT_EQ(StatusCycleUnit().WanIP, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(StatusCycleUnit().StatusText, QStringLiteral("xDSL (offline)"));
}

TEST_F(StatusCycle, OkDuringAFetchRunsItsCycleWhenTheWaitingOneHasEnded) {
    UseProfile(kBR7);
    const QString online = FixturePage(QStringLiteral("verlane-br-7/pppoe-online.html"));
    int fetches = 0;
    int nestedFetches = -1;
    StatusCycleUnit().Fetch = [&](const TRequest&) {
        ++fetches;
        if (fetches == 1) {
            CheckRouterStatus(0); // OK pressed while this cycle waits in its fetch
            nestedFetches = fetches;
        }
        return online;
    };
    CheckRouterStatus(0);
    EXPECT_EQ(nestedFetches, 1);
    EXPECT_EQ(fetches, 1);
    for (int i = 0; i < 10 && fetches < 2; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(fetches, 2);
    EXPECT_FALSE(StatusCycleUnit().CycleRunning);
}

TEST_F(StatusCycle, TheWatchdogRestartsACycleThatDiedWithoutSavingTheSettings) {
    UseProfile(kBR7);
    StatusCycleUnit().Fetch = [](const TRequest&) -> QString {
        throw std::runtime_error("the page could not be read");
    };
    EXPECT_THROW(CheckRouterStatus(0), std::runtime_error);
    EXPECT_FALSE(StatusCycleUnit().CycleRunning);
    EXPECT_FALSE(StatusCycleUnit().TimerCheck.Enabled());
    EXPECT_TRUE(StatusCycleUnit().TimerErrorRetry.Enabled());

    int fetches = 0;
    StatusCycleUnit().Fetch = [&](const TRequest&) {
        ++fetches;
        return FixturePage(QStringLiteral("verlane-br-7/pppoe-online.html"));
    };
    // Ten check intervals of one second; the settings window open in between starts the count anew.
    for (int i = 0; i < 9; ++i)
        TimerErrorRetryTimer();
    settings.visible = true;
    TimerErrorRetryTimer();
    settings.visible = false;
    for (int i = 0; i < 9; ++i)
        TimerErrorRetryTimer();
    EXPECT_EQ(fetches, 0);
    TimerErrorRetryTimer();
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(EventLogUnit().LastStep, QStringLiteral("Retry"));
    EXPECT_EQ(StatusCycleUnit().StatusText, QStringLiteral("xDSL (online)"));
    EXPECT_TRUE(StatusCycleUnit().TimerCheck.Enabled());
    EXPECT_FALSE(StatusCycleUnit().TimerErrorRetry.Enabled());
    EXPECT_TRUE(RegistryValue(QStringLiteral("ExePath")).isEmpty()); // nothing saved
}

TEST_F(StatusCycle, TheCheckTimerPausesWhileTheSettingsWindowIsOpen) {
    UseProfile(kBR7);
    RunTime(2);
    EXPECT_EQ(StatusCycleUnit().TimerCheck.interval(), 3000);
    EXPECT_TRUE(StatusCycleUnit().TimerCheck.Enabled());
    EXPECT_FALSE(TrayShownUnit().Menu.Restart1.Visible);

    settings.visible = true;
    TimerCheckTimer();
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_FALSE(StatusCycleUnit().TimerCheck.Enabled());
    EXPECT_TRUE(TrayShownUnit().Menu.Restart1.Visible);
    EXPECT_FALSE(TrayShownUnit().Menu.GoTo1.Enabled);

    settings.visible = false;
    frmSettings::Unit().Settings.IntervalSeconds = 7;
    Restart1Click();
    EXPECT_EQ(StatusCycleUnit().TimerCheck.interval(), 7000);
    EXPECT_TRUE(StatusCycleUnit().TimerCheck.Enabled());
    EXPECT_FALSE(TrayShownUnit().Menu.Restart1.Visible);
    EXPECT_FALSE(TrayShownUnit().Menu.Restart1.Enabled);

    TimerCheckTimer();
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(EventLogUnit().LastStep, QStringLiteral("1"));
}

// Only the first cycle comes early; a page of another router is asked for again at the interval.
TEST_F(StatusCycle, AnUnrecognisedPageIsFetchedAgainAtTheInterval) {
    UseProfile(kBR7);
    frmSettings::Unit().Settings.IntervalSeconds = 20;
    RunTime(2);
    EXPECT_EQ(StatusCycleUnit().TimerCheck.interval(), 3000);
    Cycle(QStringLiteral("<html>some other device</html>"));
    EXPECT_EQ(ShownStatus().IconState, 5);
    EXPECT_TRUE(StatusCycleUnit().TimerCheck.Enabled());
    EXPECT_EQ(StatusCycleUnit().TimerCheck.interval(), 20000);
}

TEST_F(StatusCycle, DirectModeWarnsOnceForALocalAddressAndReadsTheLineAsOnline) {
    UseProfile(kBR7);
    frmSettings::Unit().Settings.DirectMode = true;
    StatusCycleUnit().LocalAddress = [] { return QStringLiteral("192.168.0.5"); };
    CheckRouterStatus(0);
    CheckRouterStatus(0);
    EXPECT_TRUE(requests.isEmpty());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].type, TMsgDlgType::Warning);
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral(" 192.168.0.5 ")));
    EXPECT_TRUE(TIniFile(ProgramPathWithExt(QStringLiteral(".ini")))
                    .ValueExists(QStringLiteral("Router"), QStringLiteral("HasWarned")));
    EXPECT_EQ(IconState(), 2);
    EXPECT_EQ(StatusCycleUnit().WanIP, QStringLiteral("192.168.0.5"));

    StatusCycleUnit().LocalAddress = [] { return QStringLiteral("127.0.0.1"); };
    CheckRouterStatus(0);
    EXPECT_EQ(IconState(), 1);
}

TEST_F(StatusCycle, TheMacMarkerUpgradePutsTheRoutersOwnMacIntoBeforeIP) {
    const QString start = CompactText(
        QStringLiteral("wan:&nbsp;</th><td><br>&nbsp;&nbsp;<fontface=verdanasize=1>(macaddress:"));
    RouterProfile p = UseProfile(kBR7);
    p.Brand = QStringLiteral("Linksys");
    // The x pattern is as long as a MAC address, 17 characters, so marker and page differ in
    // nothing but those places.
    p.BeforeIP = start + QStringLiteral("xx-xx-xx-xx-xx-xx)<br>ip:");
    UseProfile(p);
    TIniFile ini(ProgramPathWithExt(QStringLiteral(".ini")));
    // A recognisable old value, so that both the upgrade and its absence later on can be seen in
    // the file.
    ini.WriteString(QStringLiteral("Router"), QStringLiteral("BeforeIP"), QStringLiteral("stored"));

    const QString page = start + QStringLiteral("00-0c-41-12-34-56)<br>ip:84.1.2.3<");
    // The pattern xx-xx-xx-xx-xx-xx gives way to the page's 00-0c-41-12-34-56, and the text on
    // both sides of it stays.
    Cycle(page);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Router"), QStringLiteral("BeforeIP"), QString()),
              start + QStringLiteral("00-0c-41-12-34-56)<br>ip:"));
    // This mark is what stops the second run below from writing BeforeIP again.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Special"), QStringLiteral("MacCheck"), false));

    // Done once: a later upgrade does not touch BeforeIP again.
    ini.WriteString(QStringLiteral("Router"), QStringLiteral("BeforeIP"), QStringLiteral("stored"));
    Cycle(page);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Router"), QStringLiteral("BeforeIP"), QString()),
              QStringLiteral("stored"));
}

TEST(UrlText, CredentialsOnlyWithAPasswordAndEveryPartTrimmed) {
    test::FreshUnits fresh;
    struct Case {
        const char *user, *password, *address, *port, *expected;
    };
    // The password decides: if it is empty or "%20", the user is left out as well. With a
    // password, an empty user becomes "%20", and a given "%20" is not encoded a second time.
    // Characters with a meaning in a URL are escaped, so " p@ss:w#rd " is trimmed and turns into
    // "p%40ss%3Aw%23rd". An empty port becomes 80.
    const Case cases[] = {
        {"admin", "", "192.168.123.254", "", "192.168.123.254:80"},
        {"", "secret", "192.168.123.254", "", "%20:secret@192.168.123.254:80"},
        {"%20", "secret", "router", "8080", "%20:secret@router:8080"},
        {"admin", "%20", "router", "", "router:80"},
        {" admin ", " p@ss:w#rd ", " router.lan ", " 81 ", "admin:p%40ss%3Aw%23rd@router.lan:81"},
        {"me@home.example", "x", "router", "80", "me%40home.example:x@router:80"},
    };
    for (const Case& c : cases) {
        // The access record takes address and port first, whereas the cases list user and password
        // first.
        const TRouterAccess access{QString::fromUtf8(c.address), QString::fromUtf8(c.port),
                                   QString::fromUtf8(c.user), QString::fromUtf8(c.password)};
        EXPECT_EQ(UrlText(access), QString::fromUtf8(c.expected)) << c.expected;
    }
}

TEST(GetLocalIP, TakesTheLastAddressOutsideTheLocalRanges) {
    struct Case {
        QStringList addresses;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "0.0.0.0"},
        {{QStringLiteral("127.0.0.1")}, "127.0.0.1"},
        {{QStringLiteral("127.0.0.1"), QStringLiteral("192.168.0.5")}, "192.168.0.5"},
        {{QStringLiteral("127.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("192.168.0.5"),
          QStringLiteral("172.16.0.3"), QStringLiteral("192.168.1.9")},
         "172.16.0.3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickLocalIP(c.addresses), QString::fromLatin1(c.expected)) << c.expected;
    // These two calls read the real interfaces of the machine, so only the form of the result can
    // be checked.
    EXPECT_TRUE(IsValidIPv4(GetLocalIP()));
    EXPECT_FALSE(GetLocalIP().startsWith(QStringLiteral("127.")));
}

// Direct mode posts the address of the interface that leads to the line, not a container
// bridge's that happens to come last.
TEST(GetLocalIP, TheDefaultRouteNamesTheInterface) {
    // The columns are those of the Linux kernel's route table. A default route has a destination
    // and a mask of zero, and the lowest bit of Flags says that the route is up.
    const QByteArray head =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const QByteArray eth0 = "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    const QByteArray bridge = "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n";
    const QByteArray wlan = "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
    // Its metric of 0 would beat the others, so only the missing up flag can rule it out.
    const QByteArray down = "tun0\t00000000\t00000000\t0000\t0\t0\t0\t00000000\t0\t0\t0\n";
    // The order of the lines does not matter: eth0 with metric 100 wins even after wlan0 with 600.
    // The bridge has a destination of its own and is never chosen, so a table with nothing else
    // gives an empty name, as do an empty table and a line that cannot be read.
    const struct {
        QByteArray table;
        const char* expected;
    } cases[] = {
        {head + bridge + eth0, "eth0"},
        {head + wlan + eth0, "eth0"},  // the lowest metric
        {head + down + wlan, "wlan0"}, // a route that is not up
        {head + bridge, ""},
        {QByteArray(), ""},
        {head + "garbage\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultRouteInterface(c.table), QString::fromLatin1(c.expected)) << c.table.constData();
}

} // namespace
} // namespace kx
