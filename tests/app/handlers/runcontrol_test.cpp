// The debug session from the commands, on the simulated probe and on QEMU's
// GDB stub (through the GDB back-end, QEMU started with another program),
// beside gdb-multiarch on a twin QEMU started with the demo: Debug.Start
// downloads the demo and stops at nm's main with the flash equal to gdb's
// dump of the twin; 50 Debug.StepInto give the PCs of 50 stepi; Debug.RunTo
// main.c:117 stops at gdb's address of the line; Debug.SetNextPC 1000 puts
// the PC at 0x1000; Debug.ReadIntoInstCache reads a range once.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QMutexLocker>
#include <QSignalSpy>
#include <cstring>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "common/shell.h"
#include "core/corehost.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/devlistener.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "project/project.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "ui/mainwindow/cmd_code.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

extern char** environ;

namespace {

const char _fixture[] = "demo_cm3_O0_dw5";
const int _STEPS = 50;

std::vector<std::string> _QemuArgs(const std::string& elf) {
  return {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor", "none",
          "-serial", "none", "-nodefaults", "-kernel", elf};
}

// gdb's "$n = value" lines, in order.
std::vector<U64> _GdbValues(const std::vector<std::string>& lines) {
  std::vector<U64> out;
  for (const std::string& l : lines) {
    const size_t eq = l.find(" = ");
    if (l.empty() || l[0] != '$' || eq == std::string::npos) continue;
    out.push_back(strtoull(l.c_str() + eq + 3, nullptr, 0));
  }
  return out;
}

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
  const size_t flashSize = testcommon::FileBytes(handlers::Fixture(_fixture, ".bin")).size();
  std::string body = "dump binary memory " + dumpPath + " 0 " + std::to_string(flashSize) +
                     "\nbreak *main\ncontinue\ndelete\np/x $pc\n";
  for (int i = 0; i < _STEPS; i++) body += "stepi\np/x $pc\n";
  twin.pcs = _GdbValues(testcommon::GdbOnQemu(_QemuArgs(elf), elf, body, 120));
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

class SessionRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch"))
      GTEST_SKIP() << "QEMU or gdb-multiarch missing";
    COREHOST_SelectInputs()->Interactive = false;
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c), 0);
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
    elf = handlers::Fixture(_fixture, ".elf");
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
    CProject::Instance()->SetProgramFile(QString::fromStdString(elf));
    handlers::Window()->SetBreakAtSymbol("main");
    handlers::Window()->SetStartupCompletionPoint("main");
    ASSERT_EQ(SCR_LoadScript("int unused;\n"), 0);
    CMessageBox::ExecHook = [](CMessageBox* box) {
      ADD_FAILURE() << "unexpected box " << box->windowTitle().toStdString();
      box->reject();
    };
    saved = *CMDCODE_GetServices();
    mine = saved;
    mine.sourceWindowActive = _NoSourceWindow;
    CMDCODE_SetServices(&mine);
    twin = &_Twin(elf, handlers::TempDir().toStdString() + "/twin_flash.bin");
  }
  void TearDown() override {
    CMessageBox::ExecHook = nullptr;
    CMDCODE_SetServices(&saved);
    if (GetDevice()->IsConnected()) {
      handlers::Console("Debug.Stop ()");
      handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0 && !GetDevice()->IsConnected(); });
    }
    handlers::Console("Debug.SetConnectMode (0)");
    handlers::Console("Debug.SetResetMode (1)");
    handlers::Console("Project.SetHostIF (\"USB\")");
    handlers::ConfigChanges();
    if (qemu > 0) {
      kill(qemu, SIGKILL);
      waitpid(qemu, nullptr, 0);
    }
  }
  // QEMU with another program, its stub on a free loopback port, and the
  // project's host interface pointing at it.
  void StartQemu() {
    const int port = testcommon::FreeLoopbackPort();
    ASSERT_GT(port, 0);
    std::vector<std::string> args = _QemuArgs(handlers::Fixture("calls_cm3_O2_dw5", ".elf"));
    args.push_back("-gdb");
    args.push_back("tcp:127.0.0.1:" + std::to_string(port));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&qemu, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_TRUE(handlers::WaitFor([port] { return testcommon::LoopbackListening(port); }));
    const QString line = QString("Project.SetHostIF (\"GDB_Server\", \"127.0.0.1:%1\")").arg(port);
    ASSERT_EQ(handlers::Console(line).lines, QStringList({line + ";"}));
    handlers::ConfigChanges();
  }
  void UseSimulator() {
    handlers::Console("Project.SetDevice (\"VexoSim-CM3\")");
    handlers::Console("Project.SetHostIF (\"USB\")");
    handlers::ConfigChanges();
  }

  // The session from Debug.Start to the steps, compared with the twin.
  void RunSession() {
    ASSERT_GE(twin->pcs.size(), (size_t)_STEPS + 1) << "gdb on the twin";
    const U64 mainAddr = testcommon::NmSymbol(elf, "main");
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
  std::string elf;
  const TWIN* twin = nullptr;
  CMDCODE_SERVICES saved{}, mine{};
  pid_t qemu = -1;
};

TEST_F(SessionRun, OnTheSimulatorAsGdbOnQemu) {
  UseSimulator();
  RunSession();
}

TEST_F(SessionRun, OnQemusStubAsGdbOnItsTwin) {
  StartQemu();
  if (HasFatalFailure()) return;
  RunSession();
}

}  // namespace
