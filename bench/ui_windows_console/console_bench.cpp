// console_bench.cpp: Print from a worker (the caller's cost per call and the
// time until the GUI thread shows the last line), the ANSI parser on
// coloured lines and the target formatter on a scripted memory.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "ui/windows/console/ansi.h"
#include "ui/windows/console/consolewindow.h"
#include "ui/windows/console/tfmt.h"

namespace {

// 100,000 Prints from a worker: the counters give the median and the 99th
// percentile of one call and the time from the last call until the last
// line is in the console.
void BM_ConsolePrintFromWorker(benchmark::State& state) {
  const int count = 100000;
  CConsoleWindow window;
  for (auto _ : state) {
    window.Clear();
    std::vector<double> us(count);
    std::chrono::steady_clock::time_point last;
    std::thread worker([&] {
      for (int i = 0; i < count; i++) {
        const auto t0 = std::chrono::steady_clock::now();
        CConsoleWindow::Print(QStringLiteral("line %1 of the benchmark").arg(i), CONSOLE_CLASS_INFO);
        const auto t1 = std::chrono::steady_clock::now();
        us[i] = std::chrono::duration<double, std::micro>(t1 - t0).count();
        last = t1;
      }
    });
    // The GUI thread keeps drawing meanwhile (the console keeps the newest
    // lines only: the last one shows that every line arrived).
    const QString lastLine = QStringLiteral("line %1 of the benchmark").arg(count - 1);
    auto arrived = [&window, &lastLine] {
      const CConsoleLineStore& store = window.GetStore();
      return store.Count() > 0 && store.Text(store.Count() - 1) == lastLine;
    };
    while (!arrived()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const auto shown = std::chrono::steady_clock::now();
    worker.join();
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[count / 2];
    state.counters["p99_us"] = us[count * 99 / 100];
    state.counters["shown_after_last_ms"] =
        std::max(0.0, std::chrono::duration<double, std::milli>(shown - last).count());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ConsolePrintFromWorker)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_AnsiParseLine(benchmark::State& state) {
  const QString esc(QChar(27));
  QString line;
  for (int i = 0; i < 8; i++) line += esc + QStringLiteral("[1;3%1m word %2 ").arg(i).arg(i) + esc + QStringLiteral("[0m");
  ANSI_STATE s;
  for (auto _ : state) {
    QString text = line;
    FORMAT_RANGES runs;
    ANSI_ParseLine(&s, &text, &runs);
    benchmark::DoNotOptimize(runs);
  }
  state.SetBytesProcessed(state.iterations() * line.size());
}
BENCHMARK(BM_AnsiParseLine);

std::vector<U8> _format;
int _Read(U64 address, U8* destination, U32 count) {
  if (address >= _format.size()) return -1;
  const U32 n = std::min<U32>(count, (U32)(_format.size() - address));
  memcpy(destination, _format.data() + address, n);
  return (int)n;
}
void _Discard(TFMT_OUTPUT*) {}

void BM_TargetFormat(benchmark::State& state) {
  const char text[] = "value %08x, count %d, name %s, %5.2f\n";
  _format.assign(0x400, 0);
  memcpy(_format.data(), text, sizeof text);
  const U32 args[] = {0xBEEF, 42, 0x200, 0, 0, 0x3FF80000u};  // pointer 0x200, padding, 1.5
  memcpy(_format.data() + 0x100, args, sizeof args);
  memcpy(_format.data() + 0x200, "target", 7);
  TFMT_Config.read = _Read;
  TFMT_Config.stringLimit = TFMT_STRING_LIMIT;
  TFMT_Config.flags = 0;
  TFMT_Config.layout = {TFMT_AlignArg, TFMT_SwapArg, 2, 4, 4, 8, 4, 8, 8, 0, false};
  char buffer[512];
  for (auto _ : state) {
    TFMT_OUTPUT out = {buffer, 512, 0, 0, _Discard};
    benchmark::DoNotOptimize(TFMT_Format(&out, 0, 0x100));
  }
  TFMT_Clear();
}
BENCHMARK(BM_TargetFormat);

}  // namespace
