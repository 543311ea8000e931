// A debug session on the simulated probe: Debug.Start in each connect mode
// with the project-script hooks around connect, reset and download, the
// downloaded flash against the fixture's binary, start-up completion, the
// scripted connect, and the session's refusals.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "common/firmware.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"

namespace {

// Hooks that record their order as hexadecimal digits of one number.
const char _hookScript[] =
    "int order;\n"
    "void BeforeTargetConnect() { order = order * 16 + 1; }\n"
    "void AfterTargetConnect() { order = order * 16 + 2; }\n"
    "void BeforeTargetReset() { order = order * 16 + 3; }\n"
    "void AfterTargetReset() { order = order * 16 + 4; }\n"
    "void BeforeTargetDownload() { order = order * 16 + 5; }\n"
    "void AfterTargetDownload() { order = order * 16 + 6; }\n"
    "void BeforeTargetDisconnect() { order = order * 16 + 7; }\n"
    "void AfterTargetDisconnect() { order = order * 16 + 8; }\n"
    "int Order() { int o; o = order; order = 0; return o; }\n";

class Session : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(SCR_LoadScript(_hookScript), 0);
  }
  void TearDown() override {
    SimSession::TearDown();
    handlers::Console("Debug.SetConnectMode (0)");
    handlers::Console("Debug.SetResetMode (1)");
  }
  I64 Order() {
    I64 r = 0;
    SCR_CallFunction("Order", 0, {}, &r);
    return r;
  }
};

// The flash as the probe library reads it, against the fixture's binary.
bool _FlashMatches(const std::string& bin) {
  const std::vector<uint8_t> want = testcommon::FileBytes(bin);
  if (want.empty()) return false;
  std::vector<uint8_t> got(want.size());
  return PROBEAPI_ReadMemZonedEx(0, (U32)got.size(), got.data(), 1, nullptr) >= 0 && got == want;
}

TEST_F(Session, StartInModeZeroResetsDownloadsAndCompletesStartup) {
  CMainWindow* w = handlers::Window();
  for (int resetMode : {0, 2}) {
    handlers::Console(QString("Debug.SetResetMode (%1)").arg(resetMode));
    QSignalSpy complete(w, &CMainWindow::StartupComplete);
    Order();
    EXPECT_EQ(handlers::Console("Debug.Start ()").lines, QStringList({"Debug.Start();"}));
    ASSERT_TRUE(handlers::WaitFor([&] { return complete.count() >= 1; })) << resetMode;
    // Connect, reset (mode 3), then the download with its hooks.
    ASSERT_TRUE(handlers::WaitFor([&] { return APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1; }));
    EXPECT_EQ(Order(), 0x123456) << resetMode;
    EXPECT_EQ(complete.count(), 1) << resetMode;
    EXPECT_TRUE(_FlashMatches(handlers::Fixture("demo_cm3_O0_dw5", ".bin"))) << resetMode;
    // A second start is refused while connected.
    EXPECT_EQ(handlers::Console("Debug.Start ()").lines, QStringList({"Debug.Start();", "Already connected."}));
    EXPECT_EQ(handlers::Console("Debug.Stop ()").lines, QStringList({"Debug.Stop();"}));
    ASSERT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0; }));
    EXPECT_EQ(Order(), 0x78);
    EXPECT_EQ(APPVAR_Get(VAR_CONNECTED), 0);
  }
}

TEST_F(Session, AttachCompletesStartupAtTheFirstHalt) {
  CMainWindow* w = handlers::Window();
  QSignalSpy complete(w, &CMainWindow::StartupComplete);
  handlers::Console("Debug.SetConnectMode (2)");
  EXPECT_EQ(handlers::Console("Debug.Start ()").lines, QStringList({"Debug.Start();"}));
  ASSERT_TRUE(handlers::WaitFor([&] { return complete.count() >= 1; }));
  EXPECT_EQ(Order(), 0x12);  // no reset, no download
  EXPECT_EQ(APPVAR_Get(VAR_FLAG_ATTACHED), 0);
  EXPECT_EQ(complete.count(), 1);
}

TEST_F(Session, ScriptedConnectRunsNoSequence) {
  ASSERT_EQ(SCR_LoadScript(QString(_hookScript) + "void TargetConnect() { Exec.Connect(); }\n"), 0);
  handlers::Console("Debug.SetConnectMode (0)");
  EXPECT_EQ(handlers::Console("Debug.Start ()").lines, QStringList({"Debug.Start();", "Exec.Connect();"}));
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsConnected(); }));
  // The scripted connect completes as the session's connect: the hooks
  // after it run and the session counts as connected.
  ASSERT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 1; }));
  handlers::WaitFor([] { return false; }, 500);  // kept: a reset or download must NOT follow
  // Nothing of the mode-0 sequence: no reset, no download.
  const QString order = QString::number(Order(), 16);
  EXPECT_TRUE(order.startsWith("12")) << order.toStdString();
  for (QChar hook : QString("3456")) EXPECT_FALSE(order.contains(hook)) << order.toStdString();
}

// Connect modes 1, 2 and 3 connect and nothing more: no reset, no download,
// with or without a TargetConnect that connects through Exec.Connect.
TEST_F(Session, OtherConnectModesNeitherResetNorDownload) {
  for (bool scripted : {false, true}) {
    ASSERT_EQ(SCR_LoadScript(QString(_hookScript) +
                             (scripted ? QStringLiteral("void TargetConnect() { Exec.Connect(); }\n") : QString())),
              0);
    for (int mode : {1, 2, 3}) {
      SCOPED_TRACE(QStringLiteral("mode %1%2").arg(mode).arg(scripted ? " scripted" : "").toStdString());
      handlers::Console(QStringLiteral("Debug.SetConnectMode (%1)").arg(mode));
      Order();
      const QStringList lines = handlers::Console("Debug.Start ()").lines;
      EXPECT_EQ(lines, scripted ? QStringList({"Debug.Start();", "Exec.Connect();"}) : QStringList({"Debug.Start();"}));
      ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsConnected() && APPVAR_Get(VAR_CONNECTED) == 1; }));
      handlers::WaitFor([] { return false; }, 300);  // kept: a reset or download must NOT follow
      const QString order = QString::number(Order(), 16);
      EXPECT_TRUE(order.startsWith("12")) << order.toStdString();
      for (QChar hook : QString("3456")) EXPECT_FALSE(order.contains(hook)) << order.toStdString();
      handlers::Console("Debug.Stop ()");
      ASSERT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0 && !GetDevice()->IsConnected(); }));
    }
  }
}

// A project script's DebugStart takes the start's place: it alone runs.
TEST_F(Session, DebugStartFunctionRunsInsteadOfTheStart) {
  ASSERT_EQ(SCR_LoadScript(QString(_hookScript) + "void DebugStart() { order = order * 16 + 9; }\n"), 0);
  Order();
  EXPECT_EQ(handlers::Console("Debug.Start ()").lines, QStringList({"Debug.Start();"}));
  handlers::WaitFor([] { return false; }, 300);  // kept: the start's own steps must NOT follow
  EXPECT_EQ(Order(), 0x9);
  EXPECT_FALSE(GetDevice()->IsConnected());
  EXPECT_EQ(APPVAR_Get(VAR_CONNECTED), 0);
}

// The Attach & Halt entry of the connect menu sets the connect mode, echoed
// first, then starts.
TEST_F(Session, AttachAndHaltEchoesTheConnectModeFirst) {
  CMainWindow* w = handlers::Window();
  handlers::TakePrinted();
  w->ui.actionDebugAttachHalt->trigger();
  const QStringList printed = handlers::TakePrinted();
  ASSERT_GE(printed.size(), 2) << printed.join('|').toStdString();
  EXPECT_TRUE(printed[0].startsWith("Debug.SetConnectMode (")) << printed.join('|').toStdString();
  EXPECT_EQ(printed[1], QStringLiteral("Debug.Start();"));
  EXPECT_EQ(APPVAR_Get(VAR_CONNECT_MODE), 2);
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsConnected() && APPVAR_Get(VAR_CONNECTED) == 1; }));
  EXPECT_EQ(Order(), 0x12);
}

TEST_F(Session, RefusalsWithoutConnection) {
  handlers::RunRows(
      {
          {"Debug.Stop ()", {"Debug.Stop();", "Not connected."}, -1},
          {"Debug.Reset ()", {"Debug.Reset();", "Not connected."}, -1},
          {"Exec.Reset ()", {"Exec.Reset();", "Not connected."}, -1},
          {"Exec.Download (\"/nowhere/x.bin\")", {"Exec.Download (\"/nowhere/x.bin\");", "Not connected."}, -1},
          {"Exec.AddCommandOnOpen (\"SetSpeed 4000\")",
           {"Exec.AddCommandOnOpen (\"SetSpeed 4000\");", "Wrong parameter count."}, -1},
      },
      "session refusals");
}

}  // namespace
