// search_bench.cpp: Find All over a generated tree of 2,000 source files
// (about 8 MB): a rare token and a token with 100,000 matches, with the
// peak memory of the process, the search's own peak above what the process
// held before it, and grep -rnF's time on the same tree as
// counters; then one page of scrolling through the 100,000-line results tab
// with its repaint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <sys/resource.h>

#include "ui/widgets/textviewer.h"
#include "ui/windows/search/findreplacedialog.h"
#include "ui/windows/search/findresultswindow.h"

namespace {

struct SEARCH_TREE {
  QTemporaryDir dir;
  QStringList files;
  SEARCH_TREE() {
    QProcess::execute(QStringLiteral("python3"),
                      {QStringLiteral(ZELTA_SOURCE_DIR "/bench/windows_search/gen_tree.py"), dir.path()});
    QDirIterator it(dir.path(), {QStringLiteral("*.c")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
  }
};

SEARCH_TREE& _Tree() {
  static SEARCH_TREE tree;
  return tree;
}

double _GrepMs(const QString& token) {
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(QStringLiteral("grep"), {QStringLiteral("-rnF"), token, _Tree().dir.path()});
  p.waitForFinished(60000);
  return double(t.elapsed());
}

double _PeakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// A field of /proc/self/status in MB ("VmRSS", "VmHWM"); 0 when unread.
double _StatusMb(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// Starts the process's resident high-water mark again from what it holds now.
void _ResetPeak() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

void _FindAll(benchmark::State& state, const char* token) {
  CFindResultsWindow* w = CFindResultsWindow::Instance();
  const QRegExp matcher = CFindReplaceDialog::BuildMatcher(QString::fromLatin1(token), true, false, false, false);
  const QStringList& files = _Tree().files;  // generated before the timing
  int found = 0;
  w->Clear();
  const double before = _StatusMb("VmRSS");
  _ResetPeak();
  for (auto _ : state) {
    w->Clear();
    w->AddResultsTab(QString::fromLatin1(token), QStringLiteral("Find all"), true);
    found = CFindReplaceDialog::FindAllInDocuments(matcher, files, false, true);
    w->FinishResults();
  }
  state.counters["matches"] = found;
  state.counters["files"] = _Tree().files.size();
  state.counters["peak_MB"] = _PeakMb();
  // What the search itself holds at its highest, above what the process held
  // before it (the application, its windows and the list of files).
  state.counters["rss_before_MB"] = before;
  state.counters["search_peak_MB"] = _StatusMb("VmHWM") - before;
  state.counters["grep_ms"] = _GrepMs(QString::fromLatin1(token));
}

void BM_FindAllRareToken(benchmark::State& state) { _FindAll(state, "zq_rare_token"); }
void BM_FindAllCommonToken(benchmark::State& state) { _FindAll(state, "tick"); }

// One page down through the 100,000-line tab and the viewer painted.
void BM_ResultsTabPageRepaint(benchmark::State& state) {
  CFindResultsWindow* w = CFindResultsWindow::Instance();
  if (w->GetTextLineCnt() < 100000) {
    w->Clear();
    w->AddResultsTab(QStringLiteral("tick"), QStringLiteral("Find all"), true);
    CFindReplaceDialog::FindAllInDocuments(CFindReplaceDialog::BuildMatcher(QStringLiteral("tick"), true, false, false,
                                                                            false),
                                           _Tree().files, false, true);
    w->FinishResults();
  }
  w->resize(900, 700);
  w->show();
  QApplication::processEvents();
  CTextViewer* v = w->GetViewer();
  v->UpdateScrollBars();
  if (!v->canvas->isVisible() || v->canvas->height() < 100) state.SkipWithError("the viewer is not shown");
  for (auto _ : state) {
    QScrollBar* bar = v->scrollY;
    bar->setValue(bar->value() + bar->pageStep() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
    v->canvas->repaint();
  }
  state.counters["lines"] = w->GetTextLineCnt();
  state.counters["rows_per_page"] = v->GetVisibleLineCount();
}

}  // namespace

BENCHMARK(BM_FindAllRareToken)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindAllCommonToken)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ResultsTabPageRepaint)->Unit(benchmark::kMillisecond);
