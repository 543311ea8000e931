// The code profile's acquisition of the probe's statistics over the
// scriptable fake probe library, through the program's real wiring: the
// library answers every statistics request with the same counts (entry k of
// a range counts k + 1), so after the first answer nothing is news. While
// slow answers keep requests queued, the target halts, disconnects or stops
// answering: the requests end, the counts stay, and the window still shows
// its status, refreshes and exports.
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "common/fake_probe.h"
#include "common/firmware.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/probelib.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/profile/cprof.h"
#include "ui/windows/profile/cpwindow.h"

namespace {

using namespace fakeprobe;

int StatsCalls() { return FakeCalls("VEXO_STRACE_GetInstStats"); }

class ProfileFake : public ::testing::Test {
 protected:
  void SetUp() override {
    AnswerMessageBoxesWithTheFirstButton();
    d = GetDevice();
    ASSERT_TRUE(WaitFor([] { return PROBELIB_GetProc("FAKEVEXO_Set") != nullptr; }));
    // The window is made when first shown.
    if (!CCodeProfileWindow::Existing()) RunLine(QStringLiteral("Window.Show (\"Code Profile\")"));
    window = CCodeProfileWindow::Existing();
    ASSERT_NE(window, nullptr);
    static bool chosen = false;
    if (!chosen) {
      COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
      // The main window takes up the device's change (its core support for
      // the fake's core) before ours.
      ASSERT_TRUE(ChooseDevice(d, "VexoSim-CM3"));
      ASSERT_EQ(GetMainWindow()->InitCorePlugin(CORE_ID_CORTEX_M3, false), 0);
      // The program whose functions are the profiled ranges, in the shown
      // window.
      RunLine(QStringLiteral("Window.Show (\"Code Profile\")"));
      ASSERT_TRUE(WaitFor([&] { return window->IsVisible(); }));
      const std::string elf = testcommon::FirmwareFile("profile_cm3", ".elf");
      ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
      window->OnProgramFileOpened(QString::fromStdString(elf));
      chosen = true;
    }
    ASSERT_FALSE(window->GetModel()->ProfiledRanges().isEmpty());
  }
  void TearDown() override {
    FakeSet("SlowMs", 0);
    APPVAR_Set(VAR_TRACE_SOURCE, 0);
    if (d->IsConnected()) {
      FakeSet("IsHalted", 1);
      RunLine("Debug.Disconnect()");
      WaitFor([&] { return !d->IsConnected(); });
    }
    CMessageBox::ExecHook = nullptr;
  }
  // Connected with the probe's statistics as the trace source, running,
  // and the first counts in.
  void RunWithStatistics() {
    if (!d->IsConnected()) {
      FakeProc<void (*)()>("FAKEVEXO_Reset")();
      FakeSet("RawCaps", 1 << 5);  // streaming trace: the probe counts
      APPVAR_Set(VAR_CONNECT_MODE, CM_ATTACH);
      ASSERT_EQ(RunLine("Debug.Connect()"), "");
      ASSERT_TRUE(WaitFor([&] { return d->IsConnected() && d->IsHalted() && d->IsHaltHandled(); }));
    }
    ASSERT_TRUE(d->GetHWCapability(HW_CAP_STREAMING_TRACE));
    FakeSet("SlowMs", 0);
    FakeSet("IsHalted", 1);
    ASSERT_TRUE(WaitFor([&] { return d->IsHalted() && d->IsHaltHandled() && !d->IsResumePending(); }));
    window->OnActionProfileResetTriggered();
    ASSERT_TRUE(APP_EditSysVar(VAR_TRACE_SOURCE, 1, false));
    FakeSet("IsHalted", 0);
    // The command may come while the actions still follow the halt of the
    // case before (disabled), or after the device's poll saw the target
    // running (then it runs).
    QString ran;
    ASSERT_TRUE(WaitFor([&] { return !d->IsHalted() || (ran = RunLine("Debug.Continue()")).isEmpty(); }))
        << ran.toStdString();
    ASSERT_TRUE(WaitFor([&] { return !d->IsHalted() && d->IsTraceStarted(); }));
    ASSERT_TRUE(WaitFor([] { return CPROF_GetTotalFetchCount() > 0; }));
    // Slow answers: the window's requests queue up on the device.
    FakeSet("SlowMs", 40);
    const int calls = StatsCalls();
    ASSERT_TRUE(WaitFor([calls] { return StatsCalls() > calls + 2; }));
  }
  // The window after the acquisition ended: status, refresh, an export.
  void ExpectUsable(U64 total) {
    EXPECT_TRUE(window->GetStatusText().startsWith(QStringLiteral("Code Profile Instruction Count: ")))
        << window->GetStatusText().toStdString();
    window->RefreshView();
    EXPECT_EQ(CPROF_GetTotalFetchCount(), total);
    EXPECT_GT(window->GetModel()->root.stats[CP_STATS_ALL].fetchCount, 0u);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("p.csv"));
    EXPECT_TRUE(CCodeProfileWindow::ExportToFile(nullptr, out, 0x06, QString()));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_GT(f.readAll().count('\n'), 10);
  }
  CDevice* d = nullptr;
  CCodeProfileWindow* window = nullptr;
};

TEST_F(ProfileFake, RequestsEndAndCountsStayWhenTheTargetGoesAway) {
  enum { HALT, DISCONNECT, SILENT };
  struct Case {
    int event;
    const char* name;
  } cases[] = {
      {HALT, "halt"},
      {DISCONNECT, "disconnect"},
      {SILENT, "stops answering"},  // the user ends the session when asked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunWithStatistics();
    if (HasFatalFailure()) return;
    const U64 total = CPROF_GetTotalFetchCount();
    const U64 first = window->GetModel()->ProfiledRanges().first().start;
    const U64 counted = CPROF_GetFetchCount(first);
    EXPECT_EQ(counted, 1u);
    switch (c.event) {
      case HALT:
        FakeSet("IsHalted", 1);
        EXPECT_EQ(RunLine("Debug.Halt()"), "");
        EXPECT_TRUE(WaitFor([&] { return d->IsHalted() && d->IsHaltHandled(); }));
        break;
      case DISCONNECT:  // the user's command, once the actions follow the run
        FakeSet("SlowMs", 0);
        EXPECT_TRUE(WaitFor([&] { return !d->IsConnected() || RunLine("Debug.Disconnect()").isEmpty(); }))
            << "core support " << COREHOST_IsPluginInitialized();
        break;
      case SILENT:
        FakeSet("IsHalted", -1);
        break;
    }
    FakeSet("SlowMs", 0);
    // The queued requests are answered or dropped; then no more come.
    int calls = -1;
    int stable = 0;
    ASSERT_TRUE(WaitFor([&] {
      const int now = StatsCalls();
      stable = now == calls ? stable + 1 : 0;
      calls = now;
      return stable >= 60;  // 300 ms and more without a request
    }));
    EXPECT_FALSE(window->IsUpdating());
    EXPECT_EQ(CPROF_GetTotalFetchCount(), total);
    EXPECT_EQ(CPROF_GetFetchCount(first), counted);
    ExpectUsable(total);
    APPVAR_Set(VAR_TRACE_SOURCE, 0);
  }
}

}  // namespace
