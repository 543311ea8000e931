// window_bench_main.cpp: the application of the benchmarks of one window, started
// as the program starts it (offscreen, messages, framework, script constants),
// its settings in a folder of its own so that no run changes the user's.
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

#include "foundation/app/msgcatalog.h"
#include "script/vxconst.h"
#include "ui/framework/framework.h"
#include "ui/widgets/widgets_hooks.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir config;
  setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
  QApplication app(argc, argv);
  MSG_Init();
  WIDGETS_SetServices(FRAMEWORK_WidgetsServices());
  VXAPI::InitConstList();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
