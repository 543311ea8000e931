// breakpoints_bench.cpp: a store of 1,000 rows (source lines with derived
// children, address and data breakpoints, tracepoints; device lists of 256
// each): the window's refresh with view restore and repaint, and all
// user-file lines written and read.
#include <QMutexLocker>
#include <benchmark/benchmark.h>

#include "proginfo/proginfo.h"
#include "ui/windows/breakpoints/bpwindow.h"

namespace {

struct Store {
  CDevice device{false};
  CBreakpointWindow window{nullptr};
  QStringList lines;
  Store() {
    ELF_Open(QStringLiteral(ZELTA_FIRMWARE_DIR "/demo_cm3_O0_dw5.elf"));
    const U32 file = ELF_GetFileNo(QStringLiteral("main.c"));
    // Source lines with code (their addresses come first in the device
    // list), then address breakpoints up to 256 entries.
    int used = 0;
    for (U32 line = 1; line < 400 && used < 200; line++) {
      const QList<U64> addrs = BP_GetSrcLocCodeAddrs(CSrcLoc(file, line));
      if (addrs.isEmpty()) continue;
      window.BreakpointsModel->SetSrcLocState(CSrcLoc(file, line), BP_STATE_ON, BP_TYPE_ANY);
      for (U64 a : addrs)
        if (used < 200) device.BpListInsert(a, BP_STATE_ON, BP_TYPE_ANY), used++;
    }
    for (U64 a = 0x10000; used < DEVICE_BP_MAX; a += 4, used++) device.BpListInsert(a, BP_STATE_DISABLED, BP_TYPE_ANY);
    // Source lines without code fill the rest of the thousand rows.
    for (U32 line = 0; window.BreakpointsModel->SrcLocBreakpoints().size() < 232; line++)
      window.BreakpointsModel->SetSrcLocState(CSrcLoc(file, 5000 + line), BP_STATE_ON, BP_TYPE_ANY);
    for (int i = 0; i < DEVICE_BP_MAX; i++) {
      WP w = WP_New(0x20000000 + 4 * (U64)i);
      w.State = BP_STATE_ON;
      device.WpListInsert(w);
      TP tp{};
      tp.Addr = 0x30000 + 2 * (U64)i;
      tp.Handle = -1;
      tp.State = BP_STATE_ON;
      device.TpListInsert(tp);
    }
    window.resize(800, 600);
    window.show();
    window.Refresh();
    lines = window.GetBreakpointLines();
  }
};

Store& TheStore() {
  static Store* store = new Store;
  return *store;
}

void BM_RefreshWithRepaint(benchmark::State& state) {
  Store& s = TheStore();
  for (auto _ : state) {
    s.window.Refresh();
    s.window.repaint();
  }
  state.counters["rows"] = s.window.BreakpointsModel->rowCount() + s.window.BreakpointsModel->AddrBreakpoints().size() -
                           (double)BP_FilterNonDerived(s.window.BreakpointsModel->AddrBreakpoints().values()).size();
}
BENCHMARK(BM_RefreshWithRepaint)->Unit(benchmark::kMillisecond);

void BM_WriteUserFileLines(benchmark::State& state) {
  Store& s = TheStore();
  for (auto _ : state) benchmark::DoNotOptimize(s.window.GetBreakpointLines());
  state.counters["lines"] = s.lines.size();
}
BENCHMARK(BM_WriteUserFileLines)->Unit(benchmark::kMillisecond);

void BM_ReadUserFileLines(benchmark::State& state) {
  Store& s = TheStore();
  for (auto _ : state) {
    for (const QString& line : s.lines) {
      if (line.startsWith(QLatin1String("Breakpoint="))) benchmark::DoNotOptimize(CBreakpoint(line));
      else if (line.startsWith(QLatin1String("DataBreakpoint="))) benchmark::DoNotOptimize(CWatchpoint::FromUserFileText(line));
      else benchmark::DoNotOptimize(TP_FromUserFileLine(line));
    }
  }
  state.counters["lines"] = s.lines.size();
}
BENCHMARK(BM_ReadUserFileLines)->Unit(benchmark::kMillisecond);

}  // namespace
