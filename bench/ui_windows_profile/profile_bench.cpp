// profile_bench.cpp: the code profile analysis on a 1 MiB code image of
// 4,096 functions of 256 bytes: 10 million executed addresses counted and
// invalidated (every function's range cached) beside a plain histogram, and
// the range sums of every function after all of them or after ten changed.
// The quick form (bench_quick.h) counts a million addresses.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

#include "common/bench_quick.h"
#include "ui/windows/profile/cprof.h"

namespace {

const U64 kBase = 0x08000000, kImage = 1 << 20, kFunc = 256;
const U64 kAddrs = benchquick::Pick<U64>(10000000, 1000000);

const std::vector<U64>& Addresses() {
  static const std::vector<U64> addrs = [] {
    std::vector<U64> a(kAddrs);
    std::mt19937_64 rng(42);
    for (U64& x : a) x = kBase + (rng() % (kImage / 2)) * 2;
    return a;
  }();
  return addrs;
}

void SumEveryFunction() {
  for (U64 f = kBase; f < kBase + kImage; f += kFunc) benchmark::DoNotOptimize(CPROF_GetFetchCountInRange(f, f + kFunc));
}

void BM_PlainHistogram(benchmark::State& state) {
  const std::vector<U64>& a = Addresses();
  std::vector<U64> hist(kImage / 2);
  for (auto _ : state) {
    for (U64 x : a) hist[(x - kBase) >> 1]++;
    benchmark::DoNotOptimize(hist.data());
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)a.size());
}
BENCHMARK(BM_PlainHistogram)->Unit(benchmark::kMillisecond);

// Count and invalidate, in reads of the probe's maximum (200,000 addresses).
void BM_CountAndInvalidate(benchmark::State& state) {
  CPROF_CreateStores(4);
  const std::vector<U64>& a = Addresses();
  for (auto _ : state) {
    state.PauseTiming();
    CPROF_Reset();
    SumEveryFunction();
    state.ResumeTiming();
    for (size_t i = 0; i < a.size(); i += 200000) {
      const size_t end = std::min(a.size(), i + 200000);
      for (size_t j = i; j < end; j++) {
        EXECCNT_Ops.increment(CPROF_State.liveFetch, a[j]);
        CPROF_InvalidateAddr(a[j]);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)a.size());
}
BENCHMARK(BM_CountAndInvalidate)->Unit(benchmark::kMillisecond);

// The range sums of every function with every cache entry invalid.
void BM_SumsAfterAllChanged(benchmark::State& state) {
  CPROF_CreateStores(4);
  for (auto _ : state) {
    state.PauseTiming();
    CPROF_ClearCaches();
    state.ResumeTiming();
    SumEveryFunction();
  }
}
BENCHMARK(BM_SumsAfterAllChanged)->Unit(benchmark::kMillisecond);

// The same after ten functions changed: ten sums, the rest cache hits.
void BM_SumsAfterTenChanged(benchmark::State& state) {
  CPROF_CreateStores(4);
  CPROF_ClearCaches();
  SumEveryFunction();
  for (auto _ : state) {
    state.PauseTiming();
    for (U64 i = 0; i < 10; i++) {
      const U64 addr = kBase + i * 100 * kFunc + 16;
      EXECCNT_Ops.increment(CPROF_State.liveFetch, addr);
      CPROF_InvalidateAddr(addr);
    }
    state.ResumeTiming();
    SumEveryFunction();
  }
}
BENCHMARK(BM_SumsAfterTenChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
