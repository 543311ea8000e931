// Speed of the simulated target: instructions per second while free
// running (no trace, no data breakpoints) and memory read throughput
// through VEXO_ReadMemEx while halted and while running.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "sim_target.h"

namespace {

ElfImage g_img;
bool g_simioLoaded = false;  // the target holds simio_cm3, halted at main or later

bool Setup() {
  static bool ok = false;
  if (g_simioLoaded) return ok;
  g_simioLoaded = true;
  g_img = ElfImage();
  if (!LoadElf(FirmwarePath("simio_cm3"), g_img).empty()) return false;
  if (!SimConnect("VexoSim-CM3")) return false;
  VEXO_Halt();
  if (SimDownload(g_img) != 0 || VEXO_Reset() != 0) return false;
  uint64_t mainAddr = g_img.Symbols.at("main") & ~1ull;
  int h = VEXO_SetBPEx_64(mainAddr, VEXO_BP_TYPE_ANY);
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 1);
  ok = SimWaitHalted();
  VEXO_ClrBPEx((uint32_t)h);
  return ok;
}

// Instructions of one pass of the simio main loop, counted by stepping from
// one call of touch_watched to the next.
uint64_t InstructionsPerPass() {
  uint64_t tw = g_img.Symbols.at("touch_watched") & ~1ull;
  int h = VEXO_SetBPEx_64(tw, VEXO_BP_TYPE_ANY);
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 1);
  if (!SimWaitHalted()) return 0;
  VEXO_ClrBPEx((uint32_t)h);
  uint64_t n = 0;
  do {
    VEXO_Step();
    n++;
  } while (SimReadPC(true) != tw && n < 100000);
  return n;
}

// Free running with the mode word of simio: 0 the plain loop (short blocks,
// calls), 4 with a CRC-32 kernel each pass.
void BM_FreeRun(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError("simio_cm3 could not be loaded");
    return;
  }
  VEXO_Halt();
  VEXO_WriteU32((uint32_t)g_img.Symbols.at("g_mode"), (uint32_t)state.range(0));
  uint64_t perPass = InstructionsPerPass();
  uint64_t counter = g_img.Symbols.at("g_counter");
  double insts = 0, secs = 0;
  for (auto _ : state) {
    uint32_t c0 = SimReadU32(counter);
    auto t0 = std::chrono::steady_clock::now();
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    VEXO_Halt();
    auto t1 = std::chrono::steady_clock::now();
    uint32_t c1 = SimReadU32(counter);
    insts += (double)(c1 - c0) * (double)perPass;
    secs += std::chrono::duration<double>(t1 - t0).count();
  }
  state.counters["Minst_per_s"] = insts / secs / 1e6;
  state.counters["inst_per_pass"] = (double)perPass;
}
BENCHMARK(BM_FreeRun)->Arg(0)->Arg(4)->Iterations(3)->Unit(benchmark::kMillisecond);

// Time of one single step (VEXO_Step) on the simio main loop.
void BM_SingleStep(benchmark::State& state) {
  if (!Setup()) {
    state.SkipWithError("simio_cm3 could not be loaded");
    return;
  }
  VEXO_Halt();
  for (auto _ : state) {
    if (VEXO_Step() != 0) state.SkipWithError("step failed");
  }
}
BENCHMARK(BM_SingleStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Progress of the scheduler fixture (values passed through its queue, each
// about three context switches) per second of free running, with 0, 1 or 6
// hardware breakpoints or 50 software breakpoints in RAM set and not hit.
void BM_RtosProgress(benchmark::State& state) {
  static ElfImage img;
  if (img.Segments.empty() && !LoadElf(FirmwarePath("rtos_cm3_O2"), img).empty()) {
    state.SkipWithError("rtos_cm3_O2 missing");
    return;
  }
  VEXO_Halt();
  VEXO_ClrBPEx(0xFFFFFFFFu);
  g_simioLoaded = false;
  if (!SimConnect("VexoSim-CM3") || (VEXO_Halt(), SimDownload(img)) != 0 || VEXO_Reset() != 0) {
    state.SkipWithError("rtos_cm3_O2 could not be loaded");
    return;
  }
  // Start at main: the start-up code has cleared the counters.
  int h = VEXO_SetBPEx_64(img.Symbols.at("main") & ~1ull, VEXO_BP_TYPE_ANY);
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 0);
  if (!SimWaitHalted()) {
    state.SkipWithError("main not reached");
    return;
  }
  VEXO_ClrBPEx((uint32_t)h);
  // Hardware breakpoints: the fault handler and flash the program never
  // reaches; software ones in RAM it does not run.
  int hw = (int)state.range(0), sw = (int)state.range(1);
  for (int i = 0; i < hw; i++) {
    uint64_t a = i == 0 ? img.Symbols.at("Fault_Handler") & ~1ull : 0x30000 + 2 * (uint64_t)i;
    if (VEXO_SetBPEx_64(a, VEXO_BP_TYPE_HW) == 0) state.SkipWithError("breakpoint not set");
  }
  for (int i = 0; i < sw; i++) {
    if (VEXO_SetBPEx_64(0x2000E000 + 4 * (uint64_t)i, VEXO_BP_TYPE_SW) == 0) state.SkipWithError("breakpoint not set");
  }
  uint64_t progress = img.Symbols.at("g_progress");
  double units = 0, secs = 0;
  for (auto _ : state) {
    uint32_t p0 = SimReadU32(progress);
    auto t0 = std::chrono::steady_clock::now();
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    VEXO_Halt();
    auto t1 = std::chrono::steady_clock::now();
    units += (double)(SimReadU32(progress) - p0);
    secs += std::chrono::duration<double>(t1 - t0).count();
  }
  VEXO_ClrBPEx(0xFFFFFFFFu);
  g_simioLoaded = false;
  state.counters["progress_per_s"] = units / secs;
}
BENCHMARK(BM_RtosProgress)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({6, 0})
    ->Args({0, 50})
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

void ReadMem(benchmark::State& state, bool running) {
  if (!Setup()) {
    state.SkipWithError("simio_cm3 could not be loaded");
    return;
  }
  const uint32_t size = (uint32_t)state.range(0);
  std::vector<uint8_t> buf(size);
  if (running) VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 1);
  for (auto _ : state) {
    int n = VEXO_ReadMemEx(0x20000000, size, buf.data(), 0);
    if (n != (int)size) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buf.data());
  }
  if (running) VEXO_Halt();
  state.SetBytesProcessed((int64_t)state.iterations() * size);
}

void BM_ReadMemHalted(benchmark::State& state) { ReadMem(state, false); }
void BM_ReadMemRunning(benchmark::State& state) { ReadMem(state, true); }
BENCHMARK(BM_ReadMemHalted)->Arg(4)->Arg(4096)->Arg(65536)->UseRealTime();
BENCHMARK(BM_ReadMemRunning)->Arg(4)->Arg(4096)->Arg(65536)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
