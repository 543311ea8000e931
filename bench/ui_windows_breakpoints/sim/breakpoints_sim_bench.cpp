// breakpoints_sim_bench.cpp: the breakpoint window on the simulated
// Cortex-M3 as the program runs it: the device thread processes the jobs and
// the event worker delivers the device's events on the GUI thread.
//   - hits per second of a breakpoint whose condition is answered false
//     (halt, decision, resume), beside the same loop driven the way the
//     end-to-end tests drive it (jobs and events pumped every 2 ms);
//   - a check-box click in the window to the window refreshed with the
//     device's new state;
//   - restoring 256 code-breakpoint lines of a user file.
// The quick form (bench_quick.h) runs each once, the hits over 0.2 s.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>
#include <memory>

#include "app/wiring.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "common/bench_quick.h"
#include "common/device_jobs.h"
#include "common/firmware.h"
#include "core/corehost.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/probelib.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/msgcatalog.h"
#include "proginfo/proginfo.h"
#include "state/bpops.h"
#include "ui/windows/breakpoints/bpwindow.h"

namespace {

struct Counter : CDeviceEventListener {
  Counter() { DEVEVT_AddListener(this); }
  ~Counter() override { DEVEVT_RemoveListener(this); }
  int connects = 0, halts = 0, resets = 0;
  void OnDeviceConnectDone(CONNECT_MODES) override { ++connects; }
  void OnDeviceHaltDone(U64, HALT_REASONS) override { ++halts; }
  void OnDeviceResetDone(U64, RESET_MODES) override { ++resets; }
};

// The simulated target connected, the demo program downloaded and reset,
// with or without the device thread (without: the caller pumps).
struct Target {
  std::string elf = testcommon::FirmwareFile("demo_cm3_O0_dw5", ".elf");
  std::unique_ptr<CDeviceEventWorker> worker;
  std::unique_ptr<CDevice> device;
  Counter events;
  U64 step = 0;
  bool threaded;
  bool ok = false;

  explicit Target(bool withThread) : threaded(withThread) {
    COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
    COREHOST_SelectInputs()->Interactive = false;
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    if (COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c) != 0 || APP_InitCorePlugin(&c) != 0) return;
    APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
    DEVEVT_ResetRing();
    PROBELIB_ResetForTest(ZELTA_BIN_DIR);
    if (PROBELIB_LoadOptional() != 1 || ELF_Open(QString::fromStdString(elf)) != 0) return;
    step = testcommon::NmSymbol(elf, "demo_loop_step");
    if (threaded) worker = std::make_unique<CDeviceEventWorker>();
    device = std::make_unique<CDevice>(threaded);
    device->SetConfigParam(DCP_DEVICE_NAME, "VexoSim-CM3");
    Post(JT_CONNECT, CM_DOWNLOAD_RESET);
    if (!Run([&] { return events.connects == 1; })) return;
    const std::vector<U8> bin = testcommon::FileBytes(testcommon::FirmwareFile("demo_cm3_O0_dw5", ".bin"));
    device->BeginDownload();
    device->WriteMem(0, (U32)bin.size(), 0x4000, 0, MA_CODE | MA_ALLOW_TARGET, nullptr, bin.data());
    device->EndDownload(true);
    Post(JT_RESET, RM_RESET_HALT);
    ok = Run([&] { return events.resets == 1; });
  }
  ~Target() {
    if (device) device->Disconnect();
    Pump();
    device.reset();
    worker.reset();
    DEVEVT_ResetRing();
    ELF_Close();
    APP_DeinitCorePlugin();
  }
  void Post(int type, U64 p0 = 0) { testcommon::PostJob(*device, type, p0, 0); }
  // Without the device thread: the test harness's pass (jobs, events, Qt).
  void Pump() {
    if (threaded || !device) return;
    device->ProcessJobs();
    for (;;) {
      DEVEVT_EVENT e;
      DEVEVT_PopEvent(&e);
      if (!e.code) break;
      DEVEVT_DispatchEvent(&e);
    }
  }
  bool Run(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      Pump();
      if (done()) return true;
      if (threaded) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      else QTest::qWait(2);
    }
    return done();
  }
};

// One breakpoint on demo_loop_step whose condition is always false: every
// pass halts, the window decides, the device resumes.
void FalseConditionHits(benchmark::State& state, bool threaded) {
  Target t(threaded);
  if (!t.ok) {
    state.SkipWithError("simulated target not ready");
    return;
  }
  CBreakpointWindow window(nullptr);
  PendingBreakpointJobs = 0;
  BP_PostSetBP(t.step, BP_STATE_ON, BP_TYPE_ANY);
  t.Run([] { return PendingBreakpointJobs == 0; });
  window.Refresh();
  CBreakpoint bp = window.GetBreakpointAtAddr(t.step);
  bp.Condition = QStringLiteral("g_loop_counter == 0xFFFFFFF0");
  window.UpdateBreakpoint(bp);
  double hits = 0, seconds = 0;
  const int runMs = benchquick::Pick(2000, 200);
  for (auto _ : state) {
    const U64 before = t.device->BpListGet(t.step).HitCnt;
    const int halts = t.events.halts;
    t.Post(JT_CONTINUE, 0);
    QElapsedTimer clock;
    clock.start();
    t.Run([&] { return clock.elapsed() >= runMs; }, runMs + 1000);
    const double s = clock.elapsed() / 1000.0;
    // Hits while the halt below takes effect are not the window's.
    const U64 after = t.device->BpListGet(t.step).HitCnt;
    t.Post(JT_HALT);
    t.Run([&] { return t.events.halts > halts; });
    hits += (double)(after - before);
    seconds += s;
  }
  state.counters["hits_per_s"] = seconds > 0 ? hits / seconds : 0;
  PendingBreakpointJobs = 0;
}
void BM_FalseConditionProgram(benchmark::State& state) { FalseConditionHits(state, true); }
void BM_FalseConditionHarness(benchmark::State& state) { FalseConditionHits(state, false); }
BENCHMARK(BM_FalseConditionProgram)->Iterations(benchquick::Iterations(3))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FalseConditionHarness)->Iterations(benchquick::Iterations(3))->Unit(benchmark::kMillisecond);

// The window's part of one hit: the decision alone (condition read through
// the device, answered false), with the target halted at the breakpoint.
void BM_DecideHit(benchmark::State& state) {
  Target t(true);
  if (!t.ok) {
    state.SkipWithError("simulated target not ready");
    return;
  }
  CBreakpointWindow window(nullptr);
  PendingBreakpointJobs = 0;
  BP_PostSetBP(t.step, BP_STATE_ON, BP_TYPE_ANY);
  t.Run([] { return PendingBreakpointJobs == 0; });
  window.Refresh();
  CBreakpoint bp = window.GetBreakpointAtAddr(t.step);
  bp.Condition = QStringLiteral("g_loop_counter == 0xFFFFFFF0");
  window.UpdateBreakpoint(bp);
  for (auto _ : state) benchmark::DoNotOptimize(window.DecideHit(t.step));
  PendingBreakpointJobs = 0;
}
BENCHMARK(BM_DecideHit)->Unit(benchmark::kMicrosecond);

// A click on a breakpoint row's check box until the window shows the new
// state the device reports.
void BM_CheckBoxClickToRefresh(benchmark::State& state) {
  Target t(true);
  if (!t.ok) {
    state.SkipWithError("simulated target not ready");
    return;
  }
  CBreakpointWindow window(nullptr);
  window.resize(800, 500);
  window.show();
  PendingBreakpointJobs = 0;
  BP_PostSetBP(t.step, BP_STATE_ON, BP_TYPE_ANY);
  t.Run([] { return PendingBreakpointJobs == 0; });
  window.Refresh();
  CBreakpointsDataModel* model = window.BreakpointsModel;
  // Break.Enable and Break.Disable as their handlers carry them out.
  QObject context;
  for (I32 id : {(I32)CMD_BREAK_ENABLE, (I32)CMD_BREAK_DISABLE}) {
    if (!CMD_GetAction(id)) CMD_BindAction(id, new QAction(&context));
    CMD_SetEnabled(id, true);
    CMD_ConnectSlot(id, &context, [id] {
      BP_PostSetBP(BP_GetAddressOfText(CMD_GetArgs(id).value(0)), id == CMD_BREAK_ENABLE ? BP_STATE_ON : BP_STATE_DISABLED,
                   BP_TYPE_ANY);
    }, false);
  }
  for (auto _ : state) {
    const QModelIndex row = model->index(0, 0);
    const bool wasOn = model->data(row, Qt::CheckStateRole).toInt() == Qt::Checked;
    const U8 want = wasOn ? BP_STATE_DISABLED : BP_STATE_ON;
    model->setData(row, wasOn ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    t.Run([&] {
      return t.device->BpListGet(t.step).State == want &&
             (model->data(model->index(0, 0), Qt::CheckStateRole).toInt() == Qt::Checked) == (want == BP_STATE_ON);
    });
    QCoreApplication::processEvents();
  }
  PendingBreakpointJobs = 0;
}
BENCHMARK(BM_CheckBoxClickToRefresh)->Iterations(benchquick::Iterations(20))->Unit(benchmark::kMillisecond);

// 256 address lines of a user file read into the window, each waited for.
void BM_Restore256(benchmark::State& state) {
  Target t(true);
  if (!t.ok) {
    state.SkipWithError("simulated target not ready");
    return;
  }
  CBreakpointWindow window(nullptr);
  QStringList lines;
  for (int i = 0; i < DEVICE_BP_MAX; i++) {
    CBreakpoint bp;
    bp.Address = 0x400 + 2 * (U64)i;
    bp.State = BP_STATE_ON;
    lines << bp.ToUserFileLine();
  }
  for (auto _ : state) {
    PendingBreakpointJobs = 0;
    for (const QString& line : lines) window.RestoreBreakpointLine(line);
    t.Run([] { return PendingBreakpointJobs == 0; });
    window.Refresh();
    state.PauseTiming();
    if (t.device->GetBPCount() != DEVICE_BP_MAX) state.SkipWithError("not every breakpoint reached the device");
    window.ClearAllBreakpoints();
    t.Run([&] { return PendingBreakpointJobs == 0 && t.device->GetBPCount() == 0; });
    state.ResumeTiming();
  }
  PendingBreakpointJobs = 0;
}
BENCHMARK(BM_Restore256)->Iterations(benchquick::Iterations(3))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  APP_GuiThreadId = QThread::currentThreadId();
  MSG_Init();
  APP_InstallServices();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
