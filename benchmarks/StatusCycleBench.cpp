// CPU per status cycle on a router page, in one process.
//   kx_status_cycle_bench [--router=127.0.0.1:PORT] [Google Benchmark options]
//   kx_status_cycle_bench --router=127.0.0.1:PORT --cycles=N
// Without --router the page is 5 KB from memory, which measures the cycle alone (compaction, WAN
// IP, decision, tray step); with it every cycle fetches the page through the request executor
// from a router simulator on that address, whose status page must be an online Verlane page, and
// a bare libcurl GET of the same page (fresh connection, body dropped) is measured beside it as
// the floor. With --cycles it runs N cycles without the benchmark library (for callgrind and
// for counting the bytes a cycle pulls).

#include "monitor/core/base/InfosState.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/StartupFlags.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/request/CompactText.h"
#include "monitor/core/settings/RouterProfile.h"
#include "monitor/core/settings/SettingsState.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

QString g_router; // host:port of a router simulator, empty: the page from memory

// A status page of the default router family, padded with further table rows to 5 KB.
QString FiveKilobytePage() {
    QString rows;
    for (int i = 0; rows.size() < 4300; ++i)
        rows += QStringLiteral("<TR><TD>Port %1 packets</TD><TD ALIGN=CENTER>%2</TD></TR>\r\n")
                    .arg(i)
                    .arg(i * 7919);
    return QStringLiteral("<HTML><HEAD><TITLE>Verlane BR-7 - Status</TITLE></HEAD><BODY BGCOLOR=#FFFFFF>\r\n"
                          "<TABLE BORDER=1 CELLPADDING=3>\r\n"
                          "<TR><TD>Connection Type</TD><TD ALIGN=CENTER>PPPoE</TD></TR>\r\n"
                          "<TR><TD>IP Address</TD><TD ALIGN=CENTER>84.133.20.7</TD></TR>\r\n"
                          "<TR><TD>Connection Time</TD><TD ALIGN=CENTER>01:02:03</TD></TR>\r\n") +
           rows + QStringLiteral("</TABLE></BODY></HTML>\r\n");
}

void UseBuiltinProfile() {
    kx::RouterProfile p = kx::BuiltinRouterProfile();
    for (QString* marker : {&p.BeforeIP, &p.AfterIP, &p.NotOnlineCheck, &p.IsOnlineCheck, &p.IsDSLCheck,
                            &p.IsStaticCheck, &p.IsDynamicCheck, &p.IsDynamicOffline, &p.IsDynamicReconf,
                            &p.IsUnreachCheck, &p.IsDialing, &p.IsError})
        *marker = kx::CompactText(*marker);
    kx::frmSettings::State& s = kx::frmSettings::Unit();
    QMutexLocker lock(&s.Shared.Lock);
    s.Shared.Router = p;
}

// The monitor as the running program has it, polling the router simulator or the page in memory.
bool SetUpCycle(const QString& page) {
    kx::ResetAllUnits();
    UseBuiltinProfile();
    kx::frmSettings::State& s = kx::frmSettings::Unit();
    kx::StartupUnit().FirstCheck = 1;
    if (g_router.isEmpty()) {
        kx::StatusCycleUnit().Fetch = [page](const kx::TRequest&) { return page; };
        s.Window.Fields.RouterAddress.Text = QStringLiteral("192.168.123.254");
    } else {
        kx::StatusCycleUnit().Fetch = nullptr;
        s.Window.Fields.RouterAddress.Text = g_router.section(QLatin1Char(':'), 0, 0);
        s.Window.Fields.RouterPort.Text = g_router.section(QLatin1Char(':'), 1, 1);
    }
    kx::SetRouterAccess({s.Window.Fields.RouterAddress.Text, s.Window.Fields.RouterPort.Text, {}, {}});
    kx::StatusCycleUnit().Post = [](int) {};
    kx::CheckRouterStatus(0); // the first decided cycle writes the registry and plays its sound
    return kx::StatusCycleUnit().StatusText == kx::Language().Stat_xDSLonline;
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_StatusCycle(benchmark::State& state) {
    const QString page = FiveKilobytePage();
    if (!SetUpCycle(page)) {
        state.SkipWithError("the router page did not read as online");
        return;
    }
    const long faults = MinorFaults();
    for (auto _ : state)
        kx::CheckRouterStatus(0);
    state.counters["page_faults"] =
        benchmark::Counter(static_cast<double>(MinorFaults() - faults), benchmark::Counter::kAvgIterations);
    state.SetLabel(g_router.isEmpty() ? "page from memory" : "page from the router simulator");
    kx::StatusCycleUnit().TimerCheck.SetEnabled(false);
}

size_t Drop(char*, size_t size, size_t count, void*) {
    return size * count;
}

// What any program pays for the page: one libcurl GET on a fresh connection, the body dropped.
void BM_LibcurlFloor(benchmark::State& state) {
    if (g_router.isEmpty()) {
        state.SkipWithError("needs --router");
        return;
    }
    const QByteArray url = "http://" + g_router.toLatin1() + "/status.htm";
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Drop);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const long faults = MinorFaults();
    for (auto _ : state)
        curl_easy_perform(curl);
    state.counters["page_faults"] =
        benchmark::Counter(static_cast<double>(MinorFaults() - faults), benchmark::Counter::kAvgIterations);
    curl_easy_cleanup(curl);
}
BENCHMARK(BM_LibcurlFloor)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Iterations(100)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// A page too big to be read whole is no online page; its cycles still count.
int RunCycles(int cycles) {
    const bool online = SetUpCycle(FiveKilobytePage());
    for (int i = 0; i < cycles; ++i)
        kx::CheckRouterStatus(0);
    std::printf("%d cycles after the first, %s\n", cycles, online ? "online page" : "no online page");
    return 0;
}
BENCHMARK(BM_StatusCycle)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Iterations(100)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int cycles = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--router=", 9) == 0)
            g_router = QString::fromLocal8Bit(argv[i] + 9);
        else if (std::strncmp(argv[i], "--cycles=", 9) == 0)
            cycles = std::atoi(argv[i] + 9);
    }
    // A private home and program folder, so that the registry and the logs of the cycle stay here.
    kx::test::TempEnv env;
    kx::LoadLanguage(kx::Language());
    if (cycles >= 0) {
        const int code = RunCycles(cycles);
        kx::ResetAllUnits();
        return code;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kx::ResetAllUnits();
    return 0;
}
