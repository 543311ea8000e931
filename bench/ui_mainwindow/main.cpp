// main.cpp: the main window built and shown offscreen with the program's
// wiring and fresh per-user settings, then the benchmarks.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "app/wiring.h"
#include "common/bench_app.h"
#include "foundation/app/msgcatalog.h"
#include "ui/mainwindow/mainwindow.h"

int main(int argc, char** argv) { return benchapp::RunWithMainWindow(argc, argv, nullptr); }
