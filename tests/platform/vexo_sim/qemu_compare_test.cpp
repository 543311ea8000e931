// The simulated core against QEMU: 200 single steps from reset give the same
// PC sequence as QEMU's GDB stub on the same firmware.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim_target.h"

extern char** environ;

namespace {

const int kSteps = 200;

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof(a);
  int port = -1;
  if (bind(s, (sockaddr*)&a, sizeof(a)) == 0 && getsockname(s, (sockaddr*)&a, &len) == 0) port = ntohs(a.sin_port);
  close(s);
  return port;
}

bool HaveTool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

// Runs QEMU halted with its GDB stub and lets gdb step; returns the PCs.
std::vector<uint64_t> QemuSteps(const std::vector<std::string>& qemuArgs, uint64_t startAt, const std::string& tag) {
  std::vector<uint64_t> pcs;
  int port = FreePort();
  if (port <= 0) return pcs;
  std::vector<std::string> args = qemuArgs;
  args.push_back("-gdb");
  args.push_back("tcp:127.0.0.1:" + std::to_string(port));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return pcs;

  std::string script = std::string(ZELTA_BINARY_DIR) + "/tests/vexo_qemu_" + tag + ".gdb";
  {
    std::ofstream g(script);
    g << "set pagination off\nset confirm off\n";
    // The stub may need a moment to listen.
    g << "target remote 127.0.0.1:" << port << "\n";
    if (startAt != ~0ull) g << "hbreak *0x" << std::hex << startAt << std::dec << "\ncontinue\ndelete\n";
    g << "printf \"PC %llx\\n\", (unsigned long long)$pc\n";
    g << "set $i = 0\nwhile $i < " << kSteps << "\n  stepi\n  printf \"PC %llx\\n\", (unsigned long long)$pc\n"
      << "  set $i = $i + 1\nend\nkill\n";
  }
  usleep(200000);
  std::string cmd = "timeout 25 gdb-multiarch -nx -batch -x '" + script + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p) {
    char line[256];
    while (fgets(line, sizeof(line), p)) {
      unsigned long long v;
      if (sscanf(line, "PC %llx", &v) == 1) pcs.push_back(v);
    }
    pclose(p);
  }
  kill(pid, SIGKILL);  // always stop QEMU
  waitpid(pid, nullptr, 0);
  remove(script.c_str());
  return pcs;
}

class QemuCompare : public SimTargetTest {
 protected:
  std::vector<uint64_t> SimSteps(uint64_t startAt) {
    std::vector<uint64_t> pcs;
    if (startAt != ~0ull && SimReadPC(arm) != startAt && !RunToAddr(startAt)) return pcs;
    pcs.push_back(SimReadPC(arm));
    for (int i = 0; i < kSteps; i++) {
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
};

const QemuCase kQemuCases[] = {
    {"demo_cm3_O0_dw5", "VexoSim-CM3", "qemu-system-arm", "lm3s6965evb", ~0ull},
    {"demo_cm3_O2_dw4", "VexoSim-CM3", "qemu-system-arm", "lm3s6965evb", ~0ull},
    {"simio_cm3", "VexoSim-CM3", "qemu-system-arm", "lm3s6965evb", ~0ull},
    // QEMU's virt board starts in its boot ROM: compare from the program's entry.
    {"demo_rv32_O0_dw5", "VexoSim-RV32", "qemu-system-riscv32", "virt", 0x80000000},
    {"simio_rv32", "VexoSim-RV32", "qemu-system-riscv32", "virt", 0x80000000},
    {"demo_rv64_O0_dw5", "VexoSim-RV64", "qemu-system-riscv64", "virt", 0x80000000},
    {"fpu_rv32imafc_O2_dw5", "VexoSim-RV32", "qemu-system-riscv32", "virt", 0x80000000},
    {"fpu_rv64gc_O2_dw5", "VexoSim-RV64", "qemu-system-riscv64", "virt", 0x80000000},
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
    std::vector<uint64_t> sim = SimSteps(c.StartAt);
    SimDisconnect();
    std::vector<std::string> args = {c.Qemu, "-M", c.Machine, "-nographic", "-S", "-monitor", "none",
                                     "-serial", "null", "-kernel", FirmwarePath(c.Fixture)};
    if (std::string(c.Machine) == "virt") {
      args.insert(args.begin() + 3, {"-bios", "none"});
    }
    std::vector<uint64_t> qemu = QemuSteps(args, c.StartAt, c.Fixture);
    ASSERT_EQ(qemu.size(), (size_t)kSteps + 1) << "QEMU/gdb gave " << qemu.size() << " PCs";
    ASSERT_EQ(sim.size(), qemu.size());
    for (size_t i = 0; i < sim.size(); i++) {
      ASSERT_EQ(sim[i], qemu[i]) << "step " << i;
    }
  }
}

}  // namespace
