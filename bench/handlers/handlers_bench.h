// handlers_bench.h: what the handler benchmarks share.
#pragma once

#include <benchmark/benchmark.h>

#include "expr/datamgr.h"

// Makes the target-data cache forget what it read, outside the timed part,
// so that the next block command reads the target again.
inline void BENCH_ForgetCache(benchmark::State& state) {
  state.PauseTiming();
  CDeviceDataManager::Instance()->InvalidateAll();
  state.ResumeTiming();
}
