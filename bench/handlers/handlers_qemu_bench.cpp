// handlers_qemu_bench.cpp: Target.ReadMemory and Target.SaveMemory of
// 256 KiB of flash on QEMU through the GDB back-end, beside gdb-multiarch's
// `dump binary memory` of the same range on a twin QEMU (timed by gdb's own
// clock, without its start-up and connection).
// The GUI thread is blocked for the whole command.
// Also an instruction step, a source-line step and a continue to a
// breakpoint through the main window's device (job posted on the GUI
// thread, its result back on the GUI thread) beside gdb-multiarch over MI
// on the same QEMU, each waiting for every answer.
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "commands/cmdrun.h"
#include "handlers_bench.h"
#include "commands/cmdtable.h"
#include "common/firmware.h"
#include "common/gdb_mi.h"
#include "common/gdb_timed.h"
#include "common/qemu_gdb.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/devevt.h"
#include "device/devlistener.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"

extern char** environ;

namespace {

std::vector<std::string> _QemuArgs(const std::string& elf) {
  return {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor", "none",
          "-serial", "none", "-nodefaults", "-kernel", elf};
}

std::string _Elf() { return testcommon::FirmwareFile("demo_cm3_O0_dw5", ".elf"); }

// The main window's device on a QEMU of its own for one benchmark.
class QemuTarget {
 public:
  QemuTarget() {
    if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch")) return;
    CDevice* d = GetDevice();
    if (!COREHOST_IsPluginInitialized()) {
      COREHOST_SelectInputs()->Interactive = false;
      CORE_PLUGIN_CONFIG c{};
      if (COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c) != 0 || APP_InitCorePlugin(&c) != 0) return;
    }
    _Disconnect(d);
    m_hostIf = d->GetConfig().HostIF;
    m_hostName = d->GetConfig().GdbServerHostName;
    int port = -1;
    m_qemu = testcommon::SpawnQemuStub(_QemuArgs(_Elf()), &port);
    if (m_qemu <= 0) {
      m_qemu = -1;
      return;
    }
    m_port = port;
    d->SetConfigParam(DCP_GDB_SERVER_HOST_NAME, ("127.0.0.1:" + std::to_string(port)).c_str());
    d->SetConfigParam(DCP_HOST_IF, (I64)HOST_IF_GDB_SERVER);
    APP_SelectProbeBackend();
    DEVICE_JOB job{};
    job.JobType = JT_CONNECT;
    job.Param0 = CM_ATTACH_HALT;
    if (d->ScheduleJob(&job, 3) < 0) return;
    // The main window answers the connect's report with a halt job of its
    // own; a continue posted before that job has run would be stopped by it.
    m_ready = QTest::qWaitFor([d] { return d->IsConnected() && d->IsHalted() && APPVAR_Get(VAR_CONNECTED) == 1; },
                              20000) &&
              d->WaitForJobCompletionOrTO(JT_HALT, true, 20000) > 0 && d->IsHalted();
  }
  ~QemuTarget() {
    CDevice* d = GetDevice();
    _Disconnect(d);
    d->SetConfigParam(DCP_GDB_SERVER_HOST_NAME, m_hostName.c_str());
    d->SetConfigParam(DCP_HOST_IF, (I64)m_hostIf);
    APP_SelectProbeBackend();
    if (m_qemu > 0) {
      kill(m_qemu, SIGKILL);
      waitpid(m_qemu, nullptr, 0);
    }
  }
  bool Ready() const { return m_ready; }
  int Port() const { return m_port; }
  // Ends the device's session and leaves QEMU to another client.
  void Detach() { _Disconnect(GetDevice()); }

 private:
  static void _Disconnect(CDevice* d) {
    if (!d->IsConnected()) return;
    DEVICE_JOB job{};
    job.JobType = JT_DISCONNECT;
    d->ScheduleJob(&job, 3);
    // Until the main window has seen the end too: the next connect waits for
    // its own connect reaction.
    (void)QTest::qWaitFor([d] { return !d->IsConnected() && APPVAR_Get(VAR_CONNECTED) == 0; }, 20000);
  }
  pid_t m_qemu = -1;
  int m_port = -1;
  int m_hostIf = 0;
  std::string m_hostName;
  bool m_ready = false;
};

void BM_ReadMemory256K_Qemu(benchmark::State& state) {
  QemuTarget target;
  if (!target.Ready()) {
    state.SkipWithError("no QEMU target");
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
BENCHMARK(BM_ReadMemory256K_Qemu)->Unit(benchmark::kMillisecond);

void BM_SaveMemory256K_Qemu(benchmark::State& state) {
  QemuTarget target;
  if (!target.Ready()) {
    state.SkipWithError("no QEMU target");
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
BENCHMARK(BM_SaveMemory256K_Qemu)->Unit(benchmark::kMillisecond);

// gdb's dump of the same range, by gdb's clock.
void BM_GdbDumpBinaryMemory256K_Qemu(benchmark::State& state) {
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch")) {
    state.SkipWithError("QEMU or gdb-multiarch missing");
    return;
  }
  QTemporaryDir dir;
  const std::string path = (dir.path() + QStringLiteral("/flash.bin")).toStdString();
  for (auto _ : state) {
    const double seconds =
        benchcommon::GdbTimedOnQemu(_QemuArgs(_Elf()), _Elf(), "", "dump binary memory " + path + " 0 0x40000\n", 60);
    if (seconds < 0) {
      state.SkipWithError("gdb-multiarch did not dump the range");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(state.iterations() * 0x40000);
}
BENCHMARK(BM_GdbDumpBinaryMemory256K_Qemu)->UseManualTime()->Iterations(benchquick::Iterations(5))->Unit(benchmark::kMillisecond);

// --- run control beside gdb over MI ----------------------------------------------------

// Ends a local event loop when the device reports the job kind asked for.
class StepWaiter : public CDeviceEventListener {
 public:
  StepWaiter() { DEVEVT_AddListener(this); }
  ~StepWaiter() override { DEVEVT_RemoveListener(this); }
  // Posts a job and runs the GUI thread's events until its report; false
  // when none came within 10 s.
  bool Run(int type, U64 p0 = 0) {
    m_want = type == JT_CONTINUE ? JT_HALT : type;
    m_done = false;
    DEVICE_JOB job{};
    job.JobType = type;
    job.Param0 = p0;
    if (type == JT_CONTINUE) DEVEVT_NotifyAboutToResume(0);
    if (GetDevice()->ScheduleJob(&job, CDevice::GetDefaultJobPrio(type)) < 0) return false;
    if (!m_done) {
      QTimer::singleShot(10000, &m_loop, &QEventLoop::quit);
      m_loop.exec();
    }
    return m_done;
  }
  void OnDeviceStepInstDone(U64) override { _Done(JT_STEP_INST); }
  void OnDeviceStepOverDone(U64) override { _Done(JT_STEP_OVER); }
  void OnDeviceHaltDone(U64, HALT_REASONS) override { _Done(JT_HALT); }
  void OnDeviceStepOverFailed(U64) override { failed++; }
  // A line step that ran to a hidden breakpoint is reported as a step.
  void OnDeviceStepped(U64) override { _Done(JT_STEP_OVER); }
  int failed = 0;

 private:
  void _Done(int kind) {
    if (kind != m_want || m_done) return;
    m_done = true;
    m_loop.quit();
  }
  QEventLoop m_loop;
  int m_want = 0;
  bool m_done = false;
};

double _Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

enum RunRow { ROW_STEP_INST, ROW_LINE_STEP, ROW_CONTINUE_TO_BP };

// One row: the device's figure (the timed iterations), then gdb's on the same
// QEMU from the same place (the first stop in demo_loop_step), the same
// number of times; medians in milliseconds and their ratio as counters.
void _RunControlRow(benchmark::State& state, RunRow row) {
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch")) {
    state.SkipWithError("QEMU or gdb-multiarch missing");
    return;
  }
  QemuTarget target;
  if (!target.Ready() || ELF_Open(QString::fromStdString(_Elf())) != 0) {
    state.SkipWithError("no QEMU target");
    return;
  }
  const U64 bp = testcommon::NmSymbol(_Elf(), "demo_loop_step");
  CDevice* d = GetDevice();
  StepWaiter wait;
  DEVICE_JOB set{};
  set.JobType = JT_SET_BP;
  set.Param0 = bp;
  set.Param1 = BP_STATE_ON;
  d->ScheduleJob(&set, CDevice::GetDefaultJobPrio(JT_SET_BP));
  if (!wait.Run(JT_CONTINUE) || d->GetCurrentPC() != bp) {
    state.SkipWithError("the breakpoint was not reached");
    ELF_Close();
    return;
  }
  if (row != ROW_CONTINUE_TO_BP) {
    DEVICE_JOB clr = set;
    clr.Param1 = BP_STATE_OFF;
    d->ScheduleJob(&clr, CDevice::GetDefaultJobPrio(JT_SET_BP));
  }
  const int job = row == ROW_STEP_INST ? JT_STEP_INST : row == ROW_LINE_STEP ? JT_STEP_OVER : JT_CONTINUE;
  std::vector<double> ours;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!wait.Run(job)) {
      state.SkipWithError(wait.failed ? "the step failed" : "no report of the step");
      break;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    ours.push_back(s * 1e3);
  }
  ELF_Close();
  target.Detach();
  std::vector<double> gdb;
  {
    benchcommon::GdbMi mi(_Elf(), target.Port());
    const char* command = row == ROW_STEP_INST ? "-exec-step-instruction" : row == ROW_LINE_STEP ? "-exec-next" : "-exec-continue";
    bool ok = mi.Ok() && mi.Command("-break-insert demo_loop_step", "^done") && mi.Command("-exec-continue", "*stopped");
    if (ok && row != ROW_CONTINUE_TO_BP) ok = mi.Command("-break-delete", "^done");
    for (size_t i = 0; ok && i < ours.size(); i++) {
      const auto t0 = std::chrono::steady_clock::now();
      ok = mi.Command(command, "*stopped");
      gdb.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    if (!ok) state.SkipWithError("gdb-multiarch did not run the steps");
  }
  const double a = _Median(ours), b = _Median(gdb);
  state.counters["ours_ms"] = a;
  state.counters["gdb_mi_ms"] = b;
  state.counters["ratio"] = b > 0 ? a / b : 0;
}

void BM_StepInstruction_Qemu(benchmark::State& state) { _RunControlRow(state, ROW_STEP_INST); }
BENCHMARK(BM_StepInstruction_Qemu)->UseManualTime()->Iterations(benchquick::Iterations(40))->Unit(benchmark::kMillisecond);

void BM_LineStep_Qemu(benchmark::State& state) { _RunControlRow(state, ROW_LINE_STEP); }
BENCHMARK(BM_LineStep_Qemu)->UseManualTime()->Iterations(benchquick::Iterations(40))->Unit(benchmark::kMillisecond);

void BM_ContinueToBreakpoint_Qemu(benchmark::State& state) { _RunControlRow(state, ROW_CONTINUE_TO_BP); }
BENCHMARK(BM_ContinueToBreakpoint_Qemu)->UseManualTime()->Iterations(benchquick::Iterations(40))->Unit(benchmark::kMillisecond);

}  // namespace
