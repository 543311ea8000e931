// sampling_sim_bench.cpp: the program (the real main window and wiring) on
// the simulated Cortex-M3 running the timeline program, with data sampling
// at "max" (the simulator's fastest, 10 kHz) of g_ds_counter and
// g_ds_square and power sampling at 100 kHz, for the seconds of
// ZELTA_BENCH_SAMPLING_SECONDS (when unset 60, or 2 in the quick form of
// bench_quick.h):
//   - BM_SamplingAtHighestRates: the samples the library delivered (counted
//     at the device's events) against those the stores took, the power
//     stamps' spacing (smallest and largest step, the index of the first
//     other step) and the data stamps' (median and largest), the shortfall
//     while sampling ran (before it is switched off), and the GUI thread's
//     share of a core;
//   - BM_TimelineWindowAtHighestRates: the same with the timeline window at
//     1920 x 1080 holding the trace of a first run: the 5 ms tick's work
//     (mean and largest), a repaint of the three panes (median and largest
//     of one every 250 ms) and the GUI thread's share of a core without
//     those extra repaints.
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "common/bench_app.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/devlistener.h"
#include "foundation/app/appvars.h"
#include "project/sysvar.h"
#include "trace/itrace.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/powerwindow.h"
#include "ui/windows/timeline/tl_engine.h"
#include "ui/windows/timeline/tlwindow.h"
#include "ui/windows/trace/tracewindow.h"

namespace {

const I64 kPowerRate = 100000;     // the simulator's highest power rate
const I64 kDataRateMax = 1000000;  // "max"; the simulator samples every 100 us
const U64 kPowerStepPs = 10000000;

int _SsbSeconds() {
  const char* s = getenv("ZELTA_BENCH_SAMPLING_SECONDS");
  const int n = s ? atoi(s) : 0;
  return n > 0 ? n : benchquick::Pick(60, 2);
}

double _SsbThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// What the library handed over, as the device's events tell every window.
struct _SsbDelivered : CDeviceEventListener {
  _SsbDelivered() { DEVEVT_AddListener(this); }
  ~_SsbDelivered() override { DEVEVT_RemoveListener(this); }
  void OnDeviceReadHSSDone(U32 size, U32 bytes, U8* data) override {
    if (data) dataBytes += std::min(size, bytes);
  }
  void OnDeviceReadPowerTraceDone(U32 maximum, U32 count, U8* data) override {
    if (data) powerSamples += std::min(count, maximum);
  }
  U64 dataBytes = 0, powerSamples = 0;
};

// The totals the stores took in (overwritten records included).
U64 _SsbDataStored() { return DSAMP_Store.recordSize ? DSAMP_Store.total / DSAMP_Store.recordSize : 0; }
U64 _SsbPowerStored() { return PowerSampleRing.total / 8; }

CDevice* _SsbDevice() { return GetDevice(); }

bool _SsbWaitHalted() {
  CDevice* d = _SsbDevice();
  return QTest::qWaitFor([d] { return d->IsHalted() && d->IsHaltHandled(); }, 20000);
}

// The session halted at main with both samplers set up at their highest
// rates (once for all benchmarks).
bool _SsbSession() {
  static int ready = -1;
  if (ready >= 0) return ready == 1;
  ready = 0;
  const std::string elf = testcommon::FirmwareFile("timeline_cm3", ".elf");
  if (!benchapp::PrepareSimSession(CORE_ID_CORTEX_M3, elf, "VexoSim-CM3", false)) return false;
  CMainWindow* w = GetMainWindow();
  QSignalSpy complete(w, &CMainWindow::StartupComplete);
  benchapp::Run("Debug.Start");
  if (!QTest::qWaitFor([&] { return complete.count() >= 1 && _SsbDevice()->IsHalted(); }, 60000)) return false;
  benchapp::Run("Window.Show", {QStringLiteral("Power Sampling")});
  benchapp::Run("Window.Show", {QStringLiteral("Data Sampling")});
  CDataSamplingWindow* data = CDataSamplingWindow::Existing();
  if (!data || !CPowerSamplingWindow::Existing()) return false;
  // Room for every sample of the run: nothing is overwritten.
  const U64 seconds = (U64)_SsbSeconds() + 10;
  POWER_SetMaxSamples(std::max<U64>(seconds * (U64)kPowerRate, 10000000));
  data->AddExpressions({QStringLiteral("g_ds_counter"), QStringLiteral("g_ds_square")});
  // A record: the stamp and a double per expression.
  DSAMP_SetDataLimit(std::max<U64>(seconds * 10000 * (8 + 2 * 8) / 1024 + 1024, 16000));
  CDataSampler::Instance()->ResetSampleData();
  if (!APP_EditSysVar(VAR_HSS_SPEED, kDataRateMax, false) || !APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, kPowerRate, false))
    return false;
  if (!QTest::qWaitFor([] { return _SsbDevice()->IsHSSStarted(); }, 20000)) return false;
  ready = 1;
  return true;
}

// Both samplers off and every read they still had answered (the stores
// settle), then halted.
void _SsbStopSampling() {
  CDevice* d = _SsbDevice();
  APP_EditSysVar(VAR_HSS_SPEED, 0, false);
  APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, 0, false);
  (void)QTest::qWaitFor([d] { return !d->IsPowerTraceStarted() && !d->IsHSSStarted(); }, 20000);
  U64 last = ~0ull;
  (void)QTest::qWaitFor([&last] {
    QTest::qWait(300);
    const U64 now = _SsbDataStored() + _SsbPowerStored();
    const bool same = now == last;
    last = now;
    return same;
  }, 20000);
  benchapp::Run("Debug.Halt");
  (void)_SsbWaitHalted();
}

void _SsbRestartSampling() {
  APP_EditSysVar(VAR_HSS_SPEED, kDataRateMax, false);
  APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, kPowerRate, false);
  (void)QTest::qWaitFor([] { return _SsbDevice()->IsHSSStarted(); }, 20000);
}

// Empties both stores (the rates stay).
void _SsbClearStores() {
  CPowerSamplingWindow::Existing()->Clear();
  CDataSampler::Instance()->ResetSampleData();
}

// What the library delivered and the stores did not take while sampling
// ran (before it is switched off).
struct _SsbShortfall {
  U64 data = 0, power = 0;
};
_SsbShortfall _SsbShortBeforeStop(const _SsbDelivered& got, U64 dataStored0, U64 powerStored0) {
  const U32 raw = 4 + DSAMP_GetBytesPerSample();
  _SsbShortfall f;
  f.data = got.dataBytes / raw - (_SsbDataStored() - dataStored0);
  f.power = got.powerSamples - (_SsbPowerStored() - powerStored0);
  return f;
}

// The counters of what was delivered and stored.
void _SsbReport(benchmark::State& state, const _SsbDelivered& got) {
  const U32 raw = 4 + DSAMP_GetBytesPerSample();
  const U64 dataDelivered = got.dataBytes / raw;
  state.counters["data_delivered"] = (double)dataDelivered;
  state.counters["data_stored"] = (double)_SsbDataStored();
  state.counters["power_delivered"] = (double)got.powerSamples;
  state.counters["power_stored"] = (double)_SsbPowerStored();
  const U64 n = CPowerSamplingModel::SampleCount();
  I64 lo = 0, hi = 0;
  U64 off = 0, firstOff = 0;
  for (U64 i = 1; i < n; ++i) {
    const I64 step = CPowerSamplingModel::GetSampleTime(i) - CPowerSamplingModel::GetSampleTime(i - 1);
    lo = i == 1 ? step : std::min(lo, step);
    hi = i == 1 ? step : std::max(hi, step);
    if (step != (I64)kPowerStepPs && off++ == 0) firstOff = i;
  }
  // Where the first other step lies (the sample's index).
  state.counters["power_first_other_step_at"] = (double)firstOff;
  state.counters["power_step_min_us"] = (double)lo / 1e6;
  state.counters["power_step_max_us"] = (double)hi / 1e6;
  state.counters["power_steps_not_10us"] = (double)off;
  const U64 m = DSAMP_GetSampleCount();
  std::vector<I64> steps;
  steps.reserve(m);
  for (U64 i = 1; i < m; ++i) steps.push_back(DSAMP_GetTimestamp(i) - DSAMP_GetTimestamp(i - 1));
  std::sort(steps.begin(), steps.end());
  state.counters["data_step_median_us"] = steps.empty() ? 0.0 : (double)steps[steps.size() / 2];
  state.counters["data_step_max_us"] = steps.empty() ? 0.0 : (double)steps.back();
}

void BM_SamplingAtHighestRates(benchmark::State& state) {
  if (!_SsbSession()) {
    state.SkipWithError("the timeline program did not halt at main with sampling set up");
    return;
  }
  const int seconds = _SsbSeconds();
  for (auto _ : state) {
    _SsbClearStores();
    _SsbDelivered got;
    const U64 data0 = _SsbDataStored(), power0 = _SsbPowerStored();
    const double cpu0 = _SsbThreadCpu();
    const auto start = std::chrono::steady_clock::now();
    benchapp::Run("Debug.Continue");
    QTest::qWait(seconds * 1000);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = _SsbThreadCpu() - cpu0;
    const _SsbShortfall running = _SsbShortBeforeStop(got, data0, power0);
    _SsbStopSampling();
    state.SetIterationTime(wall);
    state.counters["gui_busy_pct"] = 100.0 * cpu / wall;
    _SsbReport(state, got);
    state.counters["data_short_while_running"] = (double)running.data;
    state.counters["power_short_while_running"] = (double)running.power;
    _SsbRestartSampling();
  }
}
BENCHMARK(BM_SamplingAtHighestRates)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Set while the panes are rendered below (those paints are not counted).
bool _ssbRendering = false;

// The three panes rendered into an image as the screen would; milliseconds
// and the GUI thread's CPU seconds spent.
double _SsbRepaint(CTimelineWindow* w, QImage& img, double* cpu) {
  _ssbRendering = true;
  const double c0 = _SsbThreadCpu();
  QElapsedTimer t;
  t.start();
  for (QWidget* pane : {(QWidget*)w->ui.graphPainterData, (QWidget*)w->ui.graphPainterPower, (QWidget*)w->ui.timelinePainter})
    pane->render(&img);
  const double ms = (double)t.nsecsElapsed() / 1e6;
  *cpu += _SsbThreadCpu() - c0;
  _ssbRendering = false;
  return ms;
}

// Paint events each pane takes and the GUI thread's CPU time in them.
struct _SsbPaints : QObject {
  explicit _SsbPaints(CTimelineWindow* w) {
    panes = {(QWidget*)w->ui.graphPainterData, (QWidget*)w->ui.graphPainterPower, (QWidget*)w->ui.timelinePainter};
    for (QWidget* p : panes) p->installEventFilter(this);
  }
  ~_SsbPaints() override {
    for (QWidget* p : panes) p->removeEventFilter(this);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint || _ssbRendering) return false;
    for (int i = 0; i < 3; ++i)
      if (o == panes[i]) {
        ++count[i];
        // The painter's own handler, timed here (the filter runs first).
        const double c0 = _SsbThreadCpu();
        static_cast<QWidget*>(o)->removeEventFilter(this);
        QCoreApplication::sendEvent(o, e);
        o->installEventFilter(this);
        cpu += _SsbThreadCpu() - c0;
        return true;
      }
    return false;
  }
  std::vector<QWidget*> panes;
  U64 count[3] = {0, 0, 0};
  double cpu = 0;
};

double _SsbMedian(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_TimelineWindowAtHighestRates(benchmark::State& state) {
  if (!_SsbSession()) {
    state.SkipWithError("the timeline program did not halt at main with sampling set up");
    return;
  }
  CTimelineWindow* w = CTimelineWindow::Instance();
  QDockWidget* dock = w ? qobject_cast<QDockWidget*>(w->parentWidget()) : nullptr;
  if (!dock) {
    state.SkipWithError("no timeline window");
    return;
  }
  dock->setFloating(true);
  dock->show();
  dock->resize(1920, 1080);
  (void)QTest::qWaitFor([w] { return w->IsVisible(); }, 10000);
  // The trace of a first second's run, read at the halt and fed to the
  // code pane by the window's own tick.
  benchapp::Run("Project.SetTraceSource", {QStringLiteral("Trace Buffer")});
  CDevice* d = _SsbDevice();
  if (!QTest::qWaitFor([d] { return d->IsTraceStarted(); }, 20000)) {
    state.SkipWithError("trace did not start");
    return;
  }
  benchapp::Run("Debug.Continue");
  QTest::qWait(1000);
  benchapp::Run("Debug.Halt");
  if (!_SsbWaitHalted() ||
      !QTest::qWaitFor([] { return !CInstTraceWindow::Existing()->IsUpdating(); }, 60000) ||
      !QTest::qWaitFor([] { return TL_GetReceivedTotal() >= ITRACE_GetInstCountToBlockEnd(0) + 1; }, 60000)) {
    state.SkipWithError("the trace was not fed to the timeline");
    return;
  }
  // The window's tick timed where it runs.
  QTimer* timer = w->UpdateTimer();
  QObject::disconnect(timer, &QTimer::timeout, w, nullptr);
  std::vector<double> ticks;
  const QMetaObject::Connection timed = QObject::connect(timer, &QTimer::timeout, w, [w, &ticks] {
    QElapsedTimer t;
    t.start();
    w->OnPeriodicUpdateTimeout();
    ticks.push_back((double)t.nsecsElapsed() / 1e6);
  });
  const int seconds = _SsbSeconds();
  QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    _SsbClearStores();
    _SsbDelivered got;
    const U64 data0 = _SsbDataStored(), power0 = _SsbPowerStored();
    ticks.clear();
    std::vector<double> repaints;
    double repaintCpu = 0;
    _SsbPaints paints(w);
    const double cpu0 = _SsbThreadCpu();
    const auto start = std::chrono::steady_clock::now();
    benchapp::Run("Debug.Continue");
    for (int k = 0; k < seconds * 4; ++k) {
      QTest::qWait(250);
      repaints.push_back(_SsbRepaint(w, img, &repaintCpu));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = _SsbThreadCpu() - cpu0 - repaintCpu;
    const double paintCpu = paints.cpu;
    const std::vector<double> tickMs = ticks;
    const _SsbShortfall running = _SsbShortBeforeStop(got, data0, power0);
    _SsbStopSampling();
    state.SetIterationTime(wall);
    double sum = 0;
    for (double t : tickMs) sum += t;
    state.counters["ticks"] = (double)tickMs.size();
    state.counters["tick_mean_ms"] = tickMs.empty() ? 0.0 : sum / (double)tickMs.size();
    state.counters["tick_max_ms"] = tickMs.empty() ? 0.0 : *std::max_element(tickMs.begin(), tickMs.end());
    state.counters["repaint3_median_ms"] = _SsbMedian(repaints);
    state.counters["repaint3_max_ms"] = repaints.empty() ? 0.0 : *std::max_element(repaints.begin(), repaints.end());
    state.counters["gui_busy_pct"] = 100.0 * cpu / wall;
    // Of it: the panes' own paint events (per second each, and their share).
    state.counters["paints_data_per_s"] = (double)paints.count[0] / wall;
    state.counters["paints_power_per_s"] = (double)paints.count[1] / wall;
    state.counters["paints_code_per_s"] = (double)paints.count[2] / wall;
    state.counters["paint_busy_pct"] = 100.0 * paintCpu / wall;
    state.counters["instructions"] = (double)TL_GetReceivedTotal();
    _SsbReport(state, got);
    state.counters["data_short_while_running"] = (double)running.data;
    state.counters["power_short_while_running"] = (double)running.power;
    _SsbRestartSampling();
  }
  QObject::disconnect(timed);
  QObject::connect(timer, &QTimer::timeout, w, &CTimelineWindow::OnPeriodicUpdateTimeout);
}
BENCHMARK(BM_TimelineWindowAtHighestRates)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchapp::RunWithMainWindow(argc, argv, ZELTA_BIN_DIR); }
