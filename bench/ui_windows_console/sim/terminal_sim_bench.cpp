// terminal_sim_bench.cpp: the terminal window of the program (the real main
// window and wiring) on the simulated Cortex-M3 while the termio program
// floods QVT channel 0 with 18-byte numbered lines, waiting while its ring
// is full, so that the window's reading sets the pace.
//   - bytes per second from the run until the last line is in the window,
//     and the GUI thread's share of that time (its CPU time over the wall
//     time);
//   - meanwhile, every 30 ms in turn: a key typed into the input line, the
//     view scrolled to the top, the window cleared; for each, the time from
//     the request until the GUI thread has carried it out (median and
//     longest).
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "common/bench_app.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "ui/windows/console/terminalwindow.h"

namespace {

const U32 kFloodMode = 0x4;  // the program's QVT flood

std::string TermioElf() { return testcommon::FirmwareFile("termio_cm3", ".elf"); }

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The termio program halted at main after Debug.Start.
bool HaltAtMain() {
  if (!benchapp::PrepareSimSession(CORE_ID_CORTEX_M3, TermioElf(), "VexoSim-CM3", false)) return false;
  CMainWindow* w = GetMainWindow();
  QSignalSpy complete(w, &CMainWindow::StartupComplete);
  benchapp::Run("Debug.Start");
  return QTest::qWaitFor([&] { return complete.count() >= 1 && GetDevice()->IsHalted(); }, 60000);
}

bool WriteU32(const char* symbol, U32 value) {
  const U64 at = testcommon::NmSymbol(TermioElf(), symbol);
  return at && CDeviceDataManager::Instance()->WriteMemValue(at, 4, &value, 0) == 0;
}

// The last line of the flood is in the window (the line or the one before
// the empty pending line).
bool HasLine(const CTerminalWindow* t, const QString& text) {
  const auto& lines = t->GetStore().lines;
  for (int i = std::max(0, (int)lines.size() - 2); i < (int)lines.size(); i++)
    if (lines[i]->text == text) return true;
  return false;
}

struct Latencies {
  std::mutex lock;
  std::vector<double> ms[3];  // typing, scrolling, Clear
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double Longest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void BM_TerminalQvtFlood(benchmark::State& state) {
  const U32 lines = (U32)state.range(0);
  if (!HaltAtMain()) {
    state.SkipWithError("no halt at main of the termio program on the simulated target");
    return;
  }
  APPVAR_Set(PREF_TERMINAL_DATA_LIMIT, 10000);  // KB: the flood stays below it
  benchapp::Run("Window.Show", {QStringLiteral("Terminal")});
  benchapp::Run("Project.SetQVT", {1});
  CTerminalWindow* t = CTerminalWindow::Existing();
  if (!t || !t->IsCapturingQVT() || !WriteU32("g_termio_mode", kFloodMode) || !WriteU32("g_flood_lines", lines)) {
    state.SkipWithError("terminal or program not ready");
    return;
  }
  const QString last = QStringLiteral("%1 flood line").arg(lines - 1, 6, 10, QLatin1Char('0'));
  for (auto _ : state) {
    t->Clear();
    Latencies lat;
    std::atomic<bool> seen{false}, probing{true};
    // Requests from another thread, as the user's input reaches the event
    // queue whatever the GUI thread is doing.
    std::thread user([&] {
      for (int k = 0; probing; k++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const auto posted = std::chrono::steady_clock::now();
        const int kind = k % 3;
        QMetaObject::invokeMethod(
            t,
            [&, kind, posted] {
              if (kind == 0) {
                QTest::keyClick(t->lineEdit, Qt::Key_X);
              } else if (kind == 1) {
                t->textViewer->scrollY->setValue(0);
              } else {
                if (HasLine(t, last)) seen = true;
                t->Clear();
              }
              const double ms =
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted).count();
              std::lock_guard<std::mutex> g(lat.lock);
              lat.ms[kind].push_back(ms);
            },
            Qt::QueuedConnection);
      }
    });
    const double cpu0 = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    benchapp::Run("Debug.Continue");
    const bool done = QTest::qWaitFor([&] { return seen || HasLine(t, last); }, 600000);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ThreadCpuSeconds() - cpu0;
    probing = false;
    user.join();
    QTest::qWait(50);  // the last requests
    benchapp::Run("Debug.Halt");
    (void)QTest::qWaitFor([] { return GetDevice()->IsHalted(); }, 10000);
    if (!done) {
      state.SkipWithError("the flood's last line did not arrive");
      return;
    }
    state.SetIterationTime(wall);
    state.counters["MB_per_s"] = lines * 18.0 / wall / 1e6;
    state.counters["gui_busy_pct"] = 100.0 * cpu / wall;
    std::lock_guard<std::mutex> g(lat.lock);
    const char* names[3] = {"typing", "scroll", "clear"};
    for (int k = 0; k < 3; k++) {
      state.counters[std::string(names[k]) + "_median_ms"] = Median(lat.ms[k]);
      state.counters[std::string(names[k]) + "_max_ms"] = Longest(lat.ms[k]);
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * lines * 18);
}
BENCHMARK(BM_TerminalQvtFlood)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchapp::RunWithMainWindow(argc, argv, ZELTA_BIN_DIR); }
