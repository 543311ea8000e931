// quickfind_functions_bench.cpp: the quick find popup in Function mode over
// the generated program of 20,000 functions: the time of each keystroke of
// "init" (the filter and order of the match list and the current match),
// beside arm-none-eabi-nm piped into grep -i over the same file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <string>

#include "elf/parser/elf_api.h"
#include "proginfo/proginfo.h"
#include "ui/windows/search/quickfind.h"

namespace {

const QString kQfProgram = QStringLiteral(ZELTA_BINARY_DIR "/bench/windows_core/gen_20000.elf");

bool _QfProgramOpen() {
  static int state = -1;
  if (state < 0) state = QFile::exists(kQfProgram) && ELF_Open(kQfProgram) == 0 ? 1 : 0;
  return state == 1;
}

void BM_QuickFindFunctionKeystroke(benchmark::State& state) {
  if (!_QfProgramOpen()) return state.SkipWithError("gen_20000.elf missing (arm-none-eabi-gcc)");
  const QString text = QStringLiteral("init");
  const int keys = static_cast<int>(state.range(0));
  int rows = 0, functions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* popup = new CQuickFindWidget(nullptr, QFM_FUNCTION);
    popup->show();
    popup->lineEdit->setText(text.left(keys - 1));
    QApplication::processEvents();
    state.ResumeTiming();
    popup->lineEdit->setText(text.left(keys));
    state.PauseTiming();
    rows = popup->completionModel->rowCount();
    functions = static_cast<int>(popup->candidates.size());
    popup->close();
    delete popup;
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["functions"] = functions;
  state.counters["matches"] = rows;
}

// The same names listed by the toolchain and filtered by grep.
void BM_QuickFindFunctionNmGrep(benchmark::State& state) {
  if (!QFile::exists(kQfProgram)) return state.SkipWithError("gen_20000.elf missing");
  const QString command = QStringLiteral("arm-none-eabi-nm '%1' | grep -i init").arg(kQfProgram);
  for (auto _ : state) {
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(60000);
    benchmark::DoNotOptimize(p.readAllStandardOutput());
  }
}

}  // namespace

BENCHMARK(BM_QuickFindFunctionKeystroke)->DenseRange(1, 4)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QuickFindFunctionNmGrep)->Unit(benchmark::kMillisecond)->Iterations(5);
