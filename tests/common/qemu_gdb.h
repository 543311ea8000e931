// qemu_gdb.h: QEMU as a reference peer: QEMU started with its GDB stub
// listening on a free loopback port, and gdb-multiarch running a script
// against a QEMU instance started for that one script. QEMU is always
// stopped by its process id afterwards.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/shell.h"

extern char** environ;

namespace testcommon {

inline bool HaveTool(const char* name) {
  const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

// A loopback port nobody listens on at the moment of asking.
inline int FreeLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(s, (sockaddr*)&a, sizeof a) == 0 && getsockname(s, (sockaddr*)&a, &len) == 0) port = ntohs(a.sin_port);
  close(s);
  return port;
}

// The inode of the socket listening on a loopback port (the kernel's
// socket table); 0 when none listens.
inline unsigned long ListeningInode(int port) {
  FILE* f = fopen("/proc/net/tcp", "r");
  if (!f) return 0;
  char line[512];
  unsigned long inode = 0;
  while (!inode && fgets(line, sizeof line, f)) {
    unsigned addr = 0, p = 0, state = 0;
    unsigned long ino = 0;
    if (sscanf(line, " %*d: %8x:%4x %*8x:%*4x %2x %*x:%*x %*x:%*x %*x %*u %*u %lu", &addr, &p, &state, &ino) == 4 &&
        (int)p == port && state == 0x0A)
      inode = ino;
  }
  fclose(f);
  return inode;
}

// Whether a process holds the socket with this inode open.
inline bool OwnsSocket(pid_t pid, unsigned long inode) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd/";
  const std::string want = "socket:[" + std::to_string(inode) + "]";
  for (int fd = 0; fd < 64; fd++) {
    char target[64] = {};
    const ssize_t n = readlink((dir + std::to_string(fd)).c_str(), target, sizeof target - 1);
    if (n > 0 && want == std::string(target, (size_t)n)) return true;
  }
  return false;
}

// Starts QEMU (its arguments without -gdb) with its GDB stub on a free
// loopback port: the process id, or -1; the port in *port. A port free when
// it is chosen can be taken before QEMU binds it (tests run side by side):
// QEMU then exits, or another test's QEMU listens there and a session would
// talk to the wrong target. So this returns only once this QEMU itself
// listens, starting again on another port otherwise. The caller stops QEMU
// by its process id.
inline pid_t SpawnQemuStub(const std::vector<std::string>& qemuArgs, int* port) {
  for (int attempt = 0; attempt < 5; attempt++) {
    *port = FreeLoopbackPort();
    if (*port <= 0) return -1;
    std::vector<std::string> args = qemuArgs;
    args.push_back("-gdb");
    args.push_back("tcp:127.0.0.1:" + std::to_string(*port));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    bool exited = false;
    for (int i = 0; i < 3000; i++) {  // 60 s
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        exited = true;
        break;
      }
      const unsigned long inode = ListeningInode(*port);
      if (inode && OwnsSocket(pid, inode)) return pid;
      usleep(20000);
    }
    if (!exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
  }
  return -1;
}

// Starts QEMU halted (its arguments without -gdb), runs gdb-multiarch with
// the program for symbols and the script body after "target remote", and
// gives gdb's output lines without line ends (standard error too when
// asked for).
inline std::vector<std::string> GdbOnQemu(const std::vector<std::string>& qemuArgs, const std::string& elf,
                                          const std::string& body, int timeoutSec, bool withStderr = false) {
  std::vector<std::string> out;
  int port = -1;
  const pid_t pid = SpawnQemuStub(qemuArgs, &port);
  if (pid <= 0) return out;
  char tmpl[] = "/tmp/zelta_qemu_gdb_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd >= 0) {
    const std::string script = "set pagination off\nset confirm off\nset width 0\ntarget remote 127.0.0.1:" +
                               std::to_string(port) + "\n" + body + "\nkill\n";
    const bool written = write(fd, script.data(), script.size()) == (ssize_t)script.size();
    close(fd);
    if (written)
      out = Lines(Shell("timeout " + std::to_string(timeoutSec) + " gdb-multiarch -nx -batch -x '" + tmpl + "' '" +
                        elf + "' " + (withStderr ? "2>&1" : "2>/dev/null")));
    for (std::string& l : out)
      while (!l.empty() && l.back() == '\r') l.pop_back();
    remove(tmpl);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return out;
}

// gdb's "$n = value" lines, in order (hexadecimal or decimal values).
inline std::vector<uint64_t> GdbValues(const std::vector<std::string>& lines) {
  std::vector<uint64_t> out;
  for (const std::string& l : lines) {
    const size_t eq = l.find(" = ");
    if (l.empty() || l[0] != '$' || eq == std::string::npos) continue;
    out.push_back(strtoull(l.c_str() + eq + 3, nullptr, 0));
  }
  return out;
}

}  // namespace testcommon
