// handlers_session_bench.cpp: a debug session's start on the demo program:
// Debug.Start (connect, reset, download, run to main) until StartupComplete
// on the simulated probe, beside gdb-multiarch doing `target remote`, `load`,
// `break main` and `continue` on QEMU with the same program, timed by gdb's
// own clock inside the one gdb process. Each iteration stops the session
// again.
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <QEventLoop>
#include <QTimer>
#include <QTest>
#include <string>

#include "app/wiring.h"
#include "common/bench_app.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "core/corehost.h"
#include "device/device.h"
#include "elf/parser/elf_api.h"
#include "foundation/app/appvars.h"
#include "project/project.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"

namespace {

std::string _DemoElf() { return testcommon::FirmwareFile("demo_cm3_O0_dw5", ".elf"); }

void _Run(const char* command, const CMD_VALUES& args = {}) {
  CMD_Execute(CMD_FindByName(QString::fromLatin1(command)), args);
}

bool _Stop() {
  CDevice* d = GetDevice();
  if (!d->IsConnected()) return true;
  _Run("Debug.Stop");
  return QTest::qWaitFor([d] { return !d->IsConnected() && APPVAR_Get(VAR_CONNECTED) == 0; }, 20000);
}


void BM_DebugStartToStartupComplete_Sim(benchmark::State& state) {
  if (!benchapp::PrepareSimSession()) {
    state.SkipWithError("no simulated target");
    return;
  }
  CMainWindow* w = GetMainWindow();
  for (auto _ : state) {
    // The program's own event loop until the signal: a polling wait would
    // sleep between its looks and add that to every step of the session.
    QEventLoop loop;
    bool complete = false;
    const QMetaObject::Connection c = QObject::connect(w, &CMainWindow::StartupComplete, &loop, [&] {
      complete = true;
      loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    _Run("Debug.Start");
    if (!complete) loop.exec();
    QObject::disconnect(c);
    if (!complete) {
      state.SkipWithError("no start-up");
      break;
    }
    state.PauseTiming();
    // Start-up completes where a breakpoint on main stops: past its prologue.
    const bool atMain = benchapp::PcInFunction("main", GetDevice()->GetCurrentPC());
    const bool stopped = _Stop();
    if (!atMain || !stopped) {
      state.SkipWithError(!atMain ? "not in main" : "no stop");
      break;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DebugStartToStartupComplete_Sim)->Iterations(benchquick::Iterations(20))->Unit(benchmark::kMillisecond);

std::vector<std::string> _SessionQemuArgs(const std::string& elf) {
  return {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor", "none",
          "-serial", "none", "-nodefaults", "-kernel", elf};
}

// gdb's own clock around the four steps, in the one gdb process: the time
// from before `target remote` until `continue` has stopped at main, in
// seconds, or a negative number when gdb did not reach main. QEMU is started
// as for the tests and stopped by its process id.
double _GdbStartToMain(const std::string& elf) {
  int port = -1;
  const pid_t pid = testcommon::SpawnQemuStub(_SessionQemuArgs(elf), &port);
  if (pid <= 0) return -1;
  double seconds = -1;
  char tmpl[] = "/tmp/zelta_gdb_start_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd >= 0) {
    const std::string script = "set pagination off\nset confirm off\nset width 0\npython import time\n"
                               "python t0 = time.perf_counter()\ntarget remote 127.0.0.1:" +
                               std::to_string(port) +
                               "\nload\nbreak main\ncontinue\npython t1 = time.perf_counter()\n"
                               "info symbol $pc\npython print('GDB_START_SECONDS %.9f' % (t1 - t0))\nkill\n";
    const bool written = write(fd, script.data(), script.size()) == (ssize_t)script.size();
    close(fd);
    if (written) {
      bool atMain = false;
      double t = -1;
      for (const std::string& l : testcommon::Lines(
               testcommon::Shell("timeout 60 gdb-multiarch -nx -batch -x '" + std::string(tmpl) + "' '" + elf +
                                 "' 2>/dev/null"))) {
        atMain |= l.rfind("main ", 0) == 0;  // "main + 6 in section .text": after its prologue
        if (l.rfind("GDB_START_SECONDS ", 0) == 0) t = strtod(l.c_str() + 18, nullptr);
      }
      if (atMain) seconds = t;
    }
    remove(tmpl);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return seconds;
}

// `target remote`, `load`, `break main`, `continue` to main, timed by gdb
// itself, so neither process start-up nor QEMU's is counted.
void BM_GdbLoadBreakMainContinue_Qemu(benchmark::State& state) {
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch")) {
    state.SkipWithError("QEMU or gdb-multiarch missing");
    return;
  }
  const std::string elf = _DemoElf();
  for (auto _ : state) {
    const double seconds = _GdbStartToMain(elf);
    if (seconds < 0) {
      state.SkipWithError("gdb did not reach main");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_GdbLoadBreakMainContinue_Qemu)->UseManualTime()->Iterations(benchquick::Iterations(10))->Unit(benchmark::kMillisecond);

}  // namespace
