#pragma once
// Settings and an environment for a Kestrix that a test starts: the current version, so that no
// settings window opens, and the router on a loopback port. Header-only; links kx_core.

#include "common/SharedRoutines.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kx::test {

// Stores under Key (the product key unless given) a setup of this version that polls the router
// at 127.0.0.1:RouterPort every Interval seconds.
inline void SeedMonitorSettings(int routerPort, int interval = 1,
                                const QString& key = QString::fromLatin1(ProductKey)) {
    TRegistry reg;
    reg.OpenKey(key, true);
    reg.WriteString(QStringLiteral("Version"), GetVersion());
    reg.WriteInteger(QStringLiteral("Interval"), interval);
    reg.WriteString(QStringLiteral("LanIP"), QStringLiteral("127.0.0.1"));
    reg.WriteString(QStringLiteral("LanUsername"), QString());
    reg.WriteString(QStringLiteral("LanPort"), QString::number(routerPort));
}

// Starts Program in Folder with Args, in the test's home, settings and runtime folders, offscreen.
inline bool StartMonitorProcess(QProcess& process, const QString& program, const QString& folder,
                                const QStringList& args = {}) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
        e.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    e.remove(QStringLiteral("XDG_DATA_HOME"));
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(e);
    process.setWorkingDirectory(folder);
    process.start(program, args);
    return process.waitForStarted(10000);
}

} // namespace kx::test
