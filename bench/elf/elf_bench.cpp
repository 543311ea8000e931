// Reader benchmark: open plus full walk of the large generated Cortex-M
// program and of the host debugger binary, with the peak memory of the
// process as a counter. Side-by-side figures: compare.py.

#include "bench_host.h"
#include "elf_walk.h"

#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <string>
#include <sys/resource.h>

namespace {

double PeakMb() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// debug: the reader's library context over the file, then the full walk;
// model: the open with the debug-information model instead.
void Walk(benchmark::State& state, const std::string& path, bool debug, bool model = false) {
  if (path.empty()) {
    state.SkipWithError("fixture missing");
    return;
  }
  elfwalk::Stats st;
  for (auto _ : state) {
    ELF_FILE* f = ELFAPI_Open(path.c_str(), model ? 1 : 0);
    if (!f) {
      state.SkipWithError("cannot open");
      return;
    }
    if (debug && !model) ELFAPI_DwarfCreate(f);
    if (debug) st = elfwalk::WalkFile(f, false);
    benchmark::DoNotOptimize(st.checksum);
    ELFAPI_Close(f);
  }
  state.counters["DIEs"] = (double)st.dies;
  state.counters["lineRows"] = (double)st.lines;
  state.counters["peakMB"] = PeakMb();
}

void BM_LargeOpenStructure(benchmark::State& s) { Walk(s, ELF_BENCH_FIXTURE, false); }
void BM_LargeOpenAndWalk(benchmark::State& s) { Walk(s, ELF_BENCH_FIXTURE, true); }
void BM_HostOpenAndWalk(benchmark::State& s) { Walk(s, elfbench::HostCopy("zelta_host_exec.elf"), true); }
void BM_LargeOpenWithModel(benchmark::State& s) { Walk(s, ELF_BENCH_FIXTURE, true, true); }

}  // namespace

BENCHMARK(BM_LargeOpenStructure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeOpenAndWalk)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(3));
BENCHMARK(BM_HostOpenAndWalk)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(3));
BENCHMARK(BM_LargeOpenWithModel)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(2));
BENCHMARK_MAIN();
