// tl_engine_test.cpp: the reconstruction engine over synthetic traces: calls,
// returns, tail calls, exception handlers, unknown code, pieces joined across
// batches, task switches, the classifier's rules, and traces that are
// outside input (gaps, runaway nesting, returns nowhere expected).
#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "tl_trace_fixture.h"

namespace tltest {
namespace {

struct PieceCase {
  const char* name;
  TRACE trace;
  std::vector<size_t> batches;  // newest first; the rest in one batch
  std::vector<REC> expected;
};

TEST_F(Engine, RebuildsCallsHandlersAndUnknownCode) {
  const PieceCase cases[] = {
      {"one function", TRACE().Run(kMain, 5), {}, {REC{0, F_MAIN, 0, 5}}},
      {"call and return",
       TRACE().Run(kMain, 2).Ins(kMain + 4, BL, kA).Run(kA, 2).Ins(kA + 4, BXLR).Run(kMain + 8, 2),
       {},
       {REC{0, F_MAIN, 0, 8}, REC{1, F_A, 3, 6}}},
      {"first transition a return: the caller from position 0",
       TRACE().Run(kA, 1).Ins(kA + 2, BXLR).Run(kMain + 10, 3),
       {},
       {REC{0, F_MAIN, 0, 5}, REC{1, F_A, 0, 2}}},
      {"interrupt in the middle of a function: it runs on after the handler",
       TRACE().Run(kMain, 3).Run(kIsr + 0x10, 2).Ins(kIsr + 0x14, BXLR).Run(kMain + 6, 2),
       {},
       {REC{0, F_MAIN, 0, 8}, REC{1, F_ISR, 3, 6}}},
      {"exception taken at a call: the callee starts after the handler",
       TRACE()
           .Run(kMain, 2)
           .Ins(kMain + 4, BL, kA)
           .Run(kIsr + 0x10, 2)
           .Ins(kIsr + 0x14, BXLR)
           .Run(kA, 2)
           .Ins(kA + 4, BXLR)
           .Run(kMain + 8, 2),
       {},
       {REC{0, F_MAIN, 0, 11}, REC{1, F_A, 6, 9}, REC{2, F_ISR, 3, 6}}},
      {"an interrupted call traced before and after the handler: the handler's return resumes the caller",
       TRACE()
           .Run(kMain, 2)
           .Ins(kMain + 4, BL, kA)
           .Run(kIsr + 0x10, 2)
           .Ins(kIsr + 0x14, BXLR)
           .Ins(kMain + 4, BL, kA)
           .Run(kA, 2)
           .Ins(kA + 4, BXLR)
           .Run(kMain + 8, 2),
       {},
       {REC{0, F_MAIN, 0, 12}, REC{1, F_A, 7, 10}, REC{2, F_ISR, 3, 6}}},
      {"a return into a function open further down ends the frames above it",
       TRACE()
           .Run(kMain, 1)
           .Ins(kMain + 2, BL, kA)
           .Run(kA, 1)
           .Ins(kA + 2, BL, kB)
           .Run(kB, 1)
           .Ins(kB + 2, BXLR)
           .Run(kMain + 6, 2),
       {},
       {REC{0, F_MAIN, 0, 8}, REC{1, F_A, 2, 6}, REC{2, F_B, 4, 6}}},
      {"unknown code entered through a call",
       TRACE().Run(kMain, 2).Ins(kMain + 4, BL, kUnknown).Run(kUnknown, 2).Ins(kUnknown + 4, BXLR).Run(kMain + 8, 2),
       {},
       {REC{0, F_MAIN, 0, 8}, REC{1, -1, 3, 6}}},
      {"a handler calling unknown code keeps its record",
       TRACE()
           .Run(kMain, 2)
           .Ins(kIsr + 0x10, BL, kUnknown)
           .Run(kUnknown, 2)
           .Ins(kUnknown + 4, BXLR)
           .Run(kIsr + 0x14, 1)
           .Ins(kIsr + 0x16, BXLR)
           .Run(kMain + 4, 2),
       {},
       {REC{0, F_MAIN, 0, 10}, REC{1, F_ISR, 2, 8}, REC{2, -1, 3, 6}}},
      {"tail call: the callee in its caller's row",
       TRACE().Run(kMain, 1).Ins(kMain + 2, BL, kA).Run(kA, 1).Ins(kA + 2, B, kB).Run(kB, 1).Ins(kB + 2, BXLR).Run(
           kMain + 6, 2),
       {},
       {REC{0, F_MAIN, 0, 8}, REC{1, F_A, 2, 4}, REC{1, F_B, 4, 6}}},
      {"the same interrupt fed one instruction at a time",
       TRACE().Run(kMain, 3).Run(kIsr + 0x10, 2).Ins(kIsr + 0x14, BXLR).Run(kMain + 6, 2),
       {1, 1, 1, 1, 1, 1, 1, 1},
       {REC{0, F_MAIN, 0, 8}, REC{1, F_ISR, 3, 6}}},
      {"a batch beginning at a handler's return waits for the entry",
       TRACE().Run(kMain, 1).Ins(kIsr + 0x14, BXLR).Run(kMain + 2, 1),
       {1, 1},
       {REC{0, F_MAIN, 0, 3}, REC{1, F_ISR, 1, 2}}},
      {"a function across two batches is one record", TRACE().Run(kMain, 10), {4}, {REC{0, F_MAIN, 0, 10}}},
      {"a caller without record in the newer piece is extended back",
       TRACE().Run(kMain, 1).Ins(kMain + 2, BL, kA).Run(kA, 7).Ins(kA + 14, BXLR).Run(kMain + 6, 2),
       {5, 3},
       {REC{0, F_MAIN, 0, 12}, REC{1, F_A, 2, 10}}},
      {"an older piece whose function called the stored one lifts the stored data",
       TRACE().Run(kMain, 2).Ins(kMain + 4, BL, kA).Run(kA, 5),
       {5},
       {REC{0, F_MAIN, 0, 8}, REC{1, F_A, 3, 8}}},
  };
  for (const PieceCase& c : cases) {
    TL_Reset();
    Feed(c.trace, c.batches);
    EXPECT_EQ(Str(Records()), Str(c.expected)) << c.name;
    EXPECT_EQ(TL_GetTotal(), c.trace.addrs.size()) << c.name;
    EXPECT_EQ(TL_GetLowestLevel(), TL_START_LEVEL) << c.name;
  }
}

// An exception taken after a transfer ran and before the instruction it
// went to: the trace holds the transfer, the handler from its first
// instruction, then the landing place. The handler lies above what it
// interrupted and the landing place goes on as if it had not run, whatever
// the batches. A handler whose own exception is pending again as it returns
// runs again at once (tail-chained): a second execution.
TEST_F(Engine, ExceptionsBetweenATransferAndItsLanding) {
  const PieceCase cases[] = {
      {"a call's target; the handler calls the same function",
       TRACE()
           .Run(kMain, 2)
           .Ins(kMain + 4, BL, kC)
           .Ins(kIsr, 0)
           .Ins(kIsr + 2, BL, kC)
           .Run(kC, 1)
           .Ins(kC + 2, BXLR)
           .Ins(kIsr + 6, BXLR)
           .Run(kC, 1)
           .Ins(kC + 2, BXLR)
           .Run(kMain + 8, 2),
       {},
       {REC{0, F_MAIN, 0, 12}, REC{1, F_C, 8, 10}, REC{2, F_ISR, 3, 8}, REC{3, F_C, 5, 7}}},
      {"a return's target: the returning function ends after the handler",
       TRACE()
           .Run(kMain, 1)
           .Ins(kMain + 2, BL, kA)
           .Run(kA, 1)
           .Ins(kA + 2, BXLR)
           .Ins(kIsr, 0)
           .Ins(kIsr + 0x10, BXLR)
           .Run(kMain + 6, 2),
       {},
       {REC{0, F_MAIN, 0, 8}, REC{1, F_A, 2, 6}, REC{2, F_ISR, 4, 6}}},
      {"a tail call's target: the callee takes its caller's row after the handler",
       TRACE()
           .Run(kMain, 1)
           .Ins(kMain + 2, BL, kA)
           .Run(kA, 1)
           .Ins(kA + 2, B, kB)
           .Ins(kIsr, 0)
           .Ins(kIsr + 0x10, BXLR)
           .Run(kB, 1)
           .Ins(kB + 2, BXLR)
           .Run(kMain + 6, 2),
       {},
       {REC{0, F_MAIN, 0, 10}, REC{1, F_A, 2, 6}, REC{1, F_B, 6, 8}, REC{2, F_ISR, 4, 6}}},
      {"a handler's first instruction: the two handlers one after the other",
       TRACE()
           .Run(kMain, 2)
           .Ins(kIsr2, 0)
           .Ins(kIsr2 + 0x10, BXLR)
           .Ins(kIsr, 0)
           .Ins(kIsr + 0x10, BXLR)
           .Run(kMain + 4, 2),
       {},
       {REC{0, F_MAIN, 0, 8}, REC{1, F_ISR2, 2, 4}, REC{1, F_ISR, 4, 6}}},
      {"a handler's return into its own first instruction: two executions in one row",
       TRACE()
           .Run(kMain, 2)
           .Ins(kIsr, 0)
           .Ins(kIsr + 0x10, BXLR)
           .Ins(kIsr, 0)
           .Ins(kIsr + 0x10, BXLR)
           .Run(kMain + 4, 2),
       {},
       {REC{0, F_MAIN, 0, 8}, REC{1, F_ISR, 2, 4}, REC{1, F_ISR, 4, 6}}},
  };
  for (const PieceCase& c : cases) {
    // Whole, split once at every place, and one instruction at a time.
    std::vector<std::vector<size_t>> feeds = {{}, std::vector<size_t>(c.trace.addrs.size(), 1)};
    for (size_t k = 1; k < c.trace.addrs.size(); ++k) feeds.push_back({k});
    for (const std::vector<size_t>& batches : feeds) {
      TL_Reset();
      Feed(c.trace, batches);
      const std::string how = batches.size() == 1 ? ", newest " + std::to_string(batches[0]) + " first"
                              : batches.empty()   ? ""
                                                  : ", one at a time";
      EXPECT_EQ(Str(Records()), Str(c.expected)) << c.name << how;
      EXPECT_EQ(TL_GetTotal(), c.trace.addrs.size()) << c.name << how;
    }
  }
}

TEST_F(Engine, EmptyBatchesResetAndCounters) {
  EXPECT_EQ(TL_GetTotal(), 0u);
  EXPECT_EQ(TL_GetLowestLevel(), 0);
  EXPECT_EQ(TL_GetHighestLevel(), 0);
  U64 none = 0;
  EXPECT_EQ(TL_ProcessInstructions(0, &none), 0u);
  EXPECT_EQ(TL_GetReceivedTotal(), 0u);
  Feed(TRACE().Run(kMain, 3).Ins(kMain + 6, BL, kA).Run(kA, 4));
  EXPECT_EQ(TL_GetTotal(), 8u);
  EXPECT_EQ(TL_GetReceivedTotal(), 8u);
  EXPECT_EQ(TL_GetHighestLevel(), TL_START_LEVEL + 1);
  TL_Reset();
  EXPECT_EQ(TL_GetTotal(), 0u);
  EXPECT_EQ(TL_GetLowestLevel(), 0);
  EXPECT_EQ(TL_GetHighestLevel(), 0);
  EXPECT_EQ(TL_GetLiveRecordCount(), 0u);
  EXPECT_EQ(TL_GetCallAt(TL_START_LEVEL, 0), nullptr);
  EXPECT_EQ(TL_FindCallAtOrBefore(TL_START_LEVEL, 0), -1);
  EXPECT_EQ(TL_FindCallAtOrBefore(TL_NO_LEVEL, 0), -1);
}

TEST_F(Engine, FindsCallsByPosition) {
  // main [0,11), a [2,5) and [7,10) on row 1.
  Feed(TRACE()
           .Run(kMain, 1)
           .Ins(kMain + 2, BL, kA)
           .Run(kA, 2)
           .Ins(kA + 4, BXLR)
           .Run(kMain + 6, 1)
           .Ins(kMain + 8, BL, kA)
           .Run(kA, 2)
           .Ins(kA + 4, BXLR)
           .Run(kMain + 12, 1),
       {4});
  const U8 level = TL_START_LEVEL + 1;
  ASSERT_EQ(TL_GetCallCount(level), 2u);
  struct Case {
    U64 position;
    I64 index;
  } cases[] = {{0, -1}, {2, 0}, {4, 0}, {6, 0}, {7, 1}, {9, 1}, {100, 1}};
  for (const Case& c : cases) EXPECT_EQ(TL_FindCallAtOrBefore(level, c.position), c.index) << c.position;
  const TL_CALL* second = TL_GetCallAt(level, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(TL_CallStart(second), 7u);
  EXPECT_EQ(TL_CallEnd(second), 10u);
  EXPECT_EQ(TL_GetCallAt(level, 2), nullptr);
  EXPECT_EQ(TL_GetCallAt(level, -1), nullptr);
  TL_CALL out;
  EXPECT_EQ(TL_GetCall(1, 1, nullptr), -1);
  ASSERT_EQ(TL_GetCall(1, 1, &out), 0);
  EXPECT_EQ(out.level, 1);
  EXPECT_EQ(*out.offset, 0u);
}

TEST_F(Engine, TaskSwitchSealsTheContext) {
  // The scheduler's switch address (in b) begins a new context: the older
  // piece is not stitched to the newer one.
  CTXSWITCH_INFO* info = TL_GetContextSwitchInfo();
  info->count1 = 1;
  info->addrs1[0] = kB + 8;
  const TRACE t = TRACE().Run(kA, 4).Ins(kB + 8, B, kC).Run(kC, 4);
  Feed(t);
  EXPECT_EQ(TL_GetTaskSwitchCount(), 1u);
  EXPECT_TRUE(TL_HasTaskSwitch());
  EXPECT_EQ(TL_GetTaskSwitchPosition(0), 4u) << "the switch instruction's position";
  EXPECT_EQ(TL_FindTaskSwitchAtOrBefore(3), -1);
  EXPECT_EQ(TL_FindTaskSwitchAtOrBefore(6), 0);
  EXPECT_EQ(Str(Records()), Str({REC{0, F_A, 0, 4}, REC{0, F_B, 4, 5}, REC{0, F_C, 5, 9}}));
  EXPECT_EQ(TL_GetContextList(TL_START_LEVEL)->count, 1u) << "a, the current context";
  EXPECT_EQ(TL_GetArchiveList(TL_START_LEVEL)->count, 2u) << "the sealed context";

  // Back-to-back switches: one record each, none lost, no empty contexts.
  TL_Reset();
  TRACE many;
  for (int i = 0; i < 50; ++i) many.Ins(kB + 8, B, kB + 8);
  Feed(many, {7, 13});
  EXPECT_EQ(TL_GetTaskSwitchCount(), 50u);
  for (U64 i = 0; i < 50; ++i) EXPECT_EQ(TL_GetTaskSwitchPosition(i), i);
}

// Rule by rule: the previous instruction's flags and target, the functions
// and the expected kind.
TEST_F(Engine, ClassifierRules) {
  struct Case {
    const char* rule;
    U64 cur, prev;
    I32 curF, prevF, retF;
    U32 flags;
    U64 target;
    TL_TRANSITIONS kind;
  } cases[] = {
      {"2 call to its target", kA, kMain + 8, F_A, F_MAIN, -2, BL, kA, TL_TR_CALL},
      {"2 aligned target", kA + 1, kMain + 8, F_A, F_MAIN, -2, BL, kA, TL_TR_CALL},
      {"2 return to its target", kMain + 10, kA + 4, F_MAIN, F_A, F_MAIN, BXLR, kMain + 10, TL_TR_RETURN},
      {"2 branch to its target", kB, kA + 4, F_B, F_A, F_MAIN, B, kB, TL_TR_JUMP},
      {"3 return from unknown code", kMain + 10, kUnknown + 4, F_MAIN, -1, F_MAIN, BXLR, ~0ull, TL_TR_LEAVE_UNKNOWN},
      {"3 return from a handler", kMain + 10, kIsr + 4, F_MAIN, F_ISR, F_MAIN, BXLR, ~0ull, TL_TR_EXC_RETURN},
      {"3 plain return", kMain + 10, kA + 4, F_MAIN, F_A, F_MAIN, BXLR, ~0ull, TL_TR_RETURN},
      {"4 falls through into the next function", kA, kMain + 0xFE, F_A, F_MAIN, -2, 0, ~0ull, TL_TR_JUMP},
      {"5 exception entry flag", kB, kA + 4, F_B, F_A, -2, EXC | FLOW, ~0ull, TL_TR_EXC_ENTRY},
      {"5 no transfer of control", kB, kA + 4, F_B, F_A, -2, 0, ~0ull, TL_TR_EXC_ENTRY},
      {"5 no transfer into unknown code", kUnknown, kA + 4, -1, F_A, -2, 0, ~0ull, TL_TR_ENTER_UNKNOWN},
      {"6 branch elsewhere, unknown code", kUnknown, kA + 4, -1, F_A, -2, B, kC, TL_TR_ENTER_UNKNOWN},
      {"6 call elsewhere", kIsr, kA + 4, F_ISR, F_A, -2, BL, kC, TL_TR_EXC_AT_CALL},
      {"6 branch elsewhere", kIsr, kA + 4, F_ISR, F_A, -2, B, kC, TL_TR_EXC_ENTRY},
      {"7 handler returns where expected", kMain, kIsr + 4, F_MAIN, F_ISR, F_MAIN, BXLR | CALL, ~0ull,
       TL_TR_EXC_RETURN},
      {"7 handler chains into another", kIsr2, kIsr + 4, F_ISR2, F_ISR, F_MAIN, BXLR, ~0ull, TL_TR_EXC_CHAIN},
      {"8 unknown code returns", kB, kUnknown + 4, F_B, -1, F_MAIN, BXLR, ~0ull, TL_TR_LEAVE_UNKNOWN},
      {"8 unknown code branches into a handler", kIsr + 8, kUnknown + 4, F_ISR, -1, F_MAIN, B, ~0ull, TL_TR_JUMP},
      {"9 handler entered without return", kIsr + 8, kA + 4, F_ISR, F_A, F_MAIN, FLOW, ~0ull, TL_TR_EXC_ENTRY},
      // A return never lands on a function's start: the handler's entry
      // pre-empted the return's landing place.
      {"9 return followed by a handler's start", kIsr, kA + 4, F_ISR, F_A, F_MAIN, BXLR, ~0ull, TL_TR_EXC_ENTRY},
      {"9 the same where the handler calls the function", kIsr, kC + 4, F_ISR, F_C, F_MAIN, BXLR, ~0ull,
       TL_TR_EXC_ENTRY},
      {"9 return into a handler that called the function", kIsr + 8, kC + 4, F_ISR, F_C, F_MAIN, BXLR, ~0ull,
       TL_TR_RETURN},
      {"10 into unknown code", kUnknown, kA + 4, -1, F_A, F_MAIN, BXLR, ~0ull, TL_TR_ENTER_UNKNOWN},
      {"11 return", kB, kA + 4, F_B, F_A, F_MAIN, BXLR, ~0ull, TL_TR_RETURN},
      {"11 call through a register", kB, kA + 4, F_B, F_A, F_MAIN, FLOW | CALL, ~0ull, TL_TR_CALL},
      {"11 jump through a register", kB, kA + 4, F_B, F_A, F_MAIN, FLOW, ~0ull, TL_TR_JUMP},
  };
  for (const Case& c : cases) {
    Infos()[c.prev] = INFO{c.flags, c.target};
    EXPECT_EQ(TL_ClassifyTransition(c.cur, c.prev, c.curF, c.prevF, c.retF), c.kind) << c.rule;
  }
  EXPECT_TRUE(TL_HandlerCalls(F_ISR, F_C));
  EXPECT_FALSE(TL_HandlerCalls(F_ISR, F_A));
  EXPECT_FALSE(TL_HandlerCalls(F_ISR2, F_C));
  EXPECT_FALSE(TL_HandlerCalls(99, F_C));
}

// A random program run over its own function table (five functions and two
// handlers, 1 MB each; unknown code above them): calls, returns, tail jumps,
// interrupts and calls into unknown code, consistent with a call stack. Every
// instruction has an address of its own, so its information never
// contradicts itself. The run keeps to what the timeline shows exactly: no
// function appears twice on the stack (a function calling itself is one
// execution), unknown code calls nothing, and interrupts come after plain
// instructions (at a call or a return the classification cannot tell an
// exception entry from the branch).
const U64 kBig = 0x100000;
void InitBigFunctions() {
  std::vector<TL_FUNC> f;
  for (int i = 0; i < 7; ++i) f.push_back(TL_FUNC{i, kBig * (U64)(i + 1), kBig * (U64)(i + 2), (U8)(i >= 5)});
  TL_InitWithFunctions(f.data(), (I32)f.size(), nullptr);
}

TRACE RandomRun(std::mt19937& rng, int steps, bool interrupts) {
  TRACE t;
  std::map<U64, U64> used;  // next free address per function
  auto fresh = [&](U64 base) { return base + (used[base] += 2); };
  struct Frame {
    U64 base, pc;
    bool handler;
  };
  std::vector<Frame> stack{{kBig, fresh(kBig), false}};
  auto onStack = [&](U64 base) {
    for (const Frame& f : stack)
      if (f.base == base) return true;
    return false;
  };
  // A function (first .. first + n - 1) not on the stack; 0 when none found.
  auto pick = [&](U64 first, U64 n) -> U64 {
    for (int i = 0; i < 8; ++i) {
      const U64 b = kBig * (first + rng() % n);
      if (!onStack(b)) return b;
    }
    return 0;
  };
  t.Ins(stack[0].pc, 0);
  stack[0].pc = fresh(kBig);
  for (int s = 0; s < steps; ++s) {
    Frame& f = stack.back();
    if (f.handler && f.pc == f.base) {
      // A handler starts at its first instruction, the vector's target.
      t.Ins(f.pc, 0);
      f.pc = fresh(f.base);
      continue;
    }
    const bool inUnknown = f.base == 9 * kBig;
    const int r = (int)(rng() % 100);
    U64 base = 0;
    if (r < 8 && stack.size() < 12 && !inUnknown &&
        (base = rng() % 6 == 0 && !onStack(9 * kBig) ? 9 * kBig : pick(1, 5)) != 0) {
      const U64 to = fresh(base);
      t.Ins(f.pc, BL, to);
      f.pc = fresh(f.base);
      stack.push_back({base, to, false});
    } else if (r < 16 && stack.size() > 1 && !f.handler) {
      t.Ins(f.pc, BXLR);
      stack.pop_back();
    } else if (r < 18 && stack.size() > 1 && !f.handler && !inUnknown && (base = pick(1, 5)) != 0) {
      const U64 to = fresh(base);
      t.Ins(f.pc, B, to);
      f = {base, to, false};
    } else if (interrupts && r < 21 && stack.size() < 12 && t.infos[t.addrs.back()].flags == 0 &&
               (base = pick(6, 2)) != 0) {
      // The instruction at pc is interrupted before it runs; the handler
      // returns to it.
      stack.push_back({base, base, true});
    } else if (interrupts && r < 27 && f.handler) {
      t.Ins(f.pc, BXLR);
      stack.pop_back();
    } else {
      t.Ins(f.pc, 0);
      f.pc = fresh(f.base);
    }
  }
  return t;
}

std::vector<size_t> RandomSplits(std::mt19937& rng, size_t total, size_t maxBatch) {
  std::vector<size_t> b;
  for (size_t at = 0; at < total;) {
    const size_t n = 1 + rng() % maxBatch;
    b.push_back(n);
    at += n;
  }
  return b;
}

TEST_F(Engine, BatchesAndStateCopiesGiveTheSameRecords) {
  InitBigFunctions();
  std::mt19937 rng(1234);
  for (int run = 0; run < 40; ++run) {
    const bool interrupts = run % 2 == 1;
    const TRACE t = RandomRun(rng, 400, interrupts);
    TL_Reset();
    Feed(t);
    const std::vector<REC> whole = Records();
    const U64 total = TL_GetTotal();
    for (size_t maxBatch : {(size_t)1, (size_t)7, (size_t)1000}) {
      TL_Reset();
      Feed(t, RandomSplits(rng, t.addrs.size(), maxBatch));
      EXPECT_EQ(TL_GetTotal(), total) << "run " << run << " batches up to " << maxBatch;
      EXPECT_EQ(Str(Records()), Str(whole)) << "run " << run << " batches up to " << maxBatch;
    }
    TL_SetFullStateCopy(true);
    TL_Reset();
    Feed(t);
    EXPECT_EQ(Str(Records()), Str(whole)) << "run " << run << " with whole state copies";
    TL_SetFullStateCopy(false);
  }
}

// Outside input: whatever the trace, records stay within levels 0..254, no
// record has zero length, and everything is freed by a reset.
TEST_F(Engine, MalformedTracesStayBounded) {
  std::vector<std::pair<const char*, TRACE>> traces;
  {
    TRACE t;  // mutual recursion 300 deep and back
    for (int i = 0; i < 300; ++i) t.Ins(kA, BL, kB).Ins(kB, BL, kA);
    for (int i = 0; i < 300; ++i) t.Ins(kA + 4, BXLR).Ins(kB + 4, BXLR);
    traces.emplace_back("recursion 300 deep", t);
  }
  {
    TRACE t;  // 12 nested exception entries, then their returns
    t.Run(kMain, 2);
    for (int i = 0; i < 12; ++i) t.Ins(i % 2 ? kIsr + 0x20 : kIsr2 + 0x20, 0);
    for (int i = 0; i < 12; ++i) t.Ins(i % 2 ? kIsr + 0x40 : kIsr2 + 0x40, BXLR);
    t.Run(kMain + 4, 2);
    traces.emplace_back("12 nested exceptions", t);
  }
  {
    TRACE t;  // gaps and addresses outside every function
    for (int i = 0; i < 100; ++i) t.Ins(i % 3 ? ~0ull : kUnknown + 0x100 * (U64)i, i % 5 ? 0 : BXLR);
    traces.emplace_back("gaps and unknown code", t);
  }
  {
    TRACE t;  // returns into functions nobody called
    for (int i = 0; i < 200; ++i) t.Ins((i % 4 == 0 ? kA : i % 4 == 1 ? kB : i % 4 == 2 ? kC : kMain) + 4, BXLR);
    traces.emplace_back("unexpected returns", t);
  }
  {
    TRACE t;  // exception returns with nothing saved
    for (int i = 0; i < 100; ++i) t.Ins(kIsr + 8, BXLR).Ins(kMain + 8, 0);
    traces.emplace_back("handler returns only", t);
  }
  std::mt19937 rng(99);
  for (const auto& [name, t] : traces) {
    for (size_t maxBatch : {(size_t)1, (size_t)5, (size_t)100000}) {
      TL_Reset();
      Feed(t, RandomSplits(rng, t.addrs.size(), maxBatch));
      EXPECT_LE(TL_GetTotal() + TL_GetPendingAddressCount(), t.addrs.size()) << name;
      for (int l = 0; l < TL_LEVEL_COUNT; ++l) {
        for (I64 i = 0; i < (I64)TL_GetCallCount((U8)l); ++i) {
          const TL_CALL* c = TL_GetCallAt((U8)l, i);
          ASSERT_NE(c, nullptr);
          EXPECT_EQ(c->level, l) << name;
          EXPECT_LT(TL_CallStart(c), TL_CallEnd(c)) << name;
          EXPECT_LE(TL_CallEnd(c), TL_GetTotal()) << name;
        }
      }
      // Every record allocated is one the lists hold: pieces that stopped
      // early leave none behind.
      U64 held = 0;
      for (int l = 0; l < TL_LEVEL_COUNT; ++l) held += TL_GetCallCount((U8)l);
      EXPECT_EQ(TL_GetLiveRecordCount(), held) << name;
      EXPECT_LE(held, 2 * t.addrs.size()) << name;
      TL_Reset();
      EXPECT_EQ(TL_GetLiveRecordCount(), 0u) << name << ": records left after a reset";
    }
  }
  // Interrupts taken at a call whose instruction the trace holds on both
  // sides of the handler, again and again, in one batch: the rows stay
  // three deep.
  {
    TRACE t;
    t.Run(kMain, 2);
    for (int i = 0; i < 300; ++i)
      t.Ins(kMain + 4, BL, kA).Run(kIsr + 0x10, 2).Ins(kIsr + 0x14, BXLR).Ins(kMain + 4, BL, kA).Run(kA, 1).Ins(
          kA + 2, BXLR).Run(kMain + 8, 1);
    TL_Reset();
    Feed(t);
    EXPECT_EQ(TL_GetTotal(), t.addrs.size());
    EXPECT_EQ(TL_GetHighestLevel() - TL_GetLowestLevel(), 2);
    EXPECT_EQ(TL_GetCallCount(TL_GetLowestLevel()), 1u) << "main runs on as one record";
    EXPECT_EQ(TL_GetCallCount(TL_GetLowestLevel() + 1), 300u);
    EXPECT_EQ(TL_GetCallCount(TL_GetLowestLevel() + 2), 300u);
  }
  // The recursion stops rising at 254.
  TL_Reset();
  Feed(traces[0].second);
  EXPECT_LE(TL_GetHighestLevel(), 254);
  EXPECT_GT(TL_GetHighestLevel() - TL_GetLowestLevel(), 100);
}

// A piece that begins inside a handler stops at the handler's return; the
// rest is processed as a piece of its own and the handler's part waits for
// the older instructions. The stopped attempt's records are freed.
TEST_F(Engine, PieceStartingInAHandlerWaitsForItsEntry) {
  const TRACE t = TRACE().Run(kMain, 3).Run(kIsr + 0x10, 2).Ins(kIsr + 0x14, BXLR).Run(kMain + 6, 4);
  Use(t);
  const std::vector<U64> a = t.NewestFirst();
  // The newest 6: main after the handler, the handler's return and the
  // instruction before it. Main's first instruction after the return, where
  // the piece stopped, waits with the handler's part.
  EXPECT_EQ(TL_ProcessInstructions(6, a.data()), 3u);
  EXPECT_EQ(TL_GetPendingAddressCount(), 3u) << "the handler's part waits at the front";
  EXPECT_EQ(TL_GetTotal(), 3u);
  EXPECT_EQ(TL_GetLiveRecordCount(), TL_GetCallCount(TL_GetLowestLevel()));
  EXPECT_EQ(TL_ProcessInstructions((U32)(a.size() - 6), a.data() + 6), (U32)(a.size() - 6 + 3));
  EXPECT_EQ(TL_GetPendingAddressCount(), 0u);
  EXPECT_EQ(Str(Records()), Str({REC{0, F_MAIN, 0, 10}, REC{1, F_ISR, 3, 6}}));
}

TEST_F(Engine, WithoutProgramEverythingIsUnknownCode) {
  TL_InitWithFunctions(nullptr, 0, nullptr);
  EXPECT_EQ(TL_GetFuncCount(), 0);
  EXPECT_EQ(TL_FindFunction(kMain), -1);
  Feed(TRACE().Run(kMain, 3).Ins(kMain + 6, BL, kA).Run(kA, 3));
  EXPECT_EQ(Str(Records()), Str({REC{0, -1, 0, 7}}));
  TL_Free();
  EXPECT_EQ(TL_ProcessInstructions(0, nullptr), 0u);
  EXPECT_EQ(TL_GetTotal(), 0u);
  // Instructions that arrive after the program went, before the next one
  // starts (the window's update timer runs on): taken, never a crash.
  Feed(TRACE().Run(kMain, 3).Ins(kMain + 6, BL, kA).Run(kA, 3));
  EXPECT_EQ(TL_GetTotal(), 7u);
}

// The log line names the vector table with a plain decimal size.
std::string g_logged;
U32 g_logFlags = 0;
void _LogLine(const char* text, U32 flags) {
  g_logged = text;
  g_logFlags = flags;
}

TEST_F(Engine, VectorTableLogLine) {
  TL_SetLogCallback(_LogLine);
  TL_MarkExceptionHandlers();
  TL_SetLogCallback(nullptr);
  EXPECT_EQ(g_logFlags, 0x19u);
  ASSERT_EQ(g_logged.rfind("Assuming vector table at base address 0x", 0), 0u) << g_logged;
  EXPECT_EQ(g_logged.substr(g_logged.size() - 7), " bytes.") << g_logged;
  EXPECT_EQ(g_logged.find("ud bytes"), std::string::npos) << g_logged;
}

}  // namespace
}  // namespace tltest
