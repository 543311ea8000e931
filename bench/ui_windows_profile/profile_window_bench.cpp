// profile_window_bench.cpp: the code profile window on the core benchmark's
// generated 1 MiB Thumb program (7,800 functions) with the Cortex-M core
// support: its Init (lazy rebuild, first statistics, trailing NOP scan)
// beside objdump's disassembly to /dev/null, the refresh after 10 million
// counted addresses and after ten hot functions changed, and the
// instruction-level CSV of the whole image beside objdump's to a file.
// The quick form (bench_quick.h) counts a million addresses, each once.
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <QFile>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/plugin_wiring.h"
#include "app/wiring.h"
#include "core/corehost.h"
#include "core/instcache.h"
#include "proginfo/proginfo.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/windows/profile/cprof.h"
#include "ui/windows/profile/cpwindow.h"

namespace {

const std::string cpwbElf = ZELTA_BINARY_DIR "/bench/gen_7800.elf";
const U64 cpwbCount = benchquick::Pick<U64>(10000000, 1000000);

struct CPWB_PROGRAM {
  bool ok = false;
  CCodeProfileWindow* window = nullptr;
  std::vector<U64> starts;  // instruction starts of the functions
  std::vector<U64> hot;     // starts of ten functions
};

CPWB_PROGRAM& CpwbProgram() {
  static CPWB_PROGRAM p = [] {
    CPWB_PROGRAM r;
    APP_InstallServices();
    COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
    COREHOST_SelectInputs()->Interactive = false;
    CORE_PLUGIN_CONFIG c{};
    if (COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c) != 0 || APP_InitCorePlugin(&c) != 0) return r;
    if (ELF_Open(QString::fromStdString(cpwbElf)) != 0) return r;
    INSTCACHE_Update(0);
    r.window = static_cast<CCodeProfileWindow*>(APP_PluginWindowMakers()->codeProfile(nullptr));
    int n = 0;
    for (U64 f : ELF_GetFuncList()) {
      const CAddrRange range = ELF_GetSymAddrRange(f);
      for (U64 a = range.start; a < range.start + range.size; a += 2)
        if (CPROF_IsInstStart(a)) {
          r.starts.push_back(a);
          if (n < 10) r.hot.push_back(a);
        }
      n++;
    }
    r.ok = !r.starts.empty();
    return r;
  }();
  return p;
}

const std::vector<U64>& CpwbAddresses() {
  static const std::vector<U64> a = [] {
    const std::vector<U64>& s = CpwbProgram().starts;
    std::vector<U64> out(cpwbCount);
    std::mt19937_64 rng(7);
    for (U64& x : out) x = s[rng() % s.size()];
    // Every function hit at least once.
    for (size_t i = 0; i < s.size() && i < out.size(); i++) out[i] = s[i];
    return out;
  }();
  return a;
}

void BM_WindowInit(benchmark::State& state) {
  CPWB_PROGRAM& p = CpwbProgram();
  if (!p.ok) return state.SkipWithError("no generated program or core support");
  for (auto _ : state) {
    p.window->OnActionRemoveAllFiltersTriggered();
    p.window->Init();
  }
}
BENCHMARK(BM_WindowInit)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(5));

void BM_ObjdumpToDevNull(benchmark::State& state) {
  const std::string cmd = "arm-none-eabi-objdump -d " + cpwbElf + " > /dev/null";
  for (auto _ : state) benchmark::DoNotOptimize(system(cmd.c_str()));
}
BENCHMARK(BM_ObjdumpToDevNull)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(5));

// The view refresh after all 10 million addresses (every cache invalid).
void BM_RefreshAfterAll(benchmark::State& state) {
  CPWB_PROGRAM& p = CpwbProgram();
  if (!p.ok) return state.SkipWithError("no generated program or core support");
  p.window->Init();
  const std::vector<U64>& a = CpwbAddresses();
  for (auto _ : state) {
    state.PauseTiming();
    for (U64 i = 0; i < a.size(); i += 200000) p.window->ProcessTraceAddrs(&a[i], std::min<U64>(200000, a.size() - i));
    state.ResumeTiming();
    p.window->RefreshView();
  }
}
BENCHMARK(BM_RefreshAfterAll)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(3));

// The refresh after ten hot functions changed.
void BM_RefreshAfterTen(benchmark::State& state) {
  CPWB_PROGRAM& p = CpwbProgram();
  if (!p.ok) return state.SkipWithError("no generated program or core support");
  p.window->Init();
  const std::vector<U64>& a = CpwbAddresses();
  for (U64 i = 0; i < a.size(); i += 200000) p.window->ProcessTraceAddrs(&a[i], std::min<U64>(200000, a.size() - i));
  p.window->RefreshView();
  for (auto _ : state) {
    state.PauseTiming();
    p.window->ProcessTraceAddrs(p.hot.data(), p.hot.size());
    state.ResumeTiming();
    p.window->RefreshView();
  }
}
BENCHMARK(BM_RefreshAfterTen)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(10));

void BM_InstructionCsv(benchmark::State& state) {
  CPWB_PROGRAM& p = CpwbProgram();
  if (!p.ok) return state.SkipWithError("no generated program or core support");
  // ZELTA_CP_BENCH_CSV names a file to keep, for comparing the bytes of two
  // builds; without it the output goes to a temporary file.
  const QString keep = qEnvironmentVariable("ZELTA_CP_BENCH_CSV");
  const QString out = keep.isEmpty() ? QStringLiteral("/tmp/zelta_cp_bench.csv") : keep;
  for (auto _ : state)
    if (!CCodeProfileWindow::ExportToFile(nullptr, out, 0x52, QString())) state.SkipWithError("export failed");
  if (keep.isEmpty()) {
    QFile::remove(out);
    return;
  }
  // The other levels and the report beside it, from the same counts.
  const struct {
    U32 options;
    const char* suffix;
  } others[] = {{0x06, ".functions.csv"}, {0x0A, ".lines.csv"}, {0x04, ".report.txt"}, {0x05, ".paths.txt"}};
  for (const auto& o : others)
    if (!CCodeProfileWindow::ExportToFile(nullptr, out + QLatin1String(o.suffix), o.options, QString()))
      state.SkipWithError("export failed");
}
BENCHMARK(BM_InstructionCsv)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(3));

void BM_ObjdumpToFile(benchmark::State& state) {
  const std::string cmd = "arm-none-eabi-objdump -d " + cpwbElf + " > /tmp/zelta_cp_bench_objdump.txt";
  for (auto _ : state) benchmark::DoNotOptimize(system(cmd.c_str()));
  remove("/tmp/zelta_cp_bench_objdump.txt");
}
BENCHMARK(BM_ObjdumpToFile)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(3));

}  // namespace
