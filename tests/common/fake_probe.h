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
#include "device/devevt.h"
#include "device/device.h"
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

// Counts the connects the GUI thread's listeners took up. Registered after
// the windows, it hears each connect after them: a test that waits for it
// knows every window has begun its session (the device's own state changes
// earlier, on its thread).
struct CONNECTS_SEEN : CDeviceEventListener {
  int done = 0;
  CONNECTS_SEEN() { DEVEVT_AddListener(this); }
  void OnDeviceConnectDone(CONNECT_MODES) override { ++done; }
};

// Chooses the device by name and returns once the change reached the GUI
// thread's listeners: the main window has then taken up the new device's
// index (its core support) and the name, which the device posts last.
inline bool ChooseDevice(CDevice* device, const char* name) {
  struct SEEN : CDeviceEventListener {
    bool named = false;
    void OnDeviceConfigParamChanged(int id, int) override { named = named || id == DCP_DEVICE_NAME; }
  } seen;
  DEVEVT_AddListener(&seen);
  device->ScheduleSetConfigParam(DCP_DEVICE_NAME, name);
  return WaitFor([&] { return seen.named && QString::fromLatin1(device->GetConfig().DeviceName) == name; });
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
