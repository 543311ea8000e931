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

#include "ui/windows/timeline/tl_engine_internal.h"

namespace {

const U64 kBase = 0x08000000, kFunc = 256, kFuncs = 4096, kInsts = 10000000, kRead = 200000;
const U64 kHandlers = 8;  // the last functions are exception handlers

struct INFO {
  U32 flags;
  U32 target;  // offset from kBase, 0 unknown
};

std::vector<INFO>& Infos() {
  static std::vector<INFO> v(kFuncs * kFunc / 2);
  return v;
}

bool _BenchInfo(U64 addr, U32* flags, U64* target) {
  const U64 i = (addr - kBase) / 2;
  if (addr < kBase || i >= Infos().size()) return false;
  *flags = Infos()[i].flags;
  *target = Infos()[i].target ? kBase + Infos()[i].target : ~0ull;
  return true;
}

void _SetInfo(U64 addr, U32 flags, U64 target) { Infos()[(addr - kBase) / 2] = INFO{flags, (U32)(target - kBase)}; }

// Oldest first: a caller loop whose call sites each call a function, which runs a few
// instructions and returns; an interrupt every ~90 instructions runs ten
// instructions of a handler.
const std::vector<U64>& Trace() {
  static const std::vector<U64> trace = [] {
    std::vector<U64> t;
    t.reserve(kInsts);
    std::mt19937_64 rng(7);
    const U64 normal = kFuncs - kHandlers;
    U64 callerPc = kBase, sinceIrq = 0;
    auto emit = [&](U64 a) {
      t.push_back(a);
      if (++sinceIrq >= 90 && t.size() < kInsts) {
        sinceIrq = 0;
        const U64 h = kBase + (normal + rng() % kHandlers) * kFunc;
        for (int i = 0; i < 9; ++i) t.push_back(h + 2 * i);
        _SetInfo(h + 18, 0x22, kBase);
        t.push_back(h + 18);
      }
    };
    while (t.size() < kInsts) {
      emit(callerPc);
      emit(callerPc + 2);
      // Each call site calls one function, so every instruction's
      // information holds for all its executions.
      const U64 callee = kBase + (1 + ((callerPc - kBase) / 2 * 2654435761u) % (normal - 1)) * kFunc;
      _SetInfo(callerPc + 4, 0x1A, callee);
      emit(callerPc + 4);
      for (int i = 0; i < 3; ++i) emit(callee + 2 * i);
      _SetInfo(callee + 6, 0x22, kBase);
      emit(callee + 6);
      callerPc = callerPc + 6 >= kBase + kFunc - 8 ? kBase : callerPc + 6;
    }
    t.resize(kInsts);
    std::reverse(t.begin(), t.end());  // newest first, as the store holds it
    return t;
  }();
  return trace;
}

void InitFunctions() {
  std::vector<TL_FUNC> f(kFuncs);
  for (U64 i = 0; i < kFuncs; ++i) f[i] = TL_FUNC{(I32)i, kBase + i * kFunc, kBase + (i + 1) * kFunc, (U8)(i >= kFuncs - kHandlers)};
  TL_SetInstInfoSource(_BenchInfo);
  TL_SetInstGeometry(2, 4);
  TL_InitWithFunctions(f.data(), (I32)f.size(), nullptr);
}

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
