// A target that stops answering: while every probe call is slow the main
// window stays responsive, since the GUI thread never calls the probe;
// when the halt status turns invalid the device reports the loss, the user
// is asked once, and the actions and commands show the session ended.
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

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

}  // namespace

TEST(MainWindowUnresponsiveTarget, StaysResponsiveAndEndsTheSessionOnceTheLossIsReported) {
  CMainWindow* w = GetMainWindow();
  CDevice* device = GetDevice();
  ASSERT_TRUE(WaitFor([] { return PROBELIB_GetProc("FAKEVEXO_Set") != nullptr; }));
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  TEST_LogCapture log;
  // The device is chosen first: its change reaction picks the core again.
  device->ScheduleSetConfigParam(DCP_DEVICE_NAME, "VexoSim-CM3");
  ASSERT_TRUE(WaitFor([&] { return QString::fromLatin1(device->GetConfig().DeviceName) == "VexoSim-CM3"; }));
  QTest::qWait(500);
  ASSERT_EQ(w->InitCorePlugin(CORE_ID_CORTEX_M3, false), 0) << log.Text();
  APPVAR_Set(VAR_CONNECT_MODE, CM_ATTACH);
  EXPECT_EQ(RunLine("Debug.Connect()"), "");
  ASSERT_TRUE(WaitFor([&] { return device->IsConnected() && device->IsHalted(); })) << log.Text();
  FakeSet("IsHalted", 0);
  EXPECT_EQ(RunLine("Debug.Continue()"), "");
  ASSERT_TRUE(WaitFor([&] { return !device->IsHalted() && w->ui.actionDebugHalt->isVisible(); }));

  // Every probe call now takes 700 ms: the event loop keeps turning and
  // the commands that only read the session state answer at once.
  FakeSet("SlowMs", 700);
  QElapsedTimer clock, gap;
  qint64 longestGap = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longestGap = qMax(longestGap, gap.restart());
  });
  clock.start();
  gap.start();
  tick.start(10);
  while (clock.elapsed() < 2500) {
    QElapsedTimer call;
    call.start();
    EXPECT_EQ(RunLine("Debug.IsHalted()"), "");
    w->UpdateActions();
    w->UpdateWindowTitle();
    w->repaint();
    EXPECT_LT(call.elapsed(), 500);
    QTest::qWait(50);
  }
  tick.stop();
  EXPECT_LT(longestGap, 500) << "the GUI thread waited on the probe";
  EXPECT_TRUE(device->IsConnected());

  // The halt status turns invalid: the loss is reported once and the user
  // ends the session.
  lostAsked = 0;
  CMessageBox::ExecHook = [](CMessageBox* box) {
    if (box->windowTitle().contains("Target Connection Lost")) lostAsked++;
    box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::Yes));
  };
  FakeSet("SlowMs", 0);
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
