// The unwinder over a synthetic stack in a fake target-data cache: a
// recursion of a function of the -O2 fixture, unwound from call frame
// information and from instruction analysis, the depth limit, and a stack of
// thousands of frames answered within each request.
#include <gtest/gtest.h>

#include <map>

#include "core/callstack.h"
#include "core/execpath.h"
#include "core_fixture.h"
#include "foundation/app/appvars.h"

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
    CALLSTACK_SetServices(&kServices);
    REGSTATE_Clear();
    // The instruction cache has analysed the code since the program opened.
    const ELF_SECTION_SPAN* code = ELFAPI_GetCodeRanges();
    for (U32 i = 0; i < ELFAPI_GetCodeRangeCount(); i++) Core::AnalyzeAdd(code[i].address, code[i].address + code[i].size);
  }
  void TearDown() override {
    CALLSTACK_SetServices(nullptr);
    APPVAR_Set(PREF_CALLSTACK_DEPTH_LIMIT, 50);
    APPVAR_Set(VAR_CALLSTACK_UNWIND_INFO_SRC, 0);
    REGSTATE_Clear();
    CCallStack::Instance()->ClearFrames();
    CCallStack::Instance()->Secondary->ClearFrames();
    delete prog;
  }
  CORE_TEST_PROGRAM* prog = nullptr;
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

}  // namespace
