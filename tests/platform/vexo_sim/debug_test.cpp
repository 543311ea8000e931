// Breakpoints, data breakpoints, stepping and memory access of the simulated
// probe library on the simio fixtures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sim_target.h"

namespace {

class Debug : public SimTargetTest {};

// Hardware units in flash, a software breakpoint in RAM, and the unit limit
// of the flash patch unit.
TEST_F(Debug, BreakpointKindsAndUnitLimit) {
  if (!Load("demo_cm3_O0_dw5", "VexoSim-CM3")) return;
  ASSERT_TRUE(RunTo("main"));
  uint64_t flashFn = Sym("demo_loop_step");
  uint64_t ramFn = Sym("calc_ram_checksum");  // runs from SRAM
  ASSERT_GE(ramFn, 0x20000000u);

  int hw = VEXO_SetBPEx_64(flashFn, VEXO_BP_TYPE_HW);
  ASSERT_NE(hw, 0);
  int sw = VEXO_SetBPEx_64(ramFn, VEXO_BP_TYPE_SW);
  ASSERT_NE(sw, 0);
  struct Case {
    int Handle;
    uint32_t Imp;
  } cases[] = {{hw, VEXO_BP_IMP_HW}, {sw, VEXO_BP_IMP_SW_RAM}};
  for (const Case& c : cases) {
    VEXO_BP_INFO info{};
    info.SizeOfStruct = sizeof(info);
    info.Handle = (uint32_t)c.Handle;
    EXPECT_EQ(VEXO_GetBPInfoEx(-1, &info), 2);
    EXPECT_EQ(info.ImpFlags, c.Imp);
  }
  // The RAM function runs on the first pass, before the loop function returns.
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
  ASSERT_TRUE(SimWaitHalted());
  EXPECT_EQ(SimReadPC(true), flashFn);
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
  ASSERT_TRUE(SimWaitHalted());
  EXPECT_EQ(SimReadPC(true), ramFn);
  EXPECT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_BREAKPOINT);
  EXPECT_EQ(VEXO_FindBP((uint32_t)ramFn), sw);

  // Hardware only: five more units, then the seventh fails; "any" falls back
  // to a flash breakpoint.
  std::vector<int> handles;
  for (int i = 1; i <= 5; i++) {
    int h = VEXO_SetBPEx_64(0x100 + 2 * (uint64_t)i, VEXO_BP_TYPE_HW);
    EXPECT_NE(h, 0) << i;
  }
  EXPECT_EQ(VEXO_SetBPEx_64(0x200, VEXO_BP_TYPE_HW), 0);
  EXPECT_EQ(VEXO_SetBPEx_64(0x20000100, VEXO_BP_TYPE_HW), 0);  // outside the unit's reach
  int any = VEXO_SetBPEx_64(0x200, VEXO_BP_TYPE_ANY);
  ASSERT_NE(any, 0);
  VEXO_BP_INFO info{};
  info.SizeOfStruct = sizeof(info);
  info.Handle = (uint32_t)any;
  VEXO_GetBPInfoEx(-1, &info);
  EXPECT_EQ(info.ImpFlags, VEXO_BP_IMP_SW_FLASH);
  EXPECT_EQ(VEXO_SetBPEx_64(0x30000000, VEXO_BP_TYPE_ANY), 0);  // no memory there
  EXPECT_EQ(VEXO_ClrBPEx(0xFFFFFFFFu), 0);
  EXPECT_EQ(VEXO_GetBPInfoEx(-1, nullptr), 0);
  EXPECT_EQ(VEXO_ClrBPEx(12345), -1);
}

// A write data event halts right after the store, on both architectures;
// value and access filters decide which stores count.
TEST_F(Debug, WatchpointHaltsAfterStore) {
  for (const SimFixture& c : kSimioFixtures) {
    SCOPED_TRACE(c.Fixture);
    if (!Load(c.Fixture, c.Device)) return;
    ASSERT_TRUE(RunTo("main"));
    VEXO_DATA_EVENT ev{};
    ev.SizeOfStruct = sizeof(ev);
    ev.Type = VEXO_DATA_EVENT_TYPE_BP;
    ev.Addr = (uint32_t)Sym("g_watched");
    ev.DataMask = 0xFFFFFFFFu;
    ev.Access = VEXO_DE_ACC_WRITE | 4;
    ev.AccessMask = VEXO_DE_ACC_PRIV;
    uint32_t handle = 0;
    ASSERT_EQ(VEXO_SetDataEvent(&ev, &handle), 0);
    EXPECT_EQ(VEXO_GetWPInfoEx(-1, nullptr), 1);
    for (uint32_t pass = 1; pass <= 2; pass++) {
      VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
      ASSERT_TRUE(SimWaitHalted());
      EXPECT_EQ(SimReadPC(arm), Sym("after_store"));
      EXPECT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_WATCHPOINT);
      EXPECT_EQ(SimReadU32(Sym("g_watched")), pass);
    }
    // Only the store of the value 5 matches now.
    ASSERT_EQ(VEXO_ClrDataEvent(handle), 0);
    ev.Data = 5;
    ev.DataMask = 0;
    ASSERT_EQ(VEXO_SetDataEvent(&ev, &handle), 0);
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
    ASSERT_TRUE(SimWaitHalted());
    EXPECT_EQ(SimReadU32(Sym("g_watched")), 5u);
    VEXO_WP_INFO wi{};
    wi.SizeOfStruct = sizeof(wi);
    ASSERT_EQ(VEXO_GetWPInfoEx(0, &wi), 0);
    EXPECT_EQ(wi.Handle, handle);
    EXPECT_EQ(wi.HitCnt, 1u);
    // A read event on the same word never fires for these stores; the
    // counter read in touch_watched is a different word.
    VEXO_ClrDataEvent(0xFFFFFFFFu);
    ev.Access = 0;
    ev.DataMask = 0xFFFFFFFFu;
    ASSERT_EQ(VEXO_SetDataEvent(&ev, &handle), 0);
    int bp = VEXO_SetBPEx_64(Sym("trace_loop"), VEXO_BP_TYPE_ANY);
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
    ASSERT_TRUE(SimWaitHalted());
    EXPECT_EQ(SimReadPC(arm), Sym("trace_loop"));
    VEXO_ClrBPEx((uint32_t)bp);
    SimDisconnect();
  }
}

TEST_F(Debug, DataEventUnitsAndBadRecords) {
  if (!Load("simio_cm3", "VexoSim-CM3")) return;
  VEXO_DATA_EVENT ev{};
  ev.SizeOfStruct = sizeof(ev);
  ev.Type = VEXO_DATA_EVENT_TYPE_BP;
  ev.Addr = 0x20000000;
  ev.DataMask = 0xFFFFFFFFu;
  ev.AccessMask = 0x17;
  uint32_t h;
  for (int i = 0; i < VEXO_SIM_HW_WP_UNITS; i++) {
    ev.Addr = 0x20000000 + 16u * (uint32_t)i;
    EXPECT_EQ(VEXO_SetDataEvent(&ev, &h), 0);
  }
  EXPECT_LT(VEXO_SetDataEvent(&ev, &h), 0);  // all comparators taken
  VEXO_ClrDataEvent(0xFFFFFFFFu);
  ev.AddrMask = 0x5;  // not a run of low bits
  EXPECT_LT(VEXO_SetDataEvent(&ev, &h), 0);
  ev.AddrMask = 0;
  ev.Type = 7;
  EXPECT_LT(VEXO_SetDataEvent(&ev, &h), 0);
  EXPECT_LT(VEXO_SetDataEvent(nullptr, &h), 0);
  EXPECT_EQ(VEXO_ClrDataEvent(999), -1);

  // A half-word or word comparator covers its whole unit and reports the
  // widened address mask, which the debugger compares with its own record.
  struct MaskCase {
    uint8_t Access, AccessMask;
    uint32_t Mask;
  } masks[] = {{0x01, 0x10, 0}, {0x03, 0x10, 1}, {0x05, 0x10, 3}, {0x04, 0x11, 3}, {0x05, 0x16, 0}};
  ev.Type = VEXO_DATA_EVENT_TYPE_BP;
  for (const MaskCase& c : masks) {
    SCOPED_TRACE(c.Access);
    ev.Access = c.Access;
    ev.AccessMask = c.AccessMask;
    ASSERT_EQ(VEXO_SetDataEvent(&ev, &h), 0);
    VEXO_WP_INFO wi{};
    wi.SizeOfStruct = sizeof(wi);
    ASSERT_EQ(VEXO_GetWPInfoEx(0, &wi), 0);
    EXPECT_EQ(wi.AddrMask, c.Mask);
    EXPECT_EQ(wi.Access, c.Access);
    EXPECT_EQ(wi.AccessMask, c.AccessMask);
    VEXO_ClrDataEvent(0xFFFFFFFFu);
  }
}

// Single steps follow the program; a step from a breakpoint executes the
// instruction there instead of stopping again.
TEST_F(Debug, StepFromBreakpointAndRegisterWrite) {
  if (!Load("simio_cm3", "VexoSim-CM3")) return;
  ASSERT_TRUE(RunTo("trace_loop"));
  int bp = VEXO_SetBPEx_64(Sym("trace_loop"), VEXO_BP_TYPE_ANY);
  ASSERT_EQ(VEXO_Step() & 0xFF, 0);
  EXPECT_EQ(SimReadPC(true), Sym("trace_loop_body"));
  EXPECT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_STEP);
  VEXO_ClrBPEx((uint32_t)bp);
  // Writing PC and a register redirects the program.
  uint32_t idx[2] = {SIM_CM_PC, SIM_CM_R0};
  uint32_t val[2] = {(uint32_t)Sym("trace_loop"), 1};
  uint8_t st[2] = {1, 1};
  ASSERT_EQ(VEXO_WriteRegs(idx, val, st, 2), 0);
  EXPECT_EQ(st[0] + st[1], 0);
  ASSERT_TRUE(RunTo("trace_loop_end"));
  uint32_t r0 = VEXO_ReadReg(SIM_CM_R0);
  uint32_t r1 = VEXO_ReadReg(SIM_CM_R1);
  EXPECT_EQ(r0, 1u);  // the loop ran once with count 1
  EXPECT_EQ(r1, 1u);
  // xPSR keeps the Thumb bit.
  EXPECT_NE(VEXO_ReadReg(SIM_CM_XPSR) & 0x01000000u, 0u);

  // A limited run halts after the given number of instructions, where as
  // many single steps end.
  ASSERT_EQ(VEXO_WriteRegs(idx, val, st, 1), 0);
  for (int i = 0; i < 3; i++) ASSERT_EQ(VEXO_Step() & 0xFF, 0);
  uint64_t after3 = SimReadPC(true);
  ASSERT_EQ(VEXO_WriteRegs(idx, val, st, 2), 0);
  VEXO_GoEx(3, VEXO_GO_FLAG_OVERSTEP_BP);
  ASSERT_TRUE(SimWaitHalted());
  EXPECT_EQ(SimReadPC(true), after3);
  EXPECT_EQ(after3, Sym("trace_loop_body") + 4);
}

// Breakpoints set and cleared again and again at the same places, as a
// session of runs to a breakpoint does: each run halts at the breakpoint
// that is set, before its instruction, on the pass it should; one that was
// cleared never stops a run, however often it was set before.
TEST_F(Debug, BreakpointsSetAndClearedAgainAndAgain) {
  if (!Load("demo_cm3_O0_dw5", "VexoSim-CM3")) return;
  ASSERT_TRUE(RunTo("main"));
  const uint64_t loopStep = Sym("demo_loop_step");
  const uint64_t applyOp = Sym("apply_op");  // called by demo_loop_step on every pass
  const uint64_t counter = Sym("g_loop_counter");
  // Each run: the breakpoint set before it (none: the one that is set
  // stays), the one cleared after it, where it halts and on which pass
  // counted from the round's first.
  struct Case {
    uint64_t Set;
    uint64_t Clear;
    uint64_t HaltAt;
    uint32_t Pass;
  } cases[] = {
      {loopStep, loopStep, loopStep, 0},
      {applyOp, 0, applyOp, 0},
      {0, applyOp, applyOp, 1},  // passes demo_loop_step, cleared, on the way
  };
  const uint32_t first = SimReadU32(counter);
  for (int round = 0; round < 40; round++) {
    int handles[2] = {0, 0};
    for (const Case& c : cases) {
      if (c.Set) {
        handles[c.Set == applyOp] = VEXO_SetBPEx_64(c.Set, VEXO_BP_TYPE_ANY);
        ASSERT_NE(handles[c.Set == applyOp], 0) << round;
      }
      VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
      ASSERT_TRUE(SimWaitHalted()) << round;
      EXPECT_EQ(SimReadPC(true), c.HaltAt) << round;
      EXPECT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_BREAKPOINT) << round;
      EXPECT_EQ(SimReadU32(counter), first + 2 * (uint32_t)round + c.Pass) << round;
      if (c.Clear) {
        ASSERT_EQ(VEXO_ClrBPEx((uint32_t)handles[c.Clear == applyOp]), 0) << round;
      }
    }
  }
}

// Memory reads while the program runs, with background access on and off.
TEST_F(Debug, BackgroundMemoryAccess) {
  if (!Load("simio_cm3", "VexoSim-CM3")) return;
  char err[128];
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ((int8_t)VEXO_IsHalted(), 0);
  auto bma = (VEXO_FUNC_INT_VOID*)VEXO_GetpFunc(VEXO_FUNC_GET_BMA_CAPABILITY);
  ASSERT_NE(bma, nullptr);
  EXPECT_EQ(bma(), 1);
  uint32_t a = SimReadU32(Sym("g_counter"));
  // A busy machine may give the emulator no time for a while: wait for it.
  uint32_t b = a;
  for (int i = 0; i < 500 && b <= a; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    b = SimReadU32(Sym("g_counter"));
  }
  EXPECT_GT(b, a);  // the program kept running between the reads
  EXPECT_EQ((int8_t)VEXO_IsHalted(), 0);
  // Writes land too: the program echoes nothing but the word changes.
  EXPECT_EQ(VEXO_WriteU32((uint32_t)Sym("g_rx_len"), 0), 0);

  ASSERT_EQ(VEXO_ExecCommand("EnableBMA=0", err, sizeof(err)), 0);
  EXPECT_EQ(bma(), 0);
  uint32_t v;
  uint8_t st = 0;
  EXPECT_EQ(VEXO_ReadMemU32((uint32_t)Sym("g_counter"), 1, &v, &st), -1);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(VEXO_Halt() & 0xFF, 0);
  EXPECT_EQ((int8_t)VEXO_IsHalted(), 1);
  EXPECT_EQ(VEXO_ReadMemU32((uint32_t)Sym("g_counter"), 1, &v, &st), 1);  // halted: allowed
  ASSERT_EQ(VEXO_ExecCommand("EnableBMA=1", err, sizeof(err)), 0);
}

// Flash is programmed at the end of the bracket and cannot be written by
// the program; erase leaves it blank.
TEST_F(Debug, FlashBracketAndErase) {
  if (!Load("demo_cm3_O0_dw5", "VexoSim-CM3")) return;
  uint8_t before[4], pattern[4] = {1, 2, 3, 4}, now[4];
  ASSERT_EQ(VEXO_ReadMemEx(0x1000, 4, before, 0), 4);
  ASSERT_EQ(VEXO_BeginDownload(0), 0);
  ASSERT_EQ(VEXO_WriteMemEx(0x1000, 4, pattern, 0), 4);
  ASSERT_EQ(VEXO_ReadMemEx(0x1000, 4, now, 0), 4);
  EXPECT_EQ(memcmp(now, before, 4), 0);  // not programmed yet
  ASSERT_EQ(VEXO_EndDownload(), 0);
  ASSERT_EQ(VEXO_ReadMemEx(0x1000, 4, now, 0), 4);
  EXPECT_EQ(memcmp(now, pattern, 4), 0);
  EXPECT_EQ(VEXO_EndDownload(), VEXO_DL_ERR_NO_BRACKET);

  // A store to flash by the program is a bus fault; with the catch set the
  // core halts on entry to the HardFault handler.
  static const uint16_t storeToFlash[] = {0x2000 /* movs r0,#0 */, 0x6000 /* str r0,[r0] */, 0xE7FE};
  ASSERT_EQ(VEXO_WriteMemEx(0x20008000, sizeof(storeToFlash), storeToFlash, 0), (int)sizeof(storeToFlash));
  uint32_t pcIdx = SIM_CM_PC, pc = 0x20008000;
  uint8_t st;
  ASSERT_EQ(VEXO_WriteRegs(&pcIdx, &pc, &st, 1), 0);
  ASSERT_EQ(VEXO_WriteVectorCatch(VEXO_VC_HARDERR), 0);
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 0);
  ASSERT_TRUE(SimWaitHalted());
  EXPECT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_VECTOR_CATCH);
  EXPECT_EQ(SimReadPC(true), SimReadU32(12) & ~1u);
  EXPECT_EQ(SimReadU32(0xE000ED28), 0x8200u);  // CFSR: precise bus error, BFAR valid
  EXPECT_EQ(SimReadU32(0xE000ED38), 0u);       // BFAR: the flash word
  EXPECT_NE(SimReadU32(0), 0u);                // flash kept its contents
  VEXO_WriteVectorCatch(0);

  ASSERT_EQ(VEXO_EraseChip(), 0);
  EXPECT_EQ(SimReadU32(0x1000), 0xFFFFFFFFu);
  EXPECT_EQ(SimReadU32(0x3FFFC), 0xFFFFFFFFu);
}

}  // namespace

namespace {

std::vector<std::string> g_logLines;
void CollectDebugLog(const char* s) { g_logLines.push_back(s); }
bool Logged(const char* text) {
  for (const std::string& l : g_logLines) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

// A bad access enters the HardFault handler and the program runs on there;
// with the hard-fault catch set the core halts on that entry; a fault in
// the HardFault handler locks the core up, which halts it. The library
// reports catches and lockups through its warning output and its log file.
TEST_F(Debug, FaultsVectorCatchLockupAndLogging) {
  char logPath[] = "/tmp/vexo_sim_log_XXXXXX";
  int fd = mkstemp(logPath);
  ASSERT_GE(fd, 0);
  close(fd);
  g_logLines.clear();
  VEXO_SetWarnOutHandler(&CollectDebugLog);
  VEXO_SetLogFile(logPath);
  if (!Load("simio_cm3", "VexoSim-CM3")) return;
  // ldr r0, [r1] with r1 in unmapped space, then a branch to itself; and a
  // vector table in RAM whose HardFault entry is that same load.
  static const uint16_t badLoad[] = {0x6808, 0xE7FE};
  uint32_t ramTable[4] = {0x20008800, 0x20008001, 0x20008001, 0x20008001};
  ASSERT_EQ(VEXO_WriteMemEx(0x20008000, sizeof(badLoad), badLoad, 0), (int)sizeof(badLoad));
  ASSERT_EQ(VEXO_WriteMemEx(0x20008400, sizeof(ramTable), ramTable, 0), (int)sizeof(ramTable));
  uint32_t hardFault = SimReadU32(12) & ~1u;
  struct Case {
    const char* Name;
    uint32_t Catch;
    uint32_t Vtor;
    uint32_t Reason;  // ~0: runs on in the handler
    uint32_t Pc;
  } cases[] = {
      {"handler runs", 0, 0, ~0u, 0},
      {"caught", VEXO_VC_HARDERR, 0, VEXO_HALT_REASON_VECTOR_CATCH, hardFault},
      {"lockup", 0, 0x20008400, VEXO_HALT_REASON_FAULT, 0x20008000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(VEXO_Reset(), 0);
    ASSERT_EQ(VEXO_WriteVectorCatch(c.Catch), 0);
    ASSERT_EQ(VEXO_WriteU32(0xE000ED08, c.Vtor), 0);
    uint32_t idx[2] = {SIM_CM_PC, SIM_CM_R1};
    uint32_t val[2] = {0x20008000, 0x30000000};
    uint8_t st[2];
    ASSERT_EQ(VEXO_WriteRegs(idx, val, st, 2), 0);
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 0);
    if (c.Reason == ~0u) {
      EXPECT_FALSE(SimWaitHalted(50));
      ASSERT_EQ(VEXO_Halt() & 0xFF, 0);
    } else {
      ASSERT_TRUE(SimWaitHalted());
      EXPECT_EQ(SimHaltReason(), c.Reason);
      EXPECT_EQ(SimReadPC(true), c.Pc);
    }
    uint32_t xpsrIdx = SIM_CM_XPSR, xpsr = 0;
    ASSERT_EQ(VEXO_ReadRegs(&xpsrIdx, &xpsr, st, 1), 0);
    EXPECT_EQ(xpsr & 0x1FF, 3u);  // in the HardFault handler
    uint32_t frame = SimReadU32(0) - 32;  // below the initial main stack pointer
    EXPECT_EQ(SimReadU32(frame + 24), 0x20008000u);  // stacked PC: the faulting load
    EXPECT_EQ(SimReadU32(frame + 4), 0x30000000u);   // stacked R1
    EXPECT_EQ(SimReadU32(0xE000ED2C), 0x40000000u); // HFSR: forced
    EXPECT_EQ(SimReadU32(0xE000ED38), 0x30000000u); // BFAR
    EXPECT_EQ((SimReadU32(0xE000EDF0) >> 19) & 1, c.Reason == VEXO_HALT_REASON_FAULT ? 1u : 0u);  // S_LOCKUP
  }
  VEXO_WriteVectorCatch(0);
  VEXO_WriteU32(0xE000ED08, 0);
  VEXO_SetWarnOutHandler(nullptr);
  VEXO_SetLogFile(nullptr);
  EXPECT_TRUE(Logged("Vector catch: HardFault at PC 0x20008000"));
  EXPECT_TRUE(Logged("Target halted at PC 0x20008000: the core locked up"));
  FILE* f = fopen(logPath, "r");
  ASSERT_NE(f, nullptr);
  char line[256] = "";
  bool found = false;
  while (fgets(line, sizeof(line), f)) found |= strstr(line, "Warning: Target halted at PC 0x20008000") != nullptr;
  fclose(f);
  remove(logPath);
  EXPECT_TRUE(found);
}

// The debugger selects flash loaders before it names the device, which may
// still be the one of the last session; the choice holds for the device it
// then names, and a connected probe checks a choice at once.
TEST_F(Debug, FlashLoaderSelectedBeforeDevice) {
  ASSERT_TRUE(SimConnect("VexoSim-CM3"));  // no bank at 0x40000 there
  SimDisconnect();
  char err[128];
  ASSERT_EQ(VEXO_Open(), nullptr);
  EXPECT_EQ(VEXO_ExecCommand("DEVICE_SelectLoader BankAddr=0x40000 Loader=safe", err, sizeof(err)), 0) << err;
  EXPECT_EQ(VEXO_ExecCommand("DEVICE_SelectLoader BankAddr=0x00000000 Loader=Fast", err, sizeof(err)), 0) << err;
  g_logLines.clear();
  VEXO_EnableLog(&CollectDebugLog);
  bool loaded = Load("demo_cm4f_O0_dw5", "VexoSim-CM4F");
  uint8_t word[4] = {1, 2, 3, 4};
  if (loaded) {
    ASSERT_EQ(VEXO_BeginDownload(0), 0);
    ASSERT_EQ(VEXO_WriteMemEx(0x40000, 4, word, 0), 4);
    ASSERT_EQ(VEXO_EndDownload(), 0);
  }
  VEXO_EnableLog(nullptr);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(Logged("Bank 0: loader \"Fast\""));
  EXPECT_TRUE(Logged("Bank 1: loader \"Safe\""));
  EXPECT_FALSE(Logged("Bank 1: loader \"Fast\""));
  EXPECT_NE(VEXO_ExecCommand("DEVICE_SelectLoader BankAddr=0x40000 Loader=Fast", err, sizeof(err)), 0);
  EXPECT_NE(VEXO_ExecCommand("DEVICE_SelectLoader BankAddr=0x1234 Loader=Safe", err, sizeof(err)), 0);
  EXPECT_EQ(VEXO_ExecCommand("DEVICE_SelectLoader BankAddr=0x0 Loader=Default", err, sizeof(err)), 0);
  EXPECT_EQ(VEXO_ExecCommand("DEVICE_SelectLoader BankAddr=0x40000 Loader=Default", err, sizeof(err)), 0);
}

// FPU registers on the Cortex-M4F, 64-bit registers on RV64.
TEST_F(Debug, FpuAndWideRegisters) {
  if (!Load("demo_cm4f_O0_dw5", "VexoSim-CM4F")) return;
  ASSERT_TRUE(RunTo("demo_loop_step"));
  uint32_t idx[3] = {SIM_CM_S(0), SIM_CM_S(31), SIM_CM_FPSCR};
  uint32_t v[3];
  uint8_t st[3];
  ASSERT_EQ(VEXO_ReadRegs(idx, v, st, 3), 0);
  uint32_t one = 0x3F800000;  // 1.0f
  ASSERT_EQ(VEXO_WriteRegs(idx, &one, st, 1), 0);
  EXPECT_EQ(VEXO_ReadReg(SIM_CM_S(0)), one);
  SimDisconnect();

  if (!Load("demo_rv64_O0_dw5", "VexoSim-RV64")) return;
  uint32_t x5 = SIM_RV_X(5);
  uint64_t wide = 0x123456789ABCDEF0ull, back = 0;
  uint8_t s1;
  ASSERT_EQ(VEXO_WriteRegs_64(&x5, &wide, &s1, 1), 0);
  ASSERT_EQ(VEXO_ReadRegs_64(&x5, &back, &s1, 1), 0);
  EXPECT_EQ(back, wide);
  uint32_t x0 = SIM_RV_X(0);
  ASSERT_EQ(VEXO_WriteRegs_64(&x0, &wide, &s1, 1), 0);
  ASSERT_EQ(VEXO_ReadRegs_64(&x0, &back, &s1, 1), 0);
  EXPECT_EQ(back, 0u);  // x0 stays zero
  uint64_t misa = 0;
  ASSERT_EQ(VEXO_ReadSystemReg(0x301, &misa), 0);
  EXPECT_EQ(misa >> 62, 2u);  // MXL: 64-bit
  EXPECT_NE(misa & (1u << ('M' - 'A')), 0u);
}

}  // namespace
