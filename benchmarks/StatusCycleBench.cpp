// CPU per status cycle on a 5 KB router page, in one process.
//   kx_status_cycle_bench [--router=127.0.0.1:PORT] [Google Benchmark options]
// Without --router the page comes from memory, which measures the cycle alone (compaction, WAN
// IP, decision, tray step); with it every cycle fetches the page through the request executor
// from a router simulator on that address, whose status page must be an online Verlane page.

#include "monitor/core/app/LanguageTable.h"
#include "monitor/core/cycle/CompactText.h"
#include "monitor/core/cycle/StatusCycle.h"
#include "monitor/core/settings/RouterProfile.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/UnitState.h"
#include "monitor/core/tray/InfosState.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <benchmark/benchmark.h>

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

void BM_StatusCycle(benchmark::State& state) {
    kx::ResetAllUnits();
    UseBuiltinProfile();
    kx::frmSettings::State& s = kx::frmSettings::Unit();
    s.Startup.FirstCheck = 1;
    const QString page = FiveKilobytePage();
    if (g_router.isEmpty()) {
        kx::StatusCycleUnit().Fetch = [&page](const kx::TRequest&) { return page; };
        s.Window.Fields.RouterAddress.Text = QStringLiteral("192.168.123.254");
    } else {
        kx::StatusCycleUnit().Fetch = nullptr;
        s.Window.Fields.RouterAddress.Text = g_router.section(QLatin1Char(':'), 0, 0);
        s.Window.Fields.RouterPort.Text = g_router.section(QLatin1Char(':'), 1, 1);
    }
    kx::SetRouterAccess({s.Window.Fields.RouterAddress.Text, s.Window.Fields.RouterPort.Text, {}, {}});
    kx::StatusCycleUnit().Post = [](int) {};
    kx::CheckRouterStatus(0); // the first decided cycle writes the registry and plays its sound
    if (s.StatusText != kx::Language().Stat_xDSLonline) {
        state.SkipWithError("the router page did not read as online");
        return;
    }
    for (auto _ : state)
        kx::CheckRouterStatus(0);
    state.SetLabel(g_router.isEmpty() ? "page from memory" : "page from the router simulator");
    s.Timers.TimerCheck.SetEnabled(false);
}
// Process CPU: the transfer runs on a worker thread of the request executor.
BENCHMARK(BM_StatusCycle)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Iterations(100)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--router=", 9) == 0)
            g_router = QString::fromLocal8Bit(argv[i] + 9);
    }
    // A private home and program folder, so that the registry and the logs of the cycle stay here.
    kx::test::TempEnv env;
    kx::LoadLanguage(kx::Language());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kx::ResetAllUnits();
    return 0;
}
