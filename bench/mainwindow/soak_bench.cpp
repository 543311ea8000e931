// soak_bench.cpp: the memory of a long session. The real program, offscreen
// on a copy of the demo project, connected to the simulated probe with every
// window closed, driven through its automation socket as a script drives it:
// instruction steps, and a mix of the commands a user repeats for hours.
// The figures are the process's resident memory (VmRSS) at points of the run
// and the growth from the first point to the last; memory that stays flat
// shows no record kept per step or per command.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/console/program_session.h"
#include "common/automation_client.h"
#include "common/bench_quick.h"
#include "common/firmware.h"

namespace {

using benchcommon::AutomationClient;
using benchcommon::Clock;

// The resident memory of a process in KiB, -1 when it cannot be read.
long long ResidentKiB(qint64 pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return std::stoll(line.substr(6));
  return -1;
}

// The program on a copy of the demo project in a home folder of its own,
// its client connected and the target halted after the project's start-up.
class Soak {
 public:
  Soak() {
    const QString project = m_home.path() + QStringLiteral("/demo.vxdebug");
    if (!QFile::copy(QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug"), project)) {
      m_why = "cannot copy the demo project";
      return;
    }
    const int port = programsession::FreePort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(QStringLiteral(ZELTA_BIN_DIR "/zelta"), {QStringLiteral("-port"), QString::number(port), project});
    if (port <= 0 || !m_process.waitForStarted(30000)) {
      m_why = "the program does not start";
      return;
    }
    m_client = std::make_unique<AutomationClient>(port, std::chrono::seconds(120));
    if (!m_client->ok()) {
      m_why = "no connection";
      return;
    }
    std::string got;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(120);
    bool started = false;
    while (!started && Clock::now() < end) {
      if (!m_client->Ask("Debug.Start ()", "Debug.Start", &got)) break;
      started = got.find("Command disabled") == std::string::npos;
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!started || !WaitHalted()) {
      m_why = "the target does not halt";
      return;
    }
    if (!m_client->Ask("Window.CloseAll ()", "Window.CloseAll", &got)) m_why = "Window.CloseAll unanswered";
  }
  ~Soak() {
    m_process.kill();
    m_process.waitForFinished(30000);
  }
  const char* Why() const { return m_why; }
  long long Resident() const { return ResidentKiB(m_process.processId()); }

  // Sends a command and waits for its answer.
  bool Run(const std::string& command) {
    std::string got;
    const std::string name = command.substr(0, command.find(' '));
    return m_client->Ask(command, name, &got) && got.find(": ") == std::string::npos;
  }
  // A move of the target, then Debug.IsHalted until it answers 1.
  bool Move(const std::string& command) { return Run(command) && WaitHalted(); }

 private:
  bool WaitHalted() {
    std::string got;
    for (int polls = 0; polls < 1000000; polls++) {
      if (!m_client->Ask("Debug.IsHalted ()", "Debug.IsHalted", &got)) return false;
      if (got.find("// returns 0x1") != std::string::npos) return true;
    }
    return false;
  }

  QTemporaryDir m_home;
  QProcess m_process;
  std::unique_ptr<AutomationClient> m_client;
  const char* m_why = nullptr;
};

// Debug.StepInto again and again; the resident memory after each point of
// the run (1,000, 10,000 and 50,000 steps; 50, 200 and 400 in the quick
// form) and its growth from the first point to the last.
void BM_SoakInstructionSteps(benchmark::State& state) {
  const std::vector<long long> points = benchquick::Pick<std::vector<long long>>({1000, 10000, 50000}, {50, 200, 400});
  for (auto _ : state) {
    Soak soak;
    if (soak.Why()) return state.SkipWithError(soak.Why());
    long long done = 0, first = -1, last = -1;
    for (long long point : points) {
      for (; done < point; done++)
        if (!soak.Move("Debug.StepInto ()")) return state.SkipWithError("a step did not halt");
      last = soak.Resident();
      if (first < 0) first = last;
      state.counters["rss_KiB_after_" + std::to_string(point)] = (double)last;
    }
    state.counters["growth_KiB"] = (double)(last - first);
    state.counters["steps"] = (double)done;
  }
}
BENCHMARK(BM_SoakInstructionSteps)->Iterations(1)->Unit(benchmark::kSecond);

// Rounds of the commands a user repeats over a session: steps into and over,
// a run to a breakpoint, register and memory reads, a watched expression
// added and removed, a window shown and closed. The resident memory after
// the first tenth of the rounds and after all of them (2,000 rounds, about
// as many commands as an hour of work; 40 in the quick form).
void BM_SoakMixedCommands(benchmark::State& state) {
  const long long rounds = benchquick::Pick(2000LL, 40LL);
  const struct {
    const char* command;
    bool moves;  // the target runs: wait for the halt
  } kRound[] = {
      {"Debug.StepInto ()", true},
      {"Debug.StepOver ()", true},
      {"Break.Set (demo_loop_step)", false},
      {"Debug.Continue ()", true},
      {"Break.ClearAll ()", false},
      {"Target.GetReg (\"PC\")", false},
      {"Target.ReadU32 (0x20000000)", false},
      {"Window.Add (\"Watched Data\", \"g_loop_counter\")", false},
      {"Window.Remove (\"Watched Data\", \"g_loop_counter\")", false},
      {"Window.Show (\"Registers 1\")", false},
      {"Window.Close (\"Registers 1\")", false},
  };
  for (auto _ : state) {
    Soak soak;
    if (soak.Why()) return state.SkipWithError(soak.Why());
    long long first = -1, last = -1;
    for (long long r = 1; r <= rounds; r++) {
      for (const auto& c : kRound)
        if (!(c.moves ? soak.Move(c.command) : soak.Run(c.command)))
          return state.SkipWithError((std::string("no answer to ") + c.command).c_str());
      if (r == rounds / 10) first = soak.Resident();
    }
    last = soak.Resident();
    state.counters["rss_KiB_after_" + std::to_string(rounds / 10) + "_rounds"] = (double)first;
    state.counters["rss_KiB_after_" + std::to_string(rounds) + "_rounds"] = (double)last;
    state.counters["growth_KiB"] = (double)(last - first);
  }
}
BENCHMARK(BM_SoakMixedCommands)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
