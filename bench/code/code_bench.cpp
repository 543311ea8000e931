// code_bench.cpp: the disassembly window over a generated Thumb program of
// more than 1 MB: page steps down from its start and up from its end (every
// extension then prepends), then the same once the block covers the whole
// image; a go-to to a far address until painted; the side-bar marks of one
// step; the CSV export of the whole program. Per-step figures are medians
// and 99th percentiles reported as counters; objdump -d of the same image
// runs beside it for scale. The quick form (bench_quick.h) takes 20 page
// steps each way instead of 1,000.
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instcache.h"
#include "core/instwalk.h"
#include "elf/parser/elf_services.h"
#include "foundation/app/msgcatalog.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"
#include "ui/framework/framework.h"
#include "ui/widgets/widgets_hooks.h"
#include "ui/windows/code/dasmexport.h"
#include "ui/windows/code/dasmwindow.h"

#include "bench_program.h"

namespace {

const std::string kProgram = ZELTA_BINARY_DIR "/bench/gen_7800.elf";

bool _Open() { return benchprog::BENCH_OpenProgram(kProgram); }

CDisassemblyWindow* _Window() {
  CDisassemblyWindow* w = CDisassemblyWindow::Instance(nullptr);
  if (!w->isVisible()) {
    w->resize(1000, 800);
    w->show();
    QApplication::processEvents();
  }
  return w;
}

// One step: the move, the extensions it needs, the paint.
void _Settle(CDisassemblyWindow* w) {
  for (int i = 0; i < 100 && w->GetWorkTimer()->isActive(); ++i) w->OnWorkTimerTimeout();
  w->GetCanvas()->repaint();
}

// CPU time of the calling thread in milliseconds: the step's own cost,
// without the time a loaded machine gives to other processes.
double _ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double _Pct(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

void _PageSteps(benchmark::State& state, bool grown) {
  if (!_Open()) {
    state.SkipWithError("program or plug-in missing");
    return;
  }
  CDisassemblyWindow* w = _Window();
  const CAddrRange first = ELF_GetSymAddrRange(FuncList.first());
  const CAddrRange last = ELF_GetSymAddrRange(FuncList.last());
  std::vector<double> down, up, downCpu, upCpu;
  const int steps = benchquick::Pick(1000, 20);
  for (auto _ : state) {
    // Fresh: from a go-to, every step extends the block. Grown: the block
    // already holds the lines the steps pass over.
    if (grown) w->OnVertScrollbarActionTriggered(QAbstractSlider::SliderToMinimum);
    else w->GotoAddress(first.start, true, false);
    _Settle(w);
    QElapsedTimer t;
    for (int i = 0; i < steps; ++i) {
      t.start();
      double cpu = _ThreadCpuMs();
      w->OnVertScrollbarActionTriggered(QAbstractSlider::SliderPageStepAdd);
      _Settle(w);
      down.push_back(t.nsecsElapsed() / 1e6);
      downCpu.push_back(_ThreadCpuMs() - cpu);
    }
    if (grown) w->OnVertScrollbarActionTriggered(QAbstractSlider::SliderToMaximum);
    else w->GotoAddress(last.start, true, false);
    _Settle(w);
    for (int i = 0; i < steps; ++i) {
      t.start();
      double cpu = _ThreadCpuMs();
      w->OnVertScrollbarActionTriggered(QAbstractSlider::SliderPageStepSub);
      _Settle(w);
      up.push_back(t.nsecsElapsed() / 1e6);
      upCpu.push_back(_ThreadCpuMs() - cpu);
    }
  }
  state.counters["down_median_ms"] = _Pct(down, 0.5);
  state.counters["down_p99_ms"] = _Pct(down, 0.99);
  state.counters["up_median_ms"] = _Pct(up, 0.5);
  state.counters["up_p99_ms"] = _Pct(up, 0.99);
  state.counters["down_cpu_p99_ms"] = _Pct(downCpu, 0.99);
  state.counters["up_cpu_p99_ms"] = _Pct(upCpu, 0.99);
  state.counters["max_cpu_ms"] = std::max(_Pct(downCpu, 1.0), _Pct(upCpu, 1.0));
  state.counters["block_lines"] = double(w->GetBlock().lines.size());
  state.counters["block_kbytes"] = double(w->GetBlock().lines.size() * sizeof(DASM_LINE)) / 1024.0;
}

void BM_PageStepsFresh(benchmark::State& state) { _PageSteps(state, false); }
void BM_PageStepsGrown(benchmark::State& state) { _PageSteps(state, true); }
BENCHMARK(BM_PageStepsFresh)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageStepsGrown)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GotoFarAddressPainted(benchmark::State& state) {
  if (!_Open()) {
    state.SkipWithError("program or plug-in missing");
    return;
  }
  CDisassemblyWindow* w = _Window();
  int i = 0;
  for (auto _ : state) {
    const ELF_SYM_HANDLE f = FuncList[(i++ * 997) % FuncList.size()];
    w->GotoAddress(ELF_GetSymAddr(f), true, true);
    _Settle(w);
  }
}
BENCHMARK(BM_GotoFarAddressPainted)->Unit(benchmark::kMillisecond);

void BM_SideBarMarksPerStep(benchmark::State& state) {
  if (!_Open()) {
    state.SkipWithError("program or plug-in missing");
    return;
  }
  CDisassemblyWindow* w = _Window();
  w->GotoAddress(ELF_GetSymAddr(FuncList[100]), true, false);
  _Settle(w);
  for (auto _ : state) w->UpdateSidebar();
}
BENCHMARK(BM_SideBarMarksPerStep)->Unit(benchmark::kMicrosecond);

void BM_CsvExportWholeProgram(benchmark::State& state) {
  if (!_Open()) {
    state.SkipWithError("program or plug-in missing");
    return;
  }
  QTemporaryDir dir;
  const QString path = dir.filePath("all.csv");
  double rows = 0, bytes = 0;
  for (auto _ : state) {
    // The dialog (its list of 7,800 functions) is built outside the timing:
    // the figure is the export's.
    state.PauseTiming();
    CDisassemblyExportDialog d;
    DASM_EXPORT_SETTINGS s;
    s.flags = 2;
    s.filePath = path;
    d.SetSettings(s);
    state.ResumeTiming();
    benchmark::DoNotOptimize(d.ExportAsCsv());
    state.PauseTiming();
    QFile f(s.filePath);
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray all = f.readAll();
      rows = double(all.count('\n'));
      bytes = double(all.size());
    }
    state.ResumeTiming();
  }
  state.counters["lines"] = rows;
  state.counters["bytes"] = bytes;
}
BENCHMARK(BM_CsvExportWholeProgram)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ObjdumpWholeProgram(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(system(("arm-none-eabi-objdump -d " + kProgram + " > /dev/null 2>&1").c_str()));
}
BENCHMARK(BM_ObjdumpWholeProgram)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  MSG_Init();
  WIDGETS_SetServices(FRAMEWORK_WidgetsServices());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
