// A target that stops answering: while every probe call is slow the main
// window stays responsive, since the GUI thread never calls the probe;
// when the halt status turns invalid the device reports the loss, the user
// is asked once, and the actions and commands show the session ended.
#include <QCoreApplication>
#include <QThread>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/fake_probe.h"
#include "common/log_capture.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/probelib.h"
#include "foundation/app/appvars.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

using namespace fakeprobe;


int lostAsked = 0;
std::atomic<int> _guiProbeCalls{0};
void _CountGuiProbeCall(const char*) {
  if (QThread::currentThread() == qApp->thread()) _guiProbeCalls++;
}

}  // namespace

TEST(MainWindowUnresponsiveTarget, StaysResponsiveAndEndsTheSessionOnceTheLossIsReported) {
  CMainWindow* w = GetMainWindow();
  CDevice* device = GetDevice();
  ASSERT_TRUE(WaitFor([] { return PROBELIB_GetProc("FAKEVEXO_Set") != nullptr; }));
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  TEST_LogCapture log;
  // The device is chosen first: its change reaction picks the core again.
  ASSERT_TRUE(ChooseDevice(device, "VexoSim-CM3"));
  ASSERT_EQ(w->InitCorePlugin(CORE_ID_CORTEX_M3, false), 0) << log.Text();
  APPVAR_Set(VAR_CONNECT_MODE, CM_ATTACH);
  EXPECT_EQ(RunLine("Debug.Connect()"), "");
  ASSERT_TRUE(WaitFor([&] { return device->IsConnected() && device->IsHalted(); })) << log.Text();
  FakeSet("IsHalted", 0);
  EXPECT_EQ(RunLine("Debug.Continue()"), "");
  ASSERT_TRUE(WaitFor([&] { return !device->IsHalted() && w->ui.actionDebugHalt->isVisible(); }));

  // Every probe call is now held until the test lets it go: while the
  // device thread is stuck inside one, the commands that only read the
  // session state answer, the window repaints, and the GUI thread calls
  // nothing of the library. Should the GUI thread wait for the device
  // anyway, a watchdog lets the call go after a minute and the test fails
  // instead of hanging.
  FakeSet("Stall", 1);
  ASSERT_TRUE(WaitFor([] { return FakeStalled() > 0; })) << "a probe call is held";
  std::atomic<bool> released{false}, done{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 600 && !done; i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done) {
      released = true;
      FakeSet("Stall", 0);
    }
  });
  _guiProbeCalls = 0;
  PROBELIB_CallObserver.store(&_CountGuiProbeCall);
  for (int i = 0; i < 20; i++) {
    EXPECT_EQ(RunLine("Debug.IsHalted()"), "");
    w->UpdateActions();
    w->UpdateWindowTitle();
    w->repaint();
    QCoreApplication::processEvents();
  }
  PROBELIB_CallObserver.store(nullptr);
  EXPECT_FALSE(released) << "the GUI thread waited on the probe";
  EXPECT_GT(FakeStalled(), 0) << "the device thread was held throughout";
  EXPECT_EQ(_guiProbeCalls.load(), 0);
  done = true;
  watchdog.join();
  FakeSet("Stall", 0);
  EXPECT_TRUE(device->IsConnected());

  // The halt status turns invalid: the loss is reported once and the user
  // ends the session.
  lostAsked = 0;
  CMessageBox::ExecHook = [](CMessageBox* box) {
    if (box->windowTitle().contains("Target Connection Lost")) lostAsked++;
    box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::Yes));
  };
  FakeSet("IsHalted", -1);
  EXPECT_TRUE(WaitFor([&] { return !device->IsConnected(); })) << log.Text();
  EXPECT_TRUE(WaitFor([&] { return w->connectPanel.buttonConnect->isEnabled(); }));
  CMessageBox::ExecHook = nullptr;
  EXPECT_EQ(lostAsked, 1);
  EXPECT_EQ(log.Count("Connection to target device lost"), 1) << log.Text();
  EXPECT_FALSE(w->ui.actionDebugHalt->isEnabled());
  EXPECT_FALSE(w->ui.actionDebugContinue->isVisible() && w->ui.actionDebugContinue->isEnabled());
  EXPECT_FALSE(w->ui.actionDebugStepOver->isEnabled());
  EXPECT_TRUE(RunLine("Debug.Continue()").startsWith("Not connected"));
  EXPECT_TRUE(RunLine("Debug.Disconnect()").startsWith("Not connected"));
}
