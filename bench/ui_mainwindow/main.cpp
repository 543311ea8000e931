// main.cpp: the main window built and shown offscreen with the program's
// wiring and fresh per-user settings, then the benchmarks.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "app/wiring.h"
#include "foundation/app/msgcatalog.h"
#include "ui/mainwindow/mainwindow.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir home;
  setenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit().constData(), 1);
  setenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);
  MSG_Init();
  APP_InstallServices();
  CMainWindow* w = GetMainWindow();
  w->show();
  if (!QTest::qWaitFor([w] { return w->continuationDone; }, 20000)) return 3;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
