// symbols_bench.cpp: the symbol windows on the benchmark firmware without a
// target: the globals list and the functions table built, the 500 locals of symbench_locals made
// rows of the locals window and painted, and 1,000 watch rows written as
// user-file lines.
#include <QDockWidget>
#include <cstdlib>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QMutexLocker>
#include <benchmark/benchmark.h>

#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/symbols/funcwindow.h"
#include "ui/windows/symbols/globalswindow.h"
#include "ui/windows/symbols/localswindow.h"
#include "ui/windows/symbols/symmodel.h"
#include "ui/windows/symbols/watchwindow.h"

namespace {

// Holds the benchmark firmware's symbench_locals function and an address inside it, so the locals
// rows can be built without a halted target. When the lookup finds nothing, both fields stay 0.
struct Program {
  U64 localsPC = 0;
  ELF_SYM_HANDLE localsFunc = 0;
  Program() {
    ELF_Open(QStringLiteral(ZELTA_FIRMWARE_DIR "/symbench_rv32.elf"));
    // The lookup and the range are read under one lock, so the handle and its addresses describe
    // the same loaded program.
    QMutexLocker lock(&ProgramInfoMutex);
    const ELF_SYM_HANDLES f =
        ELF_FindSymbolsByName(QStringLiteral("symbench_locals"), true, false, false, false, false);
    if (!f.isEmpty()) {
      localsFunc = f.first();
      const CAddrRange r = ELF_GetSymAddrRange(localsFunc);
      // The midpoint of the function's range: a start of 0x1000 and a size of 0x200 give 0x1100.
      localsPC = r.start + r.size / 2;
    }
  }
};

// Opens the firmware on the first call, which the benchmarks make ahead of their loops to keep
// loading out of the timing. Later calls do not open it again, so benchmarks that need this
// firmware must be registered before those that call OpenLargeProgram. The object is never
// deleted, so no destructor runs at exit.
Program& TheProgram() {
  static Program* p = new Program;
  return *p;
}

void BM_GlobalsList(benchmark::State& state) {
  TheProgram();
  for (auto _ : state) benchmark::DoNotOptimize(CGlobalsWindow::BuildGlobalList().size());
}
BENCHMARK(BM_GlobalsList)->Unit(benchmark::kMillisecond);

void BM_FunctionsFill(benchmark::State& state) {
  TheProgram();
  CFunctionsWindow* w = CFunctionsWindow::Instance(nullptr);
  for (auto _ : state) w->GetModel()->Fill();
  state.counters["rows"] = w->GetModel()->rowCount();
}
BENCHMARK(BM_FunctionsFill)->Unit(benchmark::kMillisecond);

void BM_LocalsRowsAndPaint(benchmark::State& state) {
  Program& p = TheProgram();
  CLocalsWindow* w = CLocalsWindow::Instance(nullptr);
  w->resize(800, 600);
  w->show();
  for (auto _ : state) {
    w->SetSymbols(w->GetFrameSymbols(p.localsPC, p.localsFunc, false), true);
    // repaint() paints before it returns; update() would only queue the paint for an event loop
    // that this benchmark does not run.
    w->repaint();
  }
  state.counters["rows"] = w->GetModel()->symbols.size();
}
BENCHMARK(BM_LocalsRowsAndPaint)->Unit(benchmark::kMillisecond);

void BM_WatchUserFileLines(benchmark::State& state) {
  TheProgram();
  QDockWidget dock;
  dock.setObjectName(QStringLiteral("Watched Data 1"));
  CWatchWindow* w = new CWatchWindow(&dock);
  // Adding the 1,000 rows stays outside the loop, so only producing the lines is timed.
  for (int i = 0; i < 1000; i++) w->AddItem(QStringLiteral("g_array_2000[%1]").arg(i));
  for (auto _ : state) benchmark::DoNotOptimize(w->GetUserConfigLines().size());
}
BENCHMARK(BM_WatchUserFileLines)->Unit(benchmark::kMillisecond);

// The 100,000-element array watched and expanded with a member limit of
// 100,000: the first paint, then one page down per iteration to the end.
const char* kLargeArray = getenv("ZELTA_BENCH_ARRAY") ? getenv("ZELTA_BENCH_ARRAY") : "g_array_100000";

// The library may call this function several times while it settles the iteration count; each call
// builds and expands its own window, and the reported first_paint_ms is that of the final run.
void BM_WatchLargeArrayPages(benchmark::State& state) {
  TheProgram();
  // Both preferences outlive this function, so their values are kept here and put back at the end.
  const I64 limit = APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS);
  const I64 ask = APPVAR_Get(PREF_ASK_MAX_SYM_MEMBERS);
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, 100000);
  APPVAR_Set(PREF_ASK_MAX_SYM_MEMBERS, 0);
  QDockWidget dock;
  dock.setObjectName(QStringLiteral("Watched Data 1"));
  CWatchWindow* w = new CWatchWindow(&dock);
  dock.setWidget(w);
  dock.resize(800, 600);
  dock.show();
  w->AddItem(QString::fromLatin1(kLargeArray));
  QElapsedTimer first;
  first.start();
  // The index comes from the source model and is mapped to the one the view uses.
  w->treeView->expand(w->MapFromSource(w->GetModel()->index(0, 0)));
  w->treeView->repaint();
  state.counters["first_paint_ms"] = first.nsecsElapsed() / 1e6;
  state.counters["rows"] = w->GetModel()->rowCount(w->GetModel()->index(0, 0));
  QScrollBar* bar = w->treeView->verticalScrollBar();
  for (auto _ : state) {
    // Starts again from the top once the end is reached, since there may be more iterations than
    // pages. With a maximum of 1000 and a page of 30, the bar goes from 1000 to 0 and then to 30.
    if (bar->value() >= bar->maximum()) bar->setValue(0);
    bar->setValue(bar->value() + bar->pageStep());
    w->treeView->repaint();
  }
  // Deleted while its dock still exists and before the member limits change back.
  delete w;
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, limit);
  APPVAR_Set(PREF_ASK_MAX_SYM_MEMBERS, ask);
}
BENCHMARK(BM_WatchLargeArrayPages)->Unit(benchmark::kMillisecond);

// The reader's large program replaces the benchmark firmware from here on
// (these run last); skipped when it has not been built.
bool OpenLargeProgram(benchmark::State& state) {
  // -1 means not tried yet, 0 failed, 1 opened. A failure is remembered and not tried again, and a
  // missing file leaves the current program open because ELF_Open is not reached.
  static int opened = -1;
  if (opened < 0) opened = QFile::exists(QStringLiteral(ZELTA_LARGE_ELF)) && ELF_Open(QStringLiteral(ZELTA_LARGE_ELF)) == 0;
  if (!opened) state.SkipWithError("the large program is not built (elf_bench_fixture)");
  return opened;
}

void BM_LargeGlobalsList(benchmark::State& state) {
  // The first call loads the program here, ahead of the timed loop.
  if (!OpenLargeProgram(state)) return;
  int rows = 0;
  for (auto _ : state) rows = CGlobalsWindow::BuildGlobalList().size();
  state.counters["rows"] = rows;
}
BENCHMARK(BM_LargeGlobalsList)->Unit(benchmark::kMillisecond);

void BM_LargeFunctionsFill(benchmark::State& state) {
  if (!OpenLargeProgram(state)) return;
  CFunctionsWindow* w = CFunctionsWindow::Instance(nullptr);
  for (auto _ : state) w->GetModel()->Fill();
  // Read after the loop, so it is the row count of the last fill.
  state.counters["rows"] = w->GetModel()->rowCount();
}
BENCHMARK(BM_LargeFunctionsFill)->Unit(benchmark::kMillisecond);

}  // namespace
