// The time dialog's logic: seeding and reseeding [TimeServers], the regions and their servers,
// the intranet probe, the stored fields, the server test, synchronising at once and the pings.

#include "monitor/core/forms/NetTime.h"
#include "common/SharedRoutines.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/servers/TimeClient.h"
#include "monitor/core/servers/TimeServer.h"
#include "monitor/core/servers/TimeSync.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/support/FakeTimeSync.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <utility>

namespace kx::test {

namespace {

// Runs the time dialog's functions against fakes for the clock, the time server, the open windows,
// the pings and the message boxes. The server list lives in one ini section under keys made of
// region and index, such as "EU-Germany0"; opening the dialog seeds or replaces it and derives the
// regions from the keys. The other fields go through the registry, while synchronising at once
// works on the fields it is handed and stores nothing. Results reach the user as message boxes, so
// the tests mostly compare their texts, number and order.
const QString kSection = QString::fromLatin1(keys::TimeServers);

// Fixes the zone to UTC, so the seconds do not depend on the machine. The synchronising tests
// expect the hour and minute given here to appear unchanged in the messages.
qint64 Utc(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toSecsSinceEpoch();
}

struct NetTimeFixture : ::testing::Test {
    FreshUnits fresh;
    TempEnv env;
    FakeUserInterface ui;

    static void WriteServers(const std::vector<std::pair<const char*, const char*>>& servers) {
        TMemIniFile ini(ProgramIniPath());
        // The section is emptied first, so the list given is the whole list and nothing of an
        // earlier row stays. A TMemIniFile holds its changes in memory, and without UpdateFile the
        // dialog would still read the old file.
        ini.EraseSection(kSection);
        for (const auto& [key, host] : servers)
            ini.WriteString(kSection, QString::fromUtf8(key), QString::fromUtf8(host));
        ini.UpdateFile();
    }
    // Sets the version that the list counts as seeded by; OpenNetTime compares it with the running
    // one to decide whether to ask.
    static void StoreSeededVersion(const QString& version) {
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), true);
        reg.WriteString(StoreName(store::TimeSyncVersion), version);
    }
    static QStringList List(const std::vector<const char*>& texts) {
        QStringList list;
        for (const char* t : texts)
            list << QString::fromUtf8(t);
        return list;
    }
    static QStringList Keys() { return TIniFile(ProgramIniPath()).ReadSection(kSection); }
};

} // namespace

TEST_F(NetTimeFixture, FirstOpeningSeedsTheBuiltInListAndChoosesGermany) {
    const TNetTimeOpening o = OpenNetTime(true);
    EXPECT_TRUE(ui.shown.empty());
    // 143 is also the sum of the server counts in the long text below, so each key is reached
    // through a region and no index is skipped.
    EXPECT_EQ(o.Keys.size(), 143);
    EXPECT_EQ(Keys(), o.Keys);
    ASSERT_EQ(o.Regions.Regions.size(), 49);
    EXPECT_EQ(o.Regions.Regions.front(), QStringLiteral("US-California"));
    EXPECT_EQ(o.Regions.Regions.back(), QStringLiteral("AF-South Africa"));
    // Stops the test before the list is indexed, because Selected is -1 when there is no region.
    ASSERT_GE(o.Regions.Selected, 0);
    EXPECT_EQ(o.Regions.Regions[o.Regions.Selected], QStringLiteral("EU-Germany"));
    // The regions and counts of the built-in list; every host one that serves the time protocol
    // on TCP port 37 (NIST's), none that speaks only NTP.
    QStringList shape;
    // The anchors make the whole host name count. It accepts time.nist.gov and forms such as
    // time-a-g.nist.gov or time-e-wwv.nist.gov, but no host that only contains such a name.
    const QRegularExpression nist(QStringLiteral("^time(-[a-e]-(g|wwv|b))?\\.nist\\.gov$"));
    for (const QString& region : o.Regions.Regions) {
        const QStringList servers = TimeServersOf(region);
        shape << region + u' ' + QString::number(servers.size());
        for (const QString& host : servers)
            EXPECT_TRUE(nist.match(host).hasMatch()) << region.toStdString() << ": " << host.toStdString();
    }
    EXPECT_EQ(
        shape.join(QStringLiteral(", ")),
        QStringLiteral("US-California 9, US-Colorado 3, US-District of Columbia 2, US-Delaware 1, "
                       "US-Georgia 1, US-Illinois 5, US-Indiana 4, US-Kansas 2, US-Massachusetts 3, "
                       "US-Minnesota 2, US-Missouri 2, US-North Carolina 1, US-Nevada 1, US-New York 4, "
                       "US-Pennsylvania 6, US-Texas 3, US-Virginia 2, US-Washington 2, US-Wisconsin 3, "
                       "SA-Argentina 3, OC-Australia 9, SA-Brazil 1, NA-Canada 7, EU-Switzerland 2, "
                       "SA-Chile 1, EU-Germany 12, EU-Denmark 2, EU-Estonia 1, EU-Finland 2, EU-France 3, "
                       "AS-Hong Kong 1, EU-Hungary 1, EU-Ireland 1, EU-Italy 3, AS-Japan 3, AS-Korea 1, "
                       "NA-Mexico 3, AF-Nigeria 1, EU-Netherlands 1, EU-Norway 2, OC-New Zealand 1, "
                       "EU-Poland 2, EU-Russia 3, EU-Sweden 3, AS-Singapore 1, EU-Slovenia 5, "
                       "EU-United Kingdom 10, SA-Venezuela 1, AF-South Africa 1"));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(ProductKey), false));
    // The seeding records the running version, so that the next opening by the same version does
    // not offer to replace the list again.
    EXPECT_EQ(reg.ReadString(StoreName(store::TimeSyncVersion)), GetVersion());
    EXPECT_EQ(o.Fields, TNetTimeFields{});
    EXPECT_EQ(TimeSyncUnit().TimeSyncChanged, 1);
    EXPECT_TRUE(frmNetTime::Unit().IntranetTimeServer.isEmpty());
}

TEST_F(NetTimeFixture, NewVersionAsksBeforeReplacingTheList) {
    // Replacing needs three things together: the opening comes from the tray, the stored version
    // differs from the running one, and the user says Yes. If one is absent the user's own list
    // stays.
    const struct {
        const char* what;
        const char* stored; // null: none
        bool fromTray;
        TModalResult answer;
        bool asked;
        bool replaced;
    } cases[] = {
        {"same version", nullptr, true, TModalResult::No, false, false},
        {"older version, kept", "1.0.0.0", true, TModalResult::No, true, false},
        {"older version, replaced", "1.0.0.0", true, TModalResult::Yes, true, true},
        {"no version stored", "", true, TModalResult::Yes, true, true},
        {"not opened from the tray", "1.0.0.0", false, TModalResult::Yes, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One entry of the user's own, so the result can be read from the count: 1 key means kept,
        // 143 replaced. The region shown is "EU-Mine", the key without its index.
        WriteServers({{"EU-Mine0", "time.mine"}});
        // A null in the table stands for the running version, which is the row where nothing is
        // asked.
        StoreSeededVersion(c.stored ? QString::fromUtf8(c.stored) : GetVersion());
        ui.shown.clear();
        ui.answers = {c.answer};
        const TNetTimeOpening o = OpenNetTime(c.fromTray);
        ASSERT_EQ(ui.shown.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(ui.shown[0].text, Language().Msg_TimeSyncReplace);
            EXPECT_EQ(ui.shown[0].buttons, TMsgDlgButtons::YesNo);
        }
        EXPECT_EQ(o.Keys.size(), c.replaced ? 143 : 1);
        EXPECT_EQ(o.Regions.Regions.first(),
                  c.replaced ? QStringLiteral("US-California") : QStringLiteral("EU-Mine"));
        // Rows without a question do not use up their answer, so the queue is emptied before the
        // next opening.
        ui.answers.clear();
    }
}

TEST_F(NetTimeFixture, RegionsComeFromIndexZeroAndServersStopAtAGap) {
    // A region is listed once, for its key with index 0. "EU-Germany10" also ends in 0 but must
    // not produce a region "EU-Germany1". The choice falls on Intranet if it is there, then on
    // Germany, then on the first region, and is -1 for an empty list.
    const struct {
        const char* what;
        std::vector<const char*> keys;
        bool intranet;
        std::vector<const char*> regions;
        int selected;
    } cases[] = {
        {"no Germany: the first",
         {"EU-France0", "EU-France1", "AS-Japan0"},
         false,
         {"EU-France", "AS-Japan"},
         0},
        {"Germany where it stands",
         {"US-Texas0", "EU-Germany0", "EU-Germany1", "EU-Germany10", "OC-Australia0"},
         false,
         {"US-Texas", "EU-Germany", "OC-Australia"},
         1},
        {"no key ending in 0", {"EU-France1", "EU-France2"}, false, {}, -1},
        {"Intranet first and chosen", {"EU-Germany0"}, true, {"Intranet", "EU-Germany"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TTimeServerRegions r = TimeServerRegions(List(c.keys), c.intranet);
        EXPECT_EQ(r.Regions, List(c.regions));
        EXPECT_EQ(r.Selected, c.selected);
    }

    // Index 2 is absent, so the reading ends after "b" and the server under index 3 is not found.
    // Someone who removes an entry has to renumber those after it.
    WriteServers({{"EU-Gap0", "a"}, {"EU-Gap1", "b"}, {"EU-Gap3", "d"}, {"EU-Other0", "x"}});
    EXPECT_EQ(TimeServersOf(QStringLiteral("EU-Gap")),
              QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    // This region has no keys in the ini; its one server comes from the unit's state, and the list
    // is empty as long as that is.
    EXPECT_TRUE(TimeServersOf(QStringLiteral("Intranet")).isEmpty());
    frmNetTime::Unit().IntranetTimeServer = QStringLiteral("192.168.1.7");
    EXPECT_EQ(TimeServersOf(QStringLiteral("Intranet")), QStringList(QStringLiteral("192.168.1.7")));
}

TEST_F(NetTimeFixture, IntranetServerIsTheProxyThatSaysOnline) {
    RouterSim sim({QStringLiteral("--pages"), RouterSim::pages(QStringLiteral("verlane-br-7")),
                   QStringLiteral("--status"), QStringLiteral("/status.htm"), QStringLiteral("--page"),
                   QStringLiteral("pppoe-online.html")});
    // The probe takes the address and port from the router settings, so the simulator stands in
    // for the machine that runs the proxy.
    frmSettings::State& s = frmSettings::Unit();
    s.Window.Fields.RouterAddress.Text = QStringLiteral("127.0.0.1");
    s.Window.Fields.RouterPort.Text = QString::number(sim.port());
    // The answer has to be exactly "online"; even a line end after it makes the probe return
    // nothing. The result is the router address without its port.
    const struct {
        const char* what;
        const char* answer;
        bool proxyItemVisible;
        const char* expected;
    } cases[] = {
        {"online", "online", false, "127.0.0.1"},
        {"offline", "offline", false, ""},
        {"online with more text", "online\r\n", false, ""},
        {"this copy polls the router itself", "online", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim.control(QStringLiteral("route"),
                    {{QStringLiteral("path"), QStringLiteral("/dasquo_kestrix/timeserver.txt")},
                     {QStringLiteral("text"), QString::fromUtf8(c.answer)}});
        // Empties the list of requests before the probe, so the count below belongs to this row
        // alone.
        sim.requests(true);
        TrayShownUnit().Menu.StatusProxy1.Visible = c.proxyItemVisible;
        EXPECT_EQ(ProbeIntranetTimeServer(), QString::fromUtf8(c.expected));
        // A copy that is itself the proxy must not even ask, so the last row expects no request
        // rather than a request whose answer is ignored.
        EXPECT_EQ(sim.requestLines().size(), c.proxyItemVisible ? 0 : 1);
    }
    // The loop ended with the item visible, which would suppress the probe. The route still
    // answers "online" from that last row, so the opening finds the server and puts Intranet
    // first.
    TrayShownUnit().Menu.StatusProxy1.Visible = false;
    const TNetTimeOpening o = OpenNetTime(true);
    EXPECT_EQ(o.Regions.Regions.first(), QStringLiteral("Intranet"));
    EXPECT_EQ(o.Regions.Selected, 0);
}

TEST_F(NetTimeFixture, FieldsRoundTripThroughTheRegistry) {
    // With nothing stored, loading gives the same fields as a default-constructed struct.
    EXPECT_EQ(LoadNetTimeFields(), TNetTimeFields{});
    TNetTimeFields f;
    // The outer blanks and the very large interval are there to show that saving neither trims nor
    // limits the values.
    f.Hostname = QStringLiteral(" time.example ");
    f.Interval = 9999999;
    f.Active = true;
    f.Server = true;
    f.NotRun = QStringLiteral("Lotus Notes; Game");
    // Cleared so that the 1 below can only come from the save.
    TimeSyncUnit().TimeSyncChanged = 0;
    SaveNetTime(f);
    EXPECT_EQ(TimeSyncUnit().TimeSyncChanged, 1);
    EXPECT_EQ(LoadNetTimeFields(), f);

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(ProductSubKey(QLatin1String(keys::TimeSync)), false));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Interval")), RegDataType::Integer);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Active")), RegDataType::Integer);
    // Puts a text where an integer is expected. Loading must not fail on it but falls back to an
    // interval of 60.
    reg.WriteString(QStringLiteral("Interval"), QStringLiteral("abc"));
    reg.WriteInteger(QStringLiteral("Server"), 0);
    const TNetTimeFields back = LoadNetTimeFields();
    EXPECT_EQ(back.Interval, 60);
    EXPECT_FALSE(back.Server);
}

TEST_F(NetTimeFixture, TestButtonSaysWhetherTheServerTookTheConnection) {
    FakeTimePeer peer;
    // No time was scripted for the peer: the check is about the connection, not the answer. Each
    // call ends in exactly one box, for success as for failure.
    CheckTimeServer(QStringLiteral("time.example"));
    peer.Fail();
    CheckTimeServer(QStringLiteral("time.example"));
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[0].text, Language().Msg_TimeConnetionSucessfull);
    EXPECT_EQ(ui.shown[0].type, TMsgDlgType::Information);
    EXPECT_EQ(ui.shown[1].text, Language().Msg_TimeConnectionRefused);
    EXPECT_EQ(ui.shown[1].type, TMsgDlgType::Error);
    EXPECT_EQ(peer.Asked(), QStringList(2, QStringLiteral("connect time.example:37")));
}

TEST_F(NetTimeFixture, SynchronizeNowAsksWhileAProgramRunsAndShowsOldAndNew) {
    // Lower bound for times that are accepted; it lies before both the fake clock's time and the
    // server's.
    TimeClientUnit().EarliestUtcSeconds = Utc(2026, 1, 1, 0, 0);
    FakeClock clock(Utc(2026, 12, 19, 9, 30));
    FakeTimePeer peer;
    // Only the host name is set in the fields below, so it is the default NotRun list that matches
    // this window title.
    FakeWindowList windows({QStringLiteral("Inbox - Lotus Notes")});
    // The server is 15 minutes ahead, less than a day, so the question about a big step does not
    // come up here.
    peer.Answer(TimeProtocolCount(Utc(2026, 12, 19, 9, 45)));
    TNetTimeFields f;
    f.Hostname = QStringLiteral("time.example");
    QStringList highlights;
    const auto highlight = [&](bool on) {
        highlights << (on ? QStringLiteral("red") : QStringLiteral("normal"));
    };

    SynchronizeNow(f, highlight); // the question, answered No
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, Language().Msg_TimeExcludetProgRuns);
    // The highlight is switched off again after a No as well, otherwise the field would stay red.
    EXPECT_EQ(highlights, QStringList({QStringLiteral("red"), QStringLiteral("normal")}));
    // The question comes before the connection, so after a No the server has not been contacted.
    EXPECT_TRUE(peer.Asked().isEmpty());

    const struct {
        int country;
        const char* expected;
    } languages[] = {
        {1, "Timesync successfull!\r\r12/19/2026 09:30 (old)\r12/19/2026 09:45 (new)"},
        {49, "Zeit erfolgreich synchronisiert!\r\r19.12.2026 09:30 (alt)\r12/19/2026 09:45 (neu)"},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.country);
        FreshUnits::Reset(l.country);
        // Set again because the reset in the line above puts the units back to their starting
        // state.
        TimeClientUnit().EarliestUtcSeconds = Utc(2026, 1, 1, 0, 0);
        // A successful pass moves the clock to the server's time, so the second language needs it
        // back at 09:30 for the same "old" line.
        clock.SetNow(Utc(2026, 12, 19, 9, 30));
        ui.shown.clear();
        ui.answers = {TModalResult::Yes};
        SynchronizeNow(f, highlight);
        // The first box is the question about the running program, the second the result.
        ASSERT_EQ(ui.shown.size(), 2u);
        EXPECT_EQ(ui.shown[1].text, QString::fromUtf8(l.expected));
        EXPECT_EQ(ui.shown[1].type, TMsgDlgType::Information);
    }
    EXPECT_EQ(TimeSyncUnit().TimeSyncChanged, 0);

    // Without a matching window there is no question, so the single box in the next steps is the
    // error itself.
    windows.titles.clear();
    clock.Permit(false);
    ui.shown.clear();
    SynchronizeNow(f, highlight);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.startsWith(Language().Msg_TimeClockNotSet))
        << ui.shown[0].text.toStdString();

    // Setting the clock is still forbidden, yet the box names the connection: the server is asked
    // first, and the clock is touched only once there is an answer.
    peer.Fail();
    ui.shown.clear();
    SynchronizeNow(f, highlight);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, Language().Msg_TimeConnectionRefused +
                                    QStringLiteral("\r\rtime server time.example: connection refused"));
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists(ProductSubKey(QLatin1String(keys::TimeSync)))) << "writes nothing";
}

TEST_F(NetTimeFixture, SynchronizeNowStepsMoreThanADayOnlyWhenConfirmedAndNamesWrongAnswers) {
    TimeClientUnit().EarliestUtcSeconds = Utc(2026, 1, 1, 0, 0);
    const qint64 now = Utc(2026, 12, 19, 9, 30);
    FakeClock clock(now);
    FakeTimePeer peer;
    // No windows, so the box about a running program cannot come first and shown[0] is the
    // question about the step.
    FakeWindowList windows;
    TNetTimeFields f;
    f.Hostname = QStringLiteral("time.example");
    const QString log = QStringLiteral("Errors from:");

    // The protocol counts seconds from 1900 in four bytes, which wrap in 2036. The count for
    // December 2066 is therefore the same as one in November 1930, and the expected text shows
    // that it is taken as 2066, the reading that is not before the lower bound.
    peer.Answer(TimeProtocolCount(Utc(2066, 12, 19, 9, 45)));
    for (const TModalResult answer : {TModalResult::No, TModalResult::Yes}) {
        ui.shown.clear();
        ui.answers = {answer};
        // The highlight callback may be null.
        SynchronizeNow(f, nullptr);
        ASSERT_GE(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].text, Language().Msg_TimeBigStep +
                                        QStringLiteral("\r\r12/19/2026 09:30 (old)\r12/19/2066 09:45 (new)"));
        EXPECT_EQ(ui.shown[0].buttons, TMsgDlgButtons::YesNo);
        // The list of settings grows over the whole test: none after the No, one after the Yes.
        // The Yes also brings a second box with the result.
        EXPECT_EQ(clock.Sets().size(), answer == TModalResult::Yes ? 1u : 0u);
        EXPECT_EQ(ui.shown.size(), answer == TModalResult::Yes ? 2u : 1u);
    }

    // The confirmed step left the clock in 2066, so it goes back to the starting time.
    clock.SetNow(now);
    // Seven bytes where the protocol has four, so the answer must be refused as a whole instead of
    // reading a time from its first four.
    peer.AnswerBytes(QByteArray::fromHex("485454502f312e"), true);
    ui.shown.clear();
    SynchronizeNow(f, nullptr);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, Language().Msg_TimeAnswerRefused +
                                    QStringLiteral("\r\rtime server time.example:37 sent 7 bytes "
                                                   "(48 54 54 50 2f 31 2e); the time is 4 bytes and then "
                                                   "the end of the connection"));
    EXPECT_EQ(ui.shown[0].type, TMsgDlgType::Error);
    EXPECT_EQ(clock.Sets().size(), 1u) << "only the confirmed step";
    const QString events = QString::fromUtf8(TempEnv::readFile(EventLogPath()));
    // One entry for the entire test, so neither the declined nor the confirmed step was logged as
    // an error.
    EXPECT_EQ(events.count(log), 1);
    EXPECT_TRUE(events.contains(QStringLiteral("(48 54 54 50 2f 31 2e)"))) << events.toStdString();
}

TEST_F(NetTimeFixture, PingsRunOneAfterAnotherAndReportEachEntry) {
    FakePinger pinger;
    // Only "b" can be reached; "a" and "c" have to be reported too, as not reached.
    pinger.Reach({QStringLiteral("b")}, true);
    TServerPings pings;
    std::vector<std::pair<int, bool>> replies;
    bool done = false;
    pings.OnReply = [&](int index, const TPingResult& r) {
        EXPECT_TRUE(r.ByTcp);
        replies.emplace_back(index, r.Reached);
    };
    pings.OnDone = [&] { done = true; };
    // Started only to be replaced at once. Its reply must not arrive, since index 0 would then be
    // reported twice.
    pings.Start({QStringLiteral("old")});
    pings.Start({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}); // drops the first list
    // The replies arrive through the event loop, so the test has to keep it running; the deadline
    // of ten seconds turns a missing OnDone into a failure instead of a hang.
    const QDeadlineTimer deadline(10000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(done);
    EXPECT_EQ(replies, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {2, false}}));
    EXPECT_FALSE(pings.Running());
    // At the end the index stands one past the last entry: for three hosts PingIndex is 3 and
    // PingLast 2.
    EXPECT_EQ(frmNetTime::Unit().PingIndex, 3);
    EXPECT_EQ(frmNetTime::Unit().PingLast, 2);
    QStringList pinged = pinger.Pinged();
    pinged.removeAll(QStringLiteral("old")); // may still run beside the new list
    EXPECT_EQ(pinged, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

} // namespace kx::test
