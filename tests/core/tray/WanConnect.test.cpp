// The WAN item dials and hangs up through the profile's dial pages, asking first where it should.

#include "monitor/core/tray/WanConnect.h"

#include "monitor/core/base/TrayShown.h"
#include "monitor/core/forms/RemainOnline.h"
#include "tests/core/ExecutorFixture.h"
#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

class WanConnectTest : public ExecutorFixture {
protected:
    RouterSim sim{{QStringLiteral("--pages"), RouterSim::pages(QStringLiteral("verlane-br-7")),
                   QStringLiteral("--status"), QStringLiteral("/status.htm"), QStringLiteral("--page"),
                   QStringLiteral("pppoe-online.html")}};

    WanConnectTest() {
        for (const char* page : {"/dial.cgi", "/modem.cgi", "/far.cgi"})
            sim.control(QStringLiteral("route"), {{QStringLiteral("path"), QString::fromLatin1(page)},
                                                  {QStringLiteral("text"), QStringLiteral("done")}});
        UseRouter(sim.address(), QStringLiteral("admin"), QStringLiteral("secret"));
        QMutexLocker lock(&S().Shared.Lock);
        RouterProfile& p = S().Shared.Router;
        p.xDSLConnect = QStringLiteral("dial.cgi?up");
        p.xDSLDisconnect = QStringLiteral("dial.cgi?down");
        p.ModemConnect = QStringLiteral("modem.cgi?up");
        p.ModemDisconnect = QString::fromLatin1("http://%1/far.cgi?hang").arg(sim.address());
    }
};

TEST_F(WanConnectTest, TheRequestFollowsTheStateTheLineAndTheAnswers) {
    struct Case {
        const char* name;
        int prevConnState, lineType;
        bool keepOnline, ask;
        std::deque<TModalResult> answers;
        const char* request; // what the router saw; empty: nothing
        int questions;
        bool keepOnlineAfter;
    };
    const Case cases[] = {
        {"online xDSL hangs up", 4, 1, false, false, {}, "GET /dial.cgi?down", 0, false},
        {"offline xDSL dials", 2, 1, false, false, {}, "GET /dial.cgi?up", 0, false},
        {"offline modem dials", 2, 2, false, false, {}, "GET /modem.cgi?up", 0, false},
        {"a full address as it stands", 4, 2, false, false, {}, "GET /far.cgi?hang", 0, false},
        {"asked and declined", 2, 1, false, true, {TModalResult::No}, "", 1, false},
        {"asked and agreed", 2, 1, false, true, {TModalResult::Yes}, "GET /dial.cgi?up", 1, false},
        {"keep-online kept", 4, 1, true, false, {TModalResult::No}, "", 1, true},
        {"keep-online off, then asked",
         4,
         1,
         true,
         true,
         {TModalResult::Yes, TModalResult::Yes},
         "GET /dial.cgi?down",
         2,
         false},
        {"neither online nor offline", 3, 1, false, false, {}, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.requests(true);
        ui.shown.clear();
        ui.answers = c.answers;
        StatusCycleUnit().PrevConnState = c.prevConnState;
        StatusCycleUnit().LineType = c.lineType;
        frmSettings::Unit().Settings.AskBeforeDialing = c.ask;
        TrayShownUnit().Menu.RemainOnline1.Checked = c.keepOnline;
        frmRemainOnline::Unit().Controls.Active = c.keepOnline;
        Connect1Click();
        const QStringList seen = sim.requestLines();
        if (*c.request) {
            ASSERT_EQ(seen.size(), 1);
            EXPECT_EQ(seen[0], QString::fromLatin1(c.request));
        } else {
            EXPECT_TRUE(seen.isEmpty()) << seen.join(u',').toStdString();
        }
        EXPECT_EQ(static_cast<int>(ui.shown.size()), c.questions);
        EXPECT_EQ(TrayShownUnit().Menu.RemainOnline1.Checked, c.keepOnlineAfter);
    }
}

TEST_F(WanConnectTest, RouterPagesCarryTheCredentialsAndAFullAddressDoesNot) {
    StatusCycleUnit().PrevConnState = 2;
    StatusCycleUnit().LineType = 1;
    Connect1Click();
    StatusCycleUnit().PrevConnState = 4;
    StatusCycleUnit().LineType = 2;
    Connect1Click();
    const QJsonArray log = sim.requests();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(
        HeaderOf(log[0].toObject(), QStringLiteral("Authorization")).startsWith(QStringLiteral("Basic ")));
    EXPECT_TRUE(HeaderOf(log[1].toObject(), QStringLiteral("Authorization")).isEmpty());
}

} // namespace
} // namespace kx::test
