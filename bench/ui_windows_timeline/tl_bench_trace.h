// tl_bench_trace.h: the generated trace of the timeline benchmarks: 10
// million instructions on 4,096 functions of 256 bytes, 1 million calls with
// their returns, and interrupts whose handlers run a tenth of all
// instructions; the instruction information the engine asks for, and the
// function table. Included by one source file of each benchmark program.
#pragma once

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
    auto put = [&](U64 a) {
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
      put(callerPc);
      put(callerPc + 2);
      // Each call site calls one function, so every instruction's
      // information holds for all its executions.
      const U64 callee = kBase + (1 + ((callerPc - kBase) / 2 * 2654435761u) % (normal - 1)) * kFunc;
      _SetInfo(callerPc + 4, 0x1A, callee);
      put(callerPc + 4);
      for (int i = 0; i < 3; ++i) put(callee + 2 * i);
      _SetInfo(callee + 6, 0x22, kBase);
      put(callee + 6);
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

}  // namespace
