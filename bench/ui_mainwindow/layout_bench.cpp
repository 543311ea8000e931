// The cost a user sees when a project opens: applying a user file with 24
// docks in three areas, tab groups and two floating windows, beside Qt's
// own restore of the same layout; and the application-wide event filter on
// a stream of ordinary events, beside the same stream without it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <cstdlib>

#include "app/wiring.h"
#include "foundation/app/msgcatalog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/dockwindow.h"

namespace {

QTemporaryDir* g_dir = nullptr;
QString g_userFile;

// Six docks per cell row: the left area holds two tab groups of four, the
// right one group of four and two split docks, the bottom a row of six and
// two floating windows.
QString MakeUserFile(CMainWindow* w) {
  while (w->memoryWindows.size() < 6) w->AddMemoryWindow();
  while (w->watchWindows.size() < 3) w->AddWatchWindow();
  QStringList names;
  for (CWindow* v : w->windows)
    if (v != w && v != w->sourceWindow) names << v->GetName();
  QStringList lines;
  int i = 0;
  auto line = [&](const QString& area, int x, int y, int tab, bool top) {
    if (i >= names.size()) return;
    QString l = QString("OpenWindow=\"%1\", DockArea=%2, x=%3, y=%4, w=%5, h=%6")
                    .arg(names[i++], area)
                    .arg(x)
                    .arg(y)
                    .arg(area == "FLOATING" ? 200 + x : 240)
                    .arg(area == "FLOATING" ? 150 + y : 180);
    if (tab >= 0) l += QString(", TabPos=%1, TopOfStack=%2").arg(tab).arg(top ? 1 : 0);
    lines << l;
  };
  for (int t = 0; t < 4; t++) line("LEFT", 0, 0, t, t == 1);
  for (int t = 0; t < 4; t++) line("LEFT", 0, 1, t, t == 0);
  for (int t = 0; t < 4; t++) line("RIGHT", 0, 0, t, t == 2);
  line("RIGHT", 0, 1, -1, false);
  line("RIGHT", 0, 2, -1, false);
  for (int x = 0; x < 6; x++) line("BOTTOM", x, 0, -1, false);
  line("FLOATING", 300, 200, -1, false);
  line("FLOATING", 700, 250, -1, false);
  lines << "OpenToolbar=\"Debug\", Floating=0, x=0, y=0" << "OpenToolbar=\"File\", Floating=0, x=1, y=0";
  const QString path = g_dir->filePath("bench.vxdebug.user");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(lines.join("\r\n").toUtf8());
  return path;
}

void BM_ApplyUserFile(benchmark::State& state) {
  CMainWindow* w = GetMainWindow();
  for (auto _ : state) {
    w->LoadUserFile(g_userFile);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ApplyUserFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_QtRestoreStateOfTheSameLayout(benchmark::State& state) {
  CMainWindow* w = GetMainWindow();
  w->LoadUserFile(g_userFile);
  QApplication::processEvents();
  const QByteArray layout = w->saveState(0);
  w->ResetToDefaultLayout();
  for (auto _ : state) {
    w->restoreState(layout, 0);
    QApplication::processEvents();
    state.PauseTiming();
    w->ResetToDefaultLayout();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_QtRestoreStateOfTheSameLayout)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 100,000 events of the kinds that stream through the program all the time.
void SendMixedEvents(QWidget* target) {
  QPaintEvent paint(QRect(0, 0, 1, 1));
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QEvent leave(QEvent::Leave);
  for (int i = 0; i < 25000; i++) {
    QApplication::sendEvent(target, &paint);
    QApplication::sendEvent(target, &move);
    QApplication::sendEvent(target, &key);
    QApplication::sendEvent(target, &leave);
  }
}

// An ordinary widget that takes every event it gets.
class Sink : public QWidget {
 protected:
  bool event(QEvent* e) override {
    e->accept();
    return true;
  }
};

void BM_EventsWithTheFilter(benchmark::State& state) {
  Sink sink;
  for (auto _ : state) SendMixedEvents(&sink);
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_EventsWithTheFilter)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EventsWithoutTheFilter(benchmark::State& state) {
  Sink sink;
  qApp->removeEventFilter(GetMainWindow());
  for (auto _ : state) SendMixedEvents(&sink);
  qApp->installEventFilter(GetMainWindow());
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_EventsWithoutTheFilter)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir dir;
  g_dir = &dir;
  setenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit().constData(), 1);
  setenv("XDG_DATA_HOME", (dir.path() + "/data").toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);
  MSG_Init();
  APP_InstallServices();
  CMainWindow* w = GetMainWindow();
  w->resize(1600, 1000);
  w->show();
  while (!w->continuationDone) QApplication::processEvents(QEventLoop::AllEvents, 50);
  g_userFile = MakeUserFile(w);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyMainWindow();
  return 0;
}
