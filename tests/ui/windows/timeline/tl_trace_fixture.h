// tl_trace_fixture.h: synthetic traces for the reconstruction engine: a
// small function table, crafted instruction information, traces written
// oldest first and fed newest first, and the records read back by row.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ui/windows/timeline/tl_engine_internal.h"

namespace tltest {

// The function table: main, a, b, isr (a handler that calls c), c, isr2 (a
// handler), deep (for recursion). Code outside them (0x9000) is unknown.
enum { F_MAIN, F_A, F_B, F_ISR, F_C, F_ISR2, F_DEEP };
const U64 kMain = 0x1000, kA = 0x1100, kB = 0x1200, kIsr = 0x1300, kC = 0x1400, kIsr2 = 0x1500, kDeep = 0x1600,
          kUnknown = 0x9000;

// Instruction flags as the engine reads them.
const U32 FLOW = 0x2, EXC = 0x4, BRANCH = 0x8, CALL = 0x10, RET = 0x20;
const U32 BL = FLOW | BRANCH | CALL, B = FLOW | BRANCH, BXLR = FLOW | RET;

struct INFO {
  U32 flags;
  U64 target;  // -1 unknown
};

inline std::map<U64, INFO>& Infos() {
  static std::map<U64, INFO> m;
  return m;
}

inline bool InfoSource(U64 addr, U32* flags, U64* target) {
  auto it = Infos().find(addr);
  *flags = it == Infos().end() ? 0 : it->second.flags;
  *target = it == Infos().end() ? ~0ull : it->second.target;
  return true;
}

// A record as rows read it: row, function, absolute start and end.
typedef std::tuple<int, int, U64, U64> REC;

inline std::string Str(const std::vector<REC>& v) {
  std::string s;
  for (const REC& r : v) {
    char b[96];
    snprintf(b, sizeof b, "{%d,%d,%llu,%llu} ", std::get<0>(r), std::get<1>(r), (unsigned long long)std::get<2>(r),
             (unsigned long long)std::get<3>(r));
    s += b;
  }
  return s;
}

// Every record, row by row in position order.
inline std::vector<REC> Records() {
  std::vector<REC> out;
  const int lowest = TL_GetLowestLevel(), highest = TL_GetHighestLevel();
  for (int row = 0; lowest + row <= highest && lowest + row < TL_LEVEL_COUNT; ++row) {
    for (I64 i = 0;; ++i) {
      TL_CALL c;
      if (TL_GetCall((U8)row, i, &c) != 0) break;
      out.emplace_back(row, c.function, c.start, c.end);
    }
  }
  return out;
}

// A trace written oldest first; each instruction carries the information
// the engine reads for it when it is the previous instruction.
struct TRACE {
  std::vector<U64> addrs;  // oldest first
  std::map<U64, INFO> infos;
  // n plain instructions from an address on, 2 bytes apart.
  TRACE& Run(U64 at, int n) {
    for (int i = 0; i < n; ++i) addrs.push_back(at + 2 * (U64)i);
    return *this;
  }
  // One instruction with its information.
  TRACE& Ins(U64 at, U32 flags, U64 target = ~0ull) {
    infos[at] = INFO{flags, target};
    addrs.push_back(at);
    return *this;
  }
  std::vector<U64> NewestFirst() const { return std::vector<U64>(addrs.rbegin(), addrs.rend()); }
};

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    Infos().clear();
    // isr calls c at its second instruction (the handler call list).
    Infos()[kIsr + 2] = INFO{BL, kC};
    TL_SetInstInfoSource(InfoSource);
    TL_SetInstGeometry(2, 4);
    const TL_FUNC funcs[] = {
        {0, kMain, kMain + 0x100, 0}, {1, kA, kA + 0x100, 0},     {2, kB, kB + 0x100, 0},
        {3, kIsr, kIsr + 0x100, 1},   {4, kC, kC + 0x100, 0},     {5, kIsr2, kIsr2 + 0x100, 1},
        {6, kDeep, kDeep + 0x100, 0},
    };
    TL_InitWithFunctions(funcs, 7, nullptr);
    TL_Reset();
  }
  void TearDown() override {
    TL_Free();
    TL_SetInstInfoSource(nullptr);
    TL_SetInstGeometry(0, 0);
    TL_SetFullStateCopy(false);
  }
  // Feeds the trace newest first in batches of the given sizes (the rest
  // in one batch at the end).
  // The trace's instruction information replaces any other trace's.
  void Use(const TRACE& t) {
    Infos().clear();
    Infos()[kIsr + 2] = INFO{BL, kC};
    for (const auto& [at, info] : t.infos) Infos()[at] = info;
  }
  void Feed(const TRACE& t, const std::vector<size_t>& batches = {}) {
    Use(t);
    const std::vector<U64> a = t.NewestFirst();
    size_t at = 0;
    for (size_t n : batches) {
      if (at >= a.size()) break;
      n = std::min(n, a.size() - at);
      TL_ProcessInstructions((U32)n, a.data() + at);
      at += n;
    }
    if (at < a.size()) TL_ProcessInstructions((U32)(a.size() - at), a.data() + at);
  }
};

}  // namespace tltest
