// source_bench.cpp: the source files window's Init over the reader's large
// generated program (56 units with -g3), with readelf's dump of the same
// line tables beside it for scale.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "elf/parser/elf_services.h"
#include "foundation/app/msgcatalog.h"
#include "proginfo/proginfo.h"
#include "ui/framework/framework.h"
#include "windows/code/srcfileswindow.h"

namespace {

const std::string kLarge = ZELTA_BINARY_DIR "/bench/elf/large/large.elf";

bool _OpenLarge() {
  static int state = 0;
  if (state) return state > 0;
  state = ELF_Open(QString::fromStdString(kLarge)) == 0 ? 1 : -1;
  return state > 0;
}

void BM_SourceFilesInitLarge(benchmark::State& state) {
  if (!_OpenLarge()) {
    state.SkipWithError("large fixture missing (build elf_bench_fixture)");
    return;
  }
  CSourceFilesWindow* w = CSourceFilesWindow::Instance(nullptr);
  for (auto _ : state) w->Init();
  state.counters["rows"] = w->GetModel()->rowCount();
}
BENCHMARK(BM_SourceFilesInitLarge)->Unit(benchmark::kMillisecond);

void BM_ReadelfLineTablesLarge(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(system(("readelf --debug-dump=line " + kLarge + " > /dev/null 2>&1").c_str()));
}
BENCHMARK(BM_ReadelfLineTablesLarge)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  MSG_Init();
  FRAMEWORK_Init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
