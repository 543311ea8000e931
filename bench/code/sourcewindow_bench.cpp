// sourcewindow_bench.cpp: the source window over a generated 20,000-line C
// file compiled for Cortex-M3 at -O0 (every statement line has code):
// opening it to the first painted view beside a plain text editor given the
// same text and painted once; a page step with the side-bar updates; Expand
// All; a key typed in the middle of the file to the repaint, the first one
// (the edit buffer made) and later ones; a halt in the generated file while another
// document is shown, to the program counter's line painted; new
// instruction information told, the rows refreshed in place beside the
// documents reopened.
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <string>

#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instcache.h"
#include "core/instwalk.h"
#include "elf/parser/elf_api.h"
#include "elf/parser/elf_services.h"
#include "foundation/app/msgcatalog.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"
#include "ui/framework/framework.h"
#include "ui/widgets/widgets_hooks.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/code/sourcewindow.h"

#include "bench_program.h"

namespace {

const std::string kProgram = ZELTA_BINARY_DIR "/bench/code/src20k/src20k.elf";
const QString kSource = ZELTA_BINARY_DIR "/bench/code/src20k/src20k.c";

bool _Open() { return benchprog::BENCH_OpenProgram(kProgram); }

CSourceWindow* _Window() {
  CSourceWindow* w = CSourceWindow::Instance();
  if (!w->isVisible()) {
    w->resize(1000, 700);
    w->show();
    QApplication::processEvents();
  }
  return w;
}

bool _Ready(benchmark::State& state) {
  if (_Open()) return true;
  state.SkipWithError("fixture missing (build the sourcewindow_bench target with arm-none-eabi-gcc)");
  return false;
}

void _Paint(CSourceWindow* w) {
  w->GetTextEditor()->Canvas()->repaint();
  w->GetSideBar()->repaint();
}

void BM_OpenToFirstPaint(benchmark::State& state) {
  if (!_Ready(state)) return;
  CSourceWindow* w = _Window();
  for (auto _ : state) {
    w->CloseAll();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    w->Open(kSource, DOC_OPEN_SHOW);
    _Paint(w);
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
  }
  state.counters["rows"] = w->GetTextEditor()->GetRowCount();
}
BENCHMARK(BM_OpenToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(10));

void BM_PlainTextEditSetTextAndPaint(benchmark::State& state) {
  QFile f(kSource);
  if (!f.open(QIODevice::ReadOnly)) {
    state.SkipWithError("fixture missing");
    return;
  }
  const QString text = QString::fromUtf8(f.readAll());
  QPlainTextEdit edit;
  edit.resize(1000, 700);
  edit.show();
  for (auto _ : state) {
    edit.clear();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    edit.setPlainText(text);
    edit.viewport()->repaint();
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_PlainTextEditSetTextAndPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(10));

void BM_PageStepWithSideBar(benchmark::State& state) {
  if (!_Ready(state)) return;
  CSourceWindow* w = _Window();
  w->CloseAll();
  w->Open(kSource, DOC_OPEN_SHOW);
  QScrollBar* bar = w->verticalScrollBar;
  int marked = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    int v = bar->value() + bar->pageStep();
    if (v > bar->maximum()) v = 0;
    bar->setValue(v);  // the side bar follows through the value signal
    _Paint(w);
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
    marked = w->GetSideBar()->GetRowRanges().size();
  }
  state.counters["rows_with_code"] = marked;
}
BENCHMARK(BM_PageStepWithSideBar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(300));

void BM_ExpandAll(benchmark::State& state) {
  if (!_Ready(state)) return;
  CSourceWindow* w = _Window();
  for (auto _ : state) {
    w->CloseAll();
    w->Open(kSource, DOC_OPEN_SHOW);
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    w->OnActionExpandAllLinesTriggered();
    _Paint(w);
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
    state.counters["rows"] = w->GetTextEditor()->GetRowCount();
  }
  w->CollapseAll(true);
}
BENCHMARK(BM_ExpandAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(3));

// New instruction information told while the generated file is shown, with
// two lines expanded: the rows brought in line in place (the window's
// handler), beside the reopen of every document (read from disk, decoded
// and laid out again), each to the repaint.
void _InstInfoUpdated(benchmark::State& state, bool reopen) {
  if (!_Ready(state)) return;
  CSourceWindow* w = _Window();
  w->CloseAll();
  w->Open(kSource, DOC_OPEN_SHOW);
  const U32 no = w->GetActiveFile().fileNo;
  const QList<CSrcLoc> expanded = {CSrcLoc(no, 10003), CSrcLoc(no, 10005)};
  for (auto _ : state) {
    // The reopen forgets the expanded lines: each pass starts with them.
    if (!w->GetTextEditor()->IsLineExpanded(expanded.first())) {
      w->GetTextEditor()->RequestLineExpansions(expanded);
      w->verticalScrollBar->setValue(9990);
      w->SetCursorTextPos(QPoint(4, 10000));
      _Paint(w);
    }
    QElapsedTimer t;
    t.start();
    if (reopen) w->ReopenAllDocs();
    else w->OnInstCacheUpdated();
    _Paint(w);
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
  }
  state.counters["rows"] = w->GetTextEditor()->GetRowCount();
  w->CollapseAll(true);
  w->CloseAll();
}
void BM_InstInfoUpdatedInPlace(benchmark::State& state) { _InstInfoUpdated(state, false); }
void BM_InstInfoUpdatedByReopen(benchmark::State& state) { _InstInfoUpdated(state, true); }
BENCHMARK(BM_InstInfoUpdatedInPlace)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(20));
BENCHMARK(BM_InstInfoUpdatedByReopen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(20));

// One key typed at the cursor, to the repaint; seconds.
double _TypeToRepaint(CSourceWindow* w) {
  QElapsedTimer t;
  t.start();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  w->GetTextEditor()->OnKeyPressed(&key);
  _Paint(w);
  return t.nsecsElapsed() / 1e9;
}

// Closes every document, edited ones unsaved.
void _CloseUnsaved(CSourceWindow* w) {
  w->GetTextEditor()->CloseAllDocuments();
  w->ResetFileSaveStates();
  w->CloseAll();
}

void BM_KeyInTheMiddleToRepaint(benchmark::State& state) {
  if (!_Ready(state)) return;
  CSourceWindow* w = _Window();
  w->CloseAll();
  w->Open(kSource, DOC_OPEN_SHOW);
  w->verticalScrollBar->setValue(9990);
  w->SetCursorTextPos(QPoint(4, 10000));
  for (auto _ : state) {
    state.SetIterationTime(_TypeToRepaint(w));
  }
  _CloseUnsaved(w);
}
BENCHMARK(BM_KeyInTheMiddleToRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(50));

// The first key typed into a document just opened: the edit buffer is made
// (it holds the lines around the key, whatever the file's size), the key
// applied and the rows updated, to the repaint.
void BM_FirstKeyInTheMiddleToRepaint(benchmark::State& state) {
  if (!_Ready(state)) return;
  CSourceWindow* w = _Window();
  for (auto _ : state) {
    _CloseUnsaved(w);
    w->Open(kSource, DOC_OPEN_SHOW);
    w->verticalScrollBar->setValue(9990);
    w->SetCursorTextPos(QPoint(4, 10000));
    QApplication::processEvents();
    state.SetIterationTime(_TypeToRepaint(w));
  }
  _CloseUnsaved(w);
}
BENCHMARK(BM_FirstKeyInTheMiddleToRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(10));

// A halt at a line deep in the generated file while another document is
// shown: the tab switch, the reload, the scroll and the marks, to the paint.
void BM_HaltInAnotherFileToPcShown(benchmark::State& state) {
  if (!_Ready(state)) return;
  CSourceWindow* w = _Window();
  QTemporaryDir dir;
  const QString other = dir.filePath("other.c");
  QFile f(other);
  if (!f.open(QIODevice::WriteOnly)) return;
  f.write("int other;\n");
  f.close();
  const U32 no = static_cast<U32>(ELF_GetFileNo(kSource));
  const U64 pc = ELF_GetSrcLineAddr(CSrcLoc(no, 15003));
  if (pc == ~0ull) {
    state.SkipWithError("line 15003 has no code");
    return;
  }
  w->CloseAll();
  w->Open(kSource, DOC_OPEN_BACKGROUND);
  w->Open(other, DOC_OPEN_SHOW);
  for (auto _ : state) {
    w->Open(other, DOC_OPEN_SHOW);
    w->ClearPC();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    w->Update(pc, 0);
    _Paint(w);
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
  }
  state.counters["pc_row"] = w->GetPcTextPos().y();
  w->ClearPC();
  w->CloseAll();
}
BENCHMARK(BM_HaltInAnotherFileToPcShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(20));

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);
  MSG_Init();
  WIDGETS_SetServices(FRAMEWORK_WidgetsServices());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
