// power_window_bench.cpp: the power sampling window of the program (the real
// main window and wiring) on the simulated Cortex-M3 at the simulator's
// highest rate, 100 kHz, while the timeline program runs for the given
// number of seconds:
//   - samples stored against the samples the stamps say were delivered
//     (the stamps count the probe's samples, so a lost read shows as a gap),
//     and the number of steps between neighbours other than 10 us;
//   - the GUI thread's share of the run (its CPU time over the wall time).
#include <benchmark/benchmark.h>

#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <ctime>

#include "common/bench_app.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "project/sysvar.h"
#include "windows/timeline/powermodel.h"
#include "windows/timeline/powerwindow.h"

namespace {

double PowerBenchThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

bool PowerBenchHaltAtMain() {
  const std::string elf = testcommon::FirmwareFile("timeline_cm3", ".elf");
  if (!benchapp::PrepareSimSession(CORE_ID_CORTEX_M3, elf, "VexoSim-CM3", false)) return false;
  CMainWindow* w = GetMainWindow();
  QSignalSpy complete(w, &CMainWindow::StartupComplete);
  benchapp::Run("Debug.Start");
  return QTest::qWaitFor([&] { return complete.count() >= 1 && GetDevice()->IsHalted(); }, 60000);
}

void BM_PowerSampling100kHz(benchmark::State& state) {
  const int seconds = (int)state.range(0);
  if (!PowerBenchHaltAtMain()) {
    state.SkipWithError("no halt at main of the timeline program on the simulated target");
    return;
  }
  benchapp::Run("Window.Show", {QStringLiteral("Power Sampling")});
  CPowerSamplingWindow* window = CPowerSamplingWindow::Existing();
  if (!window || !APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, 100000, false)) {
    state.SkipWithError("power sampling window not ready");
    return;
  }
  CDevice* d = GetDevice();
  for (auto _ : state) {
    window->Clear();
    const double cpu0 = PowerBenchThreadCpu();
    const auto start = std::chrono::steady_clock::now();
    benchapp::Run("Debug.Continue");
    QTest::qWait(seconds * 1000);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = PowerBenchThreadCpu() - cpu0;
    // Sampling off: the stop's read fetches what the probe still holds.
    APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, 0, false);
    (void)QTest::qWaitFor([d] { return !d->IsPowerTraceStarted(); }, 10000);
    QTest::qWait(500);
    benchapp::Run("Debug.Halt");
    (void)QTest::qWaitFor([d] { return d->IsHalted(); }, 10000);
    const U64 n = CPowerSamplingModel::SampleCount();
    U64 gaps = 0;
    for (U64 i = 1; i < n; ++i)
      if (CPowerSamplingModel::GetSampleTime(i) - CPowerSamplingModel::GetSampleTime(i - 1) != 10000000) gaps++;
    const U64 delivered = n ? (U64)(CPowerSamplingModel::GetSampleTime(n - 1) / 10000000) + 1 : 0;
    state.SetIterationTime(wall);
    state.counters["samples"] = (double)n;
    state.counters["delivered"] = (double)delivered;
    state.counters["not_10us"] = (double)gaps;
    state.counters["gui_busy_pct"] = 100.0 * cpu / wall;
    APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, 100000, false);
  }
}

}  // namespace

BENCHMARK(BM_PowerSampling100kHz)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchapp::RunWithMainWindow(argc, argv, ZELTA_BIN_DIR); }
