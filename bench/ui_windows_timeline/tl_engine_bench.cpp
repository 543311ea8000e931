// tl_engine_bench.cpp: the reconstruction engine over a generated trace of
// 10 million instructions on 4,096 functions of 256 bytes: 1 million calls
// with their returns, and interrupts whose handlers run a tenth of all
// instructions. Fed newest first in reads of 200,000 addresses (the probe's
// maximum), with the state copied as restoring needs and, for comparison,
// whole; beside a loop that only looks each address up in the function table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tl_bench_trace.h"

namespace {

void BM_FunctionLookupOnly(benchmark::State& state) {
  const std::vector<U64>& t = Trace();
  std::vector<U64> starts(kFuncs);
  for (U64 i = 0; i < kFuncs; ++i) starts[i] = kBase + i * kFunc;
  for (auto _ : state) {
    U64 sum = 0;
    for (U64 a : t) sum += (U64)(std::upper_bound(starts.begin(), starts.end(), a) - starts.begin());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)t.size());
}
BENCHMARK(BM_FunctionLookupOnly)->Unit(benchmark::kMillisecond);

void RunEngine(benchmark::State& state, bool fullCopy) {
  const std::vector<U64>& t = Trace();
  InitFunctions();
  TL_SetFullStateCopy(fullCopy);
  U64 records = 0;
  for (auto _ : state) {
    TL_Reset();
    for (U64 at = 0; at < t.size(); at += kRead)
      TL_ProcessInstructions((U32)std::min<U64>(kRead, t.size() - at), t.data() + at);
    state.PauseTiming();
    records = TL_GetLiveRecordCount();
    state.ResumeTiming();
  }
  state.counters["records"] = (double)records;
  state.counters["T"] = (double)TL_GetTotal();
  state.SetItemsProcessed(state.iterations() * (int64_t)t.size());
  TL_SetFullStateCopy(false);
  TL_Free();
}

void BM_Engine(benchmark::State& state) { RunEngine(state, false); }
BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond);

void BM_EngineWholeStateCopies(benchmark::State& state) { RunEngine(state, true); }
BENCHMARK(BM_EngineWholeStateCopies)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
