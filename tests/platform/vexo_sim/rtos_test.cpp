// The scheduler fixture (firmware/rtos) on the simulated core: free running
// with breakpoints set, breakpoint hits and lock-step against QEMU's
// mps2-an385 (Cortex-M3) and mps2-an386 (Cortex-M4F).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qemu_gdb.h"
#include "sim_target.h"

namespace {

struct RtosCase {
  const char* Fixture;
  const char* Device;
  const char* Machine;
};
const RtosCase kCases[] = {{"rtos_cm3_O2", "VexoSim-CM3", "mps2-an385"},
                           {"rtos_cm4f_O2", "VexoSim-CM4F", "mps2-an386"}};

// One breakpoint hit: the registers and the application's counters.
struct Hit {
  ArmRegs Regs;
  uint32_t Checksum = 0, Switches = 0;
  bool operator==(const Hit& o) const { return Regs == o.Regs && Checksum == o.Checksum && Switches == o.Switches; }
  std::string Text() const {
    std::ostringstream s;
    s << Regs.Text() << "checksum=" << std::hex << Checksum << " switches=" << std::dec << Switches;
    return s.str();
  }
};

class Rtos : public SimTargetTest {
 protected:
  bool NeedQemu() {
    if (!HaveTool("gdb-multiarch") || !HaveTool("qemu-system-arm")) {
      ADD_FAILURE() << "qemu-system-arm and gdb-multiarch are needed";
      return false;
    }
    return true;
  }
  uint32_t Var(const char* name) { return SimReadU32(Sym(name)); }
  void LockStep(const RtosCase& c);
};

// With a breakpoint that is never hit (and with breakpoints in RAM), free
// running makes the same kind of progress as without: a task switched in
// is not switched out again at once.
TEST_F(Rtos, FreeRunningWithBreakpointsSetMakesProgress) {
  for (const RtosCase& c : kCases) {
    SCOPED_TRACE(c.Fixture);
    for (int tick : {0, 1000}) {
      SCOPED_TRACE(tick);
      ASSERT_TRUE(Load(c.Fixture, c.Device));
      ASSERT_TRUE(RunTo("main"));  // the start-up code has cleared .bss
      ASSERT_EQ(VEXO_WriteU32((uint32_t)Sym("g_tick_hz"), (uint32_t)tick), 0);
      ASSERT_NE(VEXO_SetBPEx_64(Sym("Fault_Handler"), VEXO_BP_TYPE_ANY), 0);
      for (int i = 0; i < 8; i++) ASSERT_NE(VEXO_SetBPEx_64(0x2000F000 + 4 * i, VEXO_BP_TYPE_ANY), 0);
      VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 0);
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (Var("g_progress") < 3000 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      VEXO_Halt();
      uint32_t progress = Var("g_progress"), switches = Var("g_switches");
      EXPECT_GE(progress, 3000u);
      // Each value consumed takes about three switches.
      EXPECT_LT(switches, 4 * progress + 100) << "progress " << progress;
      SimDisconnect();
    }
  }
}

// Breakpoints in each task's step function: the sequence of hits, the
// registers, the checksum and the switch count at each equal QEMU's
// (SysTick off: deterministic).
TEST_F(Rtos, BreakpointHitsMatchQemu) {
  if (!NeedQemu()) return;
  const int kHits = 30;
  for (const RtosCase& c : kCases) {
    SCOPED_TRACE(c.Fixture);
    ASSERT_TRUE(Load(c.Fixture, c.Device));
    const char* fns[] = {"producer_step", "consumer_step", "worker_step"};
    for (const char* f : fns) ASSERT_NE(VEXO_SetBPEx_64(Sym(f), VEXO_BP_TYPE_ANY), 0);
    std::vector<Hit> sim;
    for (int i = 0; i < kHits; i++) {
      VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
      ASSERT_TRUE(SimWaitHalted());
      ASSERT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_BREAKPOINT);
      Hit h;
      h.Regs = SimArmRegs();
      h.Checksum = Var("g_checksum");
      h.Switches = Var("g_switches");
      sim.push_back(h);
    }
    SimDisconnect();
    std::ostringstream b;
    for (const char* f : fns) b << "hbreak " << f << "\n";
    b << "set $i = 0\nwhile $i < " << kHits << "\n  continue\n  " << kGdbPrintRegs
      << "\n  printf \"C %x %x\\n\", g_checksum, g_switches\n  set $i = $i + 1\nend\n";
    std::vector<Hit> q;
    for (const std::string& l :
         QemuGdb(QemuArmArgs(c.Machine, FirmwarePath(c.Fixture)), FirmwarePath(c.Fixture), b.str(), 120)) {
      Hit h;
      if (ParseArmRegs(l, h.Regs)) {
        q.push_back(h);
      } else if (!q.empty() && sscanf(l.c_str(), "C %x %x", &q.back().Checksum, &q.back().Switches) == 2) {
      }
    }
    ASSERT_EQ(q.size(), sim.size());
    for (size_t i = 0; i < sim.size(); i++) {
      ASSERT_TRUE(sim[i] == q[i]) << "hit " << i << "\n sim:  " << sim[i].Text() << "\n qemu: " << q[i].Text();
    }
    EXPECT_GE(sim.back().Switches, 20u);
  }
}

// The same with SysTick on, up to the first tick: SysTick on QEMU runs on the
// host's clock (and each stop at a breakpoint costs it much emulated time),
// on the simulator on its cycle count, so where the first tick falls
// differs, and everything after it may. Until then the sequence of hits, the
// registers, the checksum and the switch count must equal QEMU's. A
// breakpoint on SysTick_Handler marks the first tick on each side; the hits
// compared are those before it on both. A slow tick keeps QEMU's first tick
// late enough to compare a useful run of hits.
TEST_F(Rtos, BreakpointHitsMatchQemuUntilFirstTick) {
  if (!NeedQemu()) return;
  const int kMaxHits = 40;
  const unsigned kTickHz = 2;  // the slowest tick the 24-bit reload holds at 25 MHz
  const char* fns[] = {"producer_step", "consumer_step", "worker_step", "SysTick_Handler"};
  for (const RtosCase& c : kCases) {
    SCOPED_TRACE(c.Fixture);
    ASSERT_TRUE(Load(c.Fixture, c.Device));
    ASSERT_TRUE(RunTo("main"));
    ASSERT_EQ(VEXO_WriteU32((uint32_t)Sym("g_tick_hz"), kTickHz), 0);
    for (const char* f : fns) ASSERT_NE(VEXO_SetBPEx_64(Sym(f), VEXO_BP_TYPE_ANY), 0);
    const uint32_t tickPc = (uint32_t)Sym("SysTick_Handler");
    std::vector<Hit> sim;
    bool simTicked = false;
    for (int i = 0; i < kMaxHits && !simTicked; i++) {
      VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
      ASSERT_TRUE(SimWaitHalted());
      ASSERT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_BREAKPOINT);
      Hit h;
      h.Regs = SimArmRegs();
      h.Checksum = Var("g_checksum");
      h.Switches = Var("g_switches");
      if (h.Regs.R[15] == tickPc) {
        simTicked = true;
      } else {
        sim.push_back(h);
      }
    }
    SimDisconnect();
    // The simulator's tick comes after a fixed number of cycles, far beyond
    // these hits.
    ASSERT_FALSE(simTicked);
    std::ostringstream b;
    b << "hbreak main\ncontinue\nset var g_tick_hz = " << kTickHz << "\ndelete\n";
    for (const char* f : fns) b << "hbreak *" << f << "\n";  // at the entry, as on the simulator
    b << "set $i = 0\nwhile $i < " << sim.size() + 1 << "\n  continue\n  " << kGdbPrintRegs
      << "\n  printf \"C %x %x\\n\", g_checksum, g_switches\n  set $i = $i + 1\nend\n";
    std::vector<Hit> q;
    for (const std::string& l :
         QemuGdb(QemuArmArgs(c.Machine, FirmwarePath(c.Fixture)), FirmwarePath(c.Fixture), b.str(), 120)) {
      Hit h;
      if (ParseArmRegs(l, h.Regs)) {
        q.push_back(h);
      } else if (!q.empty() && sscanf(l.c_str(), "C %x %x", &q.back().Checksum, &q.back().Switches) == 2) {
      }
    }
    size_t qemuBeforeTick = 0;
    while (qemuBeforeTick < q.size() && q[qemuBeforeTick].Regs.R[15] != tickPc) qemuBeforeTick++;
    // On a starved host QEMU's tick comes earlier and fewer hits are
    // compared, but never none.
    ASSERT_GT(qemuBeforeTick, 0u);
    const size_t n = std::min(qemuBeforeTick, sim.size());
    if (qemuBeforeTick < sim.size()) {
      ASSERT_LT(qemuBeforeTick, q.size()) << "QEMU stopped early";
    }
    for (size_t i = 0; i < n; i++) {
      ASSERT_TRUE(sim[i] == q[i]) << "hit " << i << "\n sim:  " << sim[i].Text() << "\n qemu: " << q[i].Text();
    }
    printf("%s: %zu hits compared, QEMU %s\n", c.Fixture, n,
           qemuBeforeTick < q.size() ? "ticked after them" : "did not tick either");
  }
}

// Lock-step from reset through the scheduler start and a hundred context
// switches: after every step the registers equal QEMU's. QEMU steps with
// interrupts allowed (taking PendSV is a step of its own), as a run limited
// to one instruction does. Most of the time goes to QEMU's stub (a few
// milliseconds a step), so each core is a test of its own and the two run
// side by side.
void Rtos::LockStep(const RtosCase& c) {
  if (!NeedQemu()) return;
  SCOPED_TRACE(c.Fixture);
  ASSERT_TRUE(Load(c.Fixture, c.Device));
  std::vector<ArmRegs> sim;
  sim.push_back(SimArmRegs());
  uint32_t switches = 0;
  for (int i = 1; i <= 40000 && switches < 100; i++) {
    VEXO_GoEx(1, 0);
    for (int w = 0; (int8_t)VEXO_IsHalted() != 1; w++) {
      ASSERT_LT(w, 1000000);
      std::this_thread::yield();
    }
    sim.push_back(SimArmRegs());
    if (i % 256 == 0) switches = Var("g_switches");
  }
  SimDisconnect();
  ASSERT_GE(switches, 100u);
  const size_t kSteps = sim.size() - 1;
  std::ostringstream b;
  b << "maint packet qqemu.sstep=0x1\n" << kGdbPrintRegs << "\n";
  b << "set $i = 0\nwhile $i < " << kSteps << "\n  stepi\n  " << kGdbPrintRegs << "\n  set $i = $i + 1\nend\n";
  std::vector<ArmRegs> q;
  for (const std::string& l :
       QemuGdb(QemuArmArgs(c.Machine, FirmwarePath(c.Fixture)), FirmwarePath(c.Fixture), b.str(), 600)) {
    ArmRegs r;
    if (ParseArmRegs(l, r)) q.push_back(r);
  }
  ASSERT_EQ(q.size(), sim.size());
  for (size_t i = 0; i < sim.size(); i++) {
    ASSERT_TRUE(sim[i] == q[i]) << "step " << i << "\n sim:  " << sim[i].Text() << "\n qemu: " << q[i].Text();
  }
}

// Cortex-M3: basic frames only, the same scheduler without the FPU paths.
TEST_F(Rtos, LockStepThroughContextSwitchesCm3) { LockStep(kCases[0]); }

// Cortex-M4F: lazy FPU frames, IT blocks in the scheduler, tail-chained SVC
// and PendSV.
TEST_F(Rtos, LockStepThroughContextSwitchesCm4f) { LockStep(kCases[1]); }

// FPCCR after reset: lazy stacking on (ASPEN, LSPEN), as the architecture
// and QEMU give it.
TEST_F(Rtos, FpccrResetValue) {
  ASSERT_TRUE(Load("rtos_cm4f_O2", "VexoSim-CM4F"));
  EXPECT_EQ(SimReadU32(0xE000EF34), 0xC0000000u);
}

}  // namespace
