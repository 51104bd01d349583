// A real Kestrix process (offscreen) polling the router simulator at a 1 s interval: the WAN IP
// and the state it publishes in the settings store follow the router, a silent router reads as
// no response, and monitoring resumes when the router answers again.

#include "common/SharedRoutines.h"
#include "monitor/core/tray/Settings.h"
#include "platform/Registry.h"
#include "tests/core/MonitorSetup.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RuntimeDir.h"
#include "tests/support/TestEnv.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

class MonitorProcess : public ::testing::Test {
protected:
    void SetUp() override {
        program = test::InstallKestrix(env);
        ASSERT_FALSE(program.isEmpty());
        sim = test::StartDefaultRouter();
        test::SeedMonitorSettings(sim->port());
    }
    void TearDown() override {
        monitor.kill();
        monitor.waitForFinished(5000);
    }

    void StartMonitor() { ASSERT_TRUE(test::StartMonitorProcess(monitor, program, env.root())); }

    static QString Published(const QString& name) {
        TRegistry reg;
        return reg.OpenKey(QString::fromLatin1(ProductKey), false) ? reg.ReadString(name) : QString();
    }

    // Waits (bounded) until the monitor publishes Status and CurrentIP; the milliseconds it took,
    // or -1.
    qint64 WaitFor(const QString& status, const QString& ip, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs && monitor.state() == QProcess::Running) {
            if (Published(QStringLiteral("Status")) == status &&
                (ip.isNull() || Published(QStringLiteral("CurrentIP")) == ip))
                return clock.elapsed();
            QThread::msleep(20);
        }
        return -1;
    }

    test::TempEnv env;
    test::ScopedRuntimeDir runtime{env.path(QStringLiteral("run"))};
    std::unique_ptr<test::RouterSim> sim;
    QString program;
    QProcess monitor;
};

TEST_F(MonitorProcess, FollowsTheRoutersAddressAndRecoversFromASilentRouter) {
    StartMonitor();
    // The first cycle comes three seconds after the start.
    ASSERT_GE(WaitFor(QStringLiteral("online"), QStringLiteral("84.133.20.7"), 20000), 0)
        << monitor.readAllStandardError().toStdString();

    sim->control(QStringLiteral("wanip"), {{QStringLiteral("ip"), QStringLiteral("84.1.2.3")}});
    const qint64 followed = WaitFor(QStringLiteral("online"), QStringLiteral("84.1.2.3"), 10000);
    ASSERT_GE(followed, 0);
    RecordProperty("WanIpFollowedMs", static_cast<int>(followed));

    sim->control(QStringLiteral("page"), {{QStringLiteral("name"), QStringLiteral("pppoe-offline")}});
    ASSERT_GE(WaitFor(QStringLiteral("offline"), QStringLiteral("0.0.0.0"), 10000), 0);
    sim->control(QStringLiteral("page"), {{QStringLiteral("name"), QStringLiteral("pppoe-online")}});
    ASSERT_GE(WaitFor(QStringLiteral("online"), QStringLiteral("84.1.2.3"), 10000), 0);

    // Silent: every connection is dropped. The fifth cycle without a page is "no response".
    sim->control(QStringLiteral("fail"), {{QStringLiteral("count"), QStringLiteral("100000")},
                                          {QStringLiteral("code"), QStringLiteral("drop")}});
    ASSERT_GE(WaitFor(QStringLiteral("error"), QStringLiteral("84.1.2.3"), 60000), 0);

    // The router answers again (after one more dropped request).
    sim->control(QStringLiteral("fail"), {{QStringLiteral("count"), QStringLiteral("1")},
                                          {QStringLiteral("code"), QStringLiteral("drop")}});
    ASSERT_GE(WaitFor(QStringLiteral("online"), QStringLiteral("84.1.2.3"), 20000), 0);
    EXPECT_EQ(monitor.state(), QProcess::Running);
}

} // namespace
} // namespace kx
