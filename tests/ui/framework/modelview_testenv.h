// modelview_testenv.h: what the tests of the model-view window, its bars and
// its export share: the application (start-drag distance 30, as the program
// entry sets it), a recorder of the commands the windows run, polling and a
// window shown in a plain top-level frame.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QTest>
#include <functional>
#include <ostream>

#include "common/qstring_print.h"

QApplication* MV_App();

// Commands issued by the windows, as "Name: arg | arg".
struct MV_COMMAND_LOG {
  QStringList runs;
};
// Binds the given commands to actions (when nothing else did) and records
// every run of them into the log.
void MV_RecordCommands(const QList<int>& ids, MV_COMMAND_LOG* log);

// Window.ExpandAll and Window.CollapseAll as the main window answers them:
// the window named by the first argument (any CWindow of the application,
// found by IsMatched) expands or collapses all its items. Bound once.
void MV_HandleExpandCommands();

// Polls cond while processing events, up to timeoutMs; true when it held.
inline bool MV_WaitFor(const std::function<bool()>& cond, int timeoutMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > timeoutMs) return false;
    QTest::qWait(5);
  }
  return true;
}
