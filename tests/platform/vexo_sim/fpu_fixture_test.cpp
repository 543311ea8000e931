// Hard-float RISC-V programs on the simulated cores and on QEMU: the start-up
// code switches the FPU on, and the fixture's own checks of every kind of
// floating-point instruction and of the atomics pass on both.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim_target.h"

namespace {

const uint32_t kFpuStatusOk = 0x600D;

struct FpuCase {
  const char* Fixture;
  const char* Device;
  const char* Qemu;
};

const FpuCase kFpuCases[] = {
    {"fpu_rv32imafc_O2_dw5", "VexoSim-RV32", "qemu-system-riscv32"},
    {"fpu_rv64gc_O2_dw5", "VexoSim-RV64", "qemu-system-riscv64"},
};

bool HaveTool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

// g_fpu_status once main has run the checks (at the second entry to
// fpu_check), read through QEMU's GDB stub; gdb talks to it over a pipe.
uint32_t QemuStatus(const FpuCase& c) {
  std::string elf = FirmwarePath(c.Fixture);
  // A slow start of QEMU on a loaded machine must not pass gdb's remote
  // time-out.
  std::string cmd = "timeout 60 gdb-multiarch -nx -batch -ex 'file " + elf + "' -ex 'set remotetimeout 30'" +
                    " -ex 'target remote | " + c.Qemu +
                    " -M virt -bios none -nographic -S -gdb stdio -monitor none -serial null -kernel " + elf +
                    "' -ex 'break fpu_check' -ex continue -ex continue -ex 'printf \"STATUS %x\\n\", g_fpu_status'"
                    " -ex kill 2>/dev/null";
  uint32_t status = 0;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char line[256];
    while (fgets(line, sizeof line, p)) sscanf(line, "STATUS %x", &status);
    pclose(p);
  }
  return status;
}

class FpuFixture : public SimTargetTest {};

TEST_F(FpuFixture, ChecksPassOnTheSimulatorAndOnQemu) {
  for (const FpuCase& c : kFpuCases) {
    SCOPED_TRACE(c.Fixture);
    if (!Load(c.Fixture, c.Device)) continue;
    // The checks are long under emulation: a loaded machine needs more
    // than the default wait.
    ASSERT_TRUE(RunTo("fpu_check", 60000));
    ASSERT_TRUE(RunTo("fpu_check", 60000));
    EXPECT_EQ(kFpuStatusOk, SimReadU32(Sym("g_fpu_status")));
    // mstatus.FS is no longer Off
    uint32_t idx = SIM_RV_MSTATUS;
    uint64_t mstatus = 0;
    uint8_t st = 1;
    ASSERT_EQ(0, VEXO_ReadRegs_64(&idx, &mstatus, &st, 1));
    EXPECT_NE(0u, (mstatus >> 13) & 3);
    SimDisconnect();
    if (!HaveTool("gdb-multiarch") || !HaveTool(c.Qemu)) {
      ADD_FAILURE() << "gdb-multiarch or " << c.Qemu << " not installed";
      continue;
    }
    EXPECT_EQ(kFpuStatusOk, QemuStatus(c));
  }
}

}  // namespace
