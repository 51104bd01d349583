// Helper of status-proxy.sh: the settings store of a Kestrix that polls the router simulator every
// second and serves its status proxy on a given port.
//   kx_status_proxy_bench prepare ROUTER_PORT PROXY_PORT
// HOME and XDG_CONFIG_HOME choose the store, as for the monitor.

#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"
#include "tests/support/MonitorSeed.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4 || std::strcmp(argv[1], "prepare") != 0) {
        std::fprintf(stderr, "usage: kx_status_proxy_bench prepare ROUTER_PORT PROXY_PORT\n");
        return 2;
    }
    try {
        kx::test::SeedMonitorSettings(std::atoi(argv[2]));
        kx::TRegistry reg;
        reg.OpenKey(QString::fromLatin1(kx::ProductKey), true);
        reg.WriteBool(QStringLiteral("Sounds"), false);
        reg.WriteBool(QStringLiteral("Errors"), false);
        reg.OpenKey(kx::ProductSubKey(QLatin1String(kx::keys::StatusProxy)), true);
        reg.WriteBool(QStringLiteral("Active"), true);
        reg.WriteString(QStringLiteral("Port"), QString::fromLocal8Bit(argv[3]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kx_status_proxy_bench: the settings store could not be prepared: %s\n",
                     e.what());
        return 1;
    }
    return 0;
}
