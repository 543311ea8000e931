// The unwinder over a synthetic stack in a fake target-data cache: a
// recursion of a function of the -O2 fixture, unwound from call frame
// information and from instruction analysis, the depth limit, and a stack of
// thousands of frames answered within each request.
#include <optional>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/callstack.h"
#include "core/execpath.h"
#include "core_fixture.h"
#include "foundation/app/appvars.h"
#include "common/services_guard.h"

namespace {

// demo_init (0x94..0x17c) pushes {r4, r5, r6, lr}: CFA = SP + 16, the
// return address at CFA - 4. Its BL at 0xac returns to 0xb0.
const U64 kSp0 = 0x20001000, kPc0 = 0x98, kRet = 0xb1, kCallSite = 0xac;

std::map<U64, U32> g_mem;
U64 g_sp = kSp0, g_pc = kPc0;
U32 g_reads = 0;

bool _Value(const ELF_SYM_LOC& loc, U64* v) {
  const ELF_LOC_PIECE& p = loc.pieces[0];
  if (p.kind == CF_LOC_MEM || p.kind == CF_LOC_MEM_OFFSET) {
    auto it = g_mem.find(p.address);
    if (it == g_mem.end()) return false;
    *v = it->second;
    return true;
  }
  if (p.kind == CF_LOC_REG || p.kind == CF_LOC_REG_OFFSET) {
    if (p.reg == 13) *v = g_sp;
    else if (p.reg == 15) *v = g_pc;
    else return false;
    return true;
  }
  if (p.kind == CF_LOC_CONST) {
    *v = p.value;
    return true;
  }
  return false;
}

int _ReadAsync(CDeviceDataListener* l, const ELF_SYM_LOC& loc, U32 len) {
  g_reads++;
  U64 v = 0;
  // The cache answers at once, within the request.
  if (_Value(loc, &v)) l->OnDeviceWriteSymDataDone(loc, len, nullptr, v);
  else l->OnDeviceWriteSymDataFailed(loc, len, nullptr);
  return 0;
}
int _ReadSync(const ELF_SYM_LOC& loc, U32, U64* v) { return _Value(loc, v) ? 0 : -1; }
void _PcSp(U64* pc, U8* pcs, U64* sp, U8* sps) {
  *pc = g_pc;
  *pcs = 0;
  *sp = g_sp;
  *sps = 0;
}
bool _Halted() { return false; }
U64 g_retAddr = 0;
void _SetRet(U64 a) { g_retAddr = a; }

const CALLSTACK_SERVICES kServices = {_ReadAsync, _ReadSync, _PcSp, _SetRet, _Halted};

// A recursion n deep: every frame's return slot at its SP + 12 holds the
// return address after the BL.
void _Stack(U32 n) {
  g_mem.clear();
  for (U32 k = 0; k < n; k++) g_mem[kSp0 + 16ull * k + 12] = (U32)kRet;
}

// Unwinds as the call stack window does: one more frame after each one.
void _Unwind(CCallStack* cs) {
  bool more = false;
  QObject ctx;
  QObject::connect(cs, &CCallStack::UnwindNextFrameDone, &ctx, [&] { more = true; });
  cs->RestartUnwinding();
  do {
    more = false;
    cs->UnwindNextFrame();
  } while (more);
}

class CallStackTest : public ::testing::Test {
 protected:
  void Open(I64 depth) {
    APPVAR_Set(PREF_CALLSTACK_DEPTH_LIMIT, depth);
    prog = new CORE_TEST_PROGRAM("demo_cm3_O2_dw4", CORE_ID_CORTEX_M3);
    ASSERT_TRUE(prog->PluginUp);
    services.emplace(CALLSTACK_SetServices, kServices);
    REGSTATE_Clear();
    // The instruction cache has analysed the code since the program opened.
    const ELF_SECTION_SPAN* code = ELFAPI_GetCodeRanges();
    for (U32 i = 0; i < ELFAPI_GetCodeRangeCount(); i++) Core::AnalyzeAdd(code[i].address, code[i].address + code[i].size);
  }
  void TearDown() override {
    services.reset();
    APPVAR_Set(PREF_CALLSTACK_DEPTH_LIMIT, 50);
    APPVAR_Set(VAR_CALLSTACK_UNWIND_INFO_SRC, 0);
    REGSTATE_Clear();
    CCallStack::Instance()->ClearFrames();
    CCallStack::Instance()->Secondary->ClearFrames();
    delete prog;
  }
  CORE_TEST_PROGRAM* prog = nullptr;
  std::optional<TEST_ServicesGuard<CALLSTACK_SERVICES>> services;
};

TEST_F(CallStackTest, RecursionFromCfiAndFromInstructionAnalysis) {
  Open(50);
  for (I64 src : {UNWINDING_SRC_DWARF, UNWINDING_SRC_INST_ANALYSIS}) {
    SCOPED_TRACE(src);
    APPVAR_Set(VAR_CALLSTACK_UNWIND_INFO_SRC, src);
    _Stack(5);
    CCallStack* cs = CCallStack::Instance();
    U32 completes = 0;
    QObject ctx;
    QObject::connect(cs, &CCallStack::UnwindComplete, &ctx, [&] { completes++; });
    _Unwind(cs);
    EXPECT_EQ(1u, completes);
    // Frames 0..5: five return slots, then a slot the cache cannot read.
    ASSERT_EQ(6, cs->Frames.size());
    for (int i = 0; i < cs->Frames.size(); i++) {
      const CCallFrame& f = cs->Frames[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(0u, f.StackId);
      EXPECT_EQ((U32)i, f.FrameIndex);
      EXPECT_EQ(i == 0 ? kPc0 : kCallSite, f.PC);
      EXPECT_EQ(kSp0 + 16ull * i, f.SP);
      EXPECT_EQ(kSp0 + 16ull * (i + 1), f.CFA);
      EXPECT_EQ(16, f.FrameSize);
      if (i < 5) {
        EXPECT_EQ(0xb0u, f.RetAddr);
      }
      EXPECT_EQ("demo_init", CCallFrame::GetFuncName(f).toStdString());
    }
    EXPECT_EQ((U32)UNWIND_STOP_RETADDR_READ, cs->StopReason);
    // The outermost frame's return-address rule, from either source.
    EXPECT_EQ(src == UNWINDING_SRC_DWARF ? "Top of stack - return address location out of range: [CFA-4]"
                                         : "Top of stack - return address location out of range: [SP+12]",
              cs->GetStopReasonText().toStdString());
    EXPECT_EQ("[0x2000100C]: 0x000000B0", CCallFrame::GetReturnAddrText(cs->Frames[0], false).toStdString());
    EXPECT_EQ(0xb0u, g_retAddr);
    EXPECT_EQ(16u, cs->MaxFrameSize);
    EXPECT_EQ(96, cs->GetStackUsage(0));
    EXPECT_EQ(5, cs->CallSiteAddrs.size());
    EXPECT_EQ(0, cs->FindFrameOfFunction(cs->Frames[0].Func));
  }
}

TEST_F(CallStackTest, DepthLimitOne) {
  Open(1);
  APPVAR_Set(VAR_CALLSTACK_UNWIND_INFO_SRC, UNWINDING_SRC_DWARF);
  _Stack(5);
  CCallStack* cs = CCallStack::Instance();
  _Unwind(cs);
  ASSERT_EQ(1, cs->Frames.size());
  EXPECT_EQ("Top of stack - depth limit reached", cs->GetStopReasonText().toStdString());
}

// The primary changes only at completion: while the secondary grows, the
// primary still holds the previous stack.
TEST_F(CallStackTest, PrimaryChangesOnlyAtCompletion) {
  Open(50);
  APPVAR_Set(VAR_CALLSTACK_UNWIND_INFO_SRC, UNWINDING_SRC_DWARF);
  _Stack(3);
  CCallStack* cs = CCallStack::Instance();
  _Unwind(cs);
  ASSERT_EQ(4, cs->Frames.size());
  _Stack(8);
  cs->RestartUnwinding();
  cs->UnwindNextFrame();
  cs->UnwindNextFrame();
  EXPECT_EQ(4, cs->Frames.size());
  EXPECT_EQ(3, cs->Secondary->Frames.size());
  cs->CompleteUnwinding();
  EXPECT_EQ(3, cs->Frames.size());
}

// Thousands of frames, each read answered within its request: no nesting
// (the test would overflow the stack otherwise under the sanitizer).
TEST_F(CallStackTest, ThousandsOfFramesWithoutNesting) {
  Open(3000);
  APPVAR_Set(VAR_CALLSTACK_UNWIND_INFO_SRC, UNWINDING_SRC_DWARF);
  _Stack(5000);
  CCallStack* cs = CCallStack::Instance();
  _Unwind(cs);
  ASSERT_EQ(3000, cs->Frames.size());
  EXPECT_EQ((U32)UNWIND_STOP_DEPTH_LIMIT, cs->StopReason);
  EXPECT_EQ(kSp0 + 16ull * 2999, cs->Frames.last().SP);
}

// A garbage stack: return addresses outside the program end the unwinding
// with a reason within the depth limit.
TEST_F(CallStackTest, GarbageStackStops) {
  Open(100);
  APPVAR_Set(VAR_CALLSTACK_UNWIND_INFO_SRC, UNWINDING_SRC_DWARF);
  _Stack(3);
  g_mem[kSp0 + 16 * 2 + 12] = 0xDEADBEEF;
  CCallStack* cs = CCallStack::Instance();
  _Unwind(cs);
  EXPECT_LE(cs->Frames.size(), 100);
  EXPECT_NE(0u, cs->StopReason);
  EXPECT_NE("Top of stack", cs->GetStopReasonText().toStdString());
}

// The tail calls between a call and the function it reached, over graphs of
// functions (named by a letter, return addresses by the function's letter
// and a digit): one path, paths that share their start or end or both,
// paths that share nothing, a loop, calls that cannot be followed, and
// more paths than the search follows.
TEST(TailCallChain, PathsOfTailCalls) {
  const U64 kUnknown = ~0ull;
  using Graph = std::map<U64, std::vector<CALLSTACK_TAIL_CALL>>;
  const U64 A = 0xA00, B = 0xB00, C = 0xC00, J = 0xD00, L = 0xE00, M = 0xF00, T = 0x100;
  struct Case {
    const char* name;
    Graph graph;
    U64 target, callee;
    std::vector<U64> expected;   // nearest the callee first
  };
  const Case cases[] = {
      {"the call reached the callee", {{A, {{0xA1, L}}}}, L, L, {}},
      {"one path", {{A, {{0xA1, B}}}, {B, {{0xB1, C}}}, {C, {}}}, A, C, {0xB1, 0xA1}},
      {"one path among dead ends", {{A, {{0xA1, M}, {0xA2, B}}}, {M, {}}, {B, {{0xB1, L}}}}, A, L, {0xB1, 0xA2}},
      {"no path", {{A, {{0xA1, B}}}, {B, {}}}, A, L, {}},
      {"two paths sharing their end",
       {{T, {{0x11, A}, {0x12, B}}}, {A, {{0xA1, J}}}, {B, {{0xB1, J}}}, {J, {{0xD1, L}}}}, T, L, {0xD1}},
      {"two paths sharing their start", {{T, {{0x11, M}}}, {M, {{0xF1, A}, {0xF2, B}}}, {A, {{0xA1, L}}}, {B, {{0xB1, L}}}},
       T, L, {0x11}},
      {"two paths sharing start and end",
       {{T, {{0x11, M}}}, {M, {{0xF1, A}, {0xF2, B}}}, {A, {{0xA1, J}}}, {B, {{0xB1, J}}}, {J, {{0xD1, L}}}}, T, L,
       {0xD1, 0x11}},
      {"two paths sharing nothing", {{T, {{0x11, A}, {0x12, B}}}, {A, {{0xA1, L}}}, {B, {{0xB1, L}}}}, T, L, {}},
      // A function's tail calls are followed last first: the path found
      // first stays whole where a later one is its end.
      {"a loop, the way out found first", {{A, {{0xA1, B}, {0xA2, L}}}, {B, {{0xB1, A}}}}, A, L, {0xA2}},
      {"a loop, once round found first", {{A, {{0xA2, L}, {0xA1, B}}}, {B, {{0xB1, A}}}}, A, L, {0xA2, 0xB1, 0xA1}},
      {"a loop that never reaches the callee", {{A, {{0xA1, A}}}}, A, L, {}},
      {"a call of an unknown function on a path", {{A, {{0xA1, L}, {0xA2, kUnknown}}}}, A, L, {}},
      {"a function that cannot be found", {{A, {{0xA1, B}}}}, A, L, {}},
      {"an unknown first call", {}, kUnknown, L, {}},
  };
  for (const Case& c : cases) {
    const Graph& g = c.graph;
    const std::vector<U64> got =
        CALLSTACK_FindTailCallChain(c.target, c.callee, [&g](U64 f, std::vector<CALLSTACK_TAIL_CALL>* out) {
          auto it = g.find(f);
          if (it == g.end()) return false;
          *out = it->second;
          return true;
        });
    EXPECT_EQ(c.expected, got) << c.name;
  }
  // Twenty forks in a row, each joined again: a million paths that all
  // share the last call. The search gives up rather than follow them all.
  Graph ladder;
  for (U64 k = 0; k < 20; k++) {
    const U64 fork = 0x10000 * (k + 1), next = 0x10000 * (k + 2);
    ladder[fork] = {{fork + 1, fork + 0x100}, {fork + 2, fork + 0x200}};
    ladder[fork + 0x100] = {{fork + 0x101, next}};
    ladder[fork + 0x200] = {{fork + 0x201, next}};
  }
  ladder[0x10000 * 21] = {{0x10000 * 21 + 1, L}};
  U32 visits = 0;
  const std::vector<U64> got =
      CALLSTACK_FindTailCallChain(0x10000, L, [&](U64 f, std::vector<CALLSTACK_TAIL_CALL>* out) {
        visits++;
        auto it = ladder.find(f);
        if (it == ladder.end()) return false;
        *out = it->second;
        return true;
      });
  EXPECT_TRUE(got.empty());
  EXPECT_LE(visits, 100000u);
}

}  // namespace
