// terminal_bench.cpp: the terminal window's AddText: lines in 4 KiB pieces
// against QPlainTextEdit::appendPlainText of the same lines, one 1 MB line
// without line end in 4 KiB pieces, 100 KB in 1-byte pieces (SysWriteC),
// and the SWO rate the polling asks for.
#include <benchmark/benchmark.h>

#include <QPlainTextEdit>
#include <QString>

#include "ui/windows/console/terminalwindow.h"

namespace {

// 4 MB of numbered lines, cut into 4 KiB pieces.
QStringList Pieces(int total, int piece) {
  QString all;
  for (int i = 0; all.size() < total; i++) all += QStringLiteral("%1 terminal line of the benchmark\n").arg(i, 6);
  QStringList out;
  for (int i = 0; i < all.size(); i += piece) out.append(all.mid(i, piece));
  return out;
}

void BM_TerminalAddText4KiB(benchmark::State& state) {
  const QStringList pieces = Pieces(4 << 20, 4096);
  CTerminalWindow window;
  for (auto _ : state) {
    window.Clear();
    for (const QString& p : pieces) window.AddText(p);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)(4 << 20));
}
BENCHMARK(BM_TerminalAddText4KiB)->Unit(benchmark::kMillisecond);

void BM_PlainTextEditAppend4KiB(benchmark::State& state) {
  const QStringList pieces = Pieces(4 << 20, 4096);
  QPlainTextEdit edit;
  for (auto _ : state) {
    edit.clear();
    for (const QString& p : pieces) edit.appendPlainText(p);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)(4 << 20));
}
BENCHMARK(BM_PlainTextEditAppend4KiB)->Unit(benchmark::kMillisecond);

// A line that never ends: each piece extends the pending line.
void BM_TerminalLongLine(benchmark::State& state) {
  const int total = (int)state.range(0), piece = (int)state.range(1);
  const QString chunk(piece, QLatin1Char('x'));
  CTerminalWindow window;
  for (auto _ : state) {
    window.Clear();
    for (int n = 0; n < total; n += piece) window.AddText(chunk);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)total);
}
BENCHMARK(BM_TerminalLongLine)->Args({1000000, 4096})->Args({100000, 1})->Unit(benchmark::kMillisecond);

}  // namespace
