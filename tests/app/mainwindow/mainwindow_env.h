// mainwindow_env.h: the one main window of a test process, built and shown
// by main() before any test runs, what its construction logged and how it
// came up.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class CMainWindow;

// The shown main window whose start-up continuation has run.
CMainWindow* TEST_MainWindow();
// Standard-output log lines written while the window was built and shown.
const QString& TEST_StartupLog();

// The window as the first start of a fresh settings folder left it, taken
// before any test rearranged it.
struct TEST_FIRST_START {
  QStringList shownToolBars;    // object names
  QStringList checkedActions;   // object names of the checked toolbar toggles
  QStringList shownDocks;       // object names, sorted
  QStringList madeWindows;      // names of the debug windows made by then
  QString openDir;
  int recentProjects = -1;
  int recentPrograms = -1;
  bool maximized = true;
  int windowState = -1;
  QSize paintedSize;       // at the window's first paint
  QSize keptSize;          // once the start-up continuation has run
  QRect keptFrame;         // the frame then
  QRect availableArea;     // of the window's screen
};
const TEST_FIRST_START& TEST_FirstStart();

// Calls QObject's protected receiver count of a signal.
int TEST_Receivers(const QObject* sender, const char* signal);
