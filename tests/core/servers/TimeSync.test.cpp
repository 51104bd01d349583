// The time-sync tick decides from the line, the window titles, the count and the dialog's flag
// whether to synchronise, and records what it did; it never waits for the server, and a server
// that fails is tried at growing intervals with one Errors block per outage. The count maps to
// the era nearest the clock.

#include "monitor/core/servers/TimeSync.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/forms/NetTime.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/servers/TimeClient.h"
#include "monitor/core/servers/TimeServer.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"
#include "tests/support/FakeTimeSync.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedTimePeer.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace kx::test {

namespace {

qint64 Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

// kServer is 15 minutes 30 seconds ahead of kNow, so a correct synchronisation moves the clock by
// an amount that shows in texts written to the minute: 09:30 becomes 09:45.
const qint64 kNow = Utc(2026, 12, 19, 9, 30);
const qint64 kServer = Utc(2026, 12, 19, 9, 45, 30);

struct TimeSyncFixture : ::testing::Test {
    FreshUnits fresh;
    TempEnv env;
    FakeClock clock{kNow};
    FakeTimePeer peer;
    FakeWindowList windows;

    TimeSyncFixture() {
        peer.Answer(TimeProtocolCount(kServer));
        Fresh();
    }

    // Fresh units, with the test's dates after the build date.
    static void Fresh() {
        FreshUnits::Reset();
        // The bound is a fixed day before kNow and kServer, so the outcome does not depend on the
        // day the tests were built.
        TimeClientUnit().EarliestUtcSeconds = Utc(2026, 1, 1);
        frmSettings::Unit().Settings.TimeSyncInterval = 3600; // no tick of the timer's own during a wait
    }
    // One tick, and the answer of the synchronisation it started.
    static void Tick() {
        // The timer's handler is called directly. If it starts no synchronisation, nothing is
        // pending and the wait returns at once.
        TimerTimeSyncTimer();
        WaitForAnswer();
    }
    // The answer is delivered through the event loop, so the loop has to be run here for the
    // pending state to end. The deadline turns a lost answer into a failure after 15 seconds
    // instead of a hang. ASSERT_FALSE leaves this function only; the calling test goes on.
    static void WaitForAnswer() {
        const QDeadlineTimer deadline(15000);
        while (TimeSyncPending() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(TimeSyncPending());
    }

    static QString Key() { return ProductSubKey(QLatin1String(keys::TimeSync)); }
    // The type of the value decides how it is stored: an int becomes an integer entry, anything
    // else text. The difference matters, because Active written as the text "1" is expected to
    // count as off.
    static void Write(const QString& name, const QVariant& value) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(Key(), true));
        if (value.typeId() == QMetaType::Int)
            reg.WriteInteger(name, value.toInt());
        else
            reg.WriteString(name, value.toString());
    }
    // A missing key and a missing entry both give an empty string, which the tests read as
    // "nothing was recorded".
    static QString LastUpdated() {
        TRegistry reg;
        if (!reg.OpenKey(Key(), false) || !reg.ValueExists(StoreName(store::TimeSyncLastUpdated)))
            return {};
        return reg.ReadString(StoreName(store::TimeSyncLastUpdated));
    }
    static QString EventLog() { return QString::fromUtf8(TempEnv::readFile(EventLogPath())); }
    static qsizetype ErrorBlocks() { return EventLog().count(Language().Err_ErrorsFrom); }
};

} // namespace

// Each row starts from a cleared store and fresh units, runs a single tick and then compares the
// clock, the requests, the count, the recorded text and the timer. The rows share one fixture, so
// whatever a row changes has to be put back at the top of the loop.
TEST_F(TimeSyncFixture, TickDecidesFromLineTitlesCountAndDialog) {
    struct Row {
        const char* what;
        // 1 and 4 are the online values used by the rows, 0 the offline one.
        int prevConnState = 1;
        int ticks = 0;
        int changed = 0;
        std::function<void(TimeSyncFixture&)> setup;
        bool synchronised = false; // the server was asked and the clock set
        // A started synchronisation leaves 1, even when the server fails. Otherwise the tick
        // counts on (3 becomes 4), an offline line gives 0, and a blocking window title leaves the
        // count as it was.
        int ticksAfter = 1;
        QString lastUpdated; // empty: not written
        bool timerOn = true;
    };
    const QString synced = QStringLiteral("12/19/2026 09:30 -> 12/19/2026 09:45");
    // Interval 5 is what the counts in the rows are measured against: 3 is between two
    // synchronisations, 5 is due. A count of 0 is due as well.
    const auto active = [](TimeSyncFixture& f) {
        f.Write(QStringLiteral("Active"), 1);
        f.Write(QStringLiteral("Interval"), 5);
        f.Write(QStringLiteral("Hostname"), QStringLiteral("time.example"));
    };
    const auto also = [active](std::function<void(TimeSyncFixture&)> more) {
        // Both captures are copies because the returned lambda is run long after also() has
        // returned; a reference to the parameter more would dangle by then.
        return [active, more](TimeSyncFixture& f) {
            active(f);
            more(f);
        };
    };
    // The values follow the order of the members of Row. In the row with Interval missing, 59 is
    // not yet due and becomes 60. In the row where the server answers 0, the text shows 02/07/2036
    // 06:28, since count 0 seen from 2026 is nearest to the start of the second era, while the
    // clock is not set.
    const std::vector<Row> rows = {
        {"online, first tick", 1, 0, 0, active, true, 1, synced, true},
        {"online as the second online state", 4, 0, 0, active, true, 1, synced, true},
        {"offline sets the count back", 0, 3, 0, active, false, 0, {}, true},
        {"between two synchronisations", 1, 3, 0, active, false, 4, {}, true},
        {"interval reached", 1, 5, 0, active, true, 1, synced, true},
        {"saved in the dialog", 1, 3, 1, active, true, 1, synced, true},
        {"switched off",
         1,
         3,
         1,
         [](TimeSyncFixture& f) { f.Write(QStringLiteral("Active"), 0); },
         false,
         4,
         {},
         true},
        {"Active stored as text counts as off",
         1,
         0,
         0,
         [](TimeSyncFixture& f) { f.Write(QStringLiteral("Active"), QStringLiteral("1")); },
         false,
         1,
         {},
         true},
        {"Interval missing counts as 60",
         1,
         59,
         0,
         [](TimeSyncFixture& f) { f.Write(QStringLiteral("Active"), 1); },
         false,
         60,
         {},
         true},
        {"blocked by a title fragment",
         1,
         3,
         1,
         also([](TimeSyncFixture& f) {
             // Blanks around the whole entry are dropped before it is split, so the fragments are
             // "Lotus Notes" and "Game". The title only has to contain one of them, not equal it.
             f.Write(QStringLiteral("NotRun"), QStringLiteral(" Lotus Notes;Game "));
             f.windows.titles = {QStringLiteral("Inbox - Lotus Notes")};
         }),
         false,
         3,
         {},
         true},
        {"the second fragment blocks too",
         1,
         0,
         0,
         also([](TimeSyncFixture& f) {
             // The first fragment does not occur in the title, the second does, so the search must
             // not stop after the first. The count stays 0, which keeps the first synchronisation
             // due at the next tick.
             f.Write(QStringLiteral("NotRun"), QStringLiteral("Lotus Notes;Game"));
             f.windows.titles = {QStringLiteral("My Game 2")};
         }),
         false,
         0,
         {},
         true},
        {"other letter case does not block", 1, 0, 0, also([](TimeSyncFixture& f) {
             f.Write(QStringLiteral("NotRun"), QStringLiteral("Lotus Notes"));
             f.windows.titles = {QStringLiteral("lotus notes")};
         }),
         true, 1, synced, true},
        {"a leading blank must be in the title", 1, 0, 0, also([](TimeSyncFixture& f) {
             // A blank after the separator belongs to the fragment. " Game" is not contained in
             // "Gamebox", so the synchronisation goes ahead.
             f.Write(QStringLiteral("NotRun"), QStringLiteral("Quake; Game"));
             f.windows.titles = {QStringLiteral("Gamebox")};
         }),
         true, 1, synced, true},
        {"a lone separator never blocks", 1, 0, 0, also([](TimeSyncFixture& f) {
             // The entry splits into two empty fragments. An empty string is contained in any
             // title, so a plain search would block every synchronisation as long as a window is
             // open.
             f.Write(QStringLiteral("NotRun"), QStringLiteral(";"));
             f.windows.titles = {QStringLiteral("anything")};
         }),
         true, 1, synced, true},
        {"a failing server: nothing written, the timer runs on",
         1,
         3,
         1,
         also([](TimeSyncFixture& f) { f.peer.Fail(); }),
         false,
         1,
         {},
         true},
        {"a server that answers 0 sets nothing", 1, 0, 0, also([](TimeSyncFixture& f) { f.peer.Answer(0); }),
         false, 1, QStringLiteral("12/19/2026 09:30 -> 02/07/2036 06:28"), true},
        {"a refused clock is not reported as a change", 1, 0, 0,
         also([](TimeSyncFixture& f) { f.clock.Permit(false); }), false, 1,
         QStringLiteral("12/19/2026 09:30 (clock not set; time server: 12/19/2026 09:45)"), true},
        {"the timer stays off without the menu tick", 1, 0, 0,
         also([](TimeSyncFixture&) { TrayShownUnit().Menu.Nettime1.Checked = false; }), true, 1, synced,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            TRegistry reg;
            // Without this, entries such as NotRun or the last recorded text would carry over into
            // the next row. The block closes the registry object before the row writes its own
            // entries.
            reg.DeleteKey(Key());
        }
        // The units are reset before any state is set below; a later reset would wipe the row's
        // line state, count and flag.
        Fresh();
        // The fakes belong to the fixture and outlive a row, so a refused clock, a failing peer or
        // window titles from the row before are undone by hand.
        clock.SetNow(kNow);
        clock.Permit(true);
        peer.Answer(TimeProtocolCount(kServer));
        windows.titles.clear();
        frmSettings::State& s = frmSettings::Unit();
        TrayShownUnit().Menu.Nettime1.Checked = true;
        // Differs from the 3600 set by Fresh(), so that the 7000 ms checked below can only come
        // from this setting.
        s.Settings.TimeSyncInterval = 7;
        StatusCycleUnit().PrevConnState = row.prevConnState;
        TimeSyncUnit().TimeSyncTicks = row.ticks;
        TimeSyncUnit().TimeSyncChanged = row.changed;
        // Runs after the defaults, so that a row can override them, as the ones with the refused
        // clock and the unticked menu do.
        row.setup(*this);
        // The peer and the clock collect their records over all rows; only the growth since this
        // point belongs to the row.
        const qsizetype askedBefore = peer.Asked().size();
        const size_t setsBefore = clock.Sets().size();

        EXPECT_NO_THROW(Tick());

        EXPECT_EQ(clock.Sets().size() - setsBefore, row.synchronised ? 1u : 0u);
        if (row.synchronised) {
            EXPECT_EQ(clock.Sets().back(), kServer);
            // mid() cuts off the requests of earlier rows, so this also proves that exactly one
            // request was made. 37 is the port of the Time protocol.
            EXPECT_EQ(peer.Asked().mid(askedBefore), QStringList(QStringLiteral("time.example:37")));
        }
        EXPECT_EQ(TimeSyncUnit().TimeSyncTicks, row.ticksAfter);
        EXPECT_EQ(LastUpdated(), row.lastUpdated);
        EXPECT_EQ(TimeSyncUnit().TimerTimeSync.Enabled(), row.timerOn);
        EXPECT_EQ(TimeSyncUnit().TimerTimeSync.interval(), 7000);
        EXPECT_EQ(EventLogUnit().LastStep, QStringLiteral("3"));
        // The dialog's flag is used up by the attempt, not by its success: it must be 0 after a
        // failed request too. Rows that asked nobody are left out of this check.
        if (peer.Asked().size() > askedBefore) {
            EXPECT_EQ(TimeSyncUnit().TimeSyncChanged, 0);
        }
    }
}

TEST_F(TimeSyncFixture, RefusedClockIsLoggedOncePerRunWithHowToAllowIt) {
    Write(QStringLiteral("Active"), 1);
    Write(QStringLiteral("Hostname"), QStringLiteral("time.example"));
    clock.Permit(false);
    StatusCycleUnit().PrevConnState = 1;
    for (int i = 0; i < 3; ++i) {
        // Forces an attempt in each round. After the first tick the count is 1, far below the
        // interval, and the next ticks would otherwise only count on.
        TimeSyncUnit().TimeSyncChanged = 1;
        Tick();
    }
    const QString log = EventLog();
    EXPECT_EQ(log.count(QStringLiteral("did not allow setting the clock")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("setcap cap_sys_time"))) << log.toStdString();
    EXPECT_TRUE(clock.Sets().empty());
}

TEST_F(TimeSyncFixture, DownServerIsTriedAtGrowingIntervalsWithOneErrorBlockPerOutage) {
    Write(QStringLiteral("Active"), 1);
    Write(QStringLiteral("Interval"), 8);
    Write(QStringLiteral("Hostname"), QStringLiteral("time.example"));
    StatusCycleUnit().PrevConnState = 1;
    TrayShownUnit().Menu.Nettime1.Checked = true;
    // Runs the given number of ticks and returns the indexes, from 0, of those that sent a
    // request. The timer has to stay on through all of them, or the retries would end with the
    // first failure.
    const auto tickTries = [&](int ticks) {
        QList<int> tried;
        for (int i = 0; i < ticks; ++i) {
            const qsizetype before = peer.Asked().size();
            Tick();
            if (peer.Asked().size() > before)
                tried << i;
            EXPECT_TRUE(TimeSyncUnit().TimerTimeSync.Enabled()) << "tick " << i;
        }
        return tried;
    };

    peer.Fail();
    // The gap doubles after each failure: 0+1=1, 1+2=3, 3+4=7, 7+8=15. With Interval 8 it grows no
    // further, so the next try would fall on index 23, after the last tick here.
    EXPECT_EQ(tickTries(20), QList<int>({0, 1, 3, 7, 15})) << "1, 2, 4, 8 ticks apart, at most Interval";
    EXPECT_EQ(ErrorBlocks(), 1) << EventLog().toStdString();
    EXPECT_TRUE(EventLog().contains(QStringLiteral("time server time.example: connection refused")));
    EXPECT_TRUE(clock.Sets().empty());

    peer.Answer(TimeProtocolCount(kServer));
    // The next try is still some ticks away at this point; the flag makes it happen at the first
    // tick.
    TimeSyncUnit().TimeSyncChanged = 1;
    // After a success the normal interval of 8 applies again, so the two ticks that follow ask
    // nobody.
    EXPECT_EQ(tickTries(3), QList<int>({0}));
    EXPECT_EQ(clock.Sets().size(), 1u);
    EXPECT_EQ(EventLog().count(QStringLiteral("Time synchronisation with time.example works again")), 1);
    EXPECT_EQ(ErrorBlocks(), 1);

    peer.Fail(); // a new outage gets a block of its own
    TimeSyncUnit().TimeSyncChanged = 1;
    // The gap starts again at one tick, which shows that the success cleared the growth reached in
    // the first outage.
    EXPECT_EQ(tickTries(2), QList<int>({0, 1}));
    EXPECT_EQ(ErrorBlocks(), 2);
}

// The real client against peers on 127.0.0.1: the tick returns while the server is silent, and
// an answer that is no time sets nothing and is written once, with what the server sent.
TEST(TimeSyncPeers, TickNeverWaitsAndWrongAnswersSetNothing) {
    FreshUnits fresh;
    TempEnv env;
    FakeClock clock(kNow);
    FakeWindowList windows;
    QByteArray ahead(4, '\0');
    // The Time protocol sends its 32-bit count with the highest byte first. The count for 2066 has
    // already wrapped, but from 2026 that year is nearer than 1930, so it is read as 40 years
    // ahead: 40 * 365 + 10 leap days = 14610 days.
    qToBigEndian(TimeProtocolCount(Utc(2066, 12, 19, 9, 45)), ahead.data());
    const struct {
        const char* what;
        QByteArray bytes;
        ScriptedTimePeer::TEnd end;
        const char* logged;
    } peers[] = {
        {"accepts and never sends", QByteArray(), ScriptedTimePeer::TEnd::Hold,
         "sent nothing within 2500 ms"},
        {"40 years ahead", ahead, ScriptedTimePeer::TEnd::Close, "2066-12-19 09:45:00 UTC, 14610 days ahead"},
        {"random bytes", QByteArray::fromHex("c3a2f1"), ScriptedTimePeer::TEnd::Close,
         "sent 3 bytes (c3 a2 f1)"},
    };
    for (const auto& p : peers) {
        SCOPED_TRACE(p.what);
        TimeSyncFixture::Fresh();
        // The log would otherwise keep the blocks of the peers before, and the count of one block
        // per peer would not hold.
        QFile::remove(EventLogPath());
        const ScriptedTimePeer peer(p.bytes, p.end);
        ASSERT_NE(peer.port(), 0);
        // Has to follow Fresh(), which resets the client's unit. The peer's own port replaces the
        // standard one.
        TimeClientUnit().Port = peer.port();
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(ProductSubKey(QLatin1String(keys::TimeSync)), true));
            reg.WriteInteger(QStringLiteral("Active"), 1);
            reg.WriteString(QStringLiteral("Hostname"), QStringLiteral("127.0.0.1"));
        }
        StatusCycleUnit().PrevConnState = 1;
        TrayShownUnit().Menu.Nettime1.Checked = true;

        // Called without Tick(), which would wait. No events are processed before the next check,
        // so the request is still pending even for a peer that answers and closes at once.
        TimerTimeSyncTimer();
        EXPECT_TRUE(TimeSyncPending()) << "the tick returned before the answer";
        EXPECT_TRUE(TimeSyncUnit().TimerTimeSync.Enabled());
        TimeSyncFixture::WaitForAnswer();

        EXPECT_TRUE(clock.Sets().empty());
        const QString log = TimeSyncFixture::EventLog();
        EXPECT_EQ(TimeSyncFixture::ErrorBlocks(), 1) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("time server 127.0.0.1:%1").arg(peer.port())))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(p.logged))) << log.toStdString();
        EXPECT_TRUE(TimeSyncFixture::LastUpdated().isEmpty());
    }
}

TEST(TimeSyncTimer, IntervalIsHeldWithinWhatATimerCounts) {
    EXPECT_EQ(TimeSyncTimerMs(60), 60000);
    EXPECT_EQ(TimeSyncTimerMs(0), 1000);
    EXPECT_EQ(TimeSyncTimerMs(-5), 1000);
    // 9999999 seconds are 9999999000 ms, more than an int can hold, so the result is capped
    // instead of wrapping to a negative interval. Zero and negative settings are raised to one
    // second.
    EXPECT_EQ(TimeSyncTimerMs(9999999), INT_MAX);
    EXPECT_EQ(TimeSyncTimerMs(60000), 60000000);
}

TEST(TimeSyncNotRun, SplitsAtEverySeparatorAndKeepsBlanksInside) {
    // Only the ends of the whole entry are trimmed; the parts are not. "Lotus Notes; Game;"
    // therefore keeps the blank in " Game", and its last separator yields an empty third fragment.
    const struct {
        const char* notRun;
        QStringList fragments;
    } cases[] = {
        {"", {QString()}},
        {";", {QString(), QString()}},
        {" Lotus Notes ", {QStringLiteral("Lotus Notes")}},
        {"Lotus Notes; Game;", {QStringLiteral("Lotus Notes"), QStringLiteral(" Game"), QString()}},
        {"a;;b", {QStringLiteral("a"), QString(), QStringLiteral("b")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitNotRun(QString::fromUtf8(c.notRun)), c.fragments) << c.notRun;
}

TEST(TimeCount, MapsToTheEraNearestTheClock) {
    const qint64 rollover = Utc(2036, 2, 7, 6, 28, 16); // count 0 of the second era
    // The clock value only selects the era. Five seconds before the rollover, count 5 is read as
    // 10 seconds ahead, not as 1900, and 0xFFFFFFF0 as 16 seconds before the rollover. With the
    // clock in 1900, count 0 is 1900 itself.
    const struct {
        const char* what;
        quint32 count;
        qint64 now;
        qint64 expected;
    } cases[] = {
        {"now", TimeProtocolCount(kNow), kNow, kNow},
        {"the Unix epoch", 2208988800u, 0, 0},
        {"a server a bit ahead", TimeProtocolCount(kNow + 90), kNow, kNow + 90},
        {"just before the rollover", 0xFFFFFFF0u, rollover - 5, rollover - 16},
        {"just after the rollover, read before it", 5u, rollover - 5, rollover + 5},
        {"just before the rollover, read after it", 0xFFFFFFFFu, rollover + 3, rollover - 1},
        {"long after the rollover", TimeProtocolCount(Utc(2050, 1, 1)), Utc(2049, 12, 31), Utc(2050, 1, 1)},
        {"1900 itself", 0u, -2208988800LL, -2208988800LL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TimeCountToUtcSeconds(c.count, c.now), c.expected);
    }
    // The count is taken modulo 2^32: the last second of the first era is 0xFFFFFFFF, and the one
    // after it starts again at 0.
    EXPECT_EQ(TimeProtocolCount(rollover), 0u);
    EXPECT_EQ(TimeProtocolCount(rollover - 1), 0xFFFFFFFFu);
}

} // namespace kx::test
