// qemu_peer.cpp: QEMU peers, the fake register context and the reference
// helpers of the GDB client tests.
#include "qemu_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/qemu_gdb.h"
#include "device/gdb/gdbsession.h"


namespace {

// The service callbacks take no context argument, so the architecture they answer for is kept
// here. The FakeContext constructor sets it and the destructor leaves it, so the last context
// constructed decides for all of them.
Arch g_arch = Arch::Arm;

std::vector<std::string> _QemuArgs(Arch arch, const std::string& elf, bool halted) {
  std::vector<std::string> a;
  if (arch == Arch::Arm) a = {"qemu-system-arm", "-M", "lm3s6965evb"};
  else a = {"qemu-system-riscv32", "-M", "virt", "-bios", "none"};
  if (halted) a.push_back("-S");
  for (const char* s : {"-nographic", "-monitor", "none", "-serial", "none", "-nodefaults"}) a.push_back(s);
  a.push_back("-kernel");
  a.push_back(elf);
  return a;
}

int _ArmIndex(const std::string& n) {
  static const char* const names[] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8",
                                      "r9", "r10", "r11", "r12", "sp", "lr", "pc", "xpsr"};
  // The position is the client's own index, not the stub's register number: xpsr is 16 here, while
  // QEMU's target description numbers it 25.
  for (int i = 0; i < 17; i++) {
    if (n == names[i]) return i;
  }
  return -1;
}

int _RvIndex(const std::string& n) {
  static const char* const names[] = {"zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2", "fp", "s1", "a0",
                                      "a1", "a2", "a3", "a4", "a5", "a6", "a7", "s2", "s3", "s4", "s5",
                                      "s6", "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6", "pc"};
  // Positions 0 to 31 equal the RISC-V x numbers, so fp gives 8, and pc follows at 32. The match
  // is exact: "s0" or "x8" gives -1.
  for (int i = 0; i < 33; i++) {
    if (n == names[i]) return i;
  }
  return -1;
}

int _Find(const char* name, I32* id, I32* count, I32 idx[8]) {
  int i = g_arch == Arch::Arm ? _ArmIndex(name) : _RvIndex(name);
  // An unknown name leaves the outputs untouched. A known one maps to a single register, so only
  // idx[0] is filled.
  if (i < 0) return -1;
  *id = i;
  *count = 1;
  idx[0] = i;
  return 0;
}
I32 _Pc() { return FakePcIndex(g_arch); }
U32 _InstLen(U64) { return g_arch == Arch::Arm ? 2 : 4; }
I32 _Endian() { return 0; }

const GDB_SERVICES kFake = {_Find, _Pc, _InstLen, _Endian};

}  // namespace

I32 FakePcIndex(Arch arch) { return arch == Arch::Arm ? 15 : 32; }

FakeContext::FakeContext(Arch arch) : m_services(GDB_SetServices, GDB_GetServices, kFake) { g_arch = arch; }
FakeContext::~FakeContext() = default;

bool HaveTool(const char* name) { return testcommon::HaveTool(name); }

std::string FirmwarePath(const char* name) { return std::string(ZELTA_FIRMWARE_DIR) + "/" + name; }

// QEMU is the listener on its port when this returns true (see
// testcommon::SpawnQemuStub).
bool QemuPeer::Start(Arch arch, const std::string& elf, bool halted) {
  // A second Start would otherwise overwrite the PID of a running QEMU, which nothing could then
  // stop.
  Stop();
  pid_ = testcommon::SpawnQemuStub(_QemuArgs(arch, elf, halted), &port_);
  return pid_ > 0;
}

void QemuPeer::Stop() {
  // The check matters because kill with PID -1 signals every process the user may signal.
  // Resetting pid_ below makes a repeated Stop harmless, such as the destructor's after an
  // explicit one.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // Reaps the child so that no zombie stays behind.
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

const char* ConnectTo(int port) {
  std::string addr = "127.0.0.1:" + std::to_string(port);
  GDB_SetServerAddress(addr.c_str());
  const char* r = "not tried";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    r = GDB_Connect();
    if (!r) return nullptr;
    GDB_Disconnect();
    // Only a refused socket is worth another try, and it is recognised by the client's exact
    // message. Any other error returns at once; at the deadline the last error is returned.
    if (strcmp(r, "Establishing socket connection to GDB server failed") != 0) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return r;
}

U64 SymbolAddress(const std::string& elf, const char* symbol) {
  std::string cmd = "arm-none-eabi-nm '" + elf + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 0;
  char line[512];
  U64 found = 0;
  while (fgets(line, sizeof line, p)) {
    char type = 0;
    char name[400];
    unsigned long long addr = 0;
    // Undefined symbols have no address column, so they fail the three-field scan. If a name
    // occurs more than once, the last one listed wins.
    if (sscanf(line, "%llx %c %399s", &addr, &type, name) == 3 && !strcmp(name, symbol)) found = addr;
  }
  pclose(p);
  return found;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  // A file that cannot be opened gives an empty string, as an empty file does.
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::string> GdbOnTwin(Arch arch, const std::string& elf, const std::string& body) {
  std::vector<std::string> out;
  QemuPeer twin;
  if (!twin.Start(arch, elf, true)) return out;
  char tmpl[] = "/tmp/zelta_gdb_twin_XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) return out;
  std::string script = "set pagination off\nset confirm off\n";
  if (arch == Arch::Rv32) script += "set architecture riscv:rv32\n";
  script += "target remote 127.0.0.1:" + std::to_string(twin.Port()) + "\n" + body + "\nkill\n";
  // After a short write gdb is not run, but the script is still removed below.
  bool ok = write(fd, script.data(), script.size()) == (ssize_t)script.size();
  close(fd);
  // The stub listens a moment after QEMU starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (ok) {
    // The timeout ends a gdb whose breakpoint is never reached, so the test cannot hang here.
    std::string cmd = "timeout 60 gdb-multiarch -nx -batch -x '" + std::string(tmpl) + "' '" + elf + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
      char line[1024];
      while (fgets(line, sizeof line, p)) out.push_back(line);
      pclose(p);
    }
  }
  remove(tmpl);
  return out;
}

std::vector<std::pair<U64, std::string>> LoadableSegments(const std::string& elf) {
  std::vector<std::pair<U64, std::string>> out;
  const std::string f = ReadFileBytes(elf);
  auto get = [&f](size_t at, int n) {
    U64 v = 0;
    // Goes from the highest byte down to decode little-endian: bytes 34 12 give 0x12, then 0x1234.
    for (int i = n - 1; i >= 0; i--) v = v << 8 | (U8)f[at + (size_t)i];
    return v;
  };
  // The literal is split because "\x7fE" would read E as another hex digit. Byte 5 equal to 1
  // marks little-endian data.
  if (f.size() < 52 || f.compare(0, 4, "\x7f" "ELF") != 0 || f[5] != 1) return out;
  const bool is64 = f[4] == 2;
  const U64 phoff = is64 ? get(32, 8) : get(28, 4);
  const U64 phentsize = get(is64 ? 54 : 42, 2), phnum = get(is64 ? 56 : 44, 2);
  for (U64 i = 0; i < phnum; i++) {
    const size_t ph = (size_t)(phoff + i * phentsize);
    if (ph + (is64 ? 56 : 32) > f.size() || get(ph, 4) != 1) continue;
    // The field offsets differ by more than width: ELF64 puts the flags right after the type,
    // which moves the file offset to 8.
    const U64 offset = is64 ? get(ph + 8, 8) : get(ph + 4, 4);
    const U64 paddr = is64 ? get(ph + 24, 8) : get(ph + 12, 4);
    const U64 filesz = is64 ? get(ph + 32, 8) : get(ph + 16, 4);
    // The file size is used, not the memory size, so zero-filled data such as .bss is left out.
    if (filesz == 0 || offset + filesz > f.size()) continue;
    out.emplace_back(paddr, f.substr((size_t)offset, (size_t)filesz));
  }
  return out;
}
