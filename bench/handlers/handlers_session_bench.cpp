// handlers_session_bench.cpp: a debug session's start on the demo program:
// Debug.Start (connect, reset, download, run to main) until StartupComplete
// on the simulated probe, beside gdb-multiarch doing `load`, `break main`
// and `continue` after `target remote` on QEMU with the same program (gdb's
// own start-up and connection subtracted: the script without them is timed
// too). Each iteration stops the session again.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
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
    if (!complete) state.SkipWithError("no start-up");
    state.PauseTiming();
    if (GetDevice()->GetCurrentPC() != testcommon::NmSymbol(_DemoElf(), "main")) state.SkipWithError("not at main");
    if (!_Stop()) state.SkipWithError("no stop");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DebugStartToStartupComplete_Sim)->Iterations(5)->Unit(benchmark::kMillisecond);

std::vector<std::string> _QemuArgs(const std::string& elf) {
  return {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor", "none",
          "-serial", "none", "-nodefaults", "-kernel", elf};
}

void BM_GdbLoadBreakMainContinue_Qemu(benchmark::State& state) {
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch")) {
    state.SkipWithError("QEMU or gdb-multiarch missing");
    return;
  }
  const std::string elf = _DemoElf();
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    testcommon::GdbOnQemu(_QemuArgs(elf), elf, "p 1\n", 60);
    const qint64 bare = t.nsecsElapsed();
    t.restart();
    const std::vector<std::string> out =
        testcommon::GdbOnQemu(_QemuArgs(elf), elf, "load\nbreak main\ncontinue\np/x $pc\n", 60);
    const qint64 session = t.nsecsElapsed();
    bool atMain = false;
    for (const std::string& l : out) atMain |= l.rfind("$1 = ", 0) == 0;
    if (!atMain) state.SkipWithError("gdb did not reach main");
    state.SetIterationTime(session > bare ? (session - bare) / 1e9 : 0.0);
  }
}
BENCHMARK(BM_GdbLoadBreakMainContinue_Qemu)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
