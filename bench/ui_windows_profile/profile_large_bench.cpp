// profile_large_bench.cpp: the code profile window on the program-load
// fixture (20,000 functions, the program the open benchmarks load) with the
// Cortex-M core support, beside objdump run as a process in the same run:
// the window's start-up (made and initialised on the loaded program, and
// the instruction analysis it rests on) beside `objdump -d` to /dev/null,
// and the instruction-level CSV of the whole image beside `objdump -d` to a
// file.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QElapsedTimer>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "app/plugin_wiring.h"
#include "app/wiring.h"
#include "core/corehost.h"
#include "core/instcache.h"
#include "proginfo/proginfo.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/windows/profile/cprof.h"
#include "ui/windows/profile/cpwindow.h"

namespace {

const QString kLpbElf = QStringLiteral(ZELTA_LARGE_ELF);

struct LPB_PROGRAM {
  bool ok = false;
  double analyseMs = 0;  // the first whole-program instruction analysis
};

LPB_PROGRAM& LpbProgram() {
  static LPB_PROGRAM p = [] {
    LPB_PROGRAM r;
    if (!QFile::exists(kLpbElf)) return r;
    APP_InstallServices();
    COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
    COREHOST_SelectInputs()->Interactive = false;
    CORE_PLUGIN_CONFIG c{};
    if (COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c) != 0 || APP_InitCorePlugin(&c) != 0) return r;
    if (ELF_Open(kLpbElf) != 0) return r;
    QElapsedTimer t;
    t.start();
    INSTCACHE_Update(0);
    r.analyseMs = t.nsecsElapsed() / 1e6;
    r.ok = true;
    return r;
  }();
  return p;
}

// The processor time of the children reaped so far, in milliseconds: on a
// busy machine it compares with the processor time of our own benchmarks.
double LpbChildCpuMs() {
  struct rusage u {};
  getrusage(RUSAGE_CHILDREN, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// objdump as a process, its output to `out`; the wall time in seconds, or
// a negative number when it did not run. *cpuMs gains its processor time.
double LpbObjdump(const QString& out, double* cpuMs) {
  const double cpu0 = LpbChildCpuMs();
  QProcess p;
  p.setStandardOutputFile(out);
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral("arm-none-eabi-objdump"), {QStringLiteral("-d"), kLpbElf});
  if (!p.waitForStarted(30000) || !p.waitForFinished(600000) || p.exitCode() != 0) return -1;
  const double s = t.nsecsElapsed() / 1e9;
  *cpuMs += LpbChildCpuMs() - cpu0;
  return s;
}

// The window made and initialised on the loaded program: the first time
// includes making it, later times are the Init a new program brings.
void BM_LargeWindowStartUp(benchmark::State& state) {
  LPB_PROGRAM& p = LpbProgram();
  if (!p.ok) return state.SkipWithError("no program-load fixture (build elf_open_fixture) or core support");
  CCodeProfileWindow* w = nullptr;
  double firstMs = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    if (!w) w = static_cast<CCodeProfileWindow*>(APP_PluginWindowMakers()->codeProfile(nullptr));
    else w->OnActionRemoveAllFiltersTriggered();
    w->Init();
    if (firstMs == 0) firstMs = t.nsecsElapsed() / 1e6;
  }
  state.counters["first_ms"] = firstMs;
  state.counters["analysis_ms"] = p.analyseMs;
  state.counters["functions"] = (double)ELF_GetFuncList().size();
}
BENCHMARK(BM_LargeWindowStartUp)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LargeObjdumpToDevNull(benchmark::State& state) {
  if (!QFile::exists(kLpbElf)) return state.SkipWithError("no program-load fixture (build elf_open_fixture)");
  double cpuMs = 0;
  for (auto _ : state) {
    const double s = LpbObjdump(QStringLiteral("/dev/null"), &cpuMs);
    if (s < 0) return state.SkipWithError("arm-none-eabi-objdump failed");
    state.SetIterationTime(s);
  }
  state.counters["cpu_ms"] = cpuMs / (double)state.iterations();
}
BENCHMARK(BM_LargeObjdumpToDevNull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The instruction-level CSV of the whole image without counts (every
// instruction a row), as the export writes it.
void BM_LargeInstructionCsv(benchmark::State& state) {
  LPB_PROGRAM& p = LpbProgram();
  if (!p.ok) return state.SkipWithError("no program-load fixture (build elf_open_fixture) or core support");
  if (!APP_PluginWindowMakers()->codeProfile(nullptr)) return state.SkipWithError("no window");
  // ZELTA_CP_BENCH_CSV names a file to keep, for comparing the bytes of two
  // builds; without it the output goes to a temporary file.
  const QString keep = qEnvironmentVariable("ZELTA_CP_BENCH_CSV");
  const QString out = keep.isEmpty() ? QStringLiteral("/tmp/zelta_cp_large_bench.csv") : keep;
  for (auto _ : state)
    if (!CCodeProfileWindow::ExportToFile(nullptr, out, 0x52, QString())) state.SkipWithError("export failed");
  QFile f(out);
  state.counters["csv_MiB"] = f.size() / 1048576.0;
  if (keep.isEmpty()) f.remove();
}
BENCHMARK(BM_LargeInstructionCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LargeObjdumpToFile(benchmark::State& state) {
  if (!QFile::exists(kLpbElf)) return state.SkipWithError("no program-load fixture (build elf_open_fixture)");
  const QString out = QStringLiteral("/tmp/zelta_cp_large_objdump.txt");
  double cpuMs = 0;
  for (auto _ : state) {
    const double s = LpbObjdump(out, &cpuMs);
    if (s < 0) return state.SkipWithError("arm-none-eabi-objdump failed");
    state.SetIterationTime(s);
  }
  state.counters["cpu_ms"] = cpuMs / (double)state.iterations();
  QFile f(out);
  state.counters["out_MiB"] = f.size() / 1048576.0;
  f.remove();
}
BENCHMARK(BM_LargeObjdumpToFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
