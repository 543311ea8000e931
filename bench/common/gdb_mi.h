// gdb_mi.h: gdb-multiarch with the MI interpreter on pipes, connected to a
// GDB stub on a loopback port: the peer the round-trip benchmarks time
// beside the program, one command at a time, each waiting for its answer.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

extern char** environ;

namespace benchcommon {

// gdb-multiarch with the MI interpreter on pipes.
class GdbMi {
 public:
  GdbMi(const std::string& elf, int port) {
    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string prog = "gdb-multiarch", mi = "--interpreter=mi2", nx = "-nx", q = "-q", file = elf;
    char* argv[] = {&prog[0], &mi[0], &nx[0], &q[0], &file[0], nullptr};
    if (posix_spawnp(&m_pid, argv[0], &fa, nullptr, argv, environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
    if (m_pid > 0) m_ok = Until("(gdb)") && Command("-target-select remote 127.0.0.1:" + std::to_string(port), "^connected");
  }
  ~GdbMi() {
    if (m_pid > 0) {
      Command("-target-detach", "^done");
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_in >= 0) close(m_in);
    if (m_out >= 0) close(m_out);
  }
  bool Ok() const { return m_ok; }
  const std::string& Last() const { return m_last; }
  // Sends a command and reads up to the line that begins with `until`
  // (that line in Last()).
  bool Command(const std::string& command, const char* until) {
    const std::string line = command + "\n";
    if (write(m_in, line.data(), line.size()) != (ssize_t)line.size()) return false;
    return Until(until);
  }

 private:
  bool Until(const char* prefix) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      for (size_t nl; (nl = m_buf.find('\n')) != std::string::npos;) {
        const std::string l = m_buf.substr(0, nl);
        m_buf.erase(0, nl + 1);
        if (l.compare(0, strlen(prefix), prefix) == 0) {
          m_last = l;
          return true;
        }
        if (l.compare(0, 6, "^error") == 0) return false;
      }
      const int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd p = {m_out, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, left) <= 0) return false;
      char b[4096];
      const ssize_t n = read(m_out, b, sizeof b);
      if (n <= 0) return false;
      m_buf.append(b, (size_t)n);
    }
  }
  pid_t m_pid = -1;
  int m_in = -1, m_out = -1;
  std::string m_buf;
  std::string m_last;
  bool m_ok = false;
};

}  // namespace benchcommon
