// The simulated core against QEMU: single steps from reset give the same
// PC sequence as QEMU's GDB stub on the same firmware (2,500 steps on
// optimised Thumb-2 code full of IT blocks), and runs limited to n
// instructions end where n steps end.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "qemu_gdb.h"
#include "sim_target.h"

namespace {

// Runs QEMU halted with its GDB stub and lets gdb step; returns the PCs.
std::vector<uint64_t> QemuSteps(const std::vector<std::string>& qemuArgs, const std::string& elf, uint64_t startAt,
                                int steps) {
  std::ostringstream g;
  if (startAt != ~0ull) g << "hbreak *0x" << std::hex << startAt << std::dec << "\ncontinue\ndelete\n";
  g << "printf \"PC %llx\\n\", (unsigned long long)$pc\n";
  g << "set $i = 0\nwhile $i < " << steps << "\n  stepi\n  printf \"PC %llx\\n\", (unsigned long long)$pc\n"
    << "  set $i = $i + 1\nend\n";
  std::vector<uint64_t> pcs;
  for (const std::string& line : QemuGdb(qemuArgs, elf, g.str(), 300)) {
    unsigned long long v;
    if (sscanf(line.c_str(), "PC %llx", &v) == 1) pcs.push_back(v);
  }
  return pcs;
}

class QemuCompare : public SimTargetTest {
 protected:
  std::vector<uint64_t> SimSteps(uint64_t startAt, int steps) {
    std::vector<uint64_t> pcs;
    if (startAt != ~0ull && SimReadPC(arm) != startAt && !RunToAddr(startAt)) return pcs;
    pcs.push_back(SimReadPC(arm));
    for (int i = 0; i < steps; i++) {
      if ((VEXO_Step() & 0xFF) != 0) break;
      pcs.push_back(SimReadPC(arm));
    }
    return pcs;
  }
  bool RunToAddr(uint64_t a) {
    int h = VEXO_SetBPEx_64(a, VEXO_BP_TYPE_ANY);
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
    bool ok = SimWaitHalted();
    VEXO_ClrBPEx((uint32_t)h);
    return ok;
  }
};

struct QemuCase {
  const char* Fixture;
  const char* Device;
  const char* Qemu;
  const char* Machine;
  uint64_t StartAt;  // ~0: from reset
  int Steps;
};

const QemuCase kQemuCases[] = {
    {"demo_cm3_O0_dw5", "VexoSim-CM3", "qemu-system-arm", "lm3s6965evb", ~0ull, 200},
    // Optimised code full of IT blocks: GCC and clang for Cortex-M3, GCC
    // with hard float for Cortex-M4F.
    {"demo_cm3_O2_dw4", "VexoSim-CM3", "qemu-system-arm", "lm3s6965evb", ~0ull, 2500},
    {"demo_cm3_clang_O2_dw5", "VexoSim-CM3", "qemu-system-arm", "lm3s6965evb", ~0ull, 2500},
    {"rtos_cm4f_O2", "VexoSim-CM4F", "qemu-system-arm", "mps2-an386", ~0ull, 2500},
    {"simio_cm3", "VexoSim-CM3", "qemu-system-arm", "lm3s6965evb", ~0ull, 200},
    // QEMU's virt board starts in its boot ROM: compare from the program's entry.
    {"demo_rv32_O0_dw5", "VexoSim-RV32", "qemu-system-riscv32", "virt", 0x80000000, 200},
    {"simio_rv32", "VexoSim-RV32", "qemu-system-riscv32", "virt", 0x80000000, 200},
    {"demo_rv64_O0_dw5", "VexoSim-RV64", "qemu-system-riscv64", "virt", 0x80000000, 200},
    {"fpu_rv32imafc_O2_dw5", "VexoSim-RV32", "qemu-system-riscv32", "virt", 0x80000000, 200},
    {"fpu_rv64gc_O2_dw5", "VexoSim-RV64", "qemu-system-riscv64", "virt", 0x80000000, 200},
};

TEST_F(QemuCompare, SingleStepsMatchQemu) {
  if (!HaveTool("gdb-multiarch")) GTEST_SKIP() << "gdb-multiarch not installed";
  for (const QemuCase& c : kQemuCases) {
    SCOPED_TRACE(c.Fixture);
    if (!HaveTool(c.Qemu)) {
      ADD_FAILURE() << c.Qemu << " not installed";
      continue;
    }
    if (!Load(c.Fixture, c.Device)) continue;
    std::vector<uint64_t> sim = SimSteps(c.StartAt, c.Steps);
    SimDisconnect();
    std::vector<std::string> args = {c.Qemu, "-M", c.Machine, "-nographic", "-S", "-monitor", "none",
                                     "-serial", "null", "-kernel", FirmwarePath(c.Fixture)};
    if (std::string(c.Machine) == "virt") {
      args.insert(args.begin() + 3, {"-bios", "none"});
    }
    std::vector<uint64_t> qemu = QemuSteps(args, FirmwarePath(c.Fixture), c.StartAt, c.Steps);
    ASSERT_EQ(qemu.size(), (size_t)c.Steps + 1) << "QEMU/gdb gave " << qemu.size() << " PCs";
    ASSERT_EQ(sim.size(), qemu.size());
    for (size_t i = 0; i < sim.size(); i++) {
      ASSERT_EQ(sim[i], qemu[i]) << "step " << i;
    }
    // A run limited to n instructions ends where n steps end.
    if (std::string(c.Machine) != "virt" && Load(c.Fixture, c.Device)) {
      for (uint32_t n : {20u, 24u, 500u, 2000u}) {
        if (n >= qemu.size()) continue;
        ASSERT_TRUE(Load(c.Fixture, c.Device));
        VEXO_GoEx(n, 0);
        ASSERT_TRUE(SimWaitHalted());
        EXPECT_EQ(SimReadPC(true), qemu[n]) << "GoEx(" << n << ")";
        SimDisconnect();
      }
    }
  }
}

}  // namespace
