// The tray menu stays usable while a status cycle waits for a router that answers late.

#include "tests/core/ExecutorFixture.h"

#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/TrayShown.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "monitor/core/tray/TrayMenu.h"
#include "tests/support/PeerProcess.h"

#include <QTimer>

namespace kx::test {

TEST_F(ExecutorFixture, MenuWorksWhileACycleWaitsInASlowFetch) {
    RouterSim sim({QStringLiteral("--pages"), RouterSim::pages(QStringLiteral("verlane-br-7")),
                   QStringLiteral("--status"), QStringLiteral("/status.htm"), QStringLiteral("--page"),
                   QStringLiteral("pppoe-online")});
    sim.control(QStringLiteral("delay"), {{QStringLiteral("ms"), QStringLiteral("1500")}});
    UseRouter(sim.address());
    UseProfile(QStringLiteral("status.htm"));
    StartupUnit().FirstCheck = 1;
    env.writeFile(QStringLiteral("program/Kestrix.ini"), "[Script-S]\r\nLine-1=x\r\n");
    SetTrayMenuCaptions();

    int dialogsDuringCycle = 0;
    RegisterDialog(TDialog::FTP, [&](const TDialogPreset&) {
        dialogsDuringCycle += StatusCycleUnit().CycleRunning ? 1 : 0;
        return 0;
    });
    bool cycleWaited = false;
    QTimer::singleShot(300, [&] {
        cycleWaited = StatusCycleUnit().CycleRunning;
        UpdateScripts();
        Mode1Click();
        LaunchDialogRow(TDialog::FTP);
        UpdateMenu();
    });
    CheckRouterStatus(0);
    RegisterDialog(TDialog::FTP, {});

    EXPECT_TRUE(cycleWaited);
    EXPECT_EQ(dialogsDuringCycle, 1);
    EXPECT_FALSE(DialogBusy(TDialog::FTP));
    EXPECT_EQ(TrayShownUnit().Menu.Mode1.Caption, Language().Menu_RunMode);
    ASSERT_EQ(TrayShownUnit().Menu.ScriptItems.size(), 1u);
    EXPECT_TRUE(sim.requestLines().contains(QStringLiteral("GET /status.htm")));
}

} // namespace kx::test
