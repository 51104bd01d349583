#pragma once
// What a test needs to run a real Kestrix process against the router simulator: the program in
// the test's own program folder, the default router serving its online page, and settings that
// poll it every second without opening the settings window.

#include "common/SharedRoutines.h"
#include "monitor/core/settings/SettingsStore.h"
#include "platform/Registry.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/TestEnv.h"

#include <QFile>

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

// The current version, so that no settings window opens; the default router profile on RouterPort.
inline void SeedMonitorSettings(int routerPort) {
    TRegistry reg;
    reg.OpenKey(QString::fromLatin1(ProductKey), true);
    reg.WriteString(QStringLiteral("Version"), GetVersion());
    reg.WriteInteger(QStringLiteral("Interval"), 1);
    reg.WriteString(QStringLiteral("LanIP"), QStringLiteral("127.0.0.1"));
    reg.WriteString(QStringLiteral("LanUsername"), QString());
    reg.WriteString(QStringLiteral("LanPort"), QString::number(routerPort));
}

} // namespace kx::test
