#pragma once
// What a test needs to run a real Kestrix process against the router simulator: the program in
// the test's own program folder, the default router serving its online page, and settings that
// poll it every second without opening the settings window.

#include "common/SharedRoutines.h"
#include "monitor/core/tray/Settings.h"
#include "platform/Registry.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/MonitorSeed.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/RuntimeDir.h"
#include "tests/support/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace kx::test {

// Copies the Kestrix binary (KX_KESTRIX of the test target) into Env's program folder.
inline QString InstallKestrix(const TempEnv& env) {
    const QString program = env.programFolder() + QStringLiteral("Kestrix");
    if (!QFile::copy(QStringLiteral(KX_KESTRIX), program))
        return QString();
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

inline std::unique_ptr<RouterSim> StartDefaultRouter() {
    return std::make_unique<RouterSim>(
        QStringList{QStringLiteral("--pages"), RouterSim::pages(QStringLiteral("verlane-br-7")),
                    QStringLiteral("--status"), QStringLiteral("/status.htm"), QStringLiteral("--page"),
                    QStringLiteral("pppoe-online.html")});
}

#ifdef KX_DDNS_PEER
// A real Kestrix (started by the test) against the router simulator and the scripted dynamic-DNS
// server, with sounds and error boxes off; each test seeds its targets first.
class MonitorWithDdnsPeer : public ::testing::Test {
protected:
    void SetUp() override {
        program = InstallKestrix(env);
        ASSERT_FALSE(program.isEmpty());
        sim = StartDefaultRouter();
        ddns = std::make_unique<PeerProcess>(
            QStringLiteral(KX_PYTHON3),
            QStringList{QStringLiteral(KX_DDNS_PEER), QStringLiteral("--log"), LogPath()});
        SeedMonitorSettings(sim->port());
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(ProductKey), true));
        reg.WriteBool(QStringLiteral("Sounds"), false);
        reg.WriteBool(QStringLiteral("Errors"), false);
    }
    void TearDown() override {
        monitor.kill();
        monitor.waitForFinished(5000);
    }

    void StartMonitor() { ASSERT_TRUE(StartMonitorProcess(monitor, program, env.root())); }
    QString LogPath() const { return env.path(QStringLiteral("ddns.log")); }
    // What the dynamic-DNS server received, oldest first.
    QList<QJsonObject> Requests() const { return ReadJsonLines(LogPath()); }
    // Waits (bounded) until the server has received Count requests.
    bool WaitForRequests(qsizetype count, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs && monitor.state() == QProcess::Running) {
            if (Requests().size() >= count)
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    FreshUnits units;
    TempEnv env;
    ScopedRuntimeDir runtime{env.path(QStringLiteral("run"))};
    std::unique_ptr<RouterSim> sim;
    std::unique_ptr<PeerProcess> ddns;
    QString program;
    QProcess monitor;
};
#endif

} // namespace kx::test
