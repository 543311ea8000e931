// The instruction trace window over a store of 10 million instructions: a
// run of the demo firmware from its reset, recorded once with gdb's stepi on
// QEMU and replayed until the store holds 10 million (one block per replay,
// as one read per halt). Figures:
// - the layout rebuilt from the store, beside a bare pass over the addresses
//   that only looks up the function of each one;
// - canvas grabs at 100 positions over the expanded trace, beside a
//   QListView with uniform item sizes over a 10-million-row model showing
//   the same row texts;
// - Find Next from the newest row through every row without a match;
//   Find All of an address shown on about 100,000 rows;
// - the CSV export of a million rows.
// The python3 peers (re.search over the row texts, csv.writer of the rows)
// run from bench/windows_trace/peers.py on the files the export benchmark
// leaves in the temporary folder it names.
// The quick form (bench_quick.h) records 1,500 steps, fills the store with a
// million instructions, exports 100,000 rows and keeps no file.
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QListView>
#include <QMutexLocker>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"
#include "trace/itrace.h"
#include "ui/widgets/style.h"
#include "ui/windows/trace/itview.h"
#include "ui/windows/trace/tfind.h"
#include "ui/windows/trace/trace_hooks.h"
#include "ui/windows/trace/tracefind.h"
#include "ui/windows/trace/tracewindow.h"

namespace {

const U64 _twBenchInsts = benchquick::Pick<U64>(10000000, 1000000);
const int _twBenchSteps = benchquick::Pick(8000, 1500);
const int _twBenchExportRows = benchquick::Pick(1000000, 100000);

// The demo's run from the reset: the PCs of 8,000 stepi on QEMU, newest first.
const std::vector<U64>& TwRecordedRun() {
  static std::vector<U64> run;
  if (!run.empty()) return run;
  const std::string elf = testcommon::FirmwareFile("demo_cm3_O0_dw5", ".elf");
  const std::vector<std::string> qemu = {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor", "none",
                                         "-serial", "none", "-nodefaults", "-kernel", elf};
  const std::string body =
      "set pagination off\nset $i = 0\nwhile $i < " + std::to_string(_twBenchSteps) +
      "\nprintf \"PC %x\\n\", $pc\nstepi\nset $i = $i + 1\nend\n";
  for (const std::string& l : testcommon::GdbOnQemu(qemu, elf, body, 600))
    if (l.rfind("PC ", 0) == 0) run.push_back(strtoull(l.c_str() + 3, nullptr, 16));
  std::reverse(run.begin(), run.end());
  return run;
}

struct TwBench {
  std::unique_ptr<CDevice> device;
  std::unique_ptr<CInstTraceWindow> window;
  QTemporaryDir dir;
  QString findAllText;  // an address shown on about 100,000 rows
  bool ok = false;
};

// The program, the device (the trace buffer as the source, so the window
// shows its rows), the store filled, the window built and shown.
TwBench& TwSetUp() {
  // Never destroyed: a window must not outlive the application object,
  // which main's scope ends before the program's statics go.
  static TwBench& b = *new TwBench;
  if (b.window) return b;
  const std::string elf = testcommon::FirmwareFile("demo_cm3_O0_dw5", ".elf");
  {
    QMutexLocker lock(&ProgramInfoMutex);
    if (ELF_Open(QString::fromStdString(elf)) != 0) return b;
  }
  const std::vector<U64>& run = TwRecordedRun();
  if (run.size() < 1000) return b;
  b.device.reset(new CDevice(false));
  b.device->UpdateHWCapabilityFlags();
  APPVAR_Set(VAR_TRACE_SOURCE, 2);
  APPVAR_Set(VAR_TRACE_MAX_INST_CNT, (I64)_twBenchInsts);
  ITRACE_Init();
  ITRACE_SetLimit(_twBenchInsts);
  for (U64 stored = 0; stored < _twBenchInsts;) {
    const U64 n = std::min<U64>(run.size(), _twBenchInsts - stored);
    U64 dropped = 0;
    ITRACE_AddInsts(n, run.data(), 0, nullptr, true, false, 2, &dropped);
    stored += n;
  }
  std::map<U64, U64> counts;
  for (U64 a : run) counts[a]++;
  const U64 reps = _twBenchInsts / run.size();
  U64 best = 0, bestDiff = ~0ull;
  for (const auto& c : counts) {
    const U64 rows = c.second * reps, diff = rows > 100000 ? rows - 100000 : 100000 - rows;
    if (diff < bestDiff) {
      bestDiff = diff;
      best = c.first;
    }
  }
  b.findAllText = QStringLiteral("%1").arg(best, 8, 16, QLatin1Char('0')).toUpper();
  b.window.reset(new CInstTraceWindow(nullptr));
  QFont app = GUI_GetFont(FONT_APP), code = GUI_GetFont(FONT_ASM_CODE);
  b.window->SetFont(FONT_APP, app);
  b.window->SetFont(FONT_ASM_CODE, code);
  b.window->resize(900, 700);
  b.window->show();
  QApplication::processEvents();
  b.window->ProcessTraceBuffer();
  b.window->ExpandAll();
  QApplication::processEvents();
  b.ok = ITVIEW_GetInstCount() > 0;
  return b;
}

void BM_TraceLayoutRebuild(benchmark::State& state) {
  TwBench& b = TwSetUp();
  if (!b.ok) return state.SkipWithError("no recorded run (QEMU, gdb-multiarch or the demo fixture missing)");
  for (auto _ : state) {
    b.window->Clear();
    b.window->ProcessTraceBuffer();
  }
  state.counters["rows"] = ITVIEW_GetInstCount();
  state.counters["sections"] = ITVIEW_GetSectionCount();
  b.window->ExpandAll();
}
BENCHMARK(BM_TraceLayoutRebuild)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(3));

// The least a layout pass must do: the function of each address, looked up
// only when the address leaves the current function's range.
void BM_TraceBareFunctionPass(benchmark::State& state) {
  TwBench& b = TwSetUp();
  if (!b.ok) return state.SkipWithError("no recorded run");
  const ITVIEW_PROGRAM& prog = ITVIEW_GetProgram();
  for (auto _ : state) {
    U64 start = 1, size = 0, changes = 0;
    const U64 n = ITRACE_InstCount();
    for (U64 i = 0; i < n; ++i) {
      const U64 a = ITRACE_GetInst(i);
      if (a - start < size) continue;
      const ITVIEW_FUNC f = prog.funcAt(a);
      prog.funcRange(f, &start, &size);
      ++changes;
    }
    benchmark::DoNotOptimize(changes);
  }
}
BENCHMARK(BM_TraceBareFunctionPass)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(3));

// Grabs at 100 positions spread over the trace; median and maximum.
void BM_TraceCanvasGrabs(benchmark::State& state) {
  TwBench& b = TwSetUp();
  if (!b.ok) return state.SkipWithError("no recorded run");
  QScrollBar* bar = b.window->VerticalBar();
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    for (int i = 0; i < 100; ++i) {
      bar->setValue((int)((I64)bar->maximum() * i / 99));
      QElapsedTimer t;
      t.start();
      const QPixmap p = b.window->Canvas()->grab();
      ms.push_back(t.nsecsElapsed() / 1e6);
      benchmark::DoNotOptimize(p.cacheKey());
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_TraceCanvasGrabs)->Unit(benchmark::kMillisecond)->Iterations(1);

// A list model of the layout's rows with the window's row texts.
class TwRowModel : public QAbstractListModel {
 public:
  explicit TwRowModel(CInstTraceWindow* w) : window(w) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : ITVIEW_GetInstCount();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return QVariant();
    const I64 k = ITVIEW_GetInstCount() - 1 - index.row();
    const I32 s = ITVIEW_FindSection(k, true);
    return window->GetRowText(TRIPLE{s, (I32)(k - ITVIEW_GetSectionFirstInst(s)), 0});
  }
  CInstTraceWindow* window;
};

void BM_ListViewGrabs(benchmark::State& state) {
  TwBench& b = TwSetUp();
  if (!b.ok) return state.SkipWithError("no recorded run");
  TwRowModel model(b.window.get());
  QListView view;
  view.setUniformItemSizes(true);
  view.setFont(GUI_GetFont(FONT_ASM_CODE));
  view.setModel(&model);
  view.resize(b.window->Canvas()->size());
  view.show();
  QApplication::processEvents();
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    for (int i = 0; i < 100; ++i) {
      view.scrollTo(model.index((int)((I64)(model.rowCount() - 1) * i / 99), 0));
      QElapsedTimer t;
      t.start();
      const QPixmap p = view.viewport()->grab();
      ms.push_back(t.nsecsElapsed() / 1e6);
      benchmark::DoNotOptimize(p.cacheKey());
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_ListViewGrabs)->Unit(benchmark::kMillisecond)->Iterations(1);

CFindInTraceDialog* TwFind(const QString& text, int mask) {
  CFindInTraceDialog* find = CFindInTraceDialog::Instance();
  find->checkBoxUseRegexp->setChecked(false);
  find->checkBoxUseWildcards->setChecked(false);
  find->checkBoxMatchWholeWord->setChecked(false);
  find->checkBoxMatchCase->setChecked(false);
  find->SetLookInMask(mask);
  find->SetSearchText(text);
  return find;
}

void BM_TraceFindNextWithoutMatch(benchmark::State& state) {
  TwBench& b = TwSetUp();
  if (!b.ok) return state.SkipWithError("no recorded run");
  CFindInTraceDialog* find = TwFind(QStringLiteral("no such text"), TFIND_LOOK_ADDR | TFIND_LOOK_ENCODING |
                                                                      TFIND_LOOK_ASM | TFIND_LOOK_SOURCE |
                                                                      TFIND_LOOK_HEADER);
  for (auto _ : state) {
    TRIPLE p{ITVIEW_GetSectionCount() - 1, -1, 0};  // from the oldest header down through every row
    benchmark::DoNotOptimize(find->Find(QString(), &p));
  }
  state.counters["rows"] = ITVIEW_GetInstCount();
}
BENCHMARK(BM_TraceFindNextWithoutMatch)->Unit(benchmark::kMillisecond)->Iterations(1);

int _twResults = 0;
void _TwCountResult(const QString&, I32, I32, I32, I32, const QString&, I32, I32) { ++_twResults; }

void BM_TraceFindAll(benchmark::State& state) {
  TwBench& b = TwSetUp();
  if (!b.ok) return state.SkipWithError("no recorded run");
  TRACEWIN_SERVICES services = TRACEWIN_GetServices() ? *TRACEWIN_GetServices() : TRACEWIN_SERVICES{};
  services.addTraceResult = _TwCountResult;
  const TRACEWIN_SERVICES* saved = TRACEWIN_GetServices();
  TRACEWIN_SetServices(&services);
  CFindInTraceDialog* find = TwFind(b.findAllText, TFIND_LOOK_ADDR);
  for (auto _ : state) {
    _twResults = 0;
    find->FindAll();
  }
  TRACEWIN_SetServices(saved);
  state.counters["matches"] = _twResults;
}
BENCHMARK(BM_TraceFindAll)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TraceExportMillionRows(benchmark::State& state) {
  TwBench& b = TwSetUp();
  if (!b.ok) return state.SkipWithError("no recorded run");
  b.dir.setAutoRemove(false);
  const QString path = b.dir.filePath(QStringLiteral("trace_1m.csv"));
  for (auto _ : state) benchmark::DoNotOptimize(b.window->ExportTrace(path, _twBenchExportRows));
  // The quick form's file is of no use to the peers.
  if (benchquick::On()) b.dir.remove();
  else state.SetLabel(path.toStdString());
}
BENCHMARK(BM_TraceExportMillionRows)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
