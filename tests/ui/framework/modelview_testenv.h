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

// Commands issued by the windows, as "Name: arg | arg", for the life of
// one test: the given commands are bound to actions of the recorder's own,
// and Window.ExpandAll and Window.CollapseAll are answered as the main
// window answers them (the window named by the first argument, any CWindow
// of the application found by IsMatched, expands or collapses all its
// items). The bindings end with the recorder, so a test that resets the
// command table before or after finds it as it left it.
class MV_CommandRecorder {
 public:
  explicit MV_CommandRecorder(const QList<int>& ids);
  ~MV_CommandRecorder();
  MV_CommandRecorder(const MV_CommandRecorder&) = delete;
  MV_CommandRecorder& operator=(const MV_CommandRecorder&) = delete;

  QStringList runs;

 private:
  void Bind(int id, std::function<void()> slot);
  QObject owner;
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
