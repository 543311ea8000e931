// device_bench.cpp: round trip of a trivial device job (post, run on the
// device thread, deliver to a listener on this thread) beside a Qt queued
// call to a QThread and back; the drain of 10,000 log events by the worker;
// a PROBEAPI_ call beside a direct call into the simulated library.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <vector>

#include "device/devevt.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "device/probelib.h"
#include "foundation/app/appenv.h"

namespace {

// Compares the cost of the device layer's channels with bare equivalents: a job's round trip with
// two Qt queued calls, and a PROBEAPI_ call with the library function behind a plain pointer. The
// listener registers itself on construction and counts deliveries; the benchmarks take a target
// from its counters, post work, and process events until the target is reached. main has to load
// the probe library before the benchmarks run, because the direct call looks its function up in
// that handle.
struct DoneListener : CDeviceEventListener {
  DoneListener() { DEVEVT_AddListener(this); }
  int Done = 0;
  int Logs = 0;
  void OnDeviceResetExecStateDone() override { Done++; }
  void OnDeviceLogMsg(const char*, U32) override { Logs++; }
};

// Sorts the caller's samples in place. With 200 samples the median is element 100 and the 99th
// percentile element 198; the index stays below the size for any sample count but zero, which
// returns early.
void _Percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[(size_t)((double)us.size() * 0.99)];
  state.counters["jobs_per_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_DeviceJobRoundTrip(benchmark::State& state) {
  DEVEVT_ResetRing();
  CDevice dev(true);
  CDeviceEventWorker worker;
  DoneListener l;
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    // The target is relative to the count so far, because the listener lives through all
    // iterations. The wait below polls without sleeping, so no timer granularity enters the
    // sample.
    const int target = l.Done + 1;
    DEVICE_JOB j{};
    j.JobType = JT_RESET_EXEC_STATE;
    dev.ScheduleJob(&j, 3);
    while (l.Done < target) QCoreApplication::processEvents(QEventLoop::AllEvents);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  _Percentiles(state, us);
}
BENCHMARK(BM_DeviceJobRoundTrip)->UseRealTime();

class Echo : public QObject {
 public:
  std::atomic<int>* Done = nullptr;
  QObject* Home = nullptr;
  void Ping() {
    // Ping runs on the second thread, while Home lives on the benchmark's thread, so the increment
    // is queued back there. The lambda copies the pointer and does not touch the Echo object.
    QMetaObject::invokeMethod(Home, [d = Done] { d->fetch_add(1); }, Qt::QueuedConnection);
  }
};

void BM_QtQueuedRoundTrip(benchmark::State& state) {
  QThread thread;
  Echo echo;
  QObject home;
  std::atomic<int> done{0};
  echo.Done = &done;
  echo.Home = &home;
  // The move makes queued calls with echo as context run on the second thread; without it both
  // hops would stay on this one.
  echo.moveToThread(&thread);
  thread.start();
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const int target = done.load() + 1;
    QMetaObject::invokeMethod(&echo, [&echo] { echo.Ping(); }, Qt::QueuedConnection);
    while (done.load() < target) QCoreApplication::processEvents(QEventLoop::AllEvents);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  // The thread must have ended before the objects it uses leave scope, and a QThread must not be
  // destroyed while it runs.
  thread.quit();
  thread.wait();
  _Percentiles(state, us);
}
BENCHMARK(BM_QtQueuedRoundTrip)->UseRealTime();

void BM_DrainTenThousandLogEvents(benchmark::State& state) {
  DEVEVT_ResetRing();
  CDeviceEventWorker worker;
  DoneListener l;
  for (auto _ : state) {
    const int target = l.Logs + 10000;
    // A refused post is retried after processing events, which gives the worker a chance to make
    // room. Posting therefore overlaps with draining, and the figure covers both.
    for (int i = 0; i < 10000; i++) {
      char text[32];
      snprintf(text, sizeof text, "log line %d", i);
      while (DEVEVT_PostLogMsg(text, 0x1041) != 0) QCoreApplication::processEvents();
    }
    while (l.Logs < target) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}
BENCHMARK(BM_DrainTenThousandLogEvents)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProbeApiCall(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(PROBEAPI_IsHalted());
}
BENCHMARK(BM_ProbeApiCall);

void BM_DirectLibraryCall(benchmark::State& state) {
  // Looked up once outside the loop, so that only the call through the pointer is timed.
  auto fn = reinterpret_cast<int (*)()>(dlsym(PROBELIB_GetHandle(), "VEXO_IsHalted"));
  if (!fn) {
    state.SkipWithError("library not loaded");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(fn());
}
BENCHMARK(BM_DirectLibraryCall);

}  // namespace

void _Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qInstallMessageHandler(&_Quiet);  // the refused posts of the drain warn
  // Has to be the thread that runs the benchmarks, since they process the events themselves.
  APP_GuiThreadId = QThread::currentThreadId();
  PROBELIB_ResetForTest(ZELTA_BINARY_DIR "/bin");
  PROBELIB_LoadOptional();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
