// registers_step_bench.cpp: the register window after an instruction step in
// a debug session of the real main window, halted in demo_loop_step: the CPU
// group and 200 memory-mapped peripheral registers expanded and on screen;
// from the step command until the window's model holds the new program
// counter and every peripheral row is read again, then the paint the
// refresh asked for. On the simulated Cortex-M3, and on QEMU's
// lm3s6965evb through its GDB stub beside gdb-multiarch over MI on a twin
// QEMU in the same run (`-exec-step-instruction` until `*stopped`, then
// `-data-list-register-values x`), both from demo_loop_step and checked to
// stop at the same PCs. Also gdb's `stepi` plus `info registers` on QEMU
// (timed by gdb's own clock, without its start-up and connection).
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
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "common/bench_app.h"
#include "common/gdb_mi.h"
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

std::vector<std::string> _QemuArgs(const std::string& elf) {
  return {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor", "none",
          "-serial", "none", "-nodefaults", "-kernel", elf};
}

// A QEMU halted at reset with its GDB stub on a loopback port, killed when
// the object goes.
struct Qemu {
  int port = -1;
  pid_t pid = -1;
  Qemu() { pid = testcommon::SpawnQemuStub(_QemuArgs(benchapp::DemoElf()), &port); }
  ~Qemu() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// Debug.Start to main, then a run to the breakpoint in demo_loop_step; on
// QEMU's GDB stub at `gdbPort` unless it is 0.
bool _HaltInLoopStep(int gdbPort) {
  if (!benchapp::PrepareSimSession()) return false;
  if (gdbPort > 0) {
    benchapp::Run("Project.SetHostIF",
                  {QStringLiteral("GDB_Server"), QStringLiteral("127.0.0.1:%1").arg(gdbPort)});
    QTest::qWait(100);  // the device's configuration jobs
  }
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

double _Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The window's steps in the halted session: each from Debug.StepInto until
// the model holds the new PC with every row read (woken by the model's own
// notices, not by polling): the milliseconds of each and the PC it stopped
// at; false with the reason in `why`. The event pass after it (the paint of
// the changed rows and of the program's other windows) is counted apart:
// painted_median_ms.
bool _WindowSteps(benchmark::State& state, std::vector<double>* ms, std::vector<U64>* stops, std::string* why) {
  // The file stays in the project (and on disk) for the whole run: a second
  // session reads the same one again.
  static QTemporaryDir dir;
  static const QString file = _PeripheralFile(dir);
  if (!CProject::Instance()->GetSvdFiles().contains(file)) benchapp::Run("Project.AddSvdFile", {file});
  CMainWindow* mw = GetMainWindow();
  QAction* show = mw->findChild<QAction*>(QStringLiteral("actionWindowShowRegisters"));
  if (show) show->trigger();
  CRegisterWindow* w = CRegisterWindow::GetRegisterWindow(0);
  if (!w || !QTest::qWaitFor([w] { return w->HasCpuRegisterSet() && w->IsVisible(); }, 20000)) {
    *why = "no register window with the CPU register set";
    return false;
  }
  CRegistersDataModel* m = w->Model();
  if (!QTest::qWaitFor([m] { return m->FindRegister(QStringLiteral("Peripherals.RAMREGS.W199"), Qt::CaseSensitive); },
                       20000)) {
    *why = "the peripheral file was not loaded";
    return false;
  }
  // Room for every row in a floating dock (the window reads and paints the
  // rows it shows); the main window keeps a usual size, so that its other
  // windows cost a step what they cost a user.
  mw->resize(1600, 1000);
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (auto* dock = qobject_cast<QDockWidget*>(p)) {
      dock->setFloating(true);
      dock->resize(900, 5000);
      dock->show();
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
  int missed = 0, noPaint = 0, changedRows = 0;
  const QMetaObject::Connection counting =
      QObject::connect(m, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
        changedRows += b.row() - a.row() + 1;
      });
  QEventLoop loop;
  U64 before = 0;
  const auto refreshed = [&] {
    if (!d->IsHalted() || d->GetCurrentPC() == before) return false;
    bool valid = false;
    return m->GetRegisterValue(pc, &valid) == d->GetCurrentPC() && valid &&
           m->data(lastRow, ROLE_UPDATE_STATE).toInt() != 2 && !m->RowChangesHeld();
  };
  const auto check = [&] {
    if (refreshed()) loop.quit();
  };
  // The model tells of every read it took in (its held changes released,
  // rows changed); the halt itself reaches the windows as a device event.
  const QMetaObject::Connection c1 = QObject::connect(m, &CRegistersDataModel::RowChangesReleased, &loop, check);
  const QMetaObject::Connection c2 = QObject::connect(m, &QAbstractItemModel::dataChanged, &loop, check);
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  changedRows = 0;
  std::vector<double> painted;
  for (auto _ : state) {
    before = d->GetCurrentPC();
    QElapsedTimer t;
    t.start();
    benchapp::Run("Debug.StepInto");
    deadline.start(5000);
    if (!refreshed()) loop.exec();
    deadline.stop();
    const bool done = refreshed();
    const double modelMs = t.nsecsElapsed() / 1e6;
    // The event pass after it paints what the refresh asked for (the window
    // is not repainted whole: the program never is), with the program's
    // other windows that the step changed.
    const int paintsBefore = paints.count;
    QCoreApplication::processEvents();
    if (paints.count == paintsBefore) noPaint++;
    if (!done) missed++;
    ms->push_back(modelMs);
    painted.push_back(t.nsecsElapsed() / 1e6);
    state.SetIterationTime(modelMs / 1e3);
    stops->push_back(d->GetCurrentPC());
  }
  QObject::disconnect(c1);
  QObject::disconnect(c2);
  QObject::disconnect(counting);
  state.counters["painted_median_ms"] = _Median(painted);
  state.counters["missed"] = missed;
  state.counters["steps_not_painted"] = noPaint;
  state.counters["tree_paints"] = benchmark::Counter(paints.count, benchmark::Counter::kAvgIterations);
  state.counters["changed_rows"] = benchmark::Counter(changedRows, benchmark::Counter::kAvgIterations);
  state.counters["rows"] = kPeripheralRows + m->rowCount(m->FindModelIndex(QModelIndex(), pc->parent, 0));
  if (view) view->viewport()->removeEventFilter(&paints);
  return true;
}

void BM_RegisterWindowAfterStep(benchmark::State& state) {
  if (!_HaltInLoopStep(0)) {
    state.SkipWithError("no halt in demo_loop_step on the simulated target");
    return;
  }
  std::vector<double> ms;
  std::vector<U64> stops;
  std::string why;
  if (!_WindowSteps(state, &ms, &stops, &why)) state.SkipWithError(why.c_str());
  else state.counters["median_ms"] = _Median(ms);
  if (!benchapp::StopSession()) state.SkipWithError("the debug session did not end");
}
BENCHMARK(BM_RegisterWindowAfterStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(50));

// The same on QEMU through the GDB server interface; then gdb-multiarch over
// MI on a twin QEMU, from the same breakpoint, makes as many instruction
// steps, each timed from `-exec-step-instruction` to the answer of
// `-data-list-register-values x` (every core register gdb knows); the two
// series of stops must be the same. The iterations are the program's; gdb's
// figure is gdb_median_ms, and ratio the program's median over gdb's.
void BM_RegisterWindowAfterStep_Qemu(benchmark::State& state) {
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch")) {
    state.SkipWithError("QEMU or gdb-multiarch missing");
    return;
  }
  std::vector<double> ours, gdb;
  std::vector<U64> ourStops;
  {
    Qemu qemu;
    if (qemu.pid <= 0 || !_HaltInLoopStep(qemu.port)) {
      state.SkipWithError("no halt in demo_loop_step on QEMU");
      return;
    }
    std::string why;
    const bool ok = _WindowSteps(state, &ours, &ourStops, &why);
    if (!benchapp::StopSession()) why = "the debug session did not end";
    if (!ok || !why.empty()) {
      state.SkipWithError(why.c_str());
      return;
    }
  }
  Qemu qemu;
  if (qemu.pid <= 0) return state.SkipWithError("QEMU does not start");
  benchcommon::GdbMi mi(benchapp::DemoElf(), qemu.port);
  if (!mi.Ok()) return state.SkipWithError("gdb-multiarch does not connect");
  if (!mi.Command("-break-insert demo_loop_step", "^done") || !mi.Command("-exec-continue", "*stopped") ||
      !mi.Command("-break-delete", "^done"))
    return state.SkipWithError("gdb-multiarch does not reach demo_loop_step");
  size_t differ = ourStops.size();
  for (size_t i = 0; i < ours.size(); i++) {
    QElapsedTimer t;
    t.start();
    if (!mi.Command("-exec-step-instruction", "*stopped") ||
        !mi.Command("-data-list-register-values x", "^done"))
      return state.SkipWithError("gdb-multiarch did not step");
    gdb.push_back(t.nsecsElapsed() / 1e6);
    if (!mi.Command("-data-evaluate-expression $pc", "^done")) return state.SkipWithError("no PC from gdb");
    const size_t v = mi.Last().find("value=\"");
    const std::string text = v == std::string::npos ? std::string() : mi.Last().substr(v + 7);
    const U64 gdbPc = strtoull(text.c_str(), nullptr, 0);
    if (differ == ourStops.size() && (gdbPc & ~1ull) != (ourStops[i] & ~1ull)) differ = i;
  }
  if (differ < ourStops.size()) {
    char text[160];
    snprintf(text, sizeof text, "stop %zu differs: the program at 0x%llX, gdb elsewhere", differ + 1,
             (unsigned long long)ourStops[differ]);
    return state.SkipWithError(text);
  }
  state.counters["median_ms"] = _Median(ours);
  state.counters["gdb_median_ms"] = _Median(gdb);
  state.counters["ratio"] = _Median(ours) / std::max(1e-9, _Median(gdb));
}
BENCHMARK(BM_RegisterWindowAfterStep_Qemu)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchquick::Iterations(300));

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
