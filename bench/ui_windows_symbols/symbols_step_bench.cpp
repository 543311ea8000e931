// symbols_step_bench.cpp: the locals window while stepping by line through
// symbench_locals (500 locals at -O0) in a debug session on the simulated
// RV32 core (the real main window): from the step command until the window
// shows the new frame with every row on screen read, painted, and the
// memory reads posted meanwhile (every window's). Each step lands in the
// function or in main's loop that calls it again; the figures that count
// are the medians of the steps that land in the function.
// Beside it, gdb-multiarch's `step` plus `info locals` on QEMU's virt board
// (timed by gdb's own clock, without its start-up, connection and run to
// the function). The same window on QEMU's virt board through its GDB stub,
// with gdb's moves beside it in the same run: to the breakpoint, then a
// line step with the window's rows on screen read and painted. Then the watch window with the 100,000-element
// array expanded (member limit 100,000) in the same kind of session: its
// first paint with the rows on screen read, each page down to the end with
// its rows read, a line step refreshing the rows on screen, and the memory
// the expansion takes; beside it, gdb-multiarch printing the whole array
// on QEMU. The quick form (bench_quick.h) takes each benchmark once and
// pages through the first 20 pages of the array.
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <QApplication>
#include <QFile>
#include <QPaintEvent>
#include <QScrollBar>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <signal.h>
#include <sys/wait.h>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/bench_app.h"
#include "common/gdb_timed.h"
#include "common/qemu_gdb.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "foundation/uitypes.h"
#include "ui/widgets/treeview.h"
#include "state/bpops.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/memory/hexeditor.h"
#include "ui/windows/memory/memwindow.h"
#include "ui/windows/symbols/localswindow.h"
#include "ui/windows/symbols/symmodel.h"
#include "ui/windows/symbols/watchwindow.h"

namespace {

// Rows of a tree view shown in its viewport.
int _RowsOnScreen(QTreeView* tree) {
  int n = 0;
  for (QModelIndex v = tree->indexAt(QPoint(1, 1));
       v.isValid() && tree->visualRect(v).top() < tree->viewport()->height(); v = tree->indexBelow(v))
    n++;
  return n;
}

// Counts the paints of a widget, and the pixel rows they paint.
class CPaintCounter : public QObject {
 public:
  int paints = 0;
  I64 paintedHeight = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      paints++;
      for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) paintedHeight += r.height();
    }
    return false;
  }
};

// The memory read jobs the target-data cache posts, counted through its
// device table (the GUI thread posts them).
int _readPosts = 0;
int (*_post)(U64, U32, U32, int, U32, const char*, int) = nullptr;
int _CountedReadPost(U64 addr, U32 count, U32 chunk, int width, U32 flags, const char* zone, int prio) {
  _readPosts++;
  return _post(addr, count, chunk, width, flags, zone, prio);
}

std::string _SymbenchElf() { return testcommon::FirmwareFile("symbench_rv32", ".elf"); }

// The symbol bench program on the simulated RV32 core, halted at the start
// of symbench_locals; what went wrong, or null.
const char* _HaltInSymbenchLocals(CAddrRange* function, int gdbPort = 0) {
  if (!benchapp::PrepareSimSession(CORE_ID_RV32, _SymbenchElf(), "VexoSim-RV32"))
    return "no debug session on the simulated RV32 core";
  if (gdbPort > 0) {
    benchapp::Run("Project.SetHostIF",
                  {QStringLiteral("GDB_Server"), QStringLiteral("127.0.0.1:%1").arg(gdbPort)});
    QTest::qWait(100);  // the device's configuration jobs
  }
  CMainWindow* w = GetMainWindow();
  {
    QMutexLocker lock(&ProgramInfoMutex);
    const ELF_SYM_HANDLES f =
        ELF_FindSymbolsByName(QStringLiteral("symbench_locals"), true, false, false, false, false);
    if (f.isEmpty()) return "no symbench_locals in the program";
    *function = ELF_GetSymAddrRange(f.first());
  }
  QSignalSpy complete(w, &CMainWindow::StartupComplete);
  if (benchapp::Run("Debug.Start") < 0) return "Debug.Start was refused";
  CDevice* d = GetDevice();
  if (!QTest::qWaitFor([&] { return complete.count() >= 1 && d->IsHalted(); }, 60000))
    return "the session did not complete start-up halted at main";
  benchapp::Run("Break.Set", {QStringLiteral("symbench_locals")});
  benchapp::Run("Debug.Continue");
  (void)QTest::qWaitFor([&] { return !d->IsHalted(); }, 3000);
  const auto inFunction = [&] {
    const U64 pc = d->GetCurrentPC();
    return pc >= function->start && pc < function->start + function->size;
  };
  if (!QTest::qWaitFor([&] { return d->IsHalted() && inFunction(); }, 60000))
    return "no halt in symbench_locals on the simulated RV32 core";
  benchapp::Run("Break.ClearAll");
  return nullptr;
}

// Every row on screen read (none waiting for its value), walked from the
// top of the viewport down.
bool _RowsRead(CSymbolsWindow* w) {
  CSymbolsDataModel* m = w->GetModel();
  QTreeView* view = w->treeView;
  const int bottom = view->viewport()->height();
  for (QModelIndex v = view->indexAt(QPoint(1, 1)); v.isValid(); v = view->indexBelow(v)) {
    const QRect r = view->visualRect(v);
    if (r.top() >= bottom) break;
    const QModelIndex i = w->MapToSource(v).siblingAtColumn(0);
    if (i.isValid() && CSymbolsDataModel::SymbolOf(i) && m->data(i, ROLE_UPDATE_STATE).toInt() != ITEM_DATA_READY)
      return false;
  }
  return true;
}

// The main window sized so that the locals window's dock is `height`
// pixels high.
void _SizeLocalsDock(CMainWindow* mw, CLocalsWindow* w, int height) {
  mw->resize(1600, height + 500);
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (auto* dock = qobject_cast<QDockWidget*>(p)) {
      mw->resizeDocks({dock}, {height}, Qt::Vertical);
      break;
    }
  }
}

void BM_LocalsWindowLineStep(benchmark::State& state) {
  CAddrRange function;
  if (const char* error = _HaltInSymbenchLocals(&function)) {
    state.SkipWithError(error);
    return;
  }
  CMainWindow* mw = GetMainWindow();
  if (QAction* show = mw->findChild<QAction*>(QStringLiteral("actionWindowShowLocalData"))) show->trigger();
  CLocalsWindow* w = CLocalsWindow::Existing();
  if (!w || !QTest::qWaitFor([w] { return w->IsVisible() && w->GetModel()->rowCount() > 400; }, 20000)) {
    state.SkipWithError("no locals window with the function's locals");
    return;
  }
  // The dock's height: a usual one, or room for every row (as gdb prints
  // every local).
  _SizeLocalsDock(mw, w, (int)state.range(0));
  if (CSourceWindow* source = CSourceWindow::Existing()) source->SetActive(false);
  QApplication::processEvents();
  CDevice* d = GetDevice();
  std::vector<double> inside, halts, reads;
  int missed = 0, shownRows = 0;
  // The installed table with the read posts counted, put back at the end.
  const DATAMGR_DEVICE_SERVICES* installed = DATAMGR_GetServices();
  static DATAMGR_DEVICE_SERVICES counted;
  if (installed && installed->scheduleReadMem) {
    counted = *installed;
    _post = installed->scheduleReadMem;
    counted.scheduleReadMem = _CountedReadPost;
    DATAMGR_SetServices(&counted);
  }
  for (auto _ : state) {
    const U64 before = d->GetCurrentPC();
    const U64 generation = d->GetExecGeneration();
    _readPosts = 0;
    QElapsedTimer t;
    t.start();
    benchapp::Run("Debug.StepInto");
    // Polled without the sleeps of QTest::qWaitFor, so the time is the
    // window's, not the poll's.
    auto refreshed = [&] {
      if (!d->IsHaltHandled() || d->GetExecGeneration() == generation) return false;
      const U64 pc = d->GetCurrentPC();
      return pc != before && w->lastFramePC == pc && _RowsRead(w);
    };
    bool done = false;
    double haltMs = -1;
    while (!(done = refreshed()) && t.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      if (haltMs < 0 && d->IsHaltHandled() && d->GetExecGeneration() != generation) haltMs = t.nsecsElapsed() / 1e6;
    }
    w->repaint();
    const double ms = t.nsecsElapsed() / 1e6;
    state.SetIterationTime(ms / 1000.0);
    if (!done) missed++;
    const U64 pc = d->GetCurrentPC();
    if (pc >= function.start && pc < function.start + function.size) {
      inside.push_back(ms);
      halts.push_back(haltMs < 0 ? ms : haltMs);
      reads.push_back(_readPosts);
      shownRows = std::max(shownRows, w->GetModel()->rowCount());
    }
  }
  DATAMGR_SetServices(installed);
  std::sort(inside.begin(), inside.end());
  std::sort(halts.begin(), halts.end());
  std::sort(reads.begin(), reads.end());
  // Memory reads posted from the step to the rows read (every window's).
  state.counters["median_reads_per_step"] = reads.empty() ? 0.0 : reads[reads.size() / 2];
  state.counters["median_halt_handled_ms"] = halts.empty() ? 0.0 : halts[halts.size() / 2];
  state.counters["median_in_function_ms"] = inside.empty() ? 0.0 : inside[inside.size() / 2];
  state.counters["steps_in_function"] = (double)inside.size();
  state.counters["rows"] = shownRows;
  state.counters["rows_on_screen"] = _RowsOnScreen(w->treeView);
  state.counters["missed"] = missed;
  // Back to a usual size, so that the next benchmark's steps do not also
  // refresh a locals window showing every row.
  mw->resize(1600, 1000);
  QApplication::processEvents();
  if (!benchapp::StopSession()) state.SkipWithError("the debug session did not end");
}
BENCHMARK(BM_LocalsWindowLineStep)
    ->Arg(600)
    ->Arg(11500)
    ->ArgName("dock_height")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchquick::Iterations(40));

std::vector<std::string> _RvQemuArgs(const std::string& elf) {
  return {"qemu-system-riscv32", "-M", "virt", "-bios", "none", "-S", "-nographic", "-monitor", "none",
          "-serial", "none", "-nodefaults", "-kernel", elf};
}

// gdb-multiarch on QEMU: `step` and `info locals`, per step, from the
// breakpoint in symbench_locals: each pass continues to the breakpoint
// (untimed), then steps to the next line and prints the locals (timed by
// gdb's own clock). The step after it, over the line that sets all 500
// locals, is left out: gdb steps RISC-V one instruction at a time, a
// breakpoint and a continue each, and its 6,400 instructions take gdb a
// minute or more on QEMU, which would measure QEMU's stub, not the locals.
// The seconds per step, or -1; `lines`: gdb's output lines.
double _GdbStepInfoLocals(int steps, size_t* lines) {
  const std::string elf = _SymbenchElf();
  const std::string body = "break symbench_locals\n"
                           "python\n"
                           "import time\n"
                           "zelta_total = 0.0\n"
                           "for zelta_i in range(" + std::to_string(steps) + "):\n"
                           "    gdb.execute('continue')\n"
                           "    zelta_t0 = time.perf_counter()\n"
                           "    gdb.execute('step')\n"
                           "    gdb.execute('info locals')\n"
                           "    zelta_total += time.perf_counter() - zelta_t0\n"
                           "print('GDB_STEP_SECONDS %.9f' % zelta_total)\n"
                           "end\n";
  const std::vector<std::string> out = testcommon::GdbOnQemu(_RvQemuArgs(elf), elf, body, 300);
  double seconds = -1;
  for (const std::string& l : out)
    if (l.rfind("GDB_STEP_SECONDS ", 0) == 0) seconds = strtod(l.c_str() + 17, nullptr);
  *lines = out.size();
  return seconds < 0 ? -1 : seconds / steps;
}

void BM_GdbStepInfoLocals_Qemu(benchmark::State& state) {
  if (!testcommon::HaveTool("qemu-system-riscv32") || !testcommon::HaveTool("gdb-multiarch")) {
    state.SkipWithError("QEMU or gdb-multiarch missing");
    return;
  }
  const int steps = (int)benchquick::Pick(40, 4);
  size_t lines = 0;
  for (auto _ : state) {
    const double seconds = _GdbStepInfoLocals(steps, &lines);
    if (seconds < 0) {
      state.SkipWithError("gdb-multiarch did not step");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["lines"] = (double)lines;
  state.counters["steps"] = steps;
}
BENCHMARK(BM_GdbStepInfoLocals_Qemu)->UseManualTime()->Iterations(benchquick::Iterations(3))->Unit(benchmark::kMillisecond);

// The locals window on QEMU's virt board through its GDB stub, the same
// moves as gdb's beside it: each pass continues to the breakpoint at the
// start of symbench_locals and waits until the window shows that stop
// (untimed), then steps to the next line; timed from the step command until
// the window shows the new frame with every row on screen read, and
// painted. The wait wakes when the event loop has nothing left to do (no
// poll). Then gdb-multiarch's `step` plus `info locals` on a twin QEMU in
// the same run, as many passes: gdb_median_ms, and ratio the window's
// median over gdb's. The first memory window, which a new project shows
// docked at address 0, is hidden (memory_window 0) or shown there
// (memory_window 1): the virt board maps nothing at 0, so each stop it
// reads memory the stub refuses.
void BM_LocalsWindowLineStep_Qemu(benchmark::State& state) {
  if (!testcommon::HaveTool("qemu-system-riscv32") || !testcommon::HaveTool("gdb-multiarch")) {
    state.SkipWithError("QEMU or gdb-multiarch missing");
    return;
  }
  std::vector<double> ms;
  int missed = 0, shownRows = 0, onScreen = 0, stuckContinues = 0, changedRows = 0, stepPaints = 0, replanted = 0;
  int memoryBytes = 0;  // the memory window's bytes on screen
  double readsPerStep = 0;
  I64 stepHeight = 0;  // pixel rows of the window's paints in the timed part
  std::vector<double> halts;  // from the step until the halt was handled first seen
  int rowHeight = 1;
  {
    int port = -1;
    const pid_t qemu = testcommon::SpawnQemuStub(_RvQemuArgs(_SymbenchElf()), &port);
    struct Kill {
      pid_t pid;
      ~Kill() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    } killer{qemu};
    CAddrRange function;
    if (qemu <= 0) return state.SkipWithError("QEMU does not start");
    if (const char* error = _HaltInSymbenchLocals(&function, port)) return state.SkipWithError(error);
    CMainWindow* mw = GetMainWindow();
    if (QAction* show = mw->findChild<QAction*>(QStringLiteral("actionWindowShowLocalData"))) show->trigger();
    CLocalsWindow* w = CLocalsWindow::Existing();
    if (!w || !QTest::qWaitFor([w] { return w->IsVisible() && w->GetModel()->rowCount() > 400; }, 20000))
      return state.SkipWithError("no locals window with the function's locals");
    _SizeLocalsDock(mw, w, (int)state.range(0));
    if (CSourceWindow* source = CSourceWindow::Existing()) source->SetActive(false);
    QApplication::processEvents();
    // The first memory window, which a new project shows docked at address
    // 0: hidden, or shown there.
    auto* memory = qobject_cast<CMemoryWindow*>(mw->memoryWindows.value(0));
    QDockWidget* memoryDock = memory ? qobject_cast<QDockWidget*>(memory->parentWidget()) : nullptr;
    CHexEditor* editor = memory ? memory->GetEditor() : nullptr;
    if (!memoryDock || !editor) return state.SkipWithError("no memory window");
    const bool memoryShownBefore = memoryDock->isVisible();
    if (state.range(1)) {
      memoryDock->show();
      editor->GotoAddress(0, true, false);
      // About 28 lines of 16 bytes, as the demo's layout shows.
      mw->resizeDocks({memoryDock}, {28 * editor->lineHeight + 60}, Qt::Vertical);
      if (!QTest::qWaitFor([memory, editor] { return memory->IsOpen() && editor->GetVisibleBytes() >= 16; }, 20000))
        return state.SkipWithError("no memory window at address 0");
    } else {
      memoryDock->hide();
      if (!QTest::qWaitFor([memory] { return !memory->IsVisible(); }, 20000))
        return state.SkipWithError("the memory window stays shown");
    }
    benchapp::Run("Break.Set", {QStringLiteral("symbench_locals")});
    // Planted before the first continue leaves.
    (void)QTest::qWaitFor([] { return PendingBreakpointJobs == 0; }, 20000);
    CDevice* d = GetDevice();
    const DATAMGR_DEVICE_SERVICES* installed = DATAMGR_GetServices();
    static DATAMGR_DEVICE_SERVICES counted;
    if (installed && installed->scheduleReadMem) {
      counted = *installed;
      _post = installed->scheduleReadMem;
      counted.scheduleReadMem = _CountedReadPost;
      DATAMGR_SetServices(&counted);
    }
    const auto inFunction = [&](U64 pc) { return pc >= function.start && pc < function.start + function.size; };
    QEventLoop loop;
    std::function<bool()> done;
    const QMetaObject::Connection idle =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                         [&] {
                           if (done && done()) loop.quit();
                         });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto waitFor = [&](std::function<bool()> what, int timeoutMs) {
      done = what;
      deadline.start(timeoutMs);
      if (!done()) loop.exec();
      deadline.stop();
      const bool ok = done();
      done = nullptr;
      return ok;
    };
    std::vector<double> reads;
    // Rows notified and paints of the window's rows, in the timed part.
    bool counting = false;
    const QMetaObject::Connection notices = QObject::connect(
        w->GetModel(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
          if (counting) changedRows += b.row() - a.row() + 1;
        });
    CPaintCounter paints;
    w->treeView->viewport()->installEventFilter(&paints);
    int paintsBefore = 0;
    I64 heightBefore = 0;
    for (auto _ : state) {
      // To the breakpoint, the window showing it (untimed). A continue that
      // does not reach it in time is halted and sent again.
      bool atBreak = false;
      for (int attempt = 0; attempt < 6 && !atBreak; attempt++) {
        if (!d->IsHalted()) {
          benchapp::Run("Debug.Halt");
          (void)waitFor([&] { return d->IsHaltHandled(); }, 5000);
          stuckContinues++;
          // A run that went on past the function: the breakpoint is
          // planted again before the next continue.
          if (attempt >= 1) {
            // The clear done before the set: a set while the old one is
            // still listed is refused as set already.
            benchapp::Run("Break.ClearAll");
            (void)waitFor([] { return PendingBreakpointJobs == 0; }, 5000);
            benchapp::Run("Break.Set", {QStringLiteral("symbench_locals")});
            (void)waitFor([] { return PendingBreakpointJobs == 0; }, 5000);
            replanted++;
          }
        }
        const U64 generation = d->GetExecGeneration();
        benchapp::Run("Debug.Continue");
        atBreak = waitFor([&] {
          return d->IsHaltHandled() && d->GetExecGeneration() != generation && inFunction(d->GetCurrentPC()) &&
                 w->lastFramePC == d->GetCurrentPC() && _RowsRead(w);
        }, 3000);
      }
      if (!atBreak) {
        missed++;
        continue;
      }
      w->repaint();
      QApplication::processEvents();
      const U64 before = d->GetCurrentPC();
      const U64 generation = d->GetExecGeneration();
      _readPosts = 0;
      counting = true;
      paintsBefore = paints.paints;
      heightBefore = paints.paintedHeight;
      QElapsedTimer t;
      t.start();
      benchapp::Run("Debug.StepInto");
      double haltMs = -1;
      const bool ok = waitFor([&] {
        if (!d->IsHaltHandled() || d->GetExecGeneration() == generation) return false;
        if (haltMs < 0) haltMs = t.nsecsElapsed() / 1e6;
        const U64 pc = d->GetCurrentPC();
        return pc != before && w->lastFramePC == pc && _RowsRead(w);
      }, 10000);
      // The paints the refresh asked for (rows that look different), as the
      // program's event loop does them next: the window is never repainted whole.
      QCoreApplication::processEvents();
      counting = false;
      stepPaints += paints.paints - paintsBefore;
      stepHeight += paints.paintedHeight - heightBefore;
      ms.push_back(t.nsecsElapsed() / 1e6);
      halts.push_back(haltMs < 0 ? ms.back() : haltMs);
      state.SetIterationTime(ms.back() / 1000.0);
      reads.push_back(_readPosts);
      if (!ok) missed++;
      shownRows = std::max(shownRows, w->GetModel()->rowCount());
    }
    QObject::disconnect(idle);
    QObject::disconnect(notices);
    w->treeView->viewport()->removeEventFilter(&paints);
    DATAMGR_SetServices(installed);
    std::sort(reads.begin(), reads.end());
    readsPerStep = reads.empty() ? 0.0 : reads[reads.size() / 2];
    onScreen = _RowsOnScreen(w->treeView);
    if (memory->IsVisible()) memoryBytes = (int)editor->GetVisibleBytes();
    rowHeight = std::max(1, w->treeView->visualRect(w->treeView->indexAt(QPoint(1, 1))).height());
    benchapp::Run("Break.ClearAll");
    mw->resize(1600, 1000);
    QApplication::processEvents();
    const bool ended = benchapp::StopSession();
    memoryDock->setVisible(memoryShownBefore);
    if (!ended) return state.SkipWithError("the debug session did not end");
  }
  size_t lines = 0;
  const double gdb = _GdbStepInfoLocals((int)ms.size(), &lines);
  if (gdb < 0) return state.SkipWithError("gdb-multiarch did not step");
  std::sort(ms.begin(), ms.end());
  const double median = ms.empty() ? 0.0 : ms[ms.size() / 2];
  state.counters["median_ms"] = median;
  std::sort(halts.begin(), halts.end());
  state.counters["median_halt_handled_ms"] = halts.empty() ? 0.0 : halts[halts.size() / 2];
  state.counters["gdb_median_ms"] = gdb * 1000.0;
  state.counters["ratio"] = median / std::max(1e-9, gdb * 1000.0);
  state.counters["gdb_lines"] = (double)lines;
  state.counters["median_reads_per_step"] = readsPerStep;
  state.counters["memory_bytes_on_screen"] = memoryBytes;
  state.counters["rows"] = shownRows;
  state.counters["rows_on_screen"] = onScreen;
  state.counters["missed"] = missed;
  state.counters["continues_halted_again"] = stuckContinues;
  state.counters["breakpoint_planted_again"] = replanted;
  state.counters["rows_notified_per_step"] = ms.empty() ? 0.0 : (double)changedRows / (double)ms.size();
  state.counters["paints_per_step"] = ms.empty() ? 0.0 : (double)stepPaints / (double)ms.size();
  // The rows those paints covered (a row painted twice counts twice).
  state.counters["rows_painted_per_step"] =
      ms.empty() ? 0.0 : (double)stepHeight / (double)rowHeight / (double)ms.size();
}
BENCHMARK(BM_LocalsWindowLineStep_Qemu)
    ->Args({600, 0})
    ->Args({12700, 0})
    ->Args({12700, 1})
    ->ArgNames({"dock_height", "memory_window"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchquick::Iterations(40));

// The process's resident memory in bytes.
double _ResidentBytes() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = f.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * 4096.0 : 0.0;
}

// Pumps events until done() holds; the milliseconds taken, -1 past 10 s.
template <typename F>
double _MsUntil(const QElapsedTimer& t, F done) {
  while (!done()) {
    if (t.elapsed() > 10000) return -1;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return t.nsecsElapsed() / 1e6;
}

double _Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_WatchLargeArrayStep(benchmark::State& state) {
  CAddrRange function;
  if (const char* error = _HaltInSymbenchLocals(&function)) {
    state.SkipWithError(error);
    return;
  }
  const I64 limit = APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS);
  const I64 ask = APPVAR_Get(PREF_ASK_MAX_SYM_MEMBERS);
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, 100000);
  APPVAR_Set(PREF_ASK_MAX_SYM_MEMBERS, 0);
  CMainWindow* mw = GetMainWindow();
  CWatchWindow* w = qobject_cast<CWatchWindow*>(mw->GetWatchWindow(0));
  if (!w) {
    state.SkipWithError("no watch window");
    return;
  }
  // The dock floats at a usual size.
  QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget());
  if (!dock) {
    state.SkipWithError("the watch window has no dock");
    return;
  }
  dock->setFloating(true);
  dock->resize(800, 600);
  dock->show();
  w->SetActive(true);
  if (!QTest::qWaitFor([w] { return w->IsVisible(); }, 20000)) {
    state.SkipWithError("the watch window is not shown");
    return;
  }
  if (CSourceWindow* source = CSourceWindow::Existing()) source->SetActive(false);
  benchapp::Run("Window.Add", {QStringLiteral("Watched Data 1"), QStringLiteral("g_array_100000")});
  QApplication::processEvents();
  CSymbolsDataModel* m = w->GetModel();
  const QModelIndex array = m->index(0, 0);
  const double memoryBefore = _ResidentBytes();
  QElapsedTimer t;
  t.start();
  w->treeView->expand(w->MapFromSource(array));
  state.counters["expand_call_ms"] = t.nsecsElapsed() / 1e6;
  const double first = _MsUntil(t, [&] { return m->rowCount(array) == 100000 && _RowsRead(w); });
  w->treeView->repaint();
  state.counters["first_paint_ms"] = first < 0 ? first : t.nsecsElapsed() / 1e6;
  state.counters["memory_growth_mb"] = (_ResidentBytes() - memoryBefore) / 1e6;
  // A page down at a time, to the end (the first 20 pages in the quick
  // form).
  QScrollBar* bar = w->treeView->verticalScrollBar();
  std::vector<double> pages;
  const size_t pageLimit = benchquick::Pick<size_t>(SIZE_MAX, 20);
  while (bar->value() < bar->maximum() && pages.size() < pageLimit) {
    t.restart();
    bar->setValue(bar->value() + bar->pageStep());
    const double ms = _MsUntil(t, [&] { return _RowsRead(w); });
    w->treeView->repaint();
    pages.push_back(ms < 0 ? ms : t.nsecsElapsed() / 1e6);
  }
  state.counters["pages"] = (double)pages.size();
  state.counters["page_median_ms"] = _Median(pages);
  state.counters["page_max_ms"] = pages.empty() ? 0.0 : *std::max_element(pages.begin(), pages.end());
  state.counters["pages_over_16ms"] = (double)std::count_if(pages.begin(), pages.end(), [](double ms) { return ms > 16; });
  bar->setValue(bar->maximum() / 2);
  QApplication::processEvents();
  CDevice* d = GetDevice();
  int missed = 0, stepped = 0;
  std::vector<double> steps, halts;
  CPaintCounter paints;
  w->treeView->viewport()->installEventFilter(&paints);
  for (auto _ : state) {
    const U64 generation = d->GetExecGeneration();
    const U64 before = d->GetCurrentPC();
    t.restart();
    benchapp::Run("Debug.StepInto");
    // The halt handled (the windows told), then the rows read.
    halts.push_back(_MsUntil(t, [&] {
      return d->IsHaltHandled() && d->GetExecGeneration() != generation && d->GetCurrentPC() != before;
    }));
    // The halt after the step, seen by its new PC, and every row on screen
    // read again.
    const double ms = _MsUntil(t, [&] {
      return d->IsHaltHandled() && d->GetExecGeneration() != generation && d->GetCurrentPC() != before &&
             _RowsRead(w);
    });
    if (d->GetCurrentPC() != before) stepped++;
    w->treeView->repaint();
    if (ms < 0) missed++;
    steps.push_back(t.nsecsElapsed() / 1e6);
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
  }
  state.counters["step_median_ms"] = _Median(steps);
  state.counters["halt_median_ms"] = _Median(halts);
  w->treeView->viewport()->removeEventFilter(&paints);
  state.counters["paints_per_step"] = (double)paints.paints / (double)state.iterations();
  // A repaint of the rows on screen alone, values read.
  {
    std::vector<double> ps;
    for (int i = 0; i < 20; i++) {
      t.restart();
      w->treeView->viewport()->repaint();
      ps.push_back(t.nsecsElapsed() / 1e6);
    }
    state.counters["repaint_median_ms"] = _Median(ps);
    state.counters["rows_on_screen"] = _RowsOnScreen(w->treeView);
  }
  state.counters["missed"] = missed;
  state.counters["stepped"] = stepped;
  w->Clear();
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, limit);
  APPVAR_Set(PREF_ASK_MAX_SYM_MEMBERS, ask);
  if (!benchapp::StopSession()) state.SkipWithError("the debug session did not end");
}
BENCHMARK(BM_WatchLargeArrayStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(20));

// gdb-multiarch on QEMU printing the whole 100,000-element array once the
// program filled it (`set print elements 0`), timed by gdb's own clock;
// gdb reads the array whole (`set max-value-size
// unlimited`).
void BM_GdbPrintLargeArray_Qemu(benchmark::State& state) {
  if (!testcommon::HaveTool("qemu-system-riscv32") || !testcommon::HaveTool("gdb-multiarch")) {
    state.SkipWithError("QEMU or gdb-multiarch missing");
    return;
  }
  const std::string elf = _SymbenchElf();
  const std::vector<std::string> qemu = {"qemu-system-riscv32", "-M", "virt", "-bios", "none", "-S",
                                         "-nographic", "-monitor", "none", "-serial", "none", "-nodefaults",
                                         "-kernel", elf};
  const std::string start = "break symbench_locals\ncontinue\nset print elements 0\nset max-value-size unlimited\n";
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::string> out;
    const double seconds = benchcommon::GdbTimedOnQemu(qemu, elf, start, "print g_array_100000\n", 300, &out);
    if (seconds < 0) {
      state.SkipWithError("gdb-multiarch did not print the array");
      break;
    }
    bytes = 0;
    for (const std::string& l : out) bytes += l.size();
    state.SetIterationTime(seconds);
  }
  state.counters["output_chars"] = (double)bytes;
}
BENCHMARK(BM_GdbPrintLargeArray_Qemu)->UseManualTime()->Iterations(benchquick::Iterations(3))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchapp::RunWithMainWindow(argc, argv, ZELTA_BIN_DIR); }
