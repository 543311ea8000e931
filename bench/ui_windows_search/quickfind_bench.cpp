// quickfind_bench.cpp: the quick find popup in Text mode over a document of
// 50,000 lines: the time of each keystroke of "tick" (the search, the
// match list and the current match selected in the editor).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include "ui/windows/code/sourceeditor.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/search/quickfind.h"

namespace {

struct QUICK_DOCUMENT {
  QTemporaryDir dir;
  QString path;
  QUICK_DOCUMENT() {
    path = dir.filePath(QStringLiteral("big.c"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return;
    for (int i = 0; i < 50000; ++i)
      f.write(QStringLiteral("    static int value_%1 = tick * %2; /* state %3 */\n").arg(i).arg(i % 97).arg(i % 13).toUtf8());
  }
};

void BM_QuickFindTextKeystroke(benchmark::State& state) {
  static QUICK_DOCUMENT doc;
  CSourceWindow* source = CSourceWindow::Instance();
  source->resize(900, 600);
  source->show();
  source->Open(doc.path);
  QApplication::processEvents();
  const QString text = QStringLiteral("tick");
  const int keys = static_cast<int>(state.range(0));
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* popup = new CQuickFindWidget(source->GetTextEditor(), QFM_TEXT);
    popup->show();
    popup->lineEdit->setText(text.left(keys - 1));
    QApplication::processEvents();
    state.ResumeTiming();
    popup->lineEdit->setText(text.left(keys));
    state.PauseTiming();
    rows = popup->completionModel->rowCount();
    popup->close();
    delete popup;
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["matches"] = rows;
}

}  // namespace

BENCHMARK(BM_QuickFindTextKeystroke)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(5);
