#include "monitor/core/forms/RemainOnline.h"

#include "monitor/core/base/UnitState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "platform/Registry.h"
#include "tests/core/ExecutorFixture.h"
#include "tests/support/PeerProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace kx {
namespace {

using frmRemainOnline::Unit;

class RemainOnlineTest : public test::ExecutorFixture {
protected:
    void SetUp() override {
        for (const QString& path : {QStringLiteral("/"), QStringLiteral("/keep")})
            sim.control(QStringLiteral("route"), {{QStringLiteral("path"), path},
                                                  {QStringLiteral("text"), QStringLiteral("still here")}});
    }
    static void Store(const char* name, const std::optional<int>& number, const QString& text = {}) {
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), true);
        if (number)
            reg.WriteInteger(QLatin1String(name), *number);
        else
            reg.WriteString(QLatin1String(name), text);
    }
    static TRegistry& Product(TRegistry& reg) {
        reg.OpenKey(QString::fromLatin1(ProductKey), false);
        return reg;
    }

    // The page on the simulator, fetched every second.
    void Activate(const QString& path = QStringLiteral("/keep")) {
        Unit().Controls = {1, true, sim.address() + path};
        ArmRemainOnline();
    }

    // Runs the event loop until Done or 10 s have passed.
    static void ServeUntil(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    static void ServeFor(int ms) {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Runs Step while the tick's fetch waits.
    static void DuringTheFetch(std::function<void()> step) {
        QTimer::singleShot(200, QCoreApplication::instance(), std::move(step));
    }

    test::RouterSim sim{{}};
};

TEST_F(RemainOnlineTest, TheStoredValuesComeIntoTheControlsAndArmTheTimer) {
    struct Case {
        const char* name;
        std::function<void()> store;
        TRemainOnlineFields expected;
        bool running;
    };
    const QString site = QStringLiteral("www.example.org/ping");
    const Case cases[] = {
        {"nothing stored: the defaults, off", [] {}, TRemainOnlineFields{}, false},
        {"active with its interval and page",
         [&] {
             Store(store::RemainOnlineInterval.Name, 7);
             Store(store::RemainOnlineActive.Name, 1);
             Store(store::RemainOnlineSite.Name, std::nullopt, site);
         },
         {7, true, site},
         true},
        {"an interval below the range",
         [] { Store(store::RemainOnlineInterval.Name, 0); },
         {1, false, TRemainOnlineFields{}.Site},
         false},
        {"an interval above the range",
         [] { Store(store::RemainOnlineInterval.Name, 100000); },
         {9999, false, TRemainOnlineFields{}.Site},
         false},
        {"values of another type count as missing",
         [] {
             Store(store::RemainOnlineInterval.Name, std::nullopt, QStringLiteral("60"));
             Store(store::RemainOnlineActive.Name, std::nullopt, QStringLiteral("1"));
             Store(store::RemainOnlineSite.Name, 5);
         },
         TRemainOnlineFields{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FreshUnits::Reset();
        TRegistry().DeleteKey(QString::fromLatin1(ProductKey));
        c.store();
        EXPECT_EQ(OpenRemainOnline(), c.expected);
        EXPECT_EQ(Unit().Controls, c.expected);
        EXPECT_EQ(Unit().Timer1.isActive(), c.running);
        if (c.running) {
            EXPECT_EQ(Unit().Timer1.interval(), c.expected.Interval * 1000);
        }
    }
}

TEST_F(RemainOnlineTest, SaveStoresAndArmsAbortBringsTheStoredValuesBack) {
    OpenRemainOnline();
    SaveRemainOnline({9999, true, QStringLiteral("http://www.example.org/")});
    TRegistry reg;
    Product(reg);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("RemainOnlineInterval")), 9999);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("RemainOnlineActive")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("RemainOnlineSite")), QStringLiteral("http://www.example.org/"));
    EXPECT_TRUE(Unit().Timer1.isActive());
    EXPECT_EQ(Unit().Timer1.interval(), 9999 * 1000);

    Unit().Controls = {5, false, QStringLiteral("elsewhere")};
    EXPECT_EQ(AbortRemainOnline(),
              (TRemainOnlineFields{9999, true, QStringLiteral("http://www.example.org/")}));
    EXPECT_EQ(Unit().Controls, (TRemainOnlineFields{9999, true, QStringLiteral("http://www.example.org/")}));
    EXPECT_TRUE(Unit().Timer1.isActive());
    EXPECT_EQ(Unit().Timer1.interval(), 9999 * 1000);

    TRemainOnlineFields off = Unit().Controls;
    off.Active = false;
    SaveRemainOnline(off);
    EXPECT_FALSE(Unit().Timer1.isActive());
    EXPECT_FALSE(Product(reg).ReadBool(QStringLiteral("RemainOnlineActive")));
}

TEST_F(RemainOnlineTest, ThePageTextBecomesTheRequest) {
    struct Case {
        QString site;
        TRoad road;
        QString host;
        int port;
        QString line, user = {}, password = {};
    };
    const Case cases[] = {
        {QStringLiteral("www.example.org/a/b.html"), TRoad::Http, QStringLiteral("www.example.org"), 0,
         QStringLiteral("/a/b.html")},
        {QStringLiteral("HTTP://www.example.org"), TRoad::Http, QStringLiteral("www.example.org"), 0,
         QStringLiteral("/")},
        {QStringLiteral("https://www.example.org:8443/x?y=1"), TRoad::Https,
         QStringLiteral("www.example.org"), 8443, QStringLiteral("/x?y=1")},
        {QStringLiteral("www.example.org:8080/x"), TRoad::Http, QStringLiteral("www.example.org"), 8080,
         QStringLiteral("/x")},
        {QStringLiteral(" user:secret@www.example.org/p#top "), TRoad::Http,
         QStringLiteral("www.example.org"), 0, QStringLiteral("/p"), QStringLiteral("user"),
         QStringLiteral("secret")},
        // The fragment ends the text before a line break could form a second request.
        {QStringLiteral("www.example.org/x~#~/ftp:evil"), TRoad::Http, QStringLiteral("www.example.org"), 0,
         QStringLiteral("/x~")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site.toStdString());
        const TRequest r = RemainOnlineRequest(c.site);
        EXPECT_TRUE(r.Valid()) << r.Error.toStdString();
        EXPECT_EQ(r.Road, c.road);
        EXPECT_EQ(r.Host, c.host);
        EXPECT_EQ(r.Port, c.port);
        EXPECT_EQ(r.Lines, QStringList{c.line});
        EXPECT_EQ(r.User, c.user);
        EXPECT_EQ(r.Password.Reveal(), c.password);
    }
}

TEST_F(RemainOnlineTest, EachTickFetchesThePageAsWritten) {
    const QString port = QString::number(sim.port());
    struct Case {
        QString site;
        QString request;
    };
    const Case cases[] = {
        {QStringLiteral("127.0.0.1:") + port + QStringLiteral("/keep"), QStringLiteral("GET /keep")},
        {QStringLiteral("HTTP://127.0.0.1:") + port, QStringLiteral("GET /")},
        {QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("/keep?n=1#top"),
         QStringLiteral("GET /keep?n=1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site.toStdString());
        sim.requests(true);
        Unit().Controls = {300, true, c.site};
        ArmRemainOnline();
        RemainOnlineTimer();
        EXPECT_EQ(sim.requestLines(), QStringList{c.request});
        EXPECT_TRUE(Unit().Timer1.isActive());
    }
    // Unticked and closed with the close box: the tick stops the timer and fetches nothing.
    sim.requests(true);
    Unit().Controls.Active = false;
    RemainOnlineTimer();
    EXPECT_FALSE(Unit().Timer1.isActive());
    EXPECT_TRUE(sim.requestLines().isEmpty());
}

// The form's own client: its headers, one GET even of a frameset page, and the LAN address the
// Info window shows stays as the status cycle found it.
TEST_F(RemainOnlineTest, OneGetWithTheFormsOwnClientHeaders) {
    sim.control(QStringLiteral("route"),
                {{QStringLiteral("path"), QStringLiteral("/frames")},
                 {QStringLiteral("text"),
                  QStringLiteral("<html><frameset rows=\"*\"><frame src=\"/keep\"></frameset></html>")}});
    RequestExecutorUnit().LocalIP = QStringLiteral("192.168.178.20");
    sim.requests(true);
    Unit().Controls = {300, true, QStringLiteral("user:secret@127.0.0.1:%1/frames?x=1").arg(sim.port())};
    ArmRemainOnline();
    RemainOnlineTimer();
    const QJsonArray seen = sim.requests();
    ASSERT_EQ(seen.size(), 1);
    const QJsonObject get = seen[0].toObject();
    EXPECT_EQ(get[QStringLiteral("method")].toString(), QStringLiteral("GET"));
    EXPECT_EQ(test::HeaderOf(get, QStringLiteral("User-Agent")),
              QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    EXPECT_EQ(test::HeaderOf(get, QStringLiteral("Accept")), QStringLiteral("text/html, */*"));
    EXPECT_EQ(test::HeaderOf(get, QStringLiteral("Authorization")),
              QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("user:secret").toBase64()));
    EXPECT_EQ(RequestExecutorUnit().LocalIP, QStringLiteral("192.168.178.20"));
    EXPECT_TRUE(Unit().Timer1.isActive());
}

TEST_F(RemainOnlineTest, TheTimerFetchesWhileActiveAndTheHangUpStopsIt) {
    Activate();
    EXPECT_EQ(Unit().Timer1.interval(), 1000);
    QStringList seen;
    ServeUntil([&] { return (seen = sim.requestLines()).size() >= 2; });
    EXPECT_EQ(seen, (QStringList{QStringLiteral("GET /keep"), QStringLiteral("GET /keep")}));

    SwitchOffRemainOnline();
    EXPECT_FALSE(Unit().Timer1.isActive());
    EXPECT_FALSE(Unit().Controls.Active);
    TRegistry reg;
    EXPECT_FALSE(Product(reg).ReadBool(QStringLiteral("RemainOnlineActive")));
    sim.requests(true);
    ServeFor(1500);
    EXPECT_TRUE(sim.requestLines().isEmpty());
}

TEST_F(RemainOnlineTest, NothingIsFetchedWhileTheDialogIsOpen) {
    Activate();
    DialogBusy(TDialog::RemainOnline) = true;
    RemainOnlineTimer();
    EXPECT_TRUE(Unit().Timer1.isActive());
    DialogBusy(TDialog::RemainOnline) = false;
    EXPECT_TRUE(sim.requestLines().isEmpty());
}

TEST_F(RemainOnlineTest, ASlowPageIsNotAskedForAgainWhileItLoads) {
    sim.control(QStringLiteral("delay"), {{QStringLiteral("ms"), QStringLiteral("2500")},
                                          {QStringLiteral("path"), QStringLiteral("/keep")}});
    Activate();
    bool nestedRan = false;
    DuringTheFetch([&] {
        EXPECT_FALSE(Unit().Timer1.isActive());
        // Saving meanwhile arms the timer again; neither its ticks nor a direct one join the fetch.
        SaveRemainOnline(Unit().Controls);
        RemainOnlineTimer();
        nestedRan = true;
    });
    RemainOnlineTimer();
    EXPECT_TRUE(nestedRan);
    EXPECT_EQ(sim.requestLines(), QStringList{QStringLiteral("GET /keep")});
    EXPECT_TRUE(Unit().Timer1.isActive());
    EXPECT_FALSE(Unit().Fetching);
}

TEST_F(RemainOnlineTest, AHangUpDuringTheFetchLeavesTheTimerOff) {
    sim.control(QStringLiteral("delay"), {{QStringLiteral("ms"), QStringLiteral("1500")},
                                          {QStringLiteral("path"), QStringLiteral("/keep")}});
    Activate();
    DuringTheFetch([] { SwitchOffRemainOnline(); });
    RemainOnlineTimer();
    EXPECT_FALSE(Unit().Timer1.isActive());
    EXPECT_FALSE(Unit().Controls.Active);
}

TEST_F(RemainOnlineTest, AFailingPageIsSwallowedAndTriedAgainNextTick) {
    Activate(QStringLiteral("/missing"));
    RemainOnlineTimer();
    EXPECT_TRUE(Unit().Timer1.isActive());
    EXPECT_TRUE(ui.shown.empty());
    const QStringList seen = sim.requestLines();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.front(), QStringLiteral("GET /missing"));
}

} // namespace
} // namespace kx
