// Debug sessions started and stopped one after another in one process on
// the simulated Cortex-M3 and RV32, the locals window open: each start
// breaks at main, completes start-up there once and stays halted, and a
// session stopped right after a step (the window's reads of the new frame
// under way) leaves nothing that keeps the next start from doing the same.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cstring>

#include "app/wiring.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/symbols/localswindow.h"

namespace {

struct SessionCore {
  const char* fixture;
  U32 core;
  const char* device;
};
void PrintTo(const SessionCore& c, std::ostream* os) { *os << c.fixture; }

const SessionCore _cores[] = {
    {"demo_cm3_O0_dw5", CORE_ID_CORTEX_M3, "VexoSim-CM3"},
    {"demo_rv32_O0_dw5", CORE_ID_RV32, "VexoSim-RV32"},
};

class RepeatedSessions : public handlers::SimSession, public ::testing::WithParamInterface<SessionCore> {
 protected:
  RepeatedSessions() : SimSession(GetParam().fixture) {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    if (GetParam().core == CORE_ID_CORTEX_M3) return;
    UseCore(GetParam().core, GetParam().device);
  }
  void TearDown() override {
    SimSession::TearDown();
    if (!localsWasShown) handlers::Console("Window.Close (\"Local Data\")");
  }
  bool localsWasShown = false;
};

TEST_P(RepeatedSessions, EachOfThreeStartsCompletesStartupAtMainHalted) {
  BreakAtMain();
  FailOnMessageBoxes();
  const U64 main = (U64)APPVAR_Get(VAR_BREAK_AT_THIS_PC);
  ASSERT_NE(main, ~0ull);
  CLocalsWindow* locals = CLocalsWindow::Instance();
  ASSERT_NE(locals, nullptr);
  localsWasShown = locals->IsVisible();
  handlers::Console("Window.Show (\"Local Data\")");
  ASSERT_TRUE(handlers::WaitFor([locals] { return locals->IsVisible(); }));
  CMainWindow* w = handlers::Window();
  CDevice* d = GetDevice();
  for (int round = 1; round <= 3; round++) {
    SCOPED_TRACE(round);
    QSignalSpy complete(w, &CMainWindow::StartupComplete);
    Start(1);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(handlers::WaitFor([&] { return d->IsHaltHandled() && d->GetCurrentPC() == main; }))
        << std::hex << "pc " << d->GetCurrentPC() << ", main " << main;
    EXPECT_EQ(complete.count(), 1);
    EXPECT_EQ(complete.value(0).value(0).toULongLong(), main);
    EXPECT_EQ(APPVAR_Get(VAR_STARTUP_COMPLETE), 1);
    EXPECT_TRUE(d->IsHalted());
    // A step, then the stop as soon as it halted: the window's reads of
    // main's locals go on while the session ends.
    ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.StepInto ()"),
                                            [&] { return d->GetCurrentPC() != main; }));
    Stop();
    ASSERT_EQ(APPVAR_Get(VAR_CONNECTED), 0);
    ASSERT_FALSE(d->IsConnected());
    EXPECT_EQ(complete.count(), 1) << "a second completion in one start";
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, RepeatedSessions, ::testing::ValuesIn(_cores));

}  // namespace
