// symbols_bench.cpp: the symbol windows on the benchmark firmware without a
// target: the globals list and the functions table built, the 500 locals of symbench_locals made
// rows of the locals window and painted, and 1,000 watch rows written as
// user-file lines.
#include <QDockWidget>
#include <QMutexLocker>
#include <benchmark/benchmark.h>

#include "proginfo/proginfo.h"
#include "windows/symbols/funcwindow.h"
#include "windows/symbols/globalswindow.h"
#include "windows/symbols/localswindow.h"
#include "windows/symbols/symmodel.h"
#include "windows/symbols/watchwindow.h"

namespace {

struct Program {
  U64 localsPC = 0;
  ELF_SYM_HANDLE localsFunc = 0;
  Program() {
    ELF_Open(QStringLiteral(ZELTA_FIRMWARE_DIR "/symbench_rv32.elf"));
    QMutexLocker lock(&ProgramInfoMutex);
    const ELF_SYM_HANDLES f =
        ELF_FindSymbolsByName(QStringLiteral("symbench_locals"), true, false, false, false, false);
    if (!f.isEmpty()) {
      localsFunc = f.first();
      const CAddrRange r = ELF_GetSymAddrRange(localsFunc);
      localsPC = r.start + r.size / 2;
    }
  }
};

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
  for (int i = 0; i < 1000; i++) w->AddItem(QStringLiteral("g_array_2000[%1]").arg(i));
  for (auto _ : state) benchmark::DoNotOptimize(w->GetUserConfigLines().size());
}
BENCHMARK(BM_WatchUserFileLines)->Unit(benchmark::kMillisecond);

}  // namespace
