// automation_bench.cpp: the automation round trip a client waits for, in
// the real program: zelta started offscreen on the demo project, connected
// to the simulated probe and halted; the client sends Target.ReadU32 and
// waits for its answer before the next one. Beside it, a plain loopback
// echo thread: what the network alone costs. And the same round trip with
// the program's session on QEMU's GDB stub, beside gdb-multiarch over MI
// reading the same word of the same QEMU one command at a time; and the
// instruction step, line step and continue to a breakpoint on QEMU, each
// until the client learns of the halt, beside gdb's over MI; and the
// download of the demo program on QEMU beside gdb's -target-download.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/console/program_session.h"
#include "common/automation_client.h"
#include "common/bench_quick.h"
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

using Client = benchcommon::AutomationClient;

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

// QEMU's lm3s6965evb halted at reset with its GDB stub on a loopback port,
// on the demo program's Cortex-M3 build; killed when the object goes.
struct Qemu {
  std::string elf = testcommon::FirmwareFile("demo_cm3_O0_dw5", ".elf");
  int port = -1;
  pid_t pid = -1;
  Qemu() {
    pid = testcommon::SpawnQemuStub({"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor", "none",
                                     "-serial", "none", "-nodefaults", "-kernel", elf},
                                    &port);
  }
  ~Qemu() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// The program on a project, its client connected and the target halted
// after the project's start-up; on QEMU, the session is checked to run
// through the GDB server.
struct Session {
  programsession::Program program;
  std::unique_ptr<Client> client;
  const char* why = nullptr;  // null once the session stands
  Session(const QString& projectFile, bool onGdb) : program({projectFile}) {
    if (!program.Started()) {
      why = "the program does not start";
      return;
    }
    client = std::make_unique<Client>(program.Port(), std::chrono::seconds(60));
    if (!client->ok()) why = "no connection";
    else why = StartHalted(*client);
    if (!why && onGdb && client->Notes().find("host interface is GDB") == std::string::npos)
      why = "the session is not on the GDB server";
  }
};

// The demo project's session on the QEMU through the GDB server interface;
// null when it does not stand, *why then says why.
std::unique_ptr<Session> SessionOnQemu(const Qemu& qemu, const QTemporaryDir& dir, std::string* why) {
  if (qemu.pid <= 0) {
    *why = "QEMU does not start";
    return nullptr;
  }
  QString error;
  const QString project = programsession::GdbServerProject(dir.path(), qemu.port, &error);
  if (project.isEmpty()) {
    *why = error.toStdString();
    return nullptr;
  }
  auto session = std::make_unique<Session>(project, true);
  if (session->why) {
    *why = session->why;
    return nullptr;
  }
  return session;
}

// The same on QEMU: the demo project's session through the GDB server
// interface; then, once the program has gone and the stub takes another
// client, gdb-multiarch over MI reads the same word of the same QEMU as
// often, with -data-read-memory-bytes. The iterations are the program's;
// gdb's figures are the gdb_ counters.
void BM_ProgramReadU32RoundTrip_Qemu(benchmark::State& state) {
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch"))
    return state.SkipWithError("QEMU or gdb-multiarch missing");
  Qemu qemu;
  QTemporaryDir dir;
  std::string why;
  std::unique_ptr<Session> session = SessionOnQemu(qemu, dir, &why);
  if (!session) return state.SkipWithError(why.c_str());
  std::vector<double> ours;
  if (!ReadWords(state, *session->client, &ours)) return;
  session.reset();
  std::vector<double> gdb;
  benchcommon::GdbMi mi(qemu.elf, qemu.port);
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

// The run-control rows: what the client sends for one move of the target,
// the window that makes Debug.StepInto and StepOver the kind of step timed
// (the source window steps lines, the disassembly window instructions), and
// the MI command of gdb's that does the same.
enum StepKind { STEP_INSTRUCTION, STEP_LINE, CONTINUE_TO_BREAKPOINT };
struct StepRow {
  const char* window;   // made the active code window before the first move
  const char* command;  // the program's command for one move
  const char* mi;       // gdb's
  bool keepBreak;       // the breakpoint at demo_loop_step stays set
};
const StepRow kStepRows[] = {
    {"Disassembly", "Debug.StepInto ()", "-exec-step-instruction", true},
    {"Source", "Debug.StepOver ()", "-exec-next", false},
    {"Source", "Debug.Continue ()", "-exec-continue", true},
};

// The target's PC by the program, -1 when it gave none.
long long ProgramPc(Client& client) {
  std::string got;
  if (!client.Ask("Target.GetReg (\"PC\")", "Target.GetReg", &got)) return -1;
  const size_t at = got.find("// returns 0x");
  return at == std::string::npos ? -1 : strtoll(got.c_str() + at + 13, nullptr, 16);
}

// The same by gdb.
long long GdbPc(benchcommon::GdbMi& mi) {
  if (!mi.Command("-data-evaluate-expression $pc", "^done")) return -1;
  const size_t at = mi.Last().find("0x");
  return at == std::string::npos ? -1 : strtoll(mi.Last().c_str() + at, nullptr, 16);
}

// One move by the program: the command, then Debug.IsHalted until it
// answers 1, each line sent once the answer before it has arrived. The
// milliseconds it took, or -1.
double ProgramMove(Client& client, const char* command) {
  std::string got;
  const Clock::time_point start = Clock::now();
  const std::string name = std::string(command).substr(0, std::string(command).find(' '));
  if (!client.Ask(command, name, &got) || got.find(": ") != std::string::npos) return -1;
  for (int polls = 0; polls < 100000; polls++) {
    if (!client.Ask("Debug.IsHalted ()", "Debug.IsHalted", &got)) return -1;
    if (got.find("// returns 0x1") != std::string::npos)
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  return -1;
}

// state.range(0): a StepKind. The demo project's session on a fresh QEMU
// goes to demo_loop_step and moves from there as often as the iterations
// say, each move timed until the client knows the target halted; beside
// it gdb-multiarch over MI on another fresh QEMU, from the same breakpoint,
// makes one of the same moves after each, timed until its *stopped. After
// every move (untimed) both read the PC: the two series of stops must be
// the same, or the figures would compare different work.
void BM_ProgramStepRoundTrip_Qemu(benchmark::State& state) {
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch"))
    return state.SkipWithError("QEMU or gdb-multiarch missing");
  const StepRow& row = kStepRows[state.range(0)];
  std::vector<double> ours, gdb;
  std::vector<long long> ourStops, gdbStops;
  Qemu qemu;
  QTemporaryDir dir;
  std::string why;
  const std::unique_ptr<Session> session = SessionOnQemu(qemu, dir, &why);
  if (!session) return state.SkipWithError(why.c_str());
  Client& client = *session->client;
  std::string got;
  const std::string show = std::string("Window.Show (\"") + row.window + "\")";
  if (!client.Ask("Break.Set (demo_loop_step)", "Break.Set", &got) || ProgramMove(client, "Debug.Continue ()") < 0 ||
      !client.Ask(show, "Window.Show", &got) ||
      (!row.keepBreak && !client.Ask("Break.ClearAll ()", "Break.ClearAll", &got)))
    return state.SkipWithError(("no halt at demo_loop_step: " + got).c_str());
  Qemu gdbQemu;
  if (gdbQemu.pid <= 0) return state.SkipWithError("QEMU does not start");
  benchcommon::GdbMi mi(gdbQemu.elf, gdbQemu.port);
  if (!mi.Ok()) return state.SkipWithError("gdb-multiarch does not connect");
  if (!mi.Command("-break-insert demo_loop_step", "^done") || !mi.Command("-exec-continue", "*stopped") ||
      (!row.keepBreak && !mi.Command("-break-delete", "^done")))
    return state.SkipWithError("gdb-multiarch does not reach demo_loop_step");
  // The two alternate, move by move, so both meet the same load.
  for (auto _ : state) {
    const double ms = ProgramMove(client, row.command);
    if (ms < 0) return state.SkipWithError((std::string(row.command) + " unanswered").c_str());
    ours.push_back(ms);
    state.SetIterationTime(ms / 1e3);
    ourStops.push_back(ProgramPc(client));
    const Clock::time_point start = Clock::now();
    if (!mi.Command(row.mi, "*stopped")) return state.SkipWithError((std::string(row.mi) + " did not stop").c_str());
    gdb.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    gdbStops.push_back(GdbPc(mi));
  }
  size_t differ = 0;
  while (differ < ourStops.size() && ourStops[differ] == gdbStops[differ]) differ++;
  if (differ < ourStops.size()) {
    char text[160];
    snprintf(text, sizeof text, "stop %zu differs: the program at 0x%llX, gdb at 0x%llX", differ + 1,
             ourStops[differ], gdbStops[differ]);
    return state.SkipWithError(text);
  }
  Report(state, ours);
  Report(state, gdb, "gdb_");
  state.counters["ratio"] = state.counters["median_ms"] / state.counters["gdb_median_ms"];
}
BENCHMARK(BM_ProgramStepRoundTrip_Qemu)
    ->ArgName("kind")
    ->Arg(STEP_INSTRUCTION)
    ->Arg(STEP_LINE)
    ->Arg(CONTINUE_TO_BREAKPOINT)
    ->Iterations(benchquick::Iterations(200))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The download of the demo program as the client sees it: Debug.Download,
// then a read of the program's first word, answered once the target has
// the program; beside gdb-multiarch's -target-download of the same program
// over MI until its ^done, on another QEMU, one of gdb's after each of the
// program's. Each download of the
// program's is the first of a fresh session on a fresh QEMU, halted after
// the project's start-up as gdb's target is: a download restarts the
// program, and what the target does then is not the download's time. The
// iterations are the program's; gdb's figures are the gdb_ counters.
void BM_ProgramDownload_Qemu(benchmark::State& state) {
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch"))
    return state.SkipWithError("QEMU or gdb-multiarch missing");
  std::vector<double> ours, gdb;
  // gdb's target stands beside the program's throughout: the two downloads
  // alternate, so both meet the same load.
  Qemu gdbQemu;
  if (gdbQemu.pid <= 0) return state.SkipWithError("QEMU does not start");
  benchcommon::GdbMi mi(gdbQemu.elf, gdbQemu.port);
  if (!mi.Ok()) return state.SkipWithError("gdb-multiarch does not connect");
  for (auto _ : state) {
    Qemu qemu;
    QTemporaryDir dir;
    std::string why;
    const std::unique_ptr<Session> session = SessionOnQemu(qemu, dir, &why);
    if (!session) return state.SkipWithError(why.c_str());
    Client& client = *session->client;
    std::string got;
    // A round trip first, untimed, and a pause: the start-up's own work is
    // over, the first paint of the halted session with it (held while lines
    // come back to back, painted once none came for a while).
    if (!client.Ask("Target.ReadU32 (0x0)", "Target.ReadU32", &got)) return state.SkipWithError("no first read");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::time_point start = Clock::now();
    if (!client.Ask("Debug.Download ()", "Debug.Download", &got) || got.find(": ") != std::string::npos)
      return state.SkipWithError(("Debug.Download refused: " + got).c_str());
    if (!client.Ask("Target.ReadU32 (0x0)", "Target.ReadU32", &got) || got.find("// returns") == std::string::npos)
      return state.SkipWithError(("no read after the download: " + got).c_str());
    ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    state.SetIterationTime(ours.back() / 1e3);
    const Clock::time_point gdbStart = Clock::now();
    if (!mi.Command("-target-download", "^done")) return state.SkipWithError("gdb-multiarch did not download");
    gdb.push_back(std::chrono::duration<double, std::milli>(Clock::now() - gdbStart).count());
  }
  Report(state, ours);
  Report(state, gdb, "gdb_");
  state.counters["ratio"] = state.counters["median_ms"] / state.counters["gdb_median_ms"];
}
BENCHMARK(BM_ProgramDownload_Qemu)
    ->Iterations(benchquick::Iterations(20))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
