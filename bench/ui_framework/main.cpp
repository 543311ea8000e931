// main.cpp: the benchmarks' application, started as the program starts it.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

#include "foundation/app/msgcatalog.h"
#include "ui/framework/framework.h"
#include "ui/widgets/widgets_hooks.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  MSG_Init();
  WIDGETS_SetServices(FRAMEWORK_WidgetsServices());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
