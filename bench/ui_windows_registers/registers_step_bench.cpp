// registers_step_bench.cpp: the register window after an instruction step in
// a debug session on the simulated Cortex-M3 (the real main window, halted in
// demo_loop_step): the CPU group and 200 memory-mapped peripheral registers
// expanded and on screen; from the step command until the window shows the
// new program counter and every peripheral row is read again, painted. Beside
// it, gdb-multiarch's `stepi` plus `info registers` on QEMU (timed by gdb's
// own clock, without its start-up and connection).
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QAbstractProxyModel>
#include <QTreeView>
#include <vector>
#include <cstdio>
#include <string>

#include "common/bench_app.h"
#include "common/gdb_timed.h"
#include "common/qemu_gdb.h"
#include "device/device.h"
#include "foundation/uitypes.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/registers/regmodel.h"
#include "ui/windows/registers/regwindow.h"

namespace {

const int kPeripheralRows = 200;

// Counts the paint events of the tree's viewport.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) count++;
    return false;
  }
  int count = 0;
};

// Debug.Start to main, then a run to the breakpoint in demo_loop_step.
bool _HaltInLoopStep() {
  if (!benchapp::PrepareSimSession()) return false;
  CMainWindow* w = GetMainWindow();
  QSignalSpy complete(w, &CMainWindow::StartupComplete);
  benchapp::Run("Debug.Start");
  CDevice* d = GetDevice();
  if (!QTest::qWaitFor([&] { return complete.count() >= 1 && d->IsHalted(); }, 60000)) return false;
  benchapp::Run("Break.Set", {QStringLiteral("demo_loop_step")});
  benchapp::Run("Debug.Continue");
  (void)QTest::qWaitFor([&] { return !d->IsHalted(); }, 3000);
  if (!QTest::qWaitFor([&] { return d->IsHalted() && benchapp::PcInFunction("demo_loop_step", d->GetCurrentPC()); },
                       60000))
    return false;
  benchapp::Run("Break.ClearAll");
  return true;
}

// A peripheral of 200 word registers over the start of SRAM.
QString _PeripheralFile(const QTemporaryDir& dir) {
  QByteArray x = "<?xml version=\"1.0\"?>\n<device><name>STEP</name><size>32</size><peripherals>"
                 "<peripheral><name>RAMREGS</name><baseAddress>0x20000000</baseAddress><registers>\n";
  for (int r = 0; r < kPeripheralRows; ++r)
    x += "<register><name>W" + QByteArray::number(r) + "</name><addressOffset>0x" + QByteArray::number(r * 4, 16) +
         "</addressOffset><size>32</size></register>\n";
  x += "</registers></peripheral></peripherals></device>\n";
  const QString path = dir.path() + QStringLiteral("/step.svd");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return QString();
  f.write(x);
  return path;
}

void BM_RegisterWindowAfterStep(benchmark::State& state) {
  QTemporaryDir dir;
  if (!_HaltInLoopStep()) {
    state.SkipWithError("no halt in demo_loop_step on the simulated target");
    return;
  }
  benchapp::Run("Project.AddSvdFile", {_PeripheralFile(dir)});
  CMainWindow* mw = GetMainWindow();
  QAction* show = mw->findChild<QAction*>(QStringLiteral("actionWindowShowRegisters"));
  if (show) show->trigger();
  CRegisterWindow* w = CRegisterWindow::GetRegisterWindow(0);
  if (!w || !QTest::qWaitFor([w] { return w->HasCpuRegisterSet() && w->IsVisible(); }, 20000)) {
    state.SkipWithError("no register window with the CPU register set");
    return;
  }
  CRegistersDataModel* m = w->Model();
  if (!QTest::qWaitFor([m] { return m->FindRegister(QStringLiteral("Peripherals.RAMREGS.W199"), Qt::CaseSensitive); },
                       20000)) {
    state.SkipWithError("the peripheral file was not loaded");
    return;
  }
  // Room for every row: the window reads and paints the rows it shows.
  mw->resize(1600, 6000);
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (auto* dock = qobject_cast<QDockWidget*>(p)) {
      mw->resizeDocks({dock}, {5600}, Qt::Vertical);
      break;
    }
  }
  QApplication::processEvents();
  w->ExpandDefaultItems();
  QTreeView* view = w->findChild<QTreeView*>();
  CNode* group = m->FindNodeByName(QStringLiteral("Peripherals.RAMREGS"), Qt::CaseSensitive);
  for (CNode* n = group; n && view; n = n->parent) {
    QModelIndex i = m->FindModelIndex(QModelIndex(), n, 0);
    // Through the window's proxies to the view's index.
    std::vector<QAbstractProxyModel*> chain;
    for (auto* p = qobject_cast<QAbstractProxyModel*>(view->model()); p;
         p = qobject_cast<QAbstractProxyModel*>(p->sourceModel()))
      chain.insert(chain.begin(), p);
    for (QAbstractProxyModel* p : chain) i = p->mapFromSource(i);
    if (i.isValid()) view->expand(i);
  }
  w->Update(0, 0);
  QApplication::processEvents();
  CRegister* pc = m->FindRegister(QStringLiteral("pc"), Qt::CaseInsensitive);
  CRegister* last = m->FindRegister(QStringLiteral("Peripherals.RAMREGS.W199"), Qt::CaseSensitive);
  const QModelIndex lastRow = m->FindModelIndex(QModelIndex(), last, 0);
  if (CSourceWindow* source = CSourceWindow::Existing()) source->SetActive(false);
  CDevice* d = GetDevice();
  PaintCounter paints;
  if (view) view->viewport()->installEventFilter(&paints);
  int missed = 0;
  int noPaint = 0;
  for (auto _ : state) {
    const U64 before = d->GetCurrentPC();
    benchapp::Run("Debug.StepInto");
    // Polled without the sleeps of QTest::qWaitFor, so the time is the
    // window's, not the poll's.
    auto refreshed = [&] {
      if (!d->IsHalted() || d->GetCurrentPC() == before) return false;
      bool valid = false;
      return m->GetRegisterValue(pc, &valid) == d->GetCurrentPC() && valid &&
             m->data(lastRow, ROLE_UPDATE_STATE).toInt() != 2 && !m->RowChangesHeld();
    };
    QElapsedTimer t;
    t.start();
    bool done = false;
    while (!(done = refreshed()) && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // The paint the refresh asked for, as the program's event loop would
    // do it next (the window is not repainted whole: the program never is).
    const int paintsBefore = paints.count;
    QCoreApplication::processEvents();
    if (paints.count == paintsBefore) noPaint++;
    if (!done) missed++;
  }
  state.counters["missed"] = missed;
  state.counters["steps_not_painted"] = noPaint;
  state.counters["tree_paints"] = benchmark::Counter(paints.count, benchmark::Counter::kAvgIterations);
  state.counters["rows"] = kPeripheralRows + m->rowCount(m->FindModelIndex(QModelIndex(), pc->parent, 0));
  if (!benchapp::StopSession()) state.SkipWithError("the debug session did not end");
}
BENCHMARK(BM_RegisterWindowAfterStep)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(50));

// gdb-multiarch on QEMU: `stepi` and `info registers`, per step.
void BM_GdbStepiInfoRegisters_Qemu(benchmark::State& state) {
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch")) {
    state.SkipWithError("QEMU or gdb-multiarch missing");
    return;
  }
  const std::string elf = benchapp::DemoElf();
  const std::vector<std::string> qemu = {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor",
                                         "none", "-serial", "none", "-nodefaults", "-kernel", elf};
  const int steps = 20;
  std::string script;
  for (int i = 0; i < steps; i++) script += "stepi\ninfo registers\n";
  for (auto _ : state) {
    const double seconds = benchcommon::GdbTimedOnQemu(qemu, elf, "", script, 60);
    if (seconds < 0) {
      state.SkipWithError("gdb-multiarch did not step");
      break;
    }
    state.SetIterationTime(seconds / steps);
  }
}
BENCHMARK(BM_GdbStepiInfoRegisters_Qemu)->UseManualTime()->Iterations(benchquick::Iterations(3))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchapp::RunWithMainWindow(argc, argv, ZELTA_BIN_DIR); }
