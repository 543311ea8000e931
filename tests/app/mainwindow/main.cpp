// main.cpp: an offscreen application with the program's wiring, fresh
// per-user settings, and the main window built and shown once for all tests.
#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <cstdlib>

#include "app/wiring.h"
#include "common/log_capture.h"
#include "foundation/app/msgcatalog.h"
#include "mainwindow_env.h"
#include "state/sessionstate.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/startup_ask.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/toolbar.h"

namespace {
// Filled once by main() before any test runs and only read afterwards, so tests can rearrange the
// window without changing what these report.
QString _startupLog;
TEST_FIRST_START _firstStart;

// Call it only once the start-up continuation is done. isHidden() asks for a widget's own state,
// so the result does not depend on whether its parents are on screen.
void _TakeFirstStart(CMainWindow* w) {
  for (CToolBar* b : w->findChildren<CToolBar*>())
    if (!b->isHidden()) _firstStart.shownToolBars << b->objectName();
  for (QAction* a : {w->ui.actionToolbarShowFile, w->ui.actionToolbarShowViews, w->ui.actionToolbarShowDebug,
                     w->ui.actionToolbarShowBreakpoints, w->ui.actionToolbarShowCustom})
    if (a->isChecked()) _firstStart.checkedActions << a->objectName();
  for (CDockWindow* d : w->docks)
    if (!d->isHidden()) _firstStart.shownDocks << d->objectName();
  // Only the docks are sorted; madeWindows keeps the order of w->windows, which the construction
  // test compares as creation order.
  _firstStart.shownDocks.sort();
  for (CWindow* v : w->windows)
    if (v != w) _firstStart.madeWindows << v->GetName();
  _firstStart.openDir = STATE_Session()->defaultOpenDir;
  _firstStart.recentProjects = w->ui.menuFileRecentProjects->actions().size();
  _firstStart.recentPrograms = w->ui.menuFileRecentPrograms->actions().size();
  _firstStart.maximized = w->isMaximized();
  _firstStart.windowState = w->windowState();
  _firstStart.keptSize = w->size();
  _firstStart.keptFrame = w->frameGeometry();
  _firstStart.availableArea = w->screen()->availableGeometry();
}

// The main window's size at its first paint.
class _FirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A default QSize is -1 by -1 and counts as empty, so the first paint fills it and later
    // paints leave it alone.
    if (event->type() == QEvent::Paint && _firstStart.paintedSize.isEmpty())
      _firstStart.paintedSize = static_cast<QWidget*>(watched)->size();
    return false;
  }
};

// QObject::receivers is protected: a derived class may name it, and the
// member pointer it gives applies to any object.
struct _Peek : QObject {
  // The signal must be in the form the SIGNAL() macro gives, as QObject::receivers expects.
  static int Count(const QObject* sender, const char* signal) { return (sender->*(&_Peek::receivers))(signal); }
};
}  // namespace

CMainWindow* TEST_MainWindow() { return GetMainWindow(); }
const QString& TEST_StartupLog() { return _startupLog; }
const TEST_FIRST_START& TEST_FirstStart() { return _firstStart; }
int TEST_Receivers(const QObject* sender, const char* signal) {
  return _Peek::Count(sender, signal);
}

int main(int argc, char** argv) {
  // The 0 keeps a platform already set in the environment, such as one for a virtual display; the
  // two folders below are overwritten regardless.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Declared before the application, so the folder is removed only after the application object is
  // gone.
  QTemporaryDir home;
  setenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit().constData(), 1);
  setenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit().constData(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  MSG_Init();
  APP_InstallServices();
  MW_AskAtStartup = false;  // the virtual-display run has nobody to answer
  {
    TEST_LogCapture capture;
    CMainWindow* w = GetMainWindow();
    _FirstPaint firstPaint;
    // Installed before show(), or the first paint could be missed.
    w->installEventFilter(&firstPaint);
    w->show();
    // Waiting runs the event loop, which the continuation needs; after 20 seconds without it the
    // process exits with 3 and no test runs.
    if (!QTest::qWaitFor([w] { return w->continuationDone; }, 20000)) return 3;
    w->removeEventFilter(&firstPaint);
    _startupLog = QString::fromStdString(capture.Text());
    _TakeFirstStart(w);
  }
  return RUN_ALL_TESTS();
}
