// The Cortex-M exception model on the excsim fixture: SVC from the process
// stack, SysTick and PendSV, a HardFault the handler resumes from, vector
// catch, and single steps into and out of a handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qemu_gdb.h"
#include "sim_target.h"

namespace {

class Exceptions : public SimTargetTest {
 protected:
  uint32_t Reg(uint32_t idx) {
    uint32_t v = 0;
    uint8_t st = 1;
    VEXO_ReadRegs(&idx, &v, &st, 1);
    return st == 0 ? v : 0xDEADDEADu;
  }
  uint32_t Ipsr() { return Reg(SIM_CM_XPSR) & 0x1FF; }
  uint32_t Handler(unsigned exc) { return SimReadU32(4 * exc) & ~1u; }
  void RunThrough(const char* fixture, const char* device, uint32_t excReturn);
};

TEST_F(Exceptions, SvcSysTickPendSvAndFaultRunThrough) {
  struct Case {
    const char* Fixture;
    const char* Device;
    uint32_t ExcReturn;  // in the SVC handler
  } cases[] = {
      {"excsim_cm3", "VexoSim-CM3", 0xFFFFFFFDu},     // thread mode, process stack
      {"excsim_cm3", "MK66FN2M0XXX18", 0xFFFFFFFDu},
      {"excsim_cm4f", "VexoSim-CM4F", 0xFFFFFFEDu},   // and the FPU frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Fixture) + " on " + c.Device);
    RunThrough(c.Fixture, c.Device, c.ExcReturn);
    SimDisconnect();
  }
}

void Exceptions::RunThrough(const char* fixture, const char* device, uint32_t excReturn) {
  if (!Load(fixture, device)) return;
  ASSERT_TRUE(RunTo("excsim_done", 10000));
  EXPECT_EQ(SimReadU32(Sym("g_svc_count")), 1u);
  EXPECT_EQ(SimReadU32(Sym("g_svc_exc_return")), excReturn);
  if ((excReturn & 0x10) == 0) {
    EXPECT_EQ(SimReadU32(Sym("g_fp_kept")), 1u);  // s0 came back from the FPU frame
  }
  EXPECT_EQ(SimReadU32(Sym("g_thread_sp_ok")), 1u);
  EXPECT_GE(SimReadU32(Sym("g_ticks")), 5u);
  EXPECT_GE(SimReadU32(Sym("g_pendsv_count")), 1u);
  EXPECT_EQ(SimReadU32(Sym("g_faults")), 1u);
  EXPECT_EQ(SimReadU32(Sym("g_fault_pc")), Sym("excsim_bad_load"));
  EXPECT_EQ(SimReadU32(0xE000ED28), 0x8200u);      // CFSR: precise bus error, BFAR valid
  EXPECT_EQ(SimReadU32(0xE000ED38), 0x30000000u);  // BFAR
  EXPECT_EQ(SimReadU32(0xE000ED2C), 0x40000000u);  // HFSR: forced
  EXPECT_EQ(Ipsr(), 0u);                           // back in thread mode
  EXPECT_EQ(Reg(SIM_CM_CONTROL) & 2, 2u);          // on the process stack
}

TEST_F(Exceptions, SteppingThroughSvcAndVectorCatch) {
  if (!Load("excsim_cm3", "VexoSim-CM3")) return;
  // A step of the SVC ends on the handler's first instruction, the frame
  // on the process stack; stepping on returns to the instruction after it.
  ASSERT_TRUE(RunTo("excsim_svc_insn"));
  uint32_t psp = Reg(SIM_CM_PSP);
  uint32_t frame = (psp & 4) ? ((psp - 32) & ~7u) : psp - 32;
  ASSERT_EQ(VEXO_Step() & 0xFF, 0);
  EXPECT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_STEP);
  EXPECT_EQ(SimReadPC(true), Handler(11));
  EXPECT_EQ(Ipsr(), 11u);
  EXPECT_EQ(Reg(SIM_CM_LR), 0xFFFFFFFDu);
  EXPECT_EQ(Reg(SIM_CM_PSP), frame);
  EXPECT_EQ(SimReadU32(frame + 24), Sym("excsim_svc_insn") + 2);
  for (int steps = 0; Ipsr() != 0 && steps < 50; steps++) ASSERT_EQ(VEXO_Step() & 0xFF, 0);
  EXPECT_EQ(SimReadPC(true), Sym("excsim_svc_insn") + 2);
  EXPECT_EQ(Reg(SIM_CM_PSP), psp);
  EXPECT_EQ(SimReadU32(Sym("g_svc_count")), 1u);

  // With the hard-fault catch set the core halts on entry to the handler,
  // the frame of the load on the process stack.
  ASSERT_EQ(VEXO_WriteVectorCatch(VEXO_VC_HARDERR), 0);
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
  ASSERT_TRUE(SimWaitHalted());
  EXPECT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_VECTOR_CATCH);
  EXPECT_EQ(SimReadPC(true), Handler(3));
  EXPECT_EQ(Ipsr(), 3u);
  EXPECT_EQ(SimReadU32(Reg(SIM_CM_PSP) + 24), Sym("excsim_bad_load"));
  ASSERT_EQ(VEXO_WriteVectorCatch(0), 0);
  // Going on, the handler resumes the program after the load.
  ASSERT_TRUE(RunTo("excsim_done"));
  EXPECT_EQ(SimReadU32(Sym("g_faults")), 1u);
}

// A divide by zero with CCR.DIV_0_TRP set faults before it runs, in a run
// and in a step: with UsageFault disabled it is taken as HardFault, CFSR
// DIVBYZERO and HFSR FORCED set and the divide's address stacked, as QEMU's
// Cortex-M3 takes it. With the bit clear the divide gives 0.
TEST_F(Exceptions, DivideByZeroFaultsWithTheTrapBitSet) {
  if (!Load("steps_cm3_O2", "VexoSim-CM3")) return;
  ASSERT_TRUE(RunTo("steps_div"));
  EXPECT_EQ(SimReadU32(0xE000ED14) & 0x10, 0x10u);  // the program set the trap
  ASSERT_EQ(VEXO_Step() & 0xFF, 0);
  EXPECT_EQ(SimReadPC(true), Handler(3));
  EXPECT_EQ(Ipsr(), 3u);
  EXPECT_EQ(SimReadU32(0xE000ED28), 0x02000000u);
  EXPECT_EQ(SimReadU32(0xE000ED2C), 0x40000000u);
  EXPECT_EQ(SimReadU32(Reg(SIM_CM_MSP) + 24), Sym("steps_div"));
  // The handler notes the fault and resumes after the divide.
  ASSERT_TRUE(RunTo("rec"));
  const uint32_t ours[] = {SimReadU32(Sym("g_div_faults")), SimReadU32(Sym("g_div_cfsr")),
                           SimReadU32(Sym("g_div_hfsr")), SimReadU32(Sym("g_div_pc"))};
  EXPECT_EQ(ours[0], 1u);
  EXPECT_EQ(ours[3], Sym("steps_div"));
  SimDisconnect();

  // In a run: the same fault, as QEMU takes it, and the stack as QEMU's
  // (the store that sets the trap ends the run's slice; nothing before it
  // in its block runs twice).
  if (!Load("steps_cm3_O2", "VexoSim-CM3")) return;
  ASSERT_TRUE(RunTo("rec"));
  const char* const names[] = {"g_div_faults", "g_div_cfsr", "g_div_hfsr", "g_div_pc"};
  for (int i = 0; i < 4; i++) EXPECT_EQ(SimReadU32(Sym(names[i])), ours[i]) << names[i];
  if (HaveTool("qemu-system-arm") && HaveTool("gdb-multiarch")) {
    std::vector<uint32_t> qemu;
    for (const std::string& l : QemuGdb(QemuArmArgs("mps2-an385", FirmwarePath("steps_cm3_O2")), FirmwarePath("steps_cm3_O2"),
                                        "break rec\ncontinue\np/x g_div_faults\np/x g_div_cfsr\n"
                                        "p/x g_div_hfsr\np/x g_div_pc\np/x $sp\n",
                                        60))
      if (l.rfind("$", 0) == 0 && l.find(" = ") != std::string::npos)
        qemu.push_back((uint32_t)strtoul(l.c_str() + l.find(" = ") + 3, nullptr, 0));
    ASSERT_EQ(qemu.size(), 5u);
    EXPECT_EQ(std::vector<uint32_t>(qemu.begin(), qemu.begin() + 4), std::vector<uint32_t>(ours, ours + 4));
    EXPECT_EQ(Reg(SIM_CM_R13), qemu[4]) << "the stack pointer at rec";
  }
  SimDisconnect();

  // With the bit clear the divide gives 0 and goes on.
  if (!Load("steps_cm3_O2", "VexoSim-CM3")) return;
  ASSERT_TRUE(RunTo("steps_div"));
  ASSERT_EQ(VEXO_WriteU32(0xE000ED14, 0x200), 0);
  ASSERT_EQ(VEXO_Step() & 0xFF, 0);
  EXPECT_EQ(SimReadPC(true), Sym("steps_div") + 4);
  EXPECT_EQ(Reg(SIM_CM_R0), 0u);
  EXPECT_EQ(Ipsr(), 0u);
}

}  // namespace

// SysTick taken at the start of a translated block pre-empts that block's
// first instruction: the trace holds only what ran, so no instruction
// shows on both sides of a handler. The timeline program's interrupt-driven
// mode takes ticks on calls, returns' landing places and after WFI.
TEST_F(Exceptions, TraceHoldsOnlyInstructionsThatRan) {
  if (!Load("timeline_cm3", "VexoSim-CM3")) return;
  ASSERT_TRUE(RunTo("main"));
  ASSERT_EQ(VEXO_WriteU32((uint32_t)Sym("g_tl_mode"), 1), 0);
  ASSERT_TRUE(RunTo("tl_checkpoint", 20000));
  ASSERT_EQ(VEXO_STRACE_Start(), 0);
  ASSERT_TRUE(RunTo("tl_checkpoint", 20000));
  std::vector<uint32_t> pcs(VEXO_SIM_TRACE_RING_SIZE);
  const int n = VEXO_STRACE_Read(pcs.data(), (uint32_t)pcs.size());
  ASSERT_GT(n, 1000);
  ASSERT_LT(n, (int)pcs.size()) << "the ring did not overflow";
  pcs.resize((size_t)n);
  std::vector<uint32_t> pos(pcs.rbegin(), pcs.rend());  // oldest first
  const uint32_t handler = (uint32_t)Sym("SysTick_Handler"), leaf = (uint32_t)Sym("tick_leaf");
  // Each function's code ends where the next symbol's begins.
  auto end = [this](uint32_t start) {
    uint64_t e = ~0ull;
    for (const auto& kv : img.Symbols)
      if ((kv.second & ~1ull) > start && (kv.second & ~1ull) < e) e = kv.second & ~1ull;
    return (uint32_t)e;
  };
  const uint32_t handlerEnd = end(handler), leafEnd = end(leaf);
  int entries = 0;
  for (size_t p = 1; p < pos.size(); ++p) {
    if (pos[p] != handler) continue;
    ++entries;
    // The handler returns to the first address outside it and its leaf.
    size_t r = p;
    while (r < pos.size() && ((pos[r] >= handler && pos[r] < handlerEnd) || (pos[r] >= leaf && pos[r] < leafEnd)))
      ++r;
    if (r < pos.size()) {
      EXPECT_NE(pos[r], pos[p - 1]) << "position " << p << std::hex << ": 0x" << pos[p - 1]
                                    << " before and after the handler";
    }
  }
  EXPECT_GE(entries, 240) << "a tick a millisecond between the checkpoints";
  EXPECT_EQ(VEXO_STRACE_Stop(), 0);
}
