// Thumb IT blocks on the simulated core against QEMU's Cortex-M4 (mps2-an386,
// gdb stepi through its GDB stub): every mask under every condition, passing
// and failing, 16- and 32-bit instructions, flag-setting instructions,
// branches and calls last, SVCs inside (firmware/itblock/itblocks.S).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qemu_gdb.h"
#include "sim_target.h"

namespace {

const char* const kFixture = "itblocks_cm4f";
const char* const kDevice = "VexoSim-CM4F";
const char* const kMachine = "mps2-an386";
const int kMaxSteps = 4000;

class ItBlocks : public SimTargetTest {
 protected:
  // The simulator's registers after every step from it_start to it_end
  // (element 0: at it_start). Empty when the fixture cannot be run.
  std::vector<ArmRegs> SimTrace() {
    std::vector<ArmRegs> t;
    if (!Load(kFixture, kDevice) || !RunTo("it_start")) return t;
    uint64_t end = Sym("it_end");
    t.push_back(SimArmRegs());
    while (t.back().R[15] != end && (int)t.size() <= kMaxSteps) {
      if (VEXO_Step() != 0) break;
      t.push_back(SimArmRegs());
    }
    return t;
  }

  // QEMU's registers after each of n steps from it_start (element 0 at it_start).
  static std::vector<ArmRegs> QemuTrace(int n) {
    std::ostringstream b;
    b << "hbreak it_start\ncontinue\ndelete\n" << kGdbPrintRegs << "\n";
    b << "set $i = 0\nwhile $i < " << n << "\n  stepi\n  " << kGdbPrintRegs << "\n  set $i = $i + 1\nend\n";
    std::vector<ArmRegs> t;
    for (const std::string& l : QemuGdb(QemuArmArgs(kMachine, FirmwarePath(kFixture)), FirmwarePath(kFixture),
                                        b.str(), 600)) {
      ArmRegs r;
      if (ParseArmRegs(l, r)) t.push_back(r);
    }
    return t;
  }

  // The simulator's trace and QEMU's, computed once for the tests below.
  static bool Traces(std::vector<ArmRegs>*& sim, std::vector<ArmRegs>*& qemu, ItBlocks* self) {
    static std::vector<ArmRegs> s_sim, s_qemu;
    static bool done = false;
    if (!done) {
      done = true;
      s_sim = self->SimTrace();
      SimDisconnect();
      if (!s_sim.empty()) s_qemu = QemuTrace((int)s_sim.size() - 1);
    }
    sim = &s_sim;
    qemu = &s_qemu;
    return !s_sim.empty() && s_qemu.size() == s_sim.size();
  }

  bool NeedQemu() {
    if (!HaveTool("gdb-multiarch") || !HaveTool("qemu-system-arm")) {
      ADD_FAILURE() << "qemu-system-arm and gdb-multiarch are needed";
      return false;
    }
    return true;
  }

  // Addresses of the IT instruction and the instructions of block k (the
  // k-th IT instruction passed from it_start).
  std::vector<uint64_t> BlockAddrs(const std::vector<ArmRegs>& trace, int k) {
    std::vector<uint64_t> a;
    int seen = 0;
    for (const ArmRegs& r : trace) {
      uint16_t op = 0;
      VEXO_ReadMemEx(r.R[15], 2, &op, 0);
      if ((op & 0xFF00) != 0xBF00 || (op & 0xF) == 0) continue;
      if (seen++ != k) continue;
      unsigned n = 4 - (unsigned)__builtin_ctz(op & 0xF);  // instructions in the block
      uint64_t pc = r.R[15];
      a.push_back(pc);
      pc += 2;
      for (unsigned i = 0; i < n; i++) {
        a.push_back(pc);
        uint16_t hw = 0;
        VEXO_ReadMemEx((uint32_t)pc, 2, &hw, 0);
        pc += (hw >> 11) >= 0x1D ? 4 : 2;
      }
      break;
    }
    return a;
  }
};

// After every single step, all core registers and xPSR (IT bits included)
// equal QEMU's.
TEST_F(ItBlocks, EveryStepMatchesQemu) {
  if (!NeedQemu()) return;
  std::vector<ArmRegs>*sim, *qemu;
  bool ok = Traces(sim, qemu, this);
  ASSERT_FALSE(sim->empty());
  ASSERT_TRUE(ok) << "QEMU gave " << qemu->size() << " states for " << sim->size();
  ASSERT_GT(sim->size(), 1000u);
  int inBlock = 0;
  for (size_t i = 0; i < sim->size(); i++) {
    ASSERT_TRUE((*sim)[i] == (*qemu)[i]) << "step " << i << "\n sim:  " << (*sim)[i].Text()
                                         << "\n qemu: " << (*qemu)[i].Text();
    if ((*sim)[i].R[16] & 0x0600FC00u) inBlock++;
  }
  EXPECT_GT(inBlock, 500);  // the IT state showed in xPSR
}

// A run limited to n instructions ends where n steps of QEMU end, and the
// instruction count grows by n.
TEST_F(ItBlocks, GoExCountsLikeQemuSteps) {
  if (!NeedQemu()) return;
  std::vector<ArmRegs>*sim, *qemu;
  ASSERT_TRUE(Traces(sim, qemu, this));
  ASSERT_TRUE(Load(kFixture, kDevice));
  ASSERT_TRUE(RunTo("it_start"));
  size_t at = 0;
  for (uint32_t n : {1u, 1u, 2u, 3u, 4u, 5u, 7u, 11u, 20u, 24u, 50u, 100u, 333u}) {
    if (at + n >= qemu->size()) break;
    uint32_t c0 = 0, c1 = 0;
    VEXO_GetDebugInfo(VEXO_DEBUG_INFO_INST_COUNT, &c0);
    VEXO_GoEx(n, 0);
    ASSERT_TRUE(SimWaitHalted());
    VEXO_GetDebugInfo(VEXO_DEBUG_INFO_INST_COUNT, &c1);
    at += n;
    ArmRegs r = SimArmRegs();
    ASSERT_TRUE(r == (*qemu)[at]) << "after " << at << "\n sim:  " << r.Text() << "\n qemu: " << (*qemu)[at].Text();
    EXPECT_EQ(c1 - c0, n);
  }
}

// A breakpoint on every instruction of a few blocks (passing and failing
// conditions, a branch last) is hit as QEMU's Cortex-M hits a hardware
// breakpoint set there (a Z1 packet; gdb's own hbreak command would move an
// address inside a block to the block's IT instruction): before the
// breakpoint's own instruction, the block's IT state in xPSR.
TEST_F(ItBlocks, BreakpointsInsideBlocksHitLikeQemu) {
  if (!NeedQemu()) return;
  std::vector<ArmRegs>*sim, *qemu;
  ASSERT_TRUE(Traces(sim, qemu, this));
  ASSERT_TRUE(Load(kFixture, kDevice));
  std::vector<uint64_t> addrs;
  for (int k : {0, 3, 57}) {
    const std::vector<uint64_t> b = BlockAddrs(*sim, k);
    ASSERT_FALSE(b.empty()) << "block " << k;
    addrs.insert(addrs.end(), b.begin() + 1, b.end());
  }
  int inBlock = 0;
  for (uint64_t a : addrs) {
    SCOPED_TRACE(a);
    ASSERT_TRUE(Load(kFixture, kDevice));
    ASSERT_TRUE(RunTo("it_start"));
    ASSERT_NE(VEXO_SetBPEx_64(a, VEXO_BP_TYPE_ANY), 0);
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
    ASSERT_TRUE(SimWaitHalted());
    ASSERT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_BREAKPOINT);
    const ArmRegs hit = SimArmRegs();
    SimDisconnect();
    std::ostringstream b;
    b << "hbreak it_start\ncontinue\ndelete\nmaint packet Z1," << std::hex << a << ",2\ncontinue\n"
      << kGdbPrintRegs << "\n";
    std::vector<ArmRegs> q;
    for (const std::string& l : QemuGdb(QemuArmArgs(kMachine, FirmwarePath(kFixture)), FirmwarePath(kFixture),
                                        b.str(), 120)) {
      ArmRegs r;
      if (ParseArmRegs(l, r)) q.push_back(r);
    }
    ASSERT_EQ(q.size(), 1u);
    EXPECT_TRUE(hit == q[0]) << "\n sim:  " << hit.Text() << "\n qemu: " << q[0].Text();
    EXPECT_EQ(hit.R[15], a);
    if (hit.R[16] & 0x0600FC00u) inBlock++;
  }
  EXPECT_GT(inBlock, 0);  // the IT state showed at the halts
}

// The reproduction without firmware: movs r0,#0; it ne; movne r1,#5;
// movs r2,#7 in RAM; the failing movne neither runs nor sets flags.
TEST_F(ItBlocks, FailingConditionStepsWithoutEffect) {
  ASSERT_TRUE(Load("simio_cm3", "VexoSim-CM3"));
  const uint16_t code[] = {0x2000, 0xBF18, 0x2105, 0x2207, 0xE7FE};
  ASSERT_EQ(VEXO_WriteMemEx(0x20002000, sizeof(code), code, 0), (int)sizeof(code));
  uint32_t idx[3] = {SIM_CM_PC, SIM_CM_XPSR, SIM_CM_R1};
  uint32_t val[3] = {0x20002000, 0x01000000, 0};
  ASSERT_EQ(VEXO_WriteRegs(idx, val, nullptr, 3), 0);
  VEXO_Step();
  VEXO_Step();
  // Inside the block: xPSR shows the IT state of "ne" with one instruction.
  EXPECT_EQ(VEXO_ReadReg(SIM_CM_XPSR), 0x41001800u);
  VEXO_Step();
  EXPECT_EQ(VEXO_ReadReg(SIM_CM_R1), 0u);
  EXPECT_EQ(VEXO_ReadReg(SIM_CM_XPSR), 0x41000000u);  // Z still set, IT state gone
  EXPECT_EQ(VEXO_ReadReg(SIM_CM_PC), 0x20002006u);
  VEXO_Step();
  EXPECT_EQ(VEXO_ReadReg(SIM_CM_R2), 7u);
  EXPECT_EQ(VEXO_ReadReg(SIM_CM_XPSR), 0x01000000u);  // outside the block movs sets flags

  // An IT state written to xPSR is obeyed, failing and passing: a debugger's
  // save and restore around a call keeps the block intact.
  for (uint32_t z : {1u, 0u}) {
    SCOPED_TRACE(z);
    uint32_t v[3] = {0x20002004, 0x01001800u | (z << 30), 0};
    ASSERT_EQ(VEXO_WriteRegs(idx, v, nullptr, 3), 0);
    EXPECT_EQ(VEXO_ReadReg(SIM_CM_XPSR), 0x01001800u | (z << 30));
    VEXO_Step();
    EXPECT_EQ(VEXO_ReadReg(SIM_CM_R1), z ? 0u : 5u);
    EXPECT_EQ(VEXO_ReadReg(SIM_CM_XPSR), 0x01000000u | (z << 30));  // movne does not set flags
    EXPECT_EQ(VEXO_ReadReg(SIM_CM_PC), 0x20002006u);
  }
}

}  // namespace

// Breakpoints on both instructions of an ITE block, the first failing, the
// second passing: each halts at its own address with the block's IT state
// in xPSR, and the block goes on from there as if nothing had stopped it.
TEST_F(ItBlocks, IteBreakpointsHaltAtTheirOwnAddressWithTheItState) {
  ASSERT_TRUE(Load("simio_cm3", "VexoSim-CM3"));
  // movs r0,#0; ite ne; movne r1,#5; moveq r2,#7; b .
  const uint16_t code[] = {0x2000, 0xBF14, 0x2105, 0x2207, 0xE7FE};
  ASSERT_EQ(VEXO_WriteMemEx(0x20002000, sizeof(code), code, 0), (int)sizeof(code));
  uint32_t idx[4] = {SIM_CM_PC, SIM_CM_XPSR, SIM_CM_R1, SIM_CM_R2};
  uint32_t val[4] = {0x20002000, 0x01000000, 0, 0};
  ASSERT_EQ(VEXO_WriteRegs(idx, val, nullptr, 4), 0);
  for (uint64_t a : {0x20002004ull, 0x20002006ull, 0x20002008ull}) ASSERT_NE(VEXO_SetBPEx_64(a, VEXO_BP_TYPE_ANY), 0);
  struct Hit {
    uint32_t pc, xpsr, r1, r2;
  } const hits[] = {{0x20002004, 0x41001400, 0, 0}, {0x20002006, 0x41000800, 0, 0}, {0x20002008, 0x41000000, 0, 7}};
  for (const Hit& h : hits) {
    SCOPED_TRACE(h.pc);
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
    ASSERT_TRUE(SimWaitHalted());
    EXPECT_EQ(SimHaltReason(), (uint32_t)VEXO_HALT_REASON_BREAKPOINT);
    EXPECT_EQ(VEXO_ReadReg(SIM_CM_PC), h.pc);
    EXPECT_EQ(VEXO_ReadReg(SIM_CM_XPSR), h.xpsr);
    EXPECT_EQ(VEXO_ReadReg(SIM_CM_R1), h.r1);
    EXPECT_EQ(VEXO_ReadReg(SIM_CM_R2), h.r2);
  }
}
