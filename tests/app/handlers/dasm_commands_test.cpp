// The disassembly window through the real command handlers on the simulated
// Cortex-M3 running the demo program: a click in the side bar of
// demo_loop_step's first instruction sets a breakpoint the probe holds,
// Debug.Continue halts there with the PC line marked, Debug.StepInto and
// Debug.StepOver with the disassembly window step by instruction as gdb's
// stepi and nexti on a twin QEMU, and a data breakpoint from
// Break.SetOnSymbol halts right after the store, at the PC gdb's watch
// reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "core/corehost.h"
#include "device/devevt.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "project/project.h"
#include "proginfo/proginfo.h"
#include "ui/mainwindow/mainwindow.h"
#include "windows/breakpoints/bpops.h"
#include "windows/breakpoints/bpwindow.h"
#include "windows/code/dasmwindow.h"
#include "windows/code/sidebar.h"

namespace {

const char _fixture[] = "demo_cm3_O0_dw5";

// The PCs of the stops the windows hear: halts and steps.
struct STOPS : CDeviceEventListener {
  STOPS() { DEVEVT_AddListener(this); }
  ~STOPS() override { DEVEVT_RemoveListener(this); }
  std::vector<U64> pcs;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS) override { pcs.push_back(pc); }
  void OnDeviceStepped(U64 pc) override { pcs.push_back(pc); }
};

class DasmCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    COREHOST_SelectInputs()->Interactive = false;
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c), 0);
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
    elf = handlers::Fixture(_fixture, ".elf");
    {
      QMutexLocker lock(&ProgramInfoMutex);
      ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
    }
    CProject::Instance()->SetProgramFile(QString::fromStdString(elf));
    handlers::Console("Project.SetDevice (\"VexoSim-CM3\")");
    handlers::Console("Project.SetHostIF (\"USB\")");
    handlers::ConfigChanges();
    handlers::Console("Debug.SetConnectMode (0)");
    // Reset and halt: the default break-at-symbol mode without a symbol
    // would ask for one in a modal box.
    handlers::Console("Debug.SetResetMode (0)");
    ASSERT_EQ(handlers::Console("Debug.Start ()").lines, QStringList({"Debug.Start();"}));
    ASSERT_TRUE(handlers::WaitFor([&] {
      return APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1 && GetDevice()->IsConnected() &&
             GetDevice()->IsHalted();
    }));
    // Reset with the program in flash: the halt at the reset handler.
    handlers::Console("Debug.Reset ()");
    // The start may have left the target halted there already: wait for
    // the reset job itself before looking at the halt.
    GetDevice()->WaitForJobCompletionOrTO(JT_RESET, true, 20000);
    const U64 reset = testcommon::NmSymbol(elf, "Reset_Handler") & ~1ull;
    ASSERT_TRUE(handlers::WaitFor(
        [&] { return GetDevice()->IsHalted() && (GetDevice()->GetCurrentPC() & ~1ull) == reset; }));
  }
  void TearDown() override {
    if (CBreakpointWindow* b = CBreakpointWindow::Existing()) b->ClearAllBreakpoints();
    BP_PostClearAllWatchpoints();
    handlers::WaitFor([] { return PendingBreakpointJobs == 0; });
    if (GetDevice()->IsConnected()) {
      handlers::Console("Debug.Stop ()");
      handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0 && !GetDevice()->IsConnected(); });
    }
    handlers::Console("Debug.SetResetMode (1)");
  }
  // Runs a run-control line and waits for the next stop; its PC.
  U64 RunToStop(const QString& line) {
    const size_t before = stops.pcs.size();
    const QStringList lines = handlers::Console(line).lines;
    EXPECT_EQ(lines.value(0), QString(line).remove(' ') + ";") << lines.join('|').toStdString();
    EXPECT_TRUE(handlers::WaitFor([&] { return stops.pcs.size() > before && GetDevice()->IsHalted(); }))
        << line.toStdString();
    return stops.pcs.size() > before ? stops.pcs.back() : ~0ull;
  }
  // The side-bar row that shows an address (-1: not in view).
  static int RowOf(CDisassemblyWindow* w, U64 addr) {
    const int line = w->GetLineOfAddr(addr);
    const int row = line < 0 ? -1 : line - w->GetTopLine();
    return row >= 0 && row < w->GetVisibleRowCount() ? row : -1;
  }
  std::string elf;
  STOPS stops;
};

// The PCs gdb prints ("$n = 0x...") for a script on a twin QEMU.
std::vector<U64> _GdbPcs(const std::string& elf, const std::string& body) {
  std::vector<U64> pcs;
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch")) return pcs;
  const std::vector<std::string> args = {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor",
                                         "none", "-serial", "none", "-nodefaults", "-kernel", elf};
  for (const std::string& l : testcommon::GdbOnQemu(args, elf, body, 60)) {
    unsigned long long v = 0;
    if (sscanf(l.c_str(), "$%*d = %llx", &v) == 1) pcs.push_back(v);
  }
  return pcs;
}

TEST_F(DasmCommands, SideBarBreakpointInstructionStepsAndADataBreakpointAsGdbOnQemu) {
  const U64 step = testcommon::NmSymbol(elf, "demo_loop_step");
  ASSERT_NE(step, 0u);
  CMainWindow* mw = handlers::Window();
  mw->resize(1600, 1000);
  QApplication::processEvents();

  EXPECT_EQ(handlers::Console("Show.Disassembly (\"demo_loop_step\")").lines,
            QStringList({"Show.Disassembly (\"demo_loop_step\");"}));
  CDisassemblyWindow* w = CDisassemblyWindow::Existing();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(handlers::WaitFor([&] { return w->isVisible() && RowOf(w, step) >= 0; }));

  // A click in the side bar of the first instruction: the probe's list holds it.
  CSideBar* bar = w->GetSideBar();
  const int row = RowOf(w, step);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(4, row * bar->rowHeight + bar->rowHeight / 2));
  ASSERT_TRUE(handlers::WaitFor([&] { return PendingBreakpointJobs == 0 && GetDevice()->BpListFind(step) >= 0; }))
      << "the probe's list holds the breakpoint";

  // Continue halts there; the disassembly window marks the PC line.
  ASSERT_EQ(RunToStop("Debug.Continue ()"), step);
  ASSERT_TRUE(handlers::WaitFor([&] {
    const int r = RowOf(w, step);
    return r >= 0 && bar->GetExecCode(r) == 11;
  })) << "the PC arrow beside the breakpoint's line";

  // A click into the listing makes it the active code window: the step
  // commands then step by instruction.
  mw->activateWindow();
  QTest::mouseClick(w->GetCanvas(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(40, RowOf(w, step) * w->GetLineHeight() + w->GetLineHeight() / 2));
  ASSERT_TRUE(handlers::WaitFor([&] { return w->IsActive(); })) << "the disassembly window is active";

  // Instruction steps up to the call of control_next, then one step over it.
  const U64 call = step + 0x20;
  std::vector<U64> ours;
  while (ours.size() < 40 && (ours.empty() || ours.back() != call)) ours.push_back(RunToStop("Debug.StepInto ()"));
  std::string seen;
  for (U64 pc : ours) seen += " " + QString::number(pc, 16).toStdString();
  ASSERT_EQ(ours.back(), call) << "instruction steps reach the call:" << seen;
  ours.push_back(RunToStop("Debug.StepOver ()"));
  EXPECT_EQ(ours.back(), call + 4) << "the step over the call stops after it";

  // A data breakpoint on the loop counter halts right after the store.
  const QStringList cleared = handlers::Console("Break.ClearAll ()").lines;
  EXPECT_EQ(cleared.value(0), "Break.ClearAll();") << cleared.join('|').toStdString();
  ASSERT_TRUE(handlers::WaitFor([&] { return PendingBreakpointJobs == 0 && GetDevice()->BpListFind(step) < 0; }));
  EXPECT_EQ(handlers::Console("Break.SetOnSymbol (\"g_loop_counter\")").lines,
            QStringList({"Break.SetOnSymbol (\"g_loop_counter\");"}));
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  const U64 watched = RunToStop("Debug.Continue ()");
  ours.push_back(watched);
  ASSERT_TRUE(handlers::WaitFor([&] {
    const int r = RowOf(w, watched);
    return r >= 0 && bar->GetExecCode(r) == 11;
  })) << std::hex << watched;

  // gdb on a twin QEMU: the same stepi and nexti stops and the watch's PC.
  std::string body = "break *" + std::to_string(step) + "\ncontinue\ndelete\n";
  for (size_t i = 0; i + 2 < ours.size(); i++) body += "stepi\np/x $pc\n";
  body += "nexti\np/x $pc\nwatch g_loop_counter\ncontinue\np/x $pc\n";
  const std::vector<U64> theirs = _GdbPcs(elf, body);
  if (theirs.empty()) GTEST_SKIP() << "gdb on QEMU not available: steps and the watch not compared";
  EXPECT_EQ(theirs, ours);
}

}  // namespace
