// The disassembly window through the real command handlers of the main
// window, on the simulated Cortex-M3 and on QEMU through the GDB back-end,
// running the demo program: Show.Disassembly demo_loop_step; a click in the
// side bar of its first instruction sets a breakpoint the probe holds;
// Debug.Continue halts there with the PC line coloured and the PC arrow;
// Debug.StepInto and Debug.StepOver with the disassembly window active step
// by instruction as gdb's stepi and nexti on a twin QEMU; a data breakpoint
// from Break.SetOnSymbol halts right after the store, at the PC gdb's watch
// reports. The visible lines are objdump's, also after 200 pages down and
// back; on QEMU the lines from the PC are gdb's `x/20i $pc`.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QDockWidget>
#include <QTest>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../breakpoints/dasm_peers.h"
#include "app/wiring.h"
#include "core/instcache.h"
#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "device/devevt.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "proginfo/proginfo.h"
#include "ui/mainwindow/mainwindow.h"
#include "state/bpops.h"
#include "ui/windows/breakpoints/bpwindow.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sidebar.h"

extern char** environ;

namespace {

using dasmpeers::RowOf;

// The PCs of the stops the windows hear: halts and steps.
struct STOPS : CDeviceEventListener {
  STOPS() { DEVEVT_AddListener(this); }
  ~STOPS() override { DEVEVT_RemoveListener(this); }
  std::vector<U64> pcs;
  int resumes = 0;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS) override { pcs.push_back(pc); }
  void OnDeviceStepped(U64 pc) override { pcs.push_back(pc); }
  void OnDeviceResumeDone(RESUME_MODES) override { resumes++; }
};

// What both targets share: the command lines of the scenario and its waits.
struct SCENARIO {
  STOPS stops;
  std::map<U64, dasmpeers::OBJDUMP_LINE> dump;
  CDisassemblyWindow* w = nullptr;

  // Runs a run-control line and waits for the next stop; its PC.
  U64 RunToStop(const QString& line) {
    const size_t before = stops.pcs.size();
    const QStringList lines = handlers::Console(line).lines;
    EXPECT_EQ(lines.value(0), QString(line).remove(' ') + ";") << lines.join('|').toStdString();
    EXPECT_TRUE(handlers::WaitFor([&] { return stops.pcs.size() > before && GetDevice()->IsHalted(); }))
        << line.toStdString();
    return stops.pcs.size() > before ? stops.pcs.back() : ~0ull;
  }
  void Settle() {
    handlers::WaitFor([&] { return !w->GetWorkTimer()->isActive() && PendingBreakpointJobs == 0; }, 5000);
  }
  // The lines on screen once nothing is left to change them: over the GDB
  // back-end the lines past the loaded block are laid out again as the
  // memory reads answer, which a machine busy with other tests' simulators
  // can delay. Settled when the lines stay the same over a run through the
  // device's queue (every read posted before it has answered) and no read
  // of the instruction cache or the data manager is waiting.
  void SettleLines() {
    for (int pass = 0; pass < 50; pass++) {
      Settle();
      const std::vector<U64> before = dasmpeers::VisibleInstructions(*w);
      ASSERT_TRUE(handlers::DeviceRoundTrip());
      Settle();
      if (INSTCACHE_PendingReadCount() == 0 && CDeviceDataManager::Instance()->PendingRequestCount() == 0 &&
          dasmpeers::VisibleInstructions(*w) == before)
        return;
    }
    ADD_FAILURE() << "the disassembly lines keep changing";
  }
  bool ArrowAt(U64 pc) {
    return handlers::WaitFor([&] {
      const int r = RowOf(*w, pc);
      return r >= 0 && w->GetSideBar()->GetExecCode(r) == 11;
    });
  }

  // Show.Disassembly, the side-bar click and the halt there.
  void ShowClickAndHalt(U64 step) {
    CMainWindow* mw = handlers::Window();
    mw->resize(1600, 1000);
    QApplication::processEvents();
    EXPECT_EQ(handlers::Console("Show.Disassembly (\"demo_loop_step\")").lines,
              QStringList({"Show.Disassembly (\"demo_loop_step\");"}));
    w = CDisassemblyWindow::Existing();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(handlers::WaitFor([&] { return w->isVisible() && RowOf(*w, step) >= 0; }));
    // Room for a page of instructions between the interleaved source lines,
    // and for the colour past the longest line's text, whatever size the
    // dock layout (an earlier test's) gave the listing.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
      if (auto* dock = qobject_cast<QDockWidget*>(p)) {
        mw->resizeDocks({dock}, {700}, Qt::Vertical);
        mw->resizeDocks({dock}, {900}, Qt::Horizontal);
        QApplication::processEvents();
        break;
      }
    }
    CSideBar* bar = w->GetSideBar();
    const int row = RowOf(*w, step);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(4, row * bar->rowHeight + bar->rowHeight / 2));
    ASSERT_TRUE(handlers::WaitFor([&] { return PendingBreakpointJobs == 0 && GetDevice()->BpListFind(step) >= 0; }))
        << "the probe's list holds the breakpoint";
    EXPECT_EQ(bar->GetMarkerCode(RowOf(*w, step)), 1);
    ASSERT_EQ(RunToStop("Debug.Continue ()"), step);
    ASSERT_TRUE(ArrowAt(step)) << "the PC arrow beside the breakpoint's line";
  }

  // A click into the listing makes it the active code window; then
  // Debug.StepInto steps by instruction up to the first bl and Debug.StepOver
  // steps over it. The stops, in order.
  std::vector<U64> StepsOverTheCall(U64 step) {
    std::vector<U64> ours;
    handlers::Window()->activateWindow();
    QTest::mouseClick(w->GetCanvas(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(40, RowOf(*w, step) * w->GetLineHeight() + w->GetLineHeight() / 2));
    EXPECT_TRUE(handlers::WaitFor([&] { return w->IsActive(); })) << "the disassembly window is active";
    U64 pc = step;
    while (ours.size() < 40 && dump.count(pc) && dump.at(pc).mnemonic != "bl") {
      pc = RunToStop("Debug.StepInto ()");
      ours.push_back(pc);
    }
    EXPECT_TRUE(dump.count(pc) && dump.at(pc).mnemonic == "bl") << "instruction steps reach a call, at " << std::hex
                                                               << pc;
    if (!dump.count(pc)) return ours;
    const U64 after = pc + dump.at(pc).length;
    ours.push_back(RunToStop("Debug.StepOver ()"));
    EXPECT_EQ(ours.back(), after) << "the step over the call stops after it";
    EXPECT_TRUE(ArrowAt(ours.back())) << "the arrow follows the steps";
    return ours;
  }

  // Break.ClearAll, Break.SetOnSymbol on the loop counter and the halt
  // after its store; the PC.
  U64 WatchTheCounter(U64 step) {
    const QStringList cleared = handlers::Console("Break.ClearAll ()").lines;
    EXPECT_EQ(cleared.value(0), "Break.ClearAll();") << cleared.join('|').toStdString();
    EXPECT_TRUE(handlers::WaitFor([&] { return PendingBreakpointJobs == 0 && GetDevice()->BpListFind(step) < 0; }));
    EXPECT_EQ(handlers::Console("Break.SetOnSymbol (\"g_loop_counter\")").lines,
              QStringList({"Break.SetOnSymbol (\"g_loop_counter\");"}));
    EXPECT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
    const U64 watched = RunToStop("Debug.Continue ()");
    EXPECT_TRUE(ArrowAt(watched)) << std::hex << watched;
    return watched;
  }

  // gdb's script on a twin for the same stops: the breakpoint, stepi for
  // every instruction step, nexti over the call, the watch.
  static std::string GdbScript(U64 step, size_t instructionSteps) {
    std::string body = "break *" + std::to_string(step) + "\ncontinue\ndelete\n";
    for (size_t i = 0; i < instructionSteps; i++) body += "stepi\np/x $pc\n";
    return body + "nexti\np/x $pc\nwatch g_loop_counter\ncontinue\np/x $pc\n";
  }
};

class DasmCommands : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    StartAndReset();
  }
  void TearDown() override {
    if (CBreakpointWindow* b = CBreakpointWindow::Existing()) b->ClearAllBreakpoints();
    BP_PostClearAllWatchpoints();
    handlers::WaitFor([] { return PendingBreakpointJobs == 0; });
    SimSession::TearDown();
    handlers::Console("Debug.SetResetMode (1)");
  }
  SCENARIO s;
};

TEST_F(DasmCommands, SideBarBreakpointInstructionStepsPagesAndADataBreakpointAsGdbOnQemu) {
  if (!testcommon::HaveTool("arm-none-eabi-objdump")) GTEST_SKIP() << "arm-none-eabi-objdump missing";
  s.dump = dasmpeers::Objdump(elf);
  const U64 step = Nm("demo_loop_step");
  ASSERT_NE(step, 0u);
  ASSERT_TRUE(s.dump.count(step));
  s.ShowClickAndHalt(step);
  if (HasFatalFailure()) return;
  CDisassemblyWindow& w = *s.w;

  // The PC line has its own colour, painted past the text too.
  s.Settle();
  const int pcLine = w.GetLineOfAddr(step);
  const int other = w.GetLineOfAddr(step + s.dump.at(step).length);
  ASSERT_GE(pcLine, 0);
  ASSERT_GE(other, 0);
  const QColor pcColour = w.GetLineBackground(pcLine), plainColour = w.GetLineBackground(other);
  EXPECT_NE(pcColour, plainColour) << "the PC line has its own colour";
  EXPECT_EQ(dasmpeers::PixelRight(w, RowOf(w, step)), pcColour.rgb());
  EXPECT_EQ(dasmpeers::PixelRight(w, other - w.GetTopLine()), plainColour.rgb());

  std::vector<U64> ours = s.StepsOverTheCall(step);
  if (HasFailure()) return;
  const size_t instructionSteps = ours.size() - 1;
  const U64 watched = s.WatchTheCounter(step);
  ours.push_back(watched);

  // While the target runs neither the PC colour nor the arrow is shown.
  {
    handlers::Console("Break.ClearOnSymbol (\"g_loop_counter\")");
    ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0 && GetDevice()->GetWPCount() == 0; }));
    const int row = RowOf(w, watched);
    ASSERT_GE(row, 0);
    const int resumes = s.stops.resumes;
    EXPECT_EQ(handlers::Console("Debug.Continue ()").lines, QStringList({"Debug.Continue();"}));
    ASSERT_TRUE(handlers::WaitFor([&] { return s.stops.resumes > resumes; }));
    s.Settle();
    w.UpdateSidebar();
    w.Repaint();
    QApplication::processEvents();
    EXPECT_EQ(w.GetSideBar()->GetExecCode(row), 0);
    EXPECT_NE(dasmpeers::PixelRight(w, row), pcColour.rgb());
    const size_t stopsBefore = s.stops.pcs.size();
    EXPECT_EQ(handlers::Console("Debug.Halt ()").lines, QStringList({"Debug.Halt();"}));
    ASSERT_TRUE(handlers::WaitFor([&] { return s.stops.pcs.size() > stopsBefore && GetDevice()->IsHalted(); }));
  }

  // The visible instruction lines are objdump's, also after 200 pages down
  // and back up.
  s.SettleLines();
  dasmpeers::ExpectVisibleAsObjdump(w, s.dump, "at the PC");
  const U64 topAddr = w.GetLineAddr(w.GetTopLine());
  w.GetCanvas()->setFocus();
  for (int i = 0; i < 200; i++) {
    QTest::keyClick(w.GetCanvas(), Qt::Key_PageDown);
    if (i % 20 == 0) QApplication::processEvents();
  }
  s.SettleLines();
  dasmpeers::ExpectVisibleAsObjdump(w, s.dump, "200 pages down");
  for (int i = 0; i < 200; i++) {
    QTest::keyClick(w.GetCanvas(), Qt::Key_PageUp);
    if (i % 20 == 0) QApplication::processEvents();
  }
  s.SettleLines();
  dasmpeers::ExpectVisibleAsObjdump(w, s.dump, "and back");
  EXPECT_LE(w.GetLineAddr(w.GetTopLine()), topAddr + 0x40);

  // gdb on a twin QEMU: the same stepi and nexti stops and the watch's PC.
  const std::vector<U64> theirs = dasmpeers::GdbPcs(elf, SCENARIO::GdbScript(step, instructionSteps));
  if (theirs.empty()) GTEST_SKIP() << "gdb on QEMU not available: steps and the watch not compared";
  EXPECT_EQ(theirs, ours);
}

// The same through the GDB back-end: a session on QEMU's stub (QEMU started
// with the program, the start-up breaking at main), every step by the
// command handlers; each stop as gdb's on a twin.
class DasmCommandsQemu : public handlers::SimSession {
 protected:
  void SetUp() override {
    if (!HaveQemu()) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
    if (!testcommon::HaveTool("arm-none-eabi-objdump")) GTEST_SKIP() << "arm-none-eabi-objdump missing";
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    UseQemu();
    if (HasFatalFailure()) return;
    BreakAtMain();
    Start(1);
    if (HasFatalFailure()) return;
    ASSERT_EQ(GetDevice()->GetCurrentPC(), testcommon::GdbBreakAddress(elf, "main"))
        << "the start-up halts at main where gdb's break puts it";
    PendingBreakpointJobs = 0;
  }
  void TearDown() override {
    if (CBreakpointWindow* b = CBreakpointWindow::Existing()) b->ClearAllBreakpoints();
    BP_PostClearAllWatchpoints();
    handlers::WaitFor([] { return PendingBreakpointJobs == 0; });
    SimSession::TearDown();
  }
  SCENARIO s;
};

TEST_F(DasmCommandsQemu, SideBarBreakpointInstructionStepsAndADataBreakpointAsGdb) {
  s.dump = dasmpeers::Objdump(elf);
  const U64 step = testcommon::NmSymbol(elf, "demo_loop_step");
  ASSERT_NE(step, 0u);
  ASSERT_TRUE(s.dump.count(step));
  s.ShowClickAndHalt(step);
  if (HasFatalFailure()) return;

  // The lines from the PC are gdb's `x/20i $pc` at the same halt.
  s.Settle();
  std::vector<U64> lines;
  for (int line = s.w->GetLineOfAddr(step); line >= 0 && line < s.w->GetBlock().lines.size() && lines.size() < 20;
       line++)
    if (!s.w->IsExtraLine(line)) lines.push_back(s.w->GetLineAddr(line));
  const std::vector<U64> gdbLines =
      dasmpeers::GdbInstructionAddrs(elf, "break *" + std::to_string(step) + "\ncontinue\nx/20i $pc\n");
  ASSERT_EQ(gdbLines.size(), 20u) << "gdb's x/20i on the twin";
  EXPECT_EQ(lines, gdbLines);

  std::vector<U64> ours = s.StepsOverTheCall(step);
  if (HasFailure()) return;
  const size_t instructionSteps = ours.size() - 1;
  ours.push_back(s.WatchTheCounter(step));
  EXPECT_EQ(dasmpeers::GdbPcs(elf, SCENARIO::GdbScript(step, instructionSteps)), ours);
}

}  // namespace
