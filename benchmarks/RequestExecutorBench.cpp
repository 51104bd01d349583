// One router status request through the request executor: login (a text post), the status page,
// logout, each on a fresh connection to a router simulator on 127.0.0.1.
//   kx_request_bench --router=127.0.0.1:PORT [Google Benchmark options]
// The simulator must ask for a form login at /login.cgi (user "admin", password "secret"), answer
// /logout.cgi and serve the status page at /status.htm (request-executor.sh starts it so).
// Reports CPU time of the whole process (the transfer runs on a worker thread) and the memory
// allocations (malloc, calloc, realloc) per request.

#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/request/RequestExecutor.h"
#include "monitor/core/request/RouterRequest.h"
#include "monitor/core/settings/SettingsState.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

// Every allocation of the process, C and C++ alike, passes through malloc, calloc or realloc.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
}
namespace {
std::atomic<long long> g_allocations{0};
}
extern "C" void* malloc(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}

namespace {

QString g_router; // host:port of the router simulator

void BM_RouterStatusRequest(benchmark::State& state) {
    kx::ResetAllUnits();
    kx::frmSettings::State& s = kx::frmSettings::Unit();
    s.Window.Fields.RouterAddress.Text = g_router.section(QLatin1Char(':'), 0, 0);
    s.Window.Fields.RouterPort.Text = g_router.section(QLatin1Char(':'), 1, 1);
    s.Window.Fields.RouterUser.Text = QStringLiteral("admin");
    s.Window.Fields.RouterPassword.Text = QStringLiteral("secret");
    kx::SetRouterAccess({s.Window.Fields.RouterAddress.Text, s.Window.Fields.RouterPort.Text,
                         s.Window.Fields.RouterUser.Text, s.Window.Fields.RouterPassword.Text});
    {
        QMutexLocker lock(&s.Shared.Lock);
        s.Shared.Router.StatusSite = QStringLiteral("status.htm");
        s.Shared.Router.LoginSite = QStringLiteral("login.cgi?username=[un]&password=[pw][post]");
        s.Shared.Router.LogoutSite = QStringLiteral("logout.cgi");
    }
    const kx::TRequest request = kx::RouterPageRequest(kx::RouterAccess(), QStringLiteral("status.htm"));
    QString answer;
    kx::ExecuteUrl(request, answer);
    if (answer.size() < 5000) {
        state.SkipWithError("the simulator did not answer a 5 KB status page");
        return;
    }
    const long long before = g_allocations.load();
    for (auto _ : state) {
        kx::ExecuteUrl(request, answer);
        benchmark::DoNotOptimize(answer);
    }
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before),
                                                       benchmark::Counter::kAvgIterations);
    state.counters["page_bytes"] = static_cast<double>(answer.size());
}
BENCHMARK(BM_RouterStatusRequest)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(300)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--router=", 9) == 0)
            g_router = QString::fromLocal8Bit(argv[i] + 9);
    }
    if (g_router.isEmpty()) {
        std::fprintf(stderr, "kx_request_bench: give --router=127.0.0.1:PORT of a router simulator\n");
        return 2;
    }
    // A private home and program folder, so that the registry and the logs stay here.
    kx::test::TempEnv env;
    kx::LoadLanguage(kx::Language());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kx::ResetAllUnits();
    return 0;
}
