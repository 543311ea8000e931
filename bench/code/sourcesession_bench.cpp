// sourcesession_bench.cpp: the source window in a debug session on the
// simulated Cortex-M3 with the demo program, halted in demo_loop_step: the
// evaluation part of the tool tip over g_loop_counter (from the rest to the
// shown tip, the delay excluded), the value read from the target.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <string>

#include "app/wiring.h"
#include "common/bench_app.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/firmware.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/probelib.h"
#include "elf/parser/elf_api.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/msgcatalog.h"
#include "project/project.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/code/sourcemouse.h"
#include "ui/windows/code/sourcewindow.h"

namespace {


// Drives a debug session by named commands, polls the device until it halts where wanted, then
// times the tool-tip call at one fixed point of the source window. The halt has to come first,
// because the tip's value is read from the target. The waits use QTest::qWaitFor, which keeps
// events running while the commands take effect. The benchmark replaces the window's cursor input
// for the loop, then puts it back and ends the session.
void _Run(const char* command, const CMD_VALUES& args = {}) {
  CMD_Execute(CMD_FindByName(QString::fromLatin1(command)), args);
}

// Debug.Start to main, then a run to the breakpoint in demo_loop_step.
bool _HaltInLoopStep() {
  if (!benchapp::PrepareSimSession()) return false;
  CMainWindow* w = GetMainWindow();
  QSignalSpy complete(w, &CMainWindow::StartupComplete);
  _Run("Debug.Start");
  CDevice* d = GetDevice();
  if (!QTest::qWaitFor([&] { return complete.count() >= 1 && d->IsHalted(); }, 60000)) {
    fprintf(stderr, "no start-up: %d %d\n", (int)complete.count(), (int)d->IsHalted());
    return false;
  }
  _Run("Break.Set", {QStringLiteral("demo_loop_step")});
  // The result of the next wait is dropped: a run that reaches the breakpoint between two polls is
  // never seen running. The wait after it also checks the PC, so the earlier halt is not taken for
  // the new one.
  _Run("Debug.Continue");
  (void)QTest::qWaitFor([&] { return !d->IsHalted(); }, 3000);
  if (!QTest::qWaitFor([&] { return d->IsHalted() && benchapp::PcInFunction("demo_loop_step", d->GetCurrentPC()); },
                       60000)) {
    fprintf(stderr, "no halt in demo_loop_step: %d 0x%llx\n", (int)d->IsHalted(), (unsigned long long)d->GetCurrentPC());
    return false;
  }
  _Run("Break.ClearAll");
  return true;
}

// Screen position reported in place of the real mouse; at file scope so that the captureless
// lambda below can read it.
QPoint g_cursor;

void BM_SourceToolTipHalted(benchmark::State& state) {
  if (!_HaltInLoopStep()) {
    state.SkipWithError("no halt in demo_loop_step on the simulated target");
    return;
  }
  CSourceWindow* w = CSourceWindow::Instance();
  QString mainC;
  for (const QString& p : ELF_GetFilePaths())
    if (p.endsWith("/demo/main.c")) mainC = p;
  w->Open(mainC);
  CSourceEditor* e = w->GetTextEditor();
  I32 row = -1;
  int col = -1;
  for (I32 r = 0; r < e->GetRowCount() && row < 0; ++r) {
    if (e->GetRow(r).Text().toString().contains(QLatin1String("tick = g_loop_counter"))) {
      row = r;
      col = static_cast<int>(e->GetRow(r).Text().toString().indexOf(QLatin1String("g_loop_counter")));
    }
  }
  if (row < 0) {
    state.SkipWithError("no g_loop_counter line in main.c");
    return;
  }
  e->EnsureTextLineVisible(row, 1);
  QApplication::processEvents();
  // Aims inside the name: if it starts at column 11, column 13 is its third character. One pixel
  // across and half a line down keep the point off the edge of the text cell.
  const QPoint p = e->GetWindowPos(QPoint(col + 2, row)) + QPoint(1, e->GetLineHeight() / 2);
  g_cursor = e->Canvas()->mapToGlobal(p);
  const SRCWIN_INPUT saved = SRCWIN_Input;
  SRCWIN_Input.cursorPos = [] { return g_cursor; };
  CToolTip* tip = CToolTip::Instance();
  int shown = 0;
  for (auto _ : state) {
    tip->HideText();
    w->ShowToolTipAt(QString(), p, row);
    state.PauseTiming();
    // Counts the passes that asked for a tip and got values, so a run where all 200 worked reports
    // 200. The clock is stopped for this check.
    if (tip->request.show && !tip->values.isEmpty()) shown++;
    state.ResumeTiming();
  }
  SRCWIN_Input = saved;
  state.counters["shown"] = shown;
  if (!benchapp::StopSession()) state.SkipWithError("the debug session did not end");
}
BENCHMARK(BM_SourceToolTipHalted)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) { return benchapp::RunWithMainWindow(argc, argv, ZELTA_BIN_DIR); }
