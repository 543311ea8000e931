// tlwindow_bench.cpp: the timeline window at 1920 x 1080 offscreen. The
// 5 ms tick's work with new data every tick at the rates of a busy session:
// 2,000 new trace instructions for the engine, 500 power samples (100 kHz)
// and 250 data samples of 16 expressions; and a repaint of the three panes
// holding a million instructions, 100,000 power samples and 16 data series;
// full-span paints of 10 million power samples and of 16 data series beside
// one std::minmax_element pass over the same values; 100 scrolls by one
// division with the three panes repainted; over the engine benchmark's 10
// million instructions with calls and interrupts: the rebuild from the
// trace store as the window's ticks feed it, a zoom or pan frame of the
// code pane, the same frame with the data and power panes full beside it,
// the whole-span frame of the three full panes pane by pane, repeated and
// first after a change of view, and the memory the rebuild takes. The
// sampled values are a sawtooth, or slow sines with
// ZELTA_BENCH_TIMELINE_SMOOTH set.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QWheelEvent>
#include <QFile>
#include <sys/resource.h>
#include <algorithm>
#include <cmath>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/app/appvars.h"
#include "trace/itrace.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/graphpainter.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/widgets/spinbox.h"
#include "ui/windows/timeline/tl_engine.h"
#include "ui/windows/timeline/tlpainter.h"
#include "ui/windows/timeline/tltime.h"
#include "ui/windows/timeline/tlwindow.h"
#include "tl_bench_trace.h"

namespace {

I64 g_benchNow = 1000;
I64 _BenchClock() { return g_benchNow; }

const int kSeries = 16;

void _BenchTrace(U64 n) {
  std::vector<U64> a(n);
  for (U64 i = 0; i < n; ++i) a[i] = 0x1000 + 2 * ((n - 1 - i) % 512);
  U64 dropped = 0;
  ITRACE_AddInsts(n, a.data(), 0, nullptr, true, false, 2, &dropped);
}

// Values that rise and fall slowly (ZELTA_BENCH_TIMELINE_SMOOTH set: a
// sine over 2 million samples, so that a pixel column's bounds lie in the
// samples at its ends), else a sawtooth of 100 samples (data) and of 3,000
// (power).
bool _Smooth() {
  static const bool smooth = !qEnvironmentVariableIsEmpty("ZELTA_BENCH_TIMELINE_SMOOTH");
  return smooth;
}

void _BenchData(int n) {
  FIFO_BUFFER& b = DSAMP_Store;
  std::vector<U8> rec(b.recordSize);
  for (int i = 0; i < n; ++i) {
    const I64 stamp = (I64)(b.total / b.recordSize) * 100;
    memcpy(rec.data(), &stamp, 8);
    for (int k = 0; k < kSeries; ++k) {
      const U64 at = b.total / b.recordSize;
      const double v = _Smooth() ? std::sin((double)at * 3e-6 + k) : (double)((at + (U64)k * 7) % 100);
      memcpy(rec.data() + 8 + 8 * k, &v, 8);
    }
    memcpy(b.block + b.writePos, rec.data(), b.recordSize);
    b.writePos = (b.writePos + b.recordSize) % b.capacity;
    b.total += b.recordSize;
    b.available = std::min(b.available + b.recordSize, b.capacity);
  }
}

void _BenchPower(int n) {
  static U32 stamp = 0;
  std::vector<U64> recs(n);
  for (int i = 0; i < n; ++i, stamp += 10) {
    const U64 v = _Smooth() ? 10000 + (U64)(5000 * (1 + std::sin(stamp * 1e-7))) : 10000 + (stamp / 10) % 3000;
    recs[i] = (v << 32) | stamp;
  }
  CPowerSamplingModel::AppendSamples(recs.data(), (U32)recs.size());
}

CTimelineWindow* _BenchWindow() {
  static CTimelineWindow* w = nullptr;
  if (w) return w;
  TLWIN_SetClock(_BenchClock);
  ITRACE_Init();
  ITRACE_SetLimit(20000000);
  ITRACE_SetClock(100000000);
  if (!TL_TimeRefs.items) TL_CreateTimeRefs(4, true);
  w = CTimelineWindow::Instance();
  w->UpdateTimer()->stop();
  w->resize(1920, 1080);
  w->show();
  (void)QTest::qWaitForWindowExposed(w);
  DSAMP_Store.recordSize = 8 + 8 * kSeries;
  FIFO_Resize(&DSAMP_Store, DSAMP_Store.recordSize * 200000);
  PowerAvgLen = 0;
  POWER_SetMaxSamples(1000000);
  QList<TLWIN_DATA_EXPRESSION> e;
  for (int k = 0; k < kSeries; ++k) e.append({QStringLiteral("g_%1").arg(k), QColor(), 0, true});
  w->SetDataExpressions(e);
  g_benchNow += 30;
  w->OnPeriodicUpdateTimeout();
  return w;
}

// One tick with new trace, power and data; the stores' own filling is not
// timed (the probe's reads do it in the program).
void BM_TickWithNewData(benchmark::State& state) {
  CTimelineWindow* w = _BenchWindow();
  ITRACE_Clear();
  TL_Reset();
  U64 n = 100000;
  _BenchTrace(n);
  g_benchNow += 30;
  w->OnPeriodicUpdateTimeout();
  for (auto _ : state) {
    state.PauseTiming();
    n += 2000;
    ITRACE_Clear();
    _BenchTrace(n);
    _BenchPower(500);
    _BenchData(250);
    g_benchNow += 30;  // every pane is due
    state.ResumeTiming();
    w->OnPeriodicUpdateTimeout();
  }
  state.counters["instructions"] = (double)TL_GetReceivedTotal();
}
BENCHMARK(BM_TickWithNewData)->Unit(benchmark::kMillisecond)->Iterations(200);

// The window with a million instructions, 100,000 power samples and 20,000
// more data samples, all taken in.
CTimelineWindow* _FilledWindow() {
  CTimelineWindow* w = _BenchWindow();
  ITRACE_Clear();
  TL_Reset();
  _BenchTrace(1000000);
  _BenchPower(100000);
  _BenchData(20000);
  g_benchNow += 30;
  w->OnPeriodicUpdateTimeout();
  return w;
}

// A repaint of the three panes, each into an image as the screen would.
void BM_RepaintThreePanes(benchmark::State& state) {
  CTimelineWindow* w = _FilledWindow();
  w->ui.comboBoxTimeScale->setCurrentIndex(TIME_SCALE_FIT_WIDTH);
  QApplication::processEvents();
  QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  QWidget* const panes[3] = {w->ui.graphPainterData, w->ui.graphPainterPower, w->ui.timelinePainter};
  const int only = (int)state.range(0);  // -1 all three, else one pane
  for (auto _ : state) {
    for (int k = 0; k < 3; ++k)
      if (only < 0 || only == k) panes[k]->render(&img);
    benchmark::DoNotOptimize(img.bits());
  }
  w->ui.comboBoxTimeScale->setCurrentIndex(0);
}
// -1 the three panes, 0 data, 1 power, 2 code.
BENCHMARK(BM_RepaintThreePanes)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(30);

// One std::minmax_element pass over n values, in milliseconds (the best of
// three).
double _MinMaxPassMs(const std::vector<double>& v) {
  double best = 1e9;
  for (int k = 0; k < 3; ++k) {
    QElapsedTimer t;
    t.start();
    auto mm = std::minmax_element(v.begin(), v.end());
    benchmark::DoNotOptimize(mm);
    best = std::min(best, t.nsecsElapsed() / 1e6);
  }
  return best;
}

// The power pane at fit width over 10 million samples (100 kHz, 100 s).
void BM_FullSpanPowerPaint10M(benchmark::State& state) {
  CTimelineWindow* w = _BenchWindow();
  ITRACE_Clear();
  TL_Reset();
  POWER_SetMaxSamples(10000000);
  POWER_Clear();
  std::vector<double> values;
  values.reserve(10000000);
  while (POWER_GetSampleCount() < 10000000) {
    _BenchPower(100000);
  }
  for (U64 i = 0; i < 10000000; ++i) values.push_back(CPowerSamplingModel::GetValue(0, i));
  g_benchNow += 30;
  w->OnPeriodicUpdateTimeout();
  w->ui.comboBoxTimeScale->setCurrentIndex(TIME_SCALE_FIT_WIDTH);
  QApplication::processEvents();
  QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    w->ui.graphPainterPower->render(&img);
    benchmark::DoNotOptimize(img.bits());
  }
  state.counters["samples"] = (double)POWER_GetSampleCount();
  state.counters["minmax_element_ms"] = _MinMaxPassMs(values);
  w->ui.comboBoxTimeScale->setCurrentIndex(0);
  POWER_Clear();
  POWER_SetMaxSamples(1000000);
}
BENCHMARK(BM_FullSpanPowerPaint10M)->Unit(benchmark::kMillisecond)->Iterations(20);

// The data pane at fit width over 16 series of a million samples.
void BM_FullSpanDataPaint16(benchmark::State& state) {
  CTimelineWindow* w = _BenchWindow();
  ITRACE_Clear();
  TL_Reset();
  FIFO_Resize(&DSAMP_Store, DSAMP_Store.recordSize * 1000000);
  _BenchData(1000000);
  g_benchNow += 30;
  w->OnPeriodicUpdateTimeout();
  w->ui.comboBoxTimeScale->setCurrentIndex(TIME_SCALE_FIT_WIDTH);
  QApplication::processEvents();
  std::vector<double> values;
  const U64 n = DSAMP_GetSampleCount();
  values.reserve(n * kSeries);
  for (int k = 0; k < kSeries; ++k)
    for (U64 i = 0; i < n; ++i) values.push_back((double)((i + (U64)k * 7) % 100));
  QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    w->ui.graphPainterData->render(&img);
    benchmark::DoNotOptimize(img.bits());
  }
  state.counters["values"] = (double)values.size();
  state.counters["minmax_element_ms"] = _MinMaxPassMs(values);
  w->ui.comboBoxTimeScale->setCurrentIndex(0);
  FIFO_Resize(&DSAMP_Store, DSAMP_Store.recordSize * 200000);
}
BENCHMARK(BM_FullSpanDataPaint16)->Unit(benchmark::kMillisecond)->Iterations(20);

// 100 scrolls to the right by one division, each with the three panes
// repainted on screen; the slowest and the median.
void BM_ScrollByDivisionThreePanes(benchmark::State& state) {
  CTimelineWindow* w = _FilledWindow();
  w->ui.comboBoxTimeScale->setCurrentIndex(10);
  QApplication::processEvents();
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    w->ui.scrollBarX->SetValue64(0);
    QApplication::processEvents();
    for (int k = 0; k < 100; ++k) {
      QElapsedTimer t;
      t.start();
      w->ui.scrollBarX->SetValue64(w->ui.scrollBarX->value64 + (U64)std::max<I64>(w->DataInfo().TimeStep, 1));
      for (QWidget* pane : {(QWidget*)w->ui.graphPainterData, (QWidget*)w->ui.graphPainterPower, (QWidget*)w->ui.timelinePainter})
        pane->repaint();
      ms.push_back(t.nsecsElapsed() / 1e6);
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["scroll_median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
  state.counters["scroll_max_ms"] = ms.empty() ? 0 : ms.back();
  state.counters["time_step_ps"] = (double)w->DataInfo().TimeStep;
  w->ui.comboBoxTimeScale->setCurrentIndex(0);
}
BENCHMARK(BM_ScrollByDivisionThreePanes)->Unit(benchmark::kMillisecond)->Iterations(3);

// A field of /proc/self/status in MiB (VmRSS, VmHWM).
double _ProcMiB(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid((int)strlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// The window's ticks until the engine holds every stored instruction; the
// number of ticks.
int _FeedAll(CTimelineWindow* w) {
  int ticks = 0;
  const U64 stored = ITRACE_GetInstCountToBlockEnd(0);
  // The first tick takes a reset asked before: it runs whatever the engine holds.
  do {
    g_benchNow += 30;
    w->OnPeriodicUpdateTimeout();
    ticks++;
  } while (TL_GetReceivedTotal() < stored + 1 && ticks < 100000);
  return ticks;
}

// The engine benchmark's 10 million instructions in the trace store, the
// window's engine on its function table; not yet fed.
CTimelineWindow* _TenMillionWindow(double* storeMiB) {
  CTimelineWindow* w = _BenchWindow();
  ITRACE_Clear();
  TL_Reset();
  const std::vector<U64>& t = Trace();
  InitFunctions();
  const double before = _ProcMiB("VmRSS:");
  U64 dropped = 0;
  ITRACE_AddInsts(t.size(), t.data(), 0, nullptr, true, false, 2, &dropped);
  *storeMiB = _ProcMiB("VmRSS:") - before;
  return w;
}

void _TenMillionDone() {
  ITRACE_Clear();
  TL_Free();
  TL_SetInstInfoSource(nullptr);
  TL_SetInstGeometry(0, 0);
}

// The rebuild: a reset asked, then the window's own ticks feed the whole
// store (reads of the probe's maximum, the code pane repainted when due).
// Memory: what the engine's records add to the process (the first rebuild,
// from an empty engine), the trace store's own, and the process's peak.
void BM_TenMillionRebuild(benchmark::State& state) {
  double storeMiB = 0;
  CTimelineWindow* w = _TenMillionWindow(&storeMiB);
  const double before = _ProcMiB("VmRSS:");
  double engineMiB = -1;
  int ticks = 0;
  for (auto _ : state) {
    TimelineUpdate.resetRequest = true;
    ticks = _FeedAll(w);
    if (engineMiB < 0) engineMiB = _ProcMiB("VmRSS:") - before;
  }
  state.counters["instructions"] = (double)TL_GetReceivedTotal();
  state.counters["records"] = (double)TL_GetLiveRecordCount();
  state.counters["ticks"] = ticks;
  state.counters["engine_MiB"] = engineMiB;
  state.counters["trace_store_MiB"] = storeMiB;
  state.counters["peak_rss_MiB"] = _ProcMiB("VmHWM:");
  _TenMillionDone();
}
BENCHMARK(BM_TenMillionRebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// Counts the paints of one widget: a frame is over when its paint is.
class CPaintCounter : public QObject {
 public:
  explicit CPaintCounter(QWidget* w) : widget(w) { w->installEventFilter(this); }
  ~CPaintCounter() override { widget->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget && event->type() == QEvent::Paint) ++paints;
    return false;
  }
  QWidget* widget;
  int paints = 0;
};

// A directory to save every pane's picture after each frame in, to compare
// the pictures of two builds (ZELTA_BENCH_TIMELINE_FRAMES; unset: none
// saved, and the frames' times count).
QString _FramesDir() { return QString::fromLocal8Bit(qgetenv("ZELTA_BENCH_TIMELINE_FRAMES")); }

// Frames over the window's content as the user makes them: a wheel step or
// key on the focused code pane, delivered as the platform's are, up to the
// end of the paint of the last of `watched` that follows (the window's
// handlers post the repaints of all three panes; the event loop paints
// them). Zoom: Ctrl+wheel notches through every time scale from the finest
// to the coarsest and back, the W key's whole span, and continuous
// Ctrl+wheel notches in from it and out again; pan: Alt+wheel notches and
// Page Down presses at a fine and at a coarse scale. The median and slowest
// of each, and the scale of the slowest zoom frame.
void _ZoomPanFrames(benchmark::State& state, CTimelineWindow* w, const std::vector<QWidget*>& watched) {
  QComboBox* scale = w->ui.comboBoxTimeScale;
  QWidget* pane = w->ui.timelinePainter;
  QApplication::setActiveWindow(w);
  w->activateWindow();
  (void)QTest::qWaitForWindowActive(w);
  pane->setFocus();
  QApplication::processEvents();
  std::vector<std::unique_ptr<CPaintCounter>> counters;
  for (QWidget* v : watched) counters.push_back(std::make_unique<CPaintCounter>(v));
  const QString saveTo = _FramesDir();
  int saved = 0;
  const QPoint at(pane->width() / 2, pane->height() / 2);
  std::vector<double> zoom, pan;
  double zoomMax = 0;
  int zoomMaxScale = -1, lost = 0;
  // One frame: the input, then the event loop until every watched pane has
  // painted.
  auto frame = [&](std::vector<double>& into, QEvent* input) {
    std::vector<int> before;
    for (const auto& c : counters) before.push_back(c->paints);
    auto painted = [&] {
      for (size_t k = 0; k < counters.size(); ++k)
        if (counters[k]->paints == before[k]) return false;
      return true;
    };
    QElapsedTimer t;
    t.start();
    // The platform's wheel and key events travel up from the pane while
    // no widget accepts them (a wheel event sent by hand would stop at it).
    for (QWidget* to = pane; to; to = to->parentWidget()) {
      input->ignore();
      QApplication::sendEvent(to, input);
      if (input->isAccepted() || to->isWindow()) break;
    }
    // An input that painted nothing would spin here: it counts as lost.
    while (!painted() && t.elapsed() < 200) QApplication::processEvents();
    if (!painted()) ++lost;
    const double ms = t.nsecsElapsed() / 1e6;
    into.push_back(ms);
    if (!saveTo.isEmpty()) {
      for (size_t k = 0; k < watched.size(); ++k)
        watched[k]->grab().toImage().save(QStringLiteral("%1/%2-%3.png").arg(saveTo).arg(saved, 4, 10, QLatin1Char('0')).arg(k));
      ++saved;
    }
    return ms;
  };
  auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
    return QWheelEvent(at, pane->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase,
                       false);
  };
  const int coarsest = scale->count() - 3;
  for (auto _ : state) {
    zoom.clear();
    pan.clear();
    scale->setCurrentIndex(0);
    QApplication::processEvents();
    for (int dir : {-120, 120}) {
      for (int k = 0; k < coarsest; ++k) {
        QWheelEvent e = wheel(dir, Qt::ControlModifier);
        const double ms = frame(zoom, &e);
        if (ms > zoomMax) zoomMax = ms, zoomMaxScale = scale->currentIndex();
      }
    }
    // The whole span (the W key), then continuous zoom notches in and out.
    QKeyEvent fit(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier);
    if (frame(zoom, &fit) > zoomMax) zoomMax = zoom.back(), zoomMaxScale = scale->currentIndex();
    for (int dir : {120, -120}) {
      for (int k = 0; k < 8; ++k) {
        QWheelEvent e = wheel(dir, Qt::ControlModifier);
        const double ms = frame(zoom, &e);
        if (ms > zoomMax) zoomMax = ms, zoomMaxScale = scale->currentIndex();
      }
    }
    for (int i : {4, coarsest}) {
      scale->setCurrentIndex(i);
      w->ui.scrollBarX->SetValue64(0);
      QApplication::processEvents();
      for (int k = 0; k < 25; ++k) {
        QWheelEvent e = wheel(-120, Qt::AltModifier);
        frame(pan, &e);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        frame(pan, &key);
      }
    }
  }
  for (std::vector<double>* v : {&zoom, &pan}) std::sort(v->begin(), v->end());
  state.counters["zoom_frames"] = (double)zoom.size();
  state.counters["zoom_median_ms"] = zoom.empty() ? 0 : zoom[zoom.size() / 2];
  state.counters["zoom_max_ms"] = zoom.empty() ? 0 : zoom.back();
  state.counters["zoom_max_scale"] = zoomMaxScale;
  state.counters["pan_frames"] = (double)pan.size();
  state.counters["pan_median_ms"] = pan.empty() ? 0 : pan[pan.size() / 2];
  state.counters["pan_max_ms"] = pan.empty() ? 0 : pan.back();
  if (lost) state.SkipWithError("an input was not followed by a paint");
  scale->setCurrentIndex(0);
}

// Frames over the 10 million instructions, timed to the end of the code
// pane's paint.
void BM_TenMillionZoomPanFrame(benchmark::State& state) {
  double storeMiB = 0;
  CTimelineWindow* w = _TenMillionWindow(&storeMiB);
  TimelineUpdate.resetRequest = true;
  _FeedAll(w);
  _ZoomPanFrames(state, w, {w->ui.timelinePainter});
  _TenMillionDone();
}
BENCHMARK(BM_TenMillionZoomPanFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

// The window with all three panes full: the code pane over the 10 million
// instructions, 16 data series of a million samples and 10 million power
// samples, fed to the window; _ThreePanesDone gives the stores back their
// usual sizes.
CTimelineWindow* _ThreePanesFull() {
  double storeMiB = 0;
  CTimelineWindow* w = _TenMillionWindow(&storeMiB);
  FIFO_Resize(&DSAMP_Store, DSAMP_Store.recordSize * 1000000);
  _BenchData(1000000);
  POWER_SetMaxSamples(10000000);
  POWER_Clear();
  while (POWER_GetSampleCount() < 10000000) _BenchPower(100000);
  TimelineUpdate.resetRequest = true;
  _FeedAll(w);
  return w;
}
void _ThreePanesDone() {
  _TenMillionDone();
  POWER_Clear();
  POWER_SetMaxSamples(1000000);
  FIFO_Resize(&DSAMP_Store, DSAMP_Store.recordSize * 200000);
}

// The same frames with all three panes full, timed to the end of the last
// pane's paint: the code pane over the 10 million instructions, the data
// pane with 16 series of a million samples (100 s at 10 kHz) and the power
// pane with 10 million samples (100 s at 100 kHz).
void BM_ThreePanesZoomPanFrame(benchmark::State& state) {
  CTimelineWindow* w = _ThreePanesFull();
  _ZoomPanFrames(state, w, {w->ui.graphPainterData, w->ui.graphPainterPower, w->ui.timelinePainter});
  state.counters["data_samples"] = (double)DSAMP_GetSampleCount();
  state.counters["power_samples"] = (double)POWER_GetSampleCount();
  _ThreePanesDone();
}
BENCHMARK(BM_ThreePanesZoomPanFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

// The samples a graph's first series holds.
U64 _GraphHeld(const CGraphPainter* g) {
  const GRAPH_SERIES& s = GRAPH_GetSeries(g->SourceIndex, 0);
  return s.Blocks.isEmpty() ? (U64)0 : (U64)(s.Blocks.last()->BlockFirst + s.Blocks.last()->BlockCount);
}

// The memory a graph's summaries of its series take, in MiB: the
// pyramids' levels and the block lists.
double _GraphSummaryMiB(const CGraphPainter* g) {
  double bytes = 0;
  std::vector<const GRAPH_SUMMARY*> stores;  // each counted once
  for (I32 i = 0; i < GraphSeriesCount[g->SourceIndex]; ++i) {
    const GRAPH_SERIES& s = GRAPH_GetSeries(g->SourceIndex, i);
    const GRAPH_SUMMARY* st = s.Summary.store;
    if (st && std::find(stores.begin(), stores.end(), st) == stores.end()) {
      stores.push_back(st);
      bytes += (double)GRAPH_SummaryBytes(*st);
    }
    bytes += (double)s.Blocks.size() * (double)(sizeof(SAMPLE_BLOCK) + sizeof(SAMPLE_BLOCK*));
  }
  return bytes / (1024.0 * 1024.0);
}

// The window's ticks until both graphs hold every stored sample; the
// samples held as counters.
void _ThreePanesHeld(benchmark::State& state, CTimelineWindow* w) {
  for (int ticks = 0; ticks < 10000 && (_GraphHeld(w->ui.graphPainterData) < DSAMP_GetSampleCount() ||
                                        _GraphHeld(w->ui.graphPainterPower) < POWER_GetSampleCount());
       ++ticks) {
    g_benchNow += 30;
    w->OnPeriodicUpdateTimeout();
  }
  state.counters["data_held"] = (double)_GraphHeld(w->ui.graphPainterData);
  state.counters["power_held"] = (double)_GraphHeld(w->ui.graphPainterPower);
}

// The whole span (the W key) with all three panes full as above and every
// sample taken into the graphs: each pane's paint into an image (the
// medians), and the three together.
void BM_ThreePanesWholeSpanFrame(benchmark::State& state) {
  CTimelineWindow* w = _ThreePanesFull();
  _ThreePanesHeld(state, w);
  w->ui.comboBoxTimeScale->setCurrentIndex(TIME_SCALE_FIT_WIDTH);
  QApplication::processEvents();
  QWidget* const panes[3] = {w->ui.graphPainterData, w->ui.graphPainterPower, w->ui.timelinePainter};
  std::vector<QImage> images;
  for (QWidget* pane : panes) images.emplace_back(pane->size(), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> ms[3];
  for (auto _ : state) {
    for (int k = 0; k < 3; ++k) {
      QElapsedTimer t;
      t.start();
      panes[k]->render(&images[(size_t)k]);
      ms[k].push_back(t.nsecsElapsed() / 1e6);
    }
    benchmark::DoNotOptimize(images[0].bits());
  }
  // The pictures, to compare two builds (ZELTA_BENCH_TIMELINE_FRAMES).
  if (!_FramesDir().isEmpty())
    for (int k = 0; k < 3; ++k) images[(size_t)k].save(QStringLiteral("%1/whole-span-%2.png").arg(_FramesDir()).arg(k));
  const char* const names[3] = {"data_ms", "power_ms", "code_ms"};
  for (int k = 0; k < 3; ++k) {
    std::sort(ms[k].begin(), ms[k].end());
    state.counters[names[k]] = ms[k].empty() ? 0 : ms[k][ms[k].size() / 2];
  }
  w->ui.comboBoxTimeScale->setCurrentIndex(0);
  _ThreePanesDone();
}
BENCHMARK(BM_ThreePanesWholeSpanFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The first whole-span frame after a change of view, as above: the view
// at another time scale and painted there, then the whole span chosen and
// each pane painted into an image (the first frame: nothing read for the
// view before serves), then painted again (the repeated frame). The
// medians and slowest of each pane's first paint, the medians of its
// repeated paint, and the median and slowest of the three together, first
// and repeated; the first frame's pictures must be the repeated ones. The
// memory of the two graphs' summaries and the process's peak beside them; the
// page faults of the first frames (median, most) and the run's very first
// frame, time and faults.
void BM_ThreePanesWholeSpanFirstFrame(benchmark::State& state) {
  CTimelineWindow* w = _ThreePanesFull();
  _ThreePanesHeld(state, w);
  QComboBox* scale = w->ui.comboBoxTimeScale;
  QWidget* const panes[3] = {w->ui.graphPainterData, w->ui.graphPainterPower, w->ui.timelinePainter};
  // The images stand for the window's backing store, which earlier paints
  // have written: their pages are taken before any frame is timed.
  std::vector<QImage> first, again;
  for (QWidget* pane : panes) {
    first.emplace_back(pane->size(), QImage::Format_ARGB32_Premultiplied);
    again.emplace_back(pane->size(), QImage::Format_ARGB32_Premultiplied);
    first.back().fill(0);
    again.back().fill(0);
  }
  // Fine and coarse scales in turn, each frame over another view.
  const int others[2] = {4, scale->count() - 4};
  std::vector<double> ms[3], again_ms[3], total, repeated;
  int turn = 0;
  bool same = true;
  // Each pane painted into its image, each paint's time kept; the frame's.
  const auto paint = [&](std::vector<QImage>& images, std::vector<double>* times) {
    double sum = 0;
    for (int k = 0; k < 3; ++k) {
      QElapsedTimer t;
      t.start();
      panes[k]->render(&images[(size_t)k]);
      times[k].push_back(t.nsecsElapsed() / 1e6);
      sum += times[k].back();
    }
    return sum;
  };
  // The page faults of each first frame (a page first touched, or taken
  // back by the system, costs a fault; more of them under load).
  std::vector<double> faults;
  auto minorFaults = [] {
    struct rusage u;
    return getrusage(RUSAGE_SELF, &u) == 0 ? (double)u.ru_minflt + (double)u.ru_majflt : 0.0;
  };
  for (auto _ : state) {
    scale->setCurrentIndex(others[turn++ % 2]);
    QApplication::processEvents();
    scale->setCurrentIndex(TIME_SCALE_FIT_WIDTH);
    const double faultsBefore = minorFaults();
    total.push_back(paint(first, ms));
    faults.push_back(minorFaults() - faultsBefore);
    repeated.push_back(paint(again, again_ms));
    for (int k = 0; k < 3; ++k) same = same && first[(size_t)k] == again[(size_t)k];
    // The paints the view's change asked for, not timed.
    QApplication::processEvents();
  }
  if (!_FramesDir().isEmpty())
    for (int k = 0; k < 3; ++k) first[(size_t)k].save(QStringLiteral("%1/first-whole-span-%2.png").arg(_FramesDir()).arg(k));
  const char* const names[3] = {"first_data_ms", "first_power_ms", "first_code_ms"};
  // The very first frame of the run (the lists a paint keeps for the next
  // not yet grown), apart from the others.
  state.counters["first_of_run_ms"] = total.empty() ? 0 : total.front();
  state.counters["first_of_run_faults"] = faults.empty() ? 0 : faults.front();
  auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const char* const againNames[3] = {"repeated_data_ms", "repeated_power_ms", "repeated_code_ms"};
  const char* const maxNames[3] = {"first_data_max_ms", "first_power_max_ms", "first_code_max_ms"};
  for (int k = 0; k < 3; ++k) {
    state.counters[names[k]] = median(ms[k]);
    state.counters[maxNames[k]] = ms[k].empty() ? 0 : ms[k].back();
    state.counters[againNames[k]] = median(again_ms[k]);
  }
  state.counters["data_summary_MiB"] = _GraphSummaryMiB(w->ui.graphPainterData);
  state.counters["power_summary_MiB"] = _GraphSummaryMiB(w->ui.graphPainterPower);
  state.counters["peak_rss_MiB"] = _ProcMiB("VmHWM:");
  state.counters["first_faults"] = median(faults);
  state.counters["first_max_faults"] = faults.empty() ? 0 : faults.back();
  state.counters["first_ms"] = median(total);
  state.counters["first_max_ms"] = total.empty() ? 0 : total.back();
  state.counters["repeated_ms"] = median(repeated);
  state.counters["repeated_max_ms"] = repeated.empty() ? 0 : repeated.back();
  if (!same) state.SkipWithError("a first frame's picture differs from the repeated frame's");
  scale->setCurrentIndex(0);
  _ThreePanesDone();
}
BENCHMARK(BM_ThreePanesWholeSpanFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
