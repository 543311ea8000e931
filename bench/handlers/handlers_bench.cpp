// handlers_bench.cpp: the real main window offscreen on the simulated probe:
// the processor time Window.WaitForUpdateComplete spends while a window
// stays busy for 2 s, and Target.ReadMemory and Target.SaveMemory of
// 256 KiB read from the target each time (the GUI thread is blocked for the
// whole command). The quick form (bench_quick.h) waits 0.2 s instead of 2 s.
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <ctime>
#include <memory>

#include "app/wiring.h"
#include "common/bench_app.h"
#include "handlers_bench.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/probelib.h"
#include "foundation/app/appenv.h"
#include "foundation/app/msgcatalog.h"
#include "ui/framework/window.h"
#include "ui/mainwindow/mainwindow.h"

namespace {

// A window that says it is updating until told otherwise.
class CBusyWindow : public CWindow {
 public:
  explicit CBusyWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Busy")) {}
  bool IsUpdating() const override { return busy; }
  bool busy = true;
};

// How long the waits below last: 2 s, or 0.2 s in the quick form.
int _WaitMs() { return benchquick::Pick(2000, 200); }

double _CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

bool _Connect() {
  CDevice* d = GetDevice();
  if (d->IsConnected()) return true;
  COREHOST_SelectInputs()->Interactive = false;
  CORE_PLUGIN_CONFIG c{};
  if (COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c) != 0 || APP_InitCorePlugin(&c) != 0) return false;
  if (d->SetConfigParam(DCP_DEVICE_NAME, "VexoSim-CM3") != 0) return false;
  DEVICE_JOB job{};
  job.JobType = JT_CONNECT;
  job.Param0 = CM_ATTACH_HALT;
  if (d->ScheduleJob(&job, 3) < 0) return false;
  return QTest::qWaitFor([d] { return d->IsConnected() && d->IsHalted(); }, 20000);
}

// Processor time of a 2 s wait, as a share of one core.
void BM_WaitForUpdateComplete2s(benchmark::State& state) {
  CMainWindow* w = GetMainWindow();
  CBusyWindow busy(w);
  w->windows << &busy;
  const I32 id = CMD_FindByName(QStringLiteral("Window.WaitForUpdateComplete"));
  double share = 0;
  for (auto _ : state) {
    const double cpu = _CpuSeconds();
    QElapsedTimer t;
    t.start();
    CMD_Execute(id, {QString::number(_WaitMs())});
    share = (_CpuSeconds() - cpu) / (t.nsecsElapsed() / 1e9);
  }
  w->windows.removeAll(&busy);
  state.counters["cpu_share_of_core"] = share;
}
BENCHMARK(BM_WaitForUpdateComplete2s)->Iterations(benchquick::Iterations(3))->Unit(benchmark::kMillisecond);

void BM_ReadMemory256K(benchmark::State& state) {
  if (!_Connect()) {
    state.SkipWithError("no simulated target");
    return;
  }
  const I32 id = CMD_FindByName(QStringLiteral("Target.ReadMemory"));
  for (auto _ : state) {
    BENCH_ForgetCache(state);
    CMD_Execute(id, {QStringLiteral("0"), QStringLiteral("0x40000")});
    if (CMD_GetResult(id) != 0x40000) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(state.iterations() * 0x40000);
}
BENCHMARK(BM_ReadMemory256K)->Unit(benchmark::kMillisecond);

void BM_SaveMemory256K(benchmark::State& state) {
  if (!_Connect()) {
    state.SkipWithError("no simulated target");
    return;
  }
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/flash.bin");
  const I32 id = CMD_FindByName(QStringLiteral("Target.SaveMemory"));
  for (auto _ : state) {
    BENCH_ForgetCache(state);
    CMD_Execute(id, {path, QStringLiteral("0"), QStringLiteral("0x40000")});
    if (!CMD_GetError(id).isEmpty()) state.SkipWithError(CMD_GetError(id).toUtf8().constData());
  }
  state.SetBytesProcessed(state.iterations() * 0x40000);
}
BENCHMARK(BM_SaveMemory256K)->Unit(benchmark::kMillisecond);

// Processor time of a 2 s Util.Sleep, as a share of one core.
void BM_UtilSleep2s(benchmark::State& state) {
  double share = 0;
  for (auto _ : state) {
    const double cpu = _CpuSeconds();
    QElapsedTimer t;
    t.start();
    CMD_Execute(CMD_FindByName(QStringLiteral("Util.Sleep")), {QString::number(_WaitMs())});
    share = (_CpuSeconds() - cpu) / (t.nsecsElapsed() / 1e9);
  }
  state.counters["cpu_share_of_core"] = share;
}
BENCHMARK(BM_UtilSleep2s)->Iterations(benchquick::Iterations(3))->Unit(benchmark::kMillisecond);

// Processor time of Process.Exec waiting 2 s for a program (the task's
// thread included), as a share of one core.
void BM_ProcessExecWait2s(benchmark::State& state) {
  const I32 id = CMD_FindByName(QStringLiteral("Process.Exec"));
  double share = 0;
  for (auto _ : state) {
    const double cpu = _CpuSeconds();
    QElapsedTimer t;
    t.start();
    CMD_Execute(id, {QStringLiteral("sleep"), QString::number(_WaitMs() / 1000.0), QStringLiteral("10000")});
    share = (_CpuSeconds() - cpu) / (t.nsecsElapsed() / 1e9);
    if (!CMD_GetError(id).isEmpty()) state.SkipWithError(CMD_GetError(id).toUtf8().constData());
  }
  state.counters["cpu_share_of_core"] = share;
}
BENCHMARK(BM_ProcessExecWait2s)->Iterations(benchquick::Iterations(3))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchapp::RunWithMainWindow(argc, argv, ZELTA_BIN_DIR); }
