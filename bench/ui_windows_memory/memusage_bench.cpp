// The memory usage window on a generated program of 200,000 sized objects
// and functions: Init (sections and symbols into the memory map, sorted,
// merged and laid out) beside nm -S -n on the same file, and one frame of
// zooming and of panning (layout of the visible range and its repaint).
// The quick form (bench_quick.h) generates 20,000.
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>

#include "proginfo/proginfo.h"
#include "ui/widgets/style.h"
#include "ui/windows/memory/memusage.h"

namespace {

const int _muBenchSymbols = benchquick::Pick(200000, 20000);

// A linked ARM program: half of the symbols are 4-byte objects in .data,
// half 2-byte functions in .text. Empty when the tools are missing.
std::string MuBenchElf() {
  static QTemporaryDir dir;
  static std::string path;
  if (!path.empty()) return path;
  const QString source = dir.filePath("many.s"), object = dir.filePath("many.o"), elf = dir.filePath("many.elf");
  QFile f(source);
  if (!f.open(QIODevice::WriteOnly)) return std::string();
  QByteArray text = "\t.syntax unified\n\t.thumb\n\t.text\n";
  for (int i = 0; i < _muBenchSymbols / 2; i++)
    text += "\t.globl f" + QByteArray::number(i) + "\n\t.type f" + QByteArray::number(i) + ", %function\nf" +
            QByteArray::number(i) + ":\n\tnop\n\t.size f" + QByteArray::number(i) + ", 2\n";
  text += "\t.data\n";
  for (int i = 0; i < _muBenchSymbols / 2; i++)
    text += "\t.globl d" + QByteArray::number(i) + "\n\t.type d" + QByteArray::number(i) + ", %object\nd" +
            QByteArray::number(i) + ":\n\t.word " + QByteArray::number(i) + "\n\t.size d" + QByteArray::number(i) +
            ", 4\n";
  f.write(text);
  f.close();
  const std::string as = "arm-none-eabi-as -mcpu=cortex-m3 -o " + object.toStdString() + " " + source.toStdString();
  const std::string ld = "arm-none-eabi-ld -Ttext=0x08000000 -Tdata=0x20000000 -e 0x08000000 -o " + elf.toStdString() +
                         " " + object.toStdString();
  if (std::system(as.c_str()) != 0 || std::system(ld.c_str()) != 0) return std::string();
  path = elf.toStdString();
  return path;
}

std::unique_ptr<CMemoryUsageWindow> MuBenchWindow() {
  std::unique_ptr<CMemoryUsageWindow> w(new CMemoryUsageWindow(nullptr));
  w->resize(700, 900);
  w->canvasWidget->setFixedSize(600, 800);
  w->show();
  QFont font = GUI_GetFont(FONT_APP);
  w->SetFont(0, font);
  QApplication::processEvents();
  return w;
}

void BM_MemUsageInit200k(benchmark::State& state) {
  const std::string elf = MuBenchElf();
  if (elf.empty() || ELF_Open(QString::fromStdString(elf)) != 0) {
    state.SkipWithError("no generated program (arm-none-eabi-as, -ld)");
    return;
  }
  std::unique_ptr<CMemoryUsageWindow> w = MuBenchWindow();
  for (auto _ : state) w->Init();
  state.counters["symbols"] = MEMMAP_GetNumRegions(REGION_TYPE_SYMBOL);
}
BENCHMARK(BM_MemUsageInit200k)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(3));

void BM_NmSorted200k(benchmark::State& state) {
  const std::string elf = MuBenchElf();
  if (elf.empty()) {
    state.SkipWithError("no generated program");
    return;
  }
  const std::string cmd = "arm-none-eabi-nm -S -n " + elf + " > /dev/null";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(cmd.c_str()));
}
BENCHMARK(BM_NmSorted200k)->Unit(benchmark::kMillisecond)->Iterations(benchquick::Iterations(3));

// One zoom step (in, then out again) with the repaint of the canvas.
void BM_MemUsageZoomFrame(benchmark::State& state) {
  const std::string elf = MuBenchElf();
  if (elf.empty() || ELF_Open(QString::fromStdString(elf)) != 0) {
    state.SkipWithError("no generated program");
    return;
  }
  std::unique_ptr<CMemoryUsageWindow> w = MuBenchWindow();
  w->Init();
  const int base = w->zoomSlider->value();
  int step = 0;
  for (auto _ : state) {
    const int v = base - (step++ % 12) * w->zoomSlider->singleStep();
    w->zoomSlider->setValue(v < 0 ? 0 : v);
    w->canvasWidget->repaint();
  }
}
BENCHMARK(BM_MemUsageZoomFrame)->Unit(benchmark::kMillisecond);

// One pan step of a tenth of the view with the repaint.
void BM_MemUsagePanFrame(benchmark::State& state) {
  const std::string elf = MuBenchElf();
  if (elf.empty() || ELF_Open(QString::fromStdString(elf)) != 0) {
    state.SkipWithError("no generated program");
    return;
  }
  std::unique_ptr<CMemoryUsageWindow> w = MuBenchWindow();
  w->Init();
  w->zoomSlider->setValue(w->zoomSlider->value() / 2);
  QScrollBar* bar = w->verticalScrollBar;
  int direction = 1;
  for (auto _ : state) {
    int v = bar->value() + direction * (bar->pageStep() / 10 + 1);
    if (v > bar->maximum() || v < bar->minimum()) {
      direction = -direction;
      v = bar->value() + direction * (bar->pageStep() / 10 + 1);
    }
    bar->setValue(v);
    w->canvasWidget->repaint();
  }
}
BENCHMARK(BM_MemUsagePanFrame)->Unit(benchmark::kMillisecond);

}  // namespace
