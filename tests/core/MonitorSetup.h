#pragma once
// What a test needs to run a real Kestrix process against the router simulator: the program in
// the test's own program folder, the default router serving its online page, and settings that
// poll it every second without opening the settings window.

#include "common/SharedRoutines.h"
#include "monitor/core/settings/SettingsStore.h"
#include "platform/Registry.h"
#include "tests/support/MonitorSeed.h"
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

} // namespace kx::test
