// Run-control figures of the device against the simulated target: halt
// latency (continue to a breakpoint until the halt is delivered), 1,000
// instruction steps, one step over that steps 1,000 instructions, and
// 256 KiB read and download.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/firmware.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "device/probelib.h"
#include "foundation/app/appenv.h"
#include "proginfo/proginfo.h"

namespace {

I32 _ReadRegs(U32 n, const U32* idx, U32, U64* v, U8* st) { return PROBEAPI_ReadRegs_64(idx, v, st, n) < 0 ? -1 : 0; }
I32 _WriteRegs(U32 n, const U32* idx, U32, const U64* v, U8* st) {
  return PROBEAPI_WriteRegs_64(idx, v, st, n) < 0 ? -1 : 0;
}
I64 _SysVar(DEVICE_SYSVARS w) {
  if (w == DSV_INITIAL_PROGRAM_OP_COMPLETE) return 1;
  if (w == DSV_STARTUP_COMPLETION_PC || w == DSV_BREAK_AT_THIS_PC) return -1;
  return 0;
}

struct Listener : CDeviceEventListener {
  int Halts = 0, Steps = 0, Connects = 0, Resets = 0, Jobs = 0, ResetBPs = 0, StepOvers = 0;
  void OnDeviceStepOverDone(U64) override { StepOvers++; }
  void OnDeviceResetBPsDone() override { ResetBPs++; }
  void OnDeviceHaltDone(U64, HALT_REASONS) override { Halts++; }
  void OnDeviceStepInstDone(U64) override { Steps++; }
  void OnDeviceConnectDone(CONNECT_MODES) override { Connects++; }
  void OnDeviceResetDone(U64, RESET_MODES) override { Resets++; }
  void OnDeviceJobProcessed(DEVICE_JOB* job) override {
    Jobs++;
    CDeviceEventListener::OnDeviceJobProcessed(job);
  }
};

// One connected Cortex-M3 target with its device thread running.
struct Target {
  std::unique_ptr<CDevice> Dev;
  Listener L;
  DEVICE_SERVICES Services{nullptr, &_SysVar, nullptr};
  DEVCORE_SERVICES Core{};
  Target() {
    static int argc = 1;
    static char name[] = "runctl_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    APP_GuiThreadId = QThread::currentThreadId();
    DEVEVT_ResetRing();
    DEVEVT_AddListener(&L);
    DEVICE_SetServices(&Services);
    Core.ready = [] { return true; };
    Core.instAlign = [] { return 2u; };
    Core.addrSize = [] { return 4u; };
    Core.pcProbeIndex = [] { return (I32)15; };
    Core.spProbeIndex = [] { return (I32)13; };
    Core.readRegs = &_ReadRegs;
    Core.writeRegs = &_WriteRegs;
    DEVCORE_SetServices(&Core);
    PROBELIB_ResetForTest(ZELTA_BINARY_DIR "/bin");
    PROBELIB_LoadOptional();
    Dev = std::make_unique<CDevice>(true);
    Post(JT_SET_CONFIG_PARAM, DCP_DEVICE_NAME, 0, "VexoSim-CM3");
    Post(JT_CONNECT, CM_DOWNLOAD_RESET);
    Until([&] { return L.Connects > 0; });
  }
  ~Target() {
    Dev->RequestStop();
    Dev.reset();
    DEVEVT_RemoveListener(&L);
    DEVCORE_SetServices(nullptr);
    DEVICE_SetServices(nullptr);
  }
  void Post(int type, U64 p0 = 0, U64 p1 = 0, const char* text = nullptr) {
    DEVICE_JOB job{};
    job.JobType = type;
    job.Param0 = p0;
    job.Param1 = p1;
    if (text && Dev->AllocJobParam(&job, 0, (U32)strlen(text) + 1) == 0) memcpy(job.DynParam0, text, strlen(text) + 1);
    Dev->ScheduleJob(&job, CDevice::GetDefaultJobPrio(type));
  }
  template <typename F>
  bool Until(F done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
      for (;;) {
        DEVEVT_EVENT e;
        DEVEVT_PopEvent(&e);
        if (!e.code) break;
        DEVEVT_DispatchEvent(&e);
      }
      if (done()) return true;
      QThread::usleep(200);
    }
    return false;
  }
  bool Download(const std::vector<U8>& image) {
    DEVICE_JOB job{};
    job.JobType = JT_WRITE_MEM;
    job.Param0 = 0;
    job.Param1 = image.size();
    job.Param2 = 0x4000;
    job.Param4 = MA_CODE | MA_ALLOW_TARGET;
    if (Dev->AllocJobParam(&job, 0, (U32)image.size()) < 0) return false;
    memcpy(job.DynParam0, image.data(), image.size());
    const int before = L.Jobs;
    Dev->ScheduleJob(&job, CDevice::GetDefaultJobPrio(JT_WRITE_MEM));
    return Until([&] { return L.Jobs > before; });
  }
};

std::vector<U8> ReadFile(const std::string& path) { return testcommon::FileBytes(path); }

U64 Symbol(const std::string& elf, const char* name) { return testcommon::NmSymbol(elf, name); }

// state.range(0): milliseconds the target stays halted before each resume
// (0: resumed as soon as the halt arrives). Each sample is a continue to the
// breakpoint through the device (job posted, halt delivered to the listener);
// beside it, the same run straight through the probe library (resume, then
// ask until halted), which is what the core itself takes. The difference of
// the medians is what the device adds to a halt.
void BM_HaltLatency(benchmark::State& state) {
  Target t;
  const std::string fx = std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O0_dw5";
  t.Download(ReadFile(fx + ".bin"));
  t.Post(JT_RESET, RM_RESET_HALT);
  t.Until([&] { return t.L.Resets > 0; });
  const U64 bp = Symbol(fx + ".elf", "demo_loop_step");
  t.Post(JT_SET_BP, bp, BP_STATE_ON);
  std::vector<double> device, bare;
  int missed = 0;
  for (auto _ : state) {
    const int before = t.L.Halts;
    if (state.range(0) > 0) QThread::msleep((unsigned long)state.range(0));
    QElapsedTimer e;
    e.start();
    t.Post(JT_CONTINUE, 0);
    if (!t.Until([&] { return t.L.Halts > before; })) missed++;
    device.push_back(e.nsecsElapsed() / 1e6);
    // The time of the run to the halt, without the pause before it.
    state.SetIterationTime(device.back() / 1e3);
  }
  // The bare runs, the breakpoint as the device left it set.
  for (size_t i = 0; i < device.size(); i++) {
    QMutexLocker<QMutex> lock(&ProbeApiMutex);
    const PROBE_BACKEND* b = PROBEAPI_Backend();
    QElapsedTimer e;
    e.start();
    b->VxDebug_GoEx(~0u, 1);
    while (b->VxDebug_IsHalted() == 0 && e.elapsed() < 20000) {
    }
    bare.push_back(e.nsecsElapsed() / 1e6);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  std::vector<double> sorted = device;
  std::sort(sorted.begin(), sorted.end());
  if (!sorted.empty()) {
    state.counters["p50_ms"] = sorted[sorted.size() / 2];
    state.counters["p99_ms"] = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
  }
  state.counters["bare_p50_ms"] = median(bare);
  state.counters["added_ms"] = median(device) - median(bare);
  state.counters["missed"] = missed;
  if (missed) state.SkipWithError("a halt was not reported");
}
BENCHMARK(BM_HaltLatency)->Arg(0)->Arg(100)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ThousandInstructionSteps(benchmark::State& state) {
  Target t;
  const std::string fx = std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O0_dw5";
  t.Download(ReadFile(fx + ".bin"));
  t.Post(JT_RESET, RM_RESET_HALT);
  t.Until([&] { return t.L.Resets > 0; });
  // Results of queued steps are merged by the event channel; a trailing
  // hit-count reset marks the end of the batch.
  for (auto _ : state) {
    const int before = t.L.ResetBPs;
    for (int i = 0; i < 1000; i++) t.Post(JT_STEP_INST);
    t.Post(JT_RESET_BPS);
    t.Until([&] { return t.L.ResetBPs > before; });
  }
}
BENCHMARK(BM_ThousandInstructionSteps)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// A step over in code without line information or function (1,050 NOPs
// placed in SRAM, the program's information loaded): every instruction is
// stepped and tested against the line table until the limit of 1,000.
void BM_StepOverThousandInstructions(benchmark::State& state) {
  Target t;
  const std::string fx = std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O0_dw5";
  if (ELF_Open(QString::fromStdString(fx + ".elf")) != 0) {
    state.SkipWithError("program not opened");
    return;
  }
  t.Download(ReadFile(fx + ".bin"));
  t.Post(JT_RESET, RM_RESET_HALT);
  t.Until([&] { return t.L.Resets > 0; });
  const U64 code = 0x20004000;
  std::vector<U8> nops(2100);
  for (size_t i = 0; i + 1 < nops.size(); i += 2) nops[i] = 0x00, nops[i + 1] = 0xBF;  // nop
  DEVICE_JOB w{};
  w.JobType = JT_WRITE_MEM;
  w.Param0 = code;
  w.Param1 = nops.size();
  w.Param4 = MA_ALLOW_TARGET;
  if (t.Dev->AllocJobParam(&w, 0, (U32)nops.size()) == 0) memcpy(w.DynParam0, nops.data(), nops.size());
  int jobs = t.L.Jobs;
  t.Dev->ScheduleJob(&w, CDevice::GetDefaultJobPrio(JT_WRITE_MEM));
  t.Until([&] { return t.L.Jobs > jobs; });
  U64 counted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const U32 pc = 15;
    const U64 at = code;
    jobs = t.L.Jobs;
    t.Dev->ScheduleWriteRegs(1, &pc, &at);
    t.Until([&] { return t.L.Jobs > jobs; });
    state.ResumeTiming();
    const int before = t.L.StepOvers;
    t.Post(JT_STEP_OVER, 1);
    t.Until([&] { return t.L.StepOvers > before; });
    counted += t.Dev->GetStepContext().StepCount;
  }
  state.counters["instructions"] = state.iterations() ? (double)counted / (double)state.iterations() : 0;
  ELF_Close();
}
BENCHMARK(BM_StepOverThousandInstructions)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Read256KiB(benchmark::State& state) {
  Target t;
  std::vector<U8> data(256 * 1024), st(256 * 1024);
  t.Post(JT_HALT);
  t.Until([&] { return t.Dev->IsHalted(); });
  for (auto _ : state) {
    const int n = t.Dev->ReadMem(0, (U32)data.size(), 0x4000, 0, MA_ALLOW_TARGET, nullptr, data.data(), st.data());
    if (n != (int)data.size()) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}
BENCHMARK(BM_Read256KiB)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Download256KiB(benchmark::State& state) {
  Target t;
  std::vector<U8> image(256 * 1024);
  for (size_t i = 0; i < image.size(); i++) image[i] = (U8)(i * 7);
  for (auto _ : state) t.Download(image);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)image.size());
}
BENCHMARK(BM_Download256KiB)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
