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
  struct Case {
    const char* Fixture;
    const char* Device;
  } cases[] = {{"simio_cm3", "VexoSim-CM3"}, {"simio_rv32", "VexoSim-RV32"}};
  for (const Case& c : cases) {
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
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint32_t b = SimReadU32(Sym("g_counter"));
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

  // A store to flash by the program halts the core with a fault.
  static const uint16_t storeToFlash[] = {0x2000 /* movs r0,#0 */, 0x6000 /* str r0,[r0] */, 0xE7FE};
  ASSERT_EQ(VEXO_WriteMemEx(0x20008000, sizeof(storeToFlash), storeToFlash, 0), (int)sizeof(storeToFlash));
  uint32_t pcIdx = SIM_CM_PC, pc = 0x20008000;
  uint8_t st;
  ASSERT_EQ(VEXO_WriteRegs(&pcIdx, &pc, &st, 1), 0);
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 0);
  ASSERT_TRUE(SimWaitHalted());
  EXPECT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_FAULT);
  EXPECT_EQ(SimReadU32(0), SimReadU32(0));  // still readable
  EXPECT_NE(SimReadU32(0), 0u);

  ASSERT_EQ(VEXO_EraseChip(), 0);
  EXPECT_EQ(SimReadU32(0x1000), 0xFFFFFFFFu);
  EXPECT_EQ(SimReadU32(0x3FFFC), 0xFFFFFFFFu);
}

}  // namespace

namespace {

std::vector<std::string> g_logLines;
void CollectLog(const char* s) { g_logLines.push_back(s); }

// A bad access halts the core; with the hard-fault vector catch set the
// halt says so. The library reports the fault through its warning output
// and its log file.
TEST_F(Debug, FaultsVectorCatchAndLogging) {
  char logPath[] = "/tmp/vexo_sim_log_XXXXXX";
  int fd = mkstemp(logPath);
  ASSERT_GE(fd, 0);
  close(fd);
  VEXO_SetWarnOutHandler(&CollectLog);
  VEXO_SetLogFile(logPath);
  if (!Load("simio_cm3", "VexoSim-CM3")) return;
  // ldr r0, [r1] with r1 in unmapped space, then a branch to itself.
  static const uint16_t badLoad[] = {0x6808, 0xE7FE};
  ASSERT_EQ(VEXO_WriteMemEx(0x20008000, sizeof(badLoad), badLoad, 0), (int)sizeof(badLoad));
  struct Case {
    uint32_t Catch;
    uint32_t Reason;
  } cases[] = {{0, VEXO_HALT_REASON_FAULT}, {VEXO_VC_HARDERR, VEXO_HALT_REASON_VECTOR_CATCH}};
  for (const Case& c : cases) {
    ASSERT_EQ(VEXO_WriteVectorCatch(c.Catch), 0);
    uint32_t idx[2] = {SIM_CM_PC, SIM_CM_R1};
    uint32_t val[2] = {0x20008000, 0x30000000};
    uint8_t st[2];
    ASSERT_EQ(VEXO_WriteRegs(idx, val, st, 2), 0);
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 0);
    ASSERT_TRUE(SimWaitHalted());
    EXPECT_EQ(SimHaltReason(), c.Reason);
    EXPECT_EQ(SimReadPC(true), 0x20008000u);  // at the faulting instruction
  }
  VEXO_WriteVectorCatch(0);
  VEXO_SetWarnOutHandler(nullptr);
  VEXO_SetLogFile(nullptr);
  ASSERT_FALSE(g_logLines.empty());
  EXPECT_NE(g_logLines.back().find("0x20008000"), std::string::npos) << g_logLines.back();
  FILE* f = fopen(logPath, "r");
  ASSERT_NE(f, nullptr);
  char line[256] = "";
  bool found = false;
  while (fgets(line, sizeof(line), f)) found |= strstr(line, "Warning: Target halted at PC 0x20008000") != nullptr;
  fclose(f);
  remove(logPath);
  EXPECT_TRUE(found);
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
