// automation_bench.cpp: the automation round trip a client waits for, in
// the real program: zelta started offscreen on the demo project, connected
// to the simulated probe and halted; the client sends Target.ReadU32 and
// waits for its answer before the next one. Beside it, a plain loopback
// echo thread: what the network alone costs. And the same round trip with
// the program's session on QEMU's GDB stub, beside gdb-multiarch over MI
// reading the same word of the same QEMU one command at a time.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/console/program_session.h"
#include "common/firmware.h"
#include "common/gdb_mi.h"
#include "common/qemu_gdb.h"

namespace {

using Clock = std::chrono::steady_clock;

// A plain echo of the loopback.
struct PlainEcho {
  int listener;
  int port = 0;
  std::thread thread;
  PlainEcho() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener, reinterpret_cast<struct sockaddr*>(&a), len);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<struct sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    thread = std::thread([this] {
      const int s = accept(listener, nullptr, nullptr);
      if (s < 0) return;
      const int on = 1;
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      send(s, "hello\r\n", 7, MSG_NOSIGNAL);
      char buffer[4096];
      ssize_t n;
      while ((n = recv(s, buffer, sizeof buffer, 0)) > 0) send(s, buffer, (size_t)n, MSG_NOSIGNAL);
      close(s);
    });
  }
  ~PlainEcho() {
    thread.join();
    close(listener);
  }
};

// A blocking client that reads whole CR LF lines.
class Client {
 public:
  // Connects, retrying while the port does not listen yet (the program
  // starts), and reads the greeting.
  Client(int port, Clock::duration patience) {
    const Clock::time_point end = Clock::now() + patience;
    do {
      if (m_socket >= 0) close(m_socket);
      m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      struct sockaddr_in a;
      memset(&a, 0, sizeof a);
      a.sin_family = AF_INET;
      a.sin_port = htons((uint16_t)port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      m_ok = connect(m_socket, reinterpret_cast<struct sockaddr*>(&a), sizeof a) == 0;
      if (!m_ok) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (!m_ok && Clock::now() < end);
    const int on = 1;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    struct timeval timeout = {30, 0};
    setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string greeting;
    m_ok = m_ok && ReadLine(&greeting);
  }
  ~Client() { close(m_socket); }
  bool ok() const { return m_ok; }
  bool Send(const std::string& text) { return send(m_socket, text.data(), text.size(), MSG_NOSIGNAL) == (ssize_t)text.size(); }
  bool ReadLine(std::string* line) {
    for (;;) {
      const size_t end = m_buffer.find("\r\n");
      if (end != std::string::npos) {
        *line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 2);
        return true;
      }
      char chunk[4096];
      const ssize_t n = recv(m_socket, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      m_buffer.append(chunk, (size_t)n);
    }
  }
  // Sends a line and reads until a line starts with the answer's prefix.
  bool Ask(const std::string& line, const std::string& answer, std::string* got) {
    if (!Send(line + "\r\n")) return false;
    while (ReadLine(got)) {
      if (got->compare(0, answer.size(), answer) == 0) return true;
      if (m_notes.size() < 65536) m_notes += *got + "\n";
    }
    return false;
  }
  // The lines that came before answers (the program's reports).
  const std::string& Notes() const { return m_notes; }

 private:
  int m_socket = -1;
  bool m_ok = false;
  std::string m_buffer;
  std::string m_notes;
};

// Median, 99th percentile and rate of a series of round trips, as counters
// whose names start with the prefix (the peer's figures beside the program's).
void Report(benchmark::State& state, std::vector<double>& ms, const std::string& prefix = std::string()) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double m : ms) sum += m;
  state.counters[prefix + "median_ms"] = ms[ms.size() / 2];
  state.counters[prefix + "p99_ms"] = ms[ms.size() * 99 / 100];
  state.counters[prefix + "commands_per_s"] = 1000.0 * (double)ms.size() / sum;
}

// Opens the session of the program's project and waits for its halt. Null
// when the target halted, else why not.
const char* StartHalted(Client& client) {
  std::string got;
  // Commands stay disabled until the project is open.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
  bool started = false;
  while (!started && Clock::now() < end) {
    if (!client.Ask("Debug.Start ()", "Debug.Start", &got)) return "Debug.Start unanswered";
    started = got.find("Command disabled") == std::string::npos;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  while (started && Clock::now() < end) {
    if (!client.Ask("Debug.IsHalted ()", "Debug.IsHalted", &got)) return "Debug.IsHalted unanswered";
    if (got.find("// returns 0x1") != std::string::npos) return nullptr;
  }
  return "the target does not halt";
}

// Target.ReadU32 of one address, each sent once the answer of the one
// before has arrived; the time of each in milliseconds.
bool ReadWords(benchmark::State& state, Client& client, std::vector<double>* ms) {
  std::string got;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!client.Ask("Target.ReadU32 (0x20000000)", "Target.ReadU32", &got) || got.find("// returns") == std::string::npos) {
      state.SkipWithError(("no answer: " + got).c_str());
      return false;
    }
    ms->push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    state.SetIterationTime(ms->back() / 1e3);
  }
  return true;
}

// Target.ReadU32 one at a time on the halted simulated target.
void BM_ProgramReadU32RoundTrip(benchmark::State& state) {
  programsession::Program program({QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug")});
  if (!program.Started()) return state.SkipWithError("the program does not start");
  Client client(program.Port(), std::chrono::seconds(60));
  if (!client.ok()) return state.SkipWithError("no connection");
  if (const char* why = StartHalted(client)) return state.SkipWithError(why);
  std::vector<double> ms;
  if (ReadWords(state, client, &ms)) Report(state, ms);
}
BENCHMARK(BM_ProgramReadU32RoundTrip)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same on QEMU: the demo project's session through the GDB server
// interface, on the demo program's Cortex-M3 build; then, once the program
// has gone and the stub takes another client, gdb-multiarch over MI reads
// the same word of the same QEMU as often, with -data-read-memory-bytes.
// The iterations are the program's; gdb's figures are the gdb_ counters.
void BM_ProgramReadU32RoundTrip_Qemu(benchmark::State& state) {
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch"))
    return state.SkipWithError("QEMU or gdb-multiarch missing");
  const std::string elf = testcommon::FirmwareFile("demo_cm3_O0_dw5", ".elf");
  int port = -1;
  const pid_t qemu = testcommon::SpawnQemuStub({"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic",
                                                "-monitor", "none", "-serial", "none", "-nodefaults", "-kernel", elf},
                                               &port);
  if (qemu <= 0) return state.SkipWithError("QEMU does not start");
  struct Stop {
    pid_t pid;
    ~Stop() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } stop{qemu};
  // The demo project with the GDB server for its host interface, as a user
  // would save it: the project's own start-up names the interface.
  QFile demo(QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug"));
  QString text = demo.open(QIODevice::ReadOnly) ? QString::fromUtf8(demo.readAll()) : QString();
  const QString usb = QStringLiteral("Project.SetHostIF (\"USB\", \"\");");
  if (!text.contains(usb)) return state.SkipWithError("the demo project names no USB host interface");
  text.replace(usb, QStringLiteral("Project.SetHostIF (\"GDB_Server\", \"127.0.0.1:%1\");").arg(port));
  QTemporaryDir dir;
  QFile project(dir.filePath(QStringLiteral("qemu.vxdebug")));
  if (!dir.isValid() || !project.open(QIODevice::WriteOnly) || project.write(text.toUtf8()) < 0)
    return state.SkipWithError("cannot write the project");
  project.close();
  std::vector<double> ours;
  {
    programsession::Program program({project.fileName()});
    if (!program.Started()) return state.SkipWithError("the program does not start");
    Client client(program.Port(), std::chrono::seconds(60));
    if (!client.ok()) return state.SkipWithError("no connection");
    if (const char* why = StartHalted(client)) return state.SkipWithError(why);
    // The session is on QEMU: the connection's report names the interface.
    if (client.Notes().find("host interface is GDB") == std::string::npos)
      return state.SkipWithError("the session is not on the GDB server");
    if (!ReadWords(state, client, &ours)) return;
  }
  std::vector<double> gdb;
  benchcommon::GdbMi mi(elf, port);
  if (!mi.Ok()) return state.SkipWithError("gdb-multiarch does not connect");
  for (size_t i = 0; i < ours.size(); i++) {
    const Clock::time_point start = Clock::now();
    if (!mi.Command("-data-read-memory-bytes 0x20000000 4", "^done") ||
        mi.Last().find("contents=") == std::string::npos)
      return state.SkipWithError("gdb-multiarch did not read the word");
    gdb.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  Report(state, ours);
  Report(state, gdb, "gdb_");
  state.counters["ratio"] = state.counters["median_ms"] / state.counters["gdb_median_ms"];
}
BENCHMARK(BM_ProgramReadU32RoundTrip_Qemu)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainLoopbackRoundTrip(benchmark::State& state) {
  PlainEcho echo;
  Client client(echo.port, std::chrono::seconds(5));
  if (!client.ok()) return state.SkipWithError("no connection");
  std::vector<double> ms;
  std::string got;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!client.Ask("Target.ReadU32 (0x20000000)", "Target.ReadU32", &got)) return state.SkipWithError("line lost");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  Report(state, ms);
}
BENCHMARK(BM_PlainLoopbackRoundTrip)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
