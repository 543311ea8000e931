// codepane_bench.cpp: the code pane of the timeline over 1,000,000 call
// records (4,000,000 instructions, three levels; built by hand, and rebuilt
// by the engine from a trace of the same shape), painted into a 1920 x 400
// image offscreen: at Fit Width, at 1 us / Div, and after each of 100
// one-division scrolls; beside QPainter filling as many rectangles as the
// pane drew into an image of the same size. Then hit tests at spread points
// and next-execution searches that scan a whole row.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>

#include "../../../tests/ui/windows/timeline/plot/plot_env.h"
#include "foundation/app/appvars.h"
#include "ui/windows/timeline/tl_engine_internal.h"

namespace {

const U64 kBenchT = 4000000;

// The fixture: main over everything; 500,000 calls of 6 instructions on the
// level above, each with one callee of 3 on the next: 1,000,001 records.
struct CodeBench {
  CodeBench() {
    PLOT_SetPointerSource(plotenv::_PointerFn, plotenv::_ButtonsFn);
    plotenv::Pointer() = QPoint(-10000, -10000);
    plotenv::FillTrace(kBenchT);
    APPVAR_Set(PREF_TIMELINE_TIME_ORIGIN, 0);
    plotenv::Range() = plotenv::RANGE{-(I64)kBenchT * 1000, 0, 0, 3, 0};
    fixture = std::make_unique<plotenv::CallFixture>();
    const I32 main = fixture->AddFunc(0x1000, 0x2000);
    const I32 a = fixture->AddFunc(0x2000, 0x2100), b = fixture->AddFunc(0x2100, 0x2200);
    rare = fixture->AddFunc(0x2200, 0x2300);
    fixture->Add(127, main, 0, kBenchT);
    for (U64 k = 0; k < 500000; ++k) {
      fixture->Add(128, k == 0 ? rare : a, 8 * k, 8 * k + 6);
      fixture->Add(129, b, 8 * k + 1, 8 * k + 4);
    }
    fixture->Finish(kBenchT);
    window = std::make_unique<plotenv::Window>(true, 1920, 400);
    window->SetScale(TIME_SCALE_FIT_WIDTH);
    window->Update();
    window->Handler()->ScrollTo(plotenv::Range().left, 0);
    window->Update();
  }
  ~CodeBench() { PLOT_SetPointerSource(nullptr, nullptr); }
  // One paint of the pane into an image of its size.
  void Paint(QImage& image) { window->Painter()->render(&image); }
  std::unique_ptr<plotenv::CallFixture> fixture;
  std::unique_ptr<plotenv::Window> window;
  I32 rare = 0;
};

// Made on first use and kept: its widgets must not outlive the application
// in a static destructor.
CodeBench& Bench() {
  static CodeBench* b = new CodeBench();
  return *b;
}

void _ScaleAndCentre(CodeBench& b, int scale) {
  b.fixture->Install();
  b.window->SetScale(scale);
  b.window->Update();
  if (scale != TIME_SCALE_FIT_WIDTH) {
    const PLOT_INFO& i = b.window->Info();
    b.window->Handler()->ScrollTo(-(I64)kBenchT * 500 - i.ViewportWidth / 2, 0);
  } else {
    b.window->Handler()->ScrollTo(plotenv::Range().left, 0);
  }
  b.window->Update();
}

void BM_CodePanePaint(benchmark::State& state, int scale) {
  CodeBench& b = Bench();
  _ScaleAndCentre(b, scale);
  QImage image(b.window->Painter()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) b.Paint(image);
  state.counters["boxes"] = TimelinePaintState.drawnCalls;
}
BENCHMARK_CAPTURE(BM_CodePanePaint, FitWidth, (int)TIME_SCALE_FIT_WIDTH)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CodePanePaint, OneMicrosecondPerDiv, 9)->Unit(benchmark::kMillisecond);

// 100 one-division scrolls at 1 us / Div, each followed by a paint; the
// counters give the slowest and the mean of one scroll and paint.
void BM_CodePaneScrolls(benchmark::State& state) {
  CodeBench& b = Bench();
  QImage image(b.window->Painter()->size(), QImage::Format_ARGB32_Premultiplied);
  double slowest = 0, total = 0;
  int scrolls = 0;
  for (auto _ : state) {
    _ScaleAndCentre(b, 9);
    for (int k = 0; k < 100; ++k) {
      QElapsedTimer t;
      t.start();
      const PLOT_INFO& i = b.window->Info();
      b.window->Handler()->ScrollTo(i.ViewportLeft + i.TimeStep, i.ViewportBottom);
      b.window->Handler()->UpdatePlotInfo();
      b.Paint(image);
      const double ms = t.nsecsElapsed() / 1e6;
      slowest = std::max(slowest, ms);
      total += ms;
      ++scrolls;
    }
  }
  state.counters["max_ms"] = slowest;
  state.counters["mean_ms"] = total / std::max(scrolls, 1);
}
BENCHMARK(BM_CodePaneScrolls)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: QPainter filling as many rectangles (the boxes of the Fit Width
// paint) into an image of the pane's size, with an outline each.
void BM_QPainterRectangles(benchmark::State& state) {
  CodeBench& b = Bench();
  _ScaleAndCentre(b, TIME_SCALE_FIT_WIDTH);
  QImage image(b.window->Painter()->size(), QImage::Format_ARGB32_Premultiplied);
  b.Paint(image);
  const int boxes = std::max(1, TimelinePaintState.drawnCalls);
  for (auto _ : state) {
    QPainter p(&image);
    p.fillRect(image.rect(), Qt::white);
    for (int k = 0; k < boxes; ++k) {
      const QRect r((k * 7) % 1900, 300 - (k % 3) * 23, 3 + k % 5, 22);
      p.fillRect(r, QColor(255, 250, 230));
      p.setPen(QColor(40, 40, 40));
      p.drawRect(r);
    }
  }
  state.counters["boxes"] = boxes;
}
BENCHMARK(BM_QPainterRectangles)->Unit(benchmark::kMillisecond);

void BM_CodePaneHitTest(benchmark::State& state) {
  CodeBench& b = Bench();
  _ScaleAndCentre(b, TIME_SCALE_FIT_WIDTH);
  CTimelineInputHandler* h = b.window->Timeline();
  h->RefreshSnapshot();
  const QRect plot = b.window->Painter()->GetPlotRect();
  int k = 0, hits = 0;
  for (auto _ : state) {
    TL_CALL out;
    const QPoint at(plot.left() + (k * 997) % plot.width(), plot.bottom() - (k % 3) * 23 - 5);
    if (h->HitTest(at, &out) == 0) ++hits;
    ++k;
  }
  state.counters["hit_share"] = k ? (double)hits / k : 0;
}
BENCHMARK(BM_CodePaneHitTest)->Unit(benchmark::kMicrosecond);

// The function of the very first call has no later execution: the search
// walks the whole row of 500,000 records.
void BM_CodePaneNextExecution(benchmark::State& state) {
  CodeBench& b = Bench();
  b.fixture->Install();
  CTimelineInputHandler* h = b.window->Timeline();
  h->RefreshSnapshot();
  const I64 t = h->TimeOfPosition(6);
  int found = 0;
  for (auto _ : state) {
    TL_CALL out;
    if (h->FindNextExecution(t, b.rare, &out) == 0) ++found;
  }
  state.counters["found"] = found;
}
BENCHMARK(BM_CodePaneNextExecution)->Unit(benchmark::kMillisecond);

// ---- the same shape rebuilt by the engine ----------------------------------------------------

// main calls a, a calls b, b returns, a returns, main branches back: eight
// instructions and two records per round, 500,000 rounds.
bool _BenchInfo(U64 addr, U32* flags, U64* target) {
  const U32 BL = 0x2 | 0x8 | 0x10, RET = 0x2 | 0x20, B = 0x2 | 0x8;
  *flags = 0;
  *target = ~0ull;
  switch (addr) {
    case 0x1002: *flags = BL, *target = 0x1100; break;
    case 0x1102: *flags = BL, *target = 0x1200; break;
    case 0x1202: *flags = RET; break;
    case 0x1104: *flags = RET; break;
    case 0x1004: *flags = B, *target = 0x1000; break;
    default: break;
  }
  return true;
}

void _EngineSource() {
  static bool built = false;
  TL_SetCallSource(nullptr);
  if (built) return;
  built = true;
  Bench();  // the trace store and the window
  TL_SetInstInfoSource(_BenchInfo);
  TL_SetInstGeometry(2, 4);
  const TL_FUNC funcs[] = {{0, 0x1000, 0x1100, 0}, {1, 0x1100, 0x1200, 0}, {2, 0x1200, 0x1300, 0}};
  TL_InitWithFunctions(funcs, 3, nullptr);
  TL_Reset();
  const U64 round[8] = {0x1000, 0x1002, 0x1100, 0x1102, 0x1200, 0x1202, 0x1104, 0x1004};
  std::vector<U64> newestFirst(kBenchT);
  for (U64 k = 0; k < kBenchT; ++k) newestFirst[kBenchT - 1 - k] = round[k % 8];
  for (U64 at = 0; at < kBenchT; at += 100000)
    TL_ProcessInstructions((U32)std::min<U64>(100000, kBenchT - at), newestFirst.data() + at);
}

void BM_EnginePanePaint(benchmark::State& state, int scale) {
  _EngineSource();
  CodeBench& b = Bench();
  b.window->SetScale(scale);
  b.window->Update();
  const PLOT_INFO& i = b.window->Info();
  b.window->Handler()->ScrollTo(scale == TIME_SCALE_FIT_WIDTH ? plotenv::Range().left
                                                               : -(I64)kBenchT * 500 - i.ViewportWidth / 2, 0);
  b.window->Update();
  QImage image(b.window->Painter()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) b.Paint(image);
  U64 records = 0;
  for (int l = 0; l < TL_LEVEL_COUNT; ++l) records += TL_GetCallCount((U8)l);
  state.counters["boxes"] = TimelinePaintState.drawnCalls;
  state.counters["records"] = (double)records;
}
BENCHMARK_CAPTURE(BM_EnginePanePaint, FitWidth, (int)TIME_SCALE_FIT_WIDTH)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EnginePanePaint, OneMicrosecondPerDiv, 9)->Unit(benchmark::kMillisecond);

void BM_EnginePaneHitTest(benchmark::State& state) {
  _EngineSource();
  CodeBench& b = Bench();
  CTimelineInputHandler* h = b.window->Timeline();
  h->RefreshSnapshot();
  const QRect plot = b.window->Painter()->GetPlotRect();
  int k = 0, hits = 0;
  for (auto _ : state) {
    TL_CALL out;
    const QPoint at(plot.left() + (k * 997) % plot.width(), plot.bottom() - (k % 3) * 23 - 5);
    if (h->HitTest(at, &out) == 0) ++hits;
    ++k;
  }
  state.counters["hit_share"] = k ? (double)hits / k : 0;
}
BENCHMARK(BM_EnginePaneHitTest)->Unit(benchmark::kMicrosecond);

// A function with no execution at all: the search walks every record of
// every row, the longest search there is.
void BM_EnginePaneNextExecution(benchmark::State& state) {
  _EngineSource();
  CodeBench& b = Bench();
  CTimelineInputHandler* h = b.window->Timeline();
  h->RefreshSnapshot();
  const I64 t = h->TimeOfPosition(6);
  int found = 0;
  for (auto _ : state) {
    TL_CALL out;
    if (h->FindNextExecution(t, 7, &out) == 0) ++found;
  }
  state.counters["found"] = found;
}
BENCHMARK(BM_EnginePaneNextExecution)->Unit(benchmark::kMillisecond);

}  // namespace
