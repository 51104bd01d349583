#include "monitor/core/app/MonitorHooks.h"

#include "monitor/core/app/ProfileFiles.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/forms/Routers.h"
#include "monitor/core/logs/EventLog.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/servers/StatusProxyServer.h"

namespace kx {

void InstallMonitorHooks() {
    ExecutorHooks().LoopGuard = &StatusProxyLoopGuard;
    SetRemoteLogFetch(&FetchThroughExecutor);
    CycleHooks().ModeBlock = &RunModeBlock;
    RoutersHooks().ImportProfile = [](const QString& path, const QString& corrupted,
                                      const std::function<void()>& refresh) {
        ImportRouterProfile(path, corrupted, refresh);
    };
}

} // namespace kx
