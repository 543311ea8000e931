// The disassembly window through a session on the simulated Cortex-M3: it
// shows demo_loop_step, a click in the side bar of the first instruction
// sets a breakpoint that the probe's list holds (Break.Set through a test
// handler that does what the command handler does), the target halts there
// with the PC line coloured and the PC arrow in the side bar, instruction
// steps agree with gdb's stepi and nexti on a twin QEMU, and the visible
// lines are objdump's also after 200 pages down and back.
#include <QImage>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bp_target.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/qemu_gdb.h"
#include "foundation/app/cmdids.h"
#include "ui/mainwindow/cmd_code.h"
#include "windows/code/dasmwindow.h"
#include "windows/code/sidebar.h"

namespace {

struct OBJDUMP_LINE {
  U32 length;
  std::string mnemonic;
};

// objdump -d: address -> length and mnemonic of every instruction line.
std::map<U64, OBJDUMP_LINE> _Objdump(const std::string& elf) {
  std::map<U64, OBJDUMP_LINE> out;
  FILE* p = popen(("arm-none-eabi-objdump -d '" + elf + "' 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char line[1024];
  while (fgets(line, sizeof line, p)) {
    unsigned long long addr = 0;
    int used = 0;
    if (sscanf(line, " %llx:%n", &addr, &used) != 1 || line[used] != '\t') continue;
    const char* bytes = line + used + 1;
    const char* tab = strchr(bytes, '\t');
    if (!tab) continue;
    U32 digits = 0;
    for (const char* q = bytes; q < tab; q++)
      if (isxdigit((unsigned char)*q)) digits++;
    std::string mn;
    for (const char* q = tab + 1; *q && *q != '\t' && *q != '\n' && *q != ' '; q++) mn += *q;
    out[addr] = OBJDUMP_LINE{digits / 2, mn};
  }
  pclose(p);
  return out;
}

// The pc gdb reports after a script on a twin QEMU ("$1 = 0x..." lines).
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


class DasmSession : public bptarget::BpTarget {
 protected:
  void Settle(CDisassemblyWindow& w) {
    RunUntil([&] { return !w.GetWorkTimer()->isActive() && PendingBreakpointJobs == 0; }, 5000);
  }
  // The painted colour of a row near the canvas's right edge.
  static QRgb PixelRight(CDisassemblyWindow& w, int row) {
    QWidget* canvas = w.GetCanvas();
    const QImage image = canvas->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    const int y = (int)((row * w.GetLineHeight() + w.GetLineHeight() / 2) * dpr);
    const int x = (int)((canvas->width() - 4) * dpr);
    return image.pixel(x, y) | 0xFF000000u;
  }
  int RowOf(CDisassemblyWindow& w, U64 addr) {
    const int line = w.GetLineOfAddr(addr);
    return line < 0 ? -1 : line - w.GetTopLine();
  }
  // Addresses of the instruction lines in view.
  std::vector<U64> VisibleInstructions(CDisassemblyWindow& w) {
    std::vector<U64> out;
    for (int i = 0; i < w.GetVisibleRowCount(); i++) {
      const int line = w.GetTopLine() + i;
      if (line >= w.GetBlock().lines.size()) break;
      if (!w.IsExtraLine(line)) out.push_back(w.GetLineAddr(line));
    }
    return out;
  }
};

TEST_F(DasmSession, SideBarBreakpointHaltStepsAndPages) {
  if (!testcommon::HaveTool("arm-none-eabi-objdump")) GTEST_SKIP() << "arm-none-eabi-objdump missing";
  ConnectAndReset();
  if (HasFatalFailure()) return;
  const std::map<U64, OBJDUMP_LINE> dump = _Objdump(elf);
  ASSERT_FALSE(dump.empty());
  const U64 step = simtarget::Symbol(elf, "demo_loop_step");
  ASSERT_TRUE(dump.count(step));

  CBreakpointWindow bpWindow(nullptr);
  // Break.Set and Break.Clear with an address text, as the handlers do.
  QObject context;
  QList<I32> runs;
  for (I32 id : {(I32)DASM_CMD_BP_SET, (I32)DASM_CMD_BP_CLEAR}) {
    if (!CMD_GetAction(id)) CMD_BindAction(id, new QAction(&context));
    CMD_SetEnabled(id, true);
    CMD_ConnectSlot(id, &context, [&runs, id] {
      runs << id;
      const U64 a = BP_GetAddressOfText(CMD_GetArgs(id).value(0));
      BP_PostSetBP(a, id == DASM_CMD_BP_SET ? BP_STATE_ON : BP_STATE_OFF, BP_TYPE_ANY);
    }, false);
  }

  CDisassemblyWindow w(nullptr);
  w.resize(900, 420);
  w.show();
  QApplication::processEvents();
  w.ShowLocation(step);
  Settle(w);
  const int row = RowOf(w, step);
  ASSERT_GE(row, 0);
  ASSERT_LT(row, w.GetVisibleRowCount());
  CSideBar* bar = w.GetSideBar();
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(4, row * bar->rowHeight + bar->rowHeight / 2));
  ASSERT_EQ(runs, QList<I32>{(I32)DASM_CMD_BP_SET});
  Settle(w);
  bpWindow.Refresh();
  EXPECT_GE(device->BpListFind(step), 0) << "the probe's list holds it";
  EXPECT_EQ(bar->GetMarkerCode(RowOf(w, step)), 1);

  // Continue: the halt is at the breakpoint, the PC line is coloured and
  // the side bar shows the PC arrow.
  const int halts = events.halts;
  Post(JT_CONTINUE, 0);
  ASSERT_TRUE(RunUntil([&] { return events.halts == halts + 1; }));
  EXPECT_EQ(events.stops.back(), step);
  Settle(w);
  const int pcLine = w.GetLineOfAddr(step);
  ASSERT_GE(pcLine, 0);
  const int pcRow = pcLine - w.GetTopLine();
  ASSERT_GE(pcRow, 0);
  EXPECT_EQ(bar->GetExecCode(pcRow), 11);
  const int other = w.GetLineOfAddr(step + dump.at(step).length);
  ASSERT_GE(other, 0);
  EXPECT_NE(w.GetLineBackground(pcLine), w.GetLineBackground(other)) << "the PC line has its own colour";
  // Painted: the PC row's background (past the text) is the PC colour.
  const QColor pcColour = w.GetLineBackground(pcLine), plainColour = w.GetLineBackground(other);
  EXPECT_EQ(PixelRight(w, pcRow), pcColour.rgb());
  EXPECT_EQ(PixelRight(w, other - w.GetTopLine()), plainColour.rgb());

  // Instruction steps until a bl, then a step over it.
  std::vector<U64> ours;
  U64 pc = step;
  U64 blAt = 0;
  for (int i = 0; i < 40 && !blAt; i++) {
    const auto it = dump.find(pc);
    ASSERT_NE(it, dump.end()) << std::hex << pc;
    if (it->second.mnemonic == "bl") {
      blAt = pc;
      break;
    }
    const int steps = events.steps;
    w.StepInstruction();
    ASSERT_TRUE(RunUntil([&] { return events.steps == steps + 1; })) << "step " << i;
    pc = events.stops.back();
    ours.push_back(pc);
  }
  ASSERT_NE(blAt, 0u) << "demo_loop_step calls a function";
  {
    const int halts2 = events.halts, steps = events.steps;
    // The step command's instruction step, as the wiring installs it.
    ASSERT_EQ(CDisassemblyWindow::Existing(), &w);
    CMDCODE_GetServices()->stepInstruction(CMDCODE_STEP_OVER);
    ASSERT_TRUE(RunUntil([&] { return events.halts > halts2 || events.steps > steps; }));
    pc = events.stops.back();
    EXPECT_EQ(pc, blAt + dump.at(blAt).length) << "the step over a bl stops after it";
    ours.push_back(pc);
  }
  Settle(w);
  EXPECT_EQ(bar->GetExecCode(RowOf(w, pc)), 11) << "the arrow follows the steps";

  // While the target runs neither the PC colour nor the arrow is shown.
  {
    BP_PostSetBP(step, BP_STATE_OFF, BP_TYPE_ANY);
    Settle(w);
    const int pcRowNow = RowOf(w, pc);
    const int resumes = events.resumes;
    Post(JT_CONTINUE, 0);
    ASSERT_TRUE(RunUntil([&] { return events.resumes > resumes; }));
    Settle(w);
    w.UpdateSidebar();
    w.Repaint();
    QApplication::processEvents();
    EXPECT_EQ(bar->GetExecCode(pcRowNow), 0);
    EXPECT_NE(PixelRight(w, pcRowNow), pcColour.rgb());
    const int halts = events.halts;
    Post(JT_HALT);
    ASSERT_TRUE(RunUntil([&] { return events.halts > halts; }));
    Settle(w);
  }

  // gdb on a twin QEMU: the same stepi sequence and nexti over the bl.
  std::string body = "break *" + std::to_string(step) + "\ncontinue\n";
  for (size_t i = 0; i + 1 < ours.size(); i++) body += "stepi\np/x $pc\n";
  body += "nexti\np/x $pc\n";
  const std::vector<U64> theirs = _GdbPcs(elf, body);
  if (theirs.empty()) {
    printf("gdb on QEMU not available: stepi/nexti not compared\n");
  } else {
    EXPECT_EQ(theirs, ours);
    printf("stepi/nexti compared with gdb on QEMU: %zu stops\n", theirs.size());
  }

  // The visible instruction lines are objdump's, also after 200 pages down
  // and back up.
  auto check = [&](const char* when) {
    Settle(w);
    const std::vector<U64> seen = VisibleInstructions(w);
    ASSERT_GT(seen.size(), 5u) << when;
    for (size_t i = 0; i < seen.size(); i++) {
      const auto it = dump.find(seen[i]);
      if (it == dump.end()) continue;  // data between functions, decoded as the core decodes it
      if (i + 1 < seen.size() && dump.count(seen[i + 1]) && seen[i + 1] > seen[i]) {
        EXPECT_EQ(seen[i + 1], seen[i] + it->second.length) << when << " at " << std::hex << seen[i];
      }
    }
    // Inside objdump's code ranges every instruction line is one of its
    // lines (the vector table before them is data objdump does not list,
    // and the gap between flash and RAM code is no code at all).
    for (U64 a : seen) {
      auto below = dump.upper_bound(a);
      if (below == dump.begin() || below == dump.end()) continue;
      --below;
      if (a - below->first > 16) continue;
      EXPECT_TRUE(dump.count(a)) << when << ": no objdump line at " << std::hex << a;
    }
  };
  check("at the PC");
  const U64 topAddr = w.GetLineAddr(w.GetTopLine());
  w.GetCanvas()->setFocus();
  for (int i = 0; i < 200; i++) {
    QTest::keyClick(w.GetCanvas(), Qt::Key_PageDown);
    if (i % 20 == 0) QApplication::processEvents();
  }
  check("200 pages down");
  for (int i = 0; i < 200; i++) {
    QTest::keyClick(w.GetCanvas(), Qt::Key_PageUp);
    if (i % 20 == 0) QApplication::processEvents();
  }
  check("and back");
  EXPECT_LE(w.GetLineAddr(w.GetTopLine()), topAddr + 0x40);
}

}  // namespace
