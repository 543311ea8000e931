// script_gdb_server.h: the scripted Python GDB server of the client tests
// (tests/device/gdb/hostile_gdb_server.py) started on a free loopback port
// with one of its scenarios, and stopped again by its process id.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

extern char** environ;

namespace testcommon {

class ScriptGdbServer {
 public:
  ScriptGdbServer() = default;
  ScriptGdbServer(const ScriptGdbServer&) = delete;
  ScriptGdbServer& operator=(const ScriptGdbServer&) = delete;
  ~ScriptGdbServer() { Stop(); }

  // Starts the scenario; false when python3 or the server does not start.
  bool Start(const std::string& scenario) {
    Stop();
    portFile_ = "/tmp/zelta_gdb_script_" + std::to_string(getpid()) + "_" + std::to_string(++count_) + ".port";
    remove(portFile_.c_str());
    remove(ArmedFile().c_str());
    std::string script = ZELTA_SOURCE_DIR "/tests/device/gdb/hostile_gdb_server.py";
    std::string py = "python3";
    char* argv[] = {&py[0], &script[0], const_cast<char*>(scenario.c_str()), &portFile_[0], nullptr};
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv, environ) != 0) {
      pid_ = -1;
      return false;
    }
    for (int i = 0; i < 1500 && port_ <= 0; i++) {  // 30 s
      std::ifstream f(portFile_);
      if (!(f >> port_)) port_ = -1;
      if (port_ <= 0) usleep(20000);
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
    }
    return port_ > 0;
  }
  // From now on the scenario misbehaves (for those that wait for it: the
  // silent server and the run-length flood).
  void Arm() { std::ofstream(ArmedFile()) << "1\n"; }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    port_ = -1;
    if (!portFile_.empty()) {
      remove(portFile_.c_str());
      remove(ArmedFile().c_str());
    }
  }
  // Hands the process over to a caller that stops it by its id.
  pid_t Release() {
    const pid_t pid = pid_;
    pid_ = -1;
    return pid;
  }
  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }

 private:
  std::string ArmedFile() const { return portFile_ + ".armed"; }
  pid_t pid_ = -1;
  int port_ = -1;
  std::string portFile_;
  static inline int count_ = 0;
};

}  // namespace testcommon
