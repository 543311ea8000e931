// fake_probe.h: driving the program against the scriptable fake probe
// library: waiting on a condition with the events running, a console line
// run as the console runs it, and the library's own FAKEVEXO_ controls.
#pragma once

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QString>
#include <QTest>
#include <cstdio>
#include <functional>

#include "commands/cmdparse.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/probelib.h"
#include "ui/widgets/messagebox.h"

namespace fakeprobe {

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QTest::qWait(5);
  }
  return true;
}

// A console line as the console window runs it; the command's error text.
inline QString RunLine(const QString& line) {
  QString parseError;
  bool ok = false;
  const CMD_INFO info = CMD_ParseConsoleLine(line, &parseError, &ok);
  if (!ok) return parseError;
  if (!CMD_IsEnabled(info.Id)) return QStringLiteral("Command disabled");
  CMD_SetError(info.Id, QString(), QString());
  CMD_Trigger(info.Id);
  return CMD_GetError(info.Id);
}

// An entry point of the fake library (null before it is loaded).
template <typename F>
F FakeProc(const char* name) {
  return reinterpret_cast<F>(PROBELIB_GetProc(name));
}
inline void FakeSet(const char* key, long long value) {
  if (auto set = FakeProc<void (*)(const char*, long long)>("FAKEVEXO_Set")) set(key, value);
}
// Calls of the library held by "Stall" right now.
inline int FakeStalled() {
  auto stalled = FakeProc<int (*)()>("FAKEVEXO_GetStalled");
  return stalled ? stalled() : -1;
}
inline int FakeCalls(const char* entry) {
  auto count = FakeProc<int (*)(const char*)>("FAKEVEXO_GetCallCount");
  return count ? count(entry) : -1;
}

// A question nobody expects is answered with its first button and shown in
// the test's output.
inline void AnswerMessageBoxesWithTheFirstButton() {
  CMessageBox::ExecHook = [](CMessageBox* box) {
    fprintf(stderr, "message box: %s: %s\n", qPrintable(box->windowTitle()), qPrintable(box->labelMessage->text()));
    box->OnButtonClicked(box->buttonBox->buttons().value(0));
  };
}

}  // namespace fakeprobe
