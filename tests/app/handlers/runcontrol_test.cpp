// The debug session from the commands, on the simulated probe and on QEMU's
// GDB stub (through the GDB back-end, QEMU started with another program),
// beside gdb-multiarch on a twin QEMU started with the demo: Debug.Start
// downloads the demo and stops at nm's main with the flash equal to gdb's
// dump of the twin; 50 Debug.StepInto give the PCs of 50 stepi; Debug.RunTo
// main.c:117 stops at gdb's address of the line; Debug.SetNextPC 1000 puts
// the PC at 0x1000; Debug.ReadIntoInstCache reads a range once.
#include <optional>
#include <gtest/gtest.h>

#include <QMutexLocker>
#include <QSignalSpy>
#include <cstring>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "common/services_guard.h"
#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "common/shell.h"
#include "core/corehost.h"
#include "core/instcache.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/devlistener.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "project/project.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "state/runcmds.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

const char _runFixture[] = "demo_cm3_O0_dw5";
const int _STEPS = 50;

// What gdb on a twin QEMU with the demo gives: the PC at main and after each
// of the stepi, the flash dump, and the address of main.c:117.
struct TWIN {
  std::vector<U64> pcs;  // main, then one per stepi
  std::vector<uint8_t> flash;
  U64 line117 = 0;
};

const TWIN& _Twin(const std::string& elf, const std::string& dumpPath) {
  static TWIN twin;
  static bool done = false;
  if (done) return twin;
  done = true;
  const size_t flashSize = testcommon::FileBytes(handlers::Fixture(_runFixture, ".bin")).size();
  std::string body = "dump binary memory " + dumpPath + " 0 " + std::to_string(flashSize) +
                     "\nbreak main\ncontinue\ndelete\np/x $pc\n";
  for (int i = 0; i < _STEPS; i++) body += "stepi\np/x $pc\n";
  twin.pcs = testcommon::GdbValues(testcommon::GdbOnQemu(handlers::QemuArgs(elf), elf, body, 120));
  twin.flash = testcommon::FileBytes(dumpPath);
  const std::string out =
      testcommon::Shell("timeout 60 gdb-multiarch -nx -batch -ex 'info line main.c:117' '" + elf + "' 2>/dev/null");
  const size_t at = out.find("starts at address ");
  if (at != std::string::npos) twin.line117 = std::stoull(out.substr(at + 18), nullptr, 16);
  return twin;
}

// Counts the finished steps.
class StepCounter : public CDeviceEventListener {
 public:
  StepCounter() { DEVEVT_AddListener(this); }
  ~StepCounter() override { DEVEVT_RemoveListener(this); }
  void OnDeviceJobProcessed(DEVICE_JOB* job) override {
    if (job && job->JobType >= JT_STEP_INST && job->JobType <= JT_STEP_OUT) steps++;
  }
  int steps = 0;
};

U64 _ProbePc() {
  return PROBEAPI_ReadReg(15);
}

// The instruction steps a session makes while no source window is the
// active code window.
bool _NoSourceWindow() { return false; }

class SessionRun : public handlers::SimSession {
 protected:
  SessionRun() : SimSession(_runFixture) {}
  void SetUp() override {
    if (!HaveQemu()) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    BreakAtMain();
    ASSERT_EQ(SCR_LoadScript("int unused;\n"), 0);
    FailOnMessageBoxes();
    code.emplace(CMDCODE_SetServices, CMDCODE_GetServices);
    (*code)->sourceWindowActive = _NoSourceWindow;
    twin = &_Twin(elf, handlers::TempDir().toStdString() + "/twin_flash.bin");
  }
  void TearDown() override {
    // The table that was installed, not a copy of it that dies with this
    // fixture: the next test's fixture reads it.
    code.reset();
    SimSession::TearDown();
  }
  // QEMU with another program, its stub on a free loopback port, and the
  // project's host interface pointing at it.
  void StartQemu() { UseQemu(handlers::Fixture("calls_cm3_O2_dw5", ".elf")); }

  // The session from Debug.Start to the steps, compared with the twin.
  void RunSession() {
    ASSERT_GE(twin->pcs.size(), (size_t)_STEPS + 1) << "gdb on the twin";
    // The start-up's break at main stops where gdb's `break main` does.
    const U64 mainAddr = testcommon::GdbBreakAddress(elf, "main");
    ASSERT_EQ(twin->pcs[0], mainAddr);
    CMainWindow* w = handlers::Window();
    QSignalSpy complete(w, &CMainWindow::StartupComplete);
    EXPECT_EQ(handlers::Console("Debug.Start ()").lines, QStringList({"Debug.Start();"}));
    ASSERT_TRUE(handlers::WaitFor([&] { return complete.count() >= 1; }, 60000));
    ASSERT_TRUE(handlers::WaitFor([&] { return GetDevice()->IsHalted() && GetDevice()->GetCurrentPC() == mainAddr; }))
        << std::hex << GetDevice()->GetCurrentPC();
    EXPECT_EQ(_ProbePc(), mainAddr);
    // The flash as the probe reads it, against gdb's dump of the twin.
    ASSERT_FALSE(twin->flash.empty());
    std::vector<uint8_t> flash(twin->flash.size());
    {
      QMutexLocker lock(&ProbeApiMutex);
      ASSERT_GE(PROBEAPI_Backend()->VxDebug_ReadMemEx(0, (U32)flash.size(), flash.data(), 1), 0);
    }
    EXPECT_TRUE(flash == twin->flash);

    // 50 instruction steps, one at a time.
    std::vector<U64> pcs = {GetDevice()->GetCurrentPC()};
    StepCounter counter;
    for (int i = 0; i < _STEPS; i++) {
      const int before = counter.steps;
      EXPECT_EQ(handlers::Console("Debug.StepInto ()").lines, QStringList({"Debug.StepInto();"})) << i;
      ASSERT_TRUE(handlers::WaitFor([&] { return counter.steps > before && GetDevice()->IsHalted(); })) << i;
      pcs.push_back(GetDevice()->GetCurrentPC());
    }
    EXPECT_EQ(pcs, std::vector<U64>(twin->pcs.begin(), twin->pcs.begin() + _STEPS + 1));
    EXPECT_EQ(_ProbePc(), pcs.back());

    // Run to a source line: gdb's first address of the line.
    ASSERT_NE(twin->line117, 0u);
    EXPECT_EQ(handlers::Console("Debug.RunTo (\"main.c:117\")").lines, QStringList({"Debug.RunTo (\"main.c:117\");"}));
    EXPECT_TRUE(handlers::WaitFor([&] { return GetDevice()->IsHalted() && GetDevice()->GetCurrentPC() == twin->line117; }))
        << std::hex << GetDevice()->GetCurrentPC();
    EXPECT_EQ(_ProbePc(), twin->line117);

    // The next PC, hexadecimal without a prefix.
    EXPECT_EQ(handlers::Console("Debug.SetNextPC (1000)").lines, QStringList({"Debug.SetNextPC (1000);"}));
    EXPECT_TRUE(handlers::WaitFor([] { return _ProbePc() == 0x1000; })) << std::hex << _ProbePc();
  }
  const TWIN* twin = nullptr;
  std::optional<TEST_ServicesGuard<CMDCODE_SERVICES>> code;
};

TEST_F(SessionRun, OnTheSimulatorAsGdbOnQemu) { RunSession(); }

// The same range asked for twice is read from the target once: the first
// request waits for its read, the second asks for nothing.
TEST(InstCacheRead, TheSameRangeTwiceIsReadOnce) {
  handlers::ConnectTarget();
  const QString line = QStringLiteral("Debug.ReadIntoInstCache (0x180, 0x40)");
  EXPECT_EQ(handlers::Console(line).lines, QStringList({line + ";"}));
  EXPECT_GE(INSTCACHE_FindPendingRead(0x180, 0x40), 0) << "the first request reads the range";
  ASSERT_TRUE(handlers::WaitFor([] { return INSTCACHE_FindPendingRead(0x180, 0x40) < 0; }));
  EXPECT_EQ(handlers::Console(line).lines, QStringList({line + ";"}));
  EXPECT_LT(INSTCACHE_FindPendingRead(0x180, 0x40), 0) << "the second request read it again";
  handlers::DisconnectTarget();
}

TEST_F(SessionRun, OnQemusStubAsGdbOnItsTwin) {
  StartQemu();
  if (HasFatalFailure()) return;
  RunSession();
}

}  // namespace
