#include "qemu_gdb.h"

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

#include "sim_regs.h"
#include "vexo_api.h"

extern char** environ;

namespace {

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

}  // namespace

bool HaveTool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

std::vector<std::string> QemuArmArgs(const std::string& machine, const std::string& elf) {
  return {"qemu-system-arm", "-M", machine, "-nographic", "-S", "-monitor", "none", "-serial", "null", "-kernel", elf};
}

std::vector<std::string> QemuGdb(const std::vector<std::string>& qemuArgs, const std::string& elf,
                                 const std::string& body, int timeoutSec) {
  std::vector<std::string> out;
  int port = FreePort();
  if (port <= 0) return out;
  std::vector<std::string> args = qemuArgs;
  args.push_back("-gdb");
  args.push_back("tcp:127.0.0.1:" + std::to_string(port));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return out;
  char tmpl[] = "/tmp/zelta_qemu_gdb_XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd >= 0) {
    std::string script = "set pagination off\nset confirm off\n";
    // The stub may need a moment to listen: retry the connection.
    script += "target remote 127.0.0.1:" + std::to_string(port) + "\n" + body + "\nkill\n";
    if (write(fd, script.data(), script.size()) != (ssize_t)script.size()) out.push_back("script write failed");
    close(fd);
    usleep(300000);
    std::string cmd = "timeout " + std::to_string(timeoutSec) + " gdb-multiarch -nx -batch -x '" + tmpl + "' '" +
                      elf + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
      char line[1024];
      while (fgets(line, sizeof(line), p)) out.push_back(line);
      pclose(p);
    }
    remove(tmpl);
  }
  kill(pid, SIGKILL);  // always stop QEMU
  waitpid(pid, nullptr, 0);
  return out;
}

const char* const kGdbPrintRegs =
    "printf \"R %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x\\n\", $r0, $r1, $r2, $r3, $r4, $r5, $r6, "
    "$r7, $r8, $r9, $r10, $r11, $r12, $sp, $lr, $pc, $xpsr";

bool ArmRegs::operator==(const ArmRegs& o) const {
  for (int i = 0; i < 17; i++) {
    if (R[i] != o.R[i]) return false;
  }
  return true;
}

std::string ArmRegs::Text() const {
  static const char* names[17] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",  "r8",
                                  "r9", "r10", "r11", "r12", "sp", "lr", "pc", "xpsr"};
  std::ostringstream s;
  for (int i = 0; i < 17; i++) s << names[i] << "=" << std::hex << R[i] << " ";
  return s.str();
}

bool ParseArmRegs(const std::string& line, ArmRegs& r) {
  if (line.compare(0, 2, "R ") != 0) return false;
  std::istringstream s(line.substr(2));
  for (int i = 0; i < 17; i++) {
    if (!(s >> std::hex >> r.R[i])) return false;
  }
  return true;
}

ArmRegs SimArmRegs() {
  ArmRegs r;
  uint32_t idx[17];
  for (uint32_t i = 0; i < 17; i++) idx[i] = i;  // r0..r15 and xPSR are 0..16
  VEXO_ReadRegs(idx, r.R, nullptr, 17);
  return r;
}
