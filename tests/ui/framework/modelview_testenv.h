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

#include "common/command_recorder.h"
#include "common/qstring_print.h"

QApplication* MV_App();

// Commands issued by the windows, as "Name: arg | arg", for the life of
// one test (TEST_CommandRecorder), with Window.ExpandAll and
// Window.CollapseAll answered as the main window answers them: the window
// named by the first argument (any CWindow of the application, found by
// IsMatched) expands or collapses all its items.
class MV_CommandRecorder {
 public:
  explicit MV_CommandRecorder(std::initializer_list<int> ids);
  // The runs so far, as "Name: arg | arg".
  QStringList Runs() const;
  void Clear() { m_recorder.runs.clear(); }

 private:
  TEST_CommandRecorder m_recorder;
  QObject m_context;  // ends the expand and collapse slots
};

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
