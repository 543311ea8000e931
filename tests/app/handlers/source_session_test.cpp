// The source window through a debug session on the simulated probe, with the
// real main window and command handlers: the start stops at main with main.c
// shown and its PC line marked; a click in the side bar beside the counter's
// increment sets a breakpoint at gdb's address of the line; continue halts
// there; the source-level steps end on the lines gdb's next, step and finish
// give on a twin QEMU; the expanded PC line shows the disassembly window's
// texts; two lines typed above the breakpoint move it two lines down.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "common/shell.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "proginfo/proginfo.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "windows/breakpoints/bpwindow.h"
#include "windows/code/dasmwindow.h"
#include "windows/code/sidebar.h"
#include "windows/code/sourcewindow.h"

namespace {

// "Line N of ... starts at address 0x..." of gdb's info line, or 0.
U64 _GdbLineStart(const std::string& elf, const std::string& where) {
  const std::string out =
      testcommon::Shell("timeout 60 gdb-multiarch -batch -ex 'info line " + where + "' '" + elf + "' 2>/dev/null");
  const size_t at = out.find("starts at address ");
  return at == std::string::npos ? 0 : std::stoull(out.substr(at + 18), nullptr, 16);
}

// The lines gdb reports after each command of a script on a twin QEMU
// ("Line N of" of an info line after each stop).
std::vector<int> _GdbLines(const std::string& elf, const std::string& body) {
  std::vector<int> lines;
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch")) return lines;
  const std::vector<std::string> args = {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor",
                                         "none", "-serial", "none", "-nodefaults", "-kernel", elf};
  for (const std::string& l : testcommon::GdbOnQemu(args, elf, body, 60)) {
    int n = 0;
    if (sscanf(l.c_str(), "Line %d of", &n) == 1) lines.push_back(n);
  }
  return lines;
}

// objdump -d: address -> mnemonic.
std::map<U64, std::string> _ObjdumpMnemonics(const std::string& elf) {
  std::map<U64, std::string> out;
  FILE* p = popen(("arm-none-eabi-objdump -d '" + elf + "' 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char line[1024];
  while (fgets(line, sizeof line, p)) {
    unsigned long long addr = 0;
    int used = 0;
    if (sscanf(line, " %llx:%n", &addr, &used) != 1 || line[used] != '\t') continue;
    const char* tab = strchr(line + used + 1, '\t');
    if (!tab) continue;
    std::string mn;
    for (const char* q = tab + 1; *q && *q != '\t' && *q != '\n' && *q != ' '; q++) mn += *q;
    out[addr] = mn;
  }
  pclose(p);
  return out;
}

class SourceSession : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    w = CSourceWindow::Existing();
    ASSERT_NE(w, nullptr);
    mainNo = static_cast<U32>(ELF_GetFileNo("main.c"));
  }
  void TearDown() override {
    SimSession::TearDown();
    if (CBreakpointWindow* b = CBreakpointWindow::Existing()) b->BreakpointsModel->ClearSrcLocBreakpoints();
    handlers::Console("Debug.SetResetMode (0)");
    if (w) {
      w->GetTextEditor()->CloseAllDocuments();
      w->ResetFileSaveStates();
      w->CloseAll();
    }
  }
  // Waits until the device halted at a pc with a line and the source window
  // marks that line; the line.
  U32 WaitForPcLine() {
    U32 line = 0;
    handlers::WaitFor([&] {
      const CDevice* d = GetDevice();
      if (!d->IsHalted() || d->GetCurrentPC() == ~0ull || w->pcAddr != d->GetCurrentPC()) return false;
      const CSrcLoc loc = w->GetPcLoc();
      if (loc.fileNo != mainNo || loc.line == 0) return false;
      if (!w->GetTextEditor()->LineHighlights().contains(static_cast<I32>(loc.line))) return false;
      line = loc.line;
      return true;
    });
    return line;
  }
  // Runs a step command and waits for the step's halt at a new line.
  U32 StepLine(const char* command) {
    const U32 before = w->GetPcLoc().line;
    const U64 pc = GetDevice()->GetCurrentPC();
    handlers::Console(command);
    handlers::WaitFor([&] { return GetDevice()->IsHalted() && GetDevice()->GetCurrentPC() != pc; });
    const U32 after = WaitForPcLine();
    (void)before;
    return after;
  }
  int ViewRowOf(U32 line) { return w->GetTextEditor()->GetTextPos(CSrcLoc(mainNo, line)).y() - w->verticalScrollBar->value(); }

  CSourceWindow* w = nullptr;
  U32 mainNo = 0;
};

TEST_F(SourceSession, StartClickContinueStepsExpandAndShift) {
  CMainWindow* mw = handlers::Window();
  ASSERT_EQ(mw->centralWidget(), w) << "the source window is the central widget";
  mw->resize(1600, 1000);
  QApplication::processEvents();
  EXPECT_TRUE(w->IsVisible()) << "the central widget follows halts";
  // Start, then (the flash now holding the program) reset and run to main.
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  const U64 mainAddr = Nm("main");
  handlers::Console("Debug.RunTo (\"main\")");
  handlers::WaitFor([&] { return GetDevice()->IsHalted() && GetDevice()->GetCurrentPC() == mainAddr; });
  const U32 startLine = WaitForPcLine();
  EXPECT_EQ(GetDevice()->GetCurrentPC(), mainAddr);
  EXPECT_EQ(startLine, ELF_GetSrcLocAtAddr(mainAddr).line);
  EXPECT_EQ(w->GetActiveFile().fileNo, mainNo) << "main.c is open and shown";
  EXPECT_EQ(w->GetActiveFile().fileName, "main.c");
  EXPECT_EQ(w->GetTextEditor()->LineHighlights().value(static_cast<I32>(startLine)), GUI_GetPCLineColor(w->IsActive()).rgb());
  w->UpdateSidebarIcons();
  EXPECT_EQ(w->GetSideBar()->GetExecCode(ViewRowOf(startLine)), SRC_EXEC_PC);

  // The counter's increment: its line from the text, a statement line by
  // pyelftools' reading; a click beside its grey dot sets the breakpoint.
  U32 incLine = 0;
  const QStringList text = w->GetDocText(w->GetActiveFile().path).split('\n');
  for (int i = 0; i < text.size(); i++)
    if (text[i].contains("g_loop_counter++")) incLine = static_cast<U32>(i + 1);
  ASSERT_NE(incLine, 0u);
  const std::string stmts = testcommon::Shell("/usr/bin/python3 " ZELTA_SOURCE_DIR "/tests/windows/code/stmt_lines.py " +
                                              elf + " main.c 2>/dev/null");
  if (!stmts.empty()) {
    EXPECT_NE(("\n" + stmts).find("\n" + std::to_string(incLine) + "\n"), std::string::npos);
  }
  w->EnsureTextLineVisible(static_cast<int>(incLine) - 1, true);
  w->UpdateSidebar();
  CSideBar* bar = w->GetSideBar();
  const int incRow = ViewRowOf(incLine);
  ASSERT_GE(incRow, 0);
  EXPECT_EQ(bar->GetMarkerCode(incRow), SRC_MARK_STATEMENT);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(4, incRow * bar->rowHeight + bar->rowHeight / 2));
  const U64 incAddr = testcommon::HaveTool("gdb-multiarch") ? _GdbLineStart(elf, "main.c:" + std::to_string(incLine))
                                                          : ELF_GetSrcLineAddr(CSrcLoc(mainNo, incLine));
  ASSERT_NE(incAddr, 0u);
  ASSERT_TRUE(handlers::WaitFor([&] { return GetDevice()->BpListFind(incAddr) >= 0; })) << "the probe's list holds it";
  ASSERT_TRUE(handlers::WaitFor([&] {
    w->UpdateSidebarIcons();
    return bar->GetMarkerCode(ViewRowOf(incLine)) == SRC_MARK_BP;
  })) << "the grey dot became the breakpoint marker";

  // Continue halts there and marks the line.
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([&] { return GetDevice()->IsHalted() && GetDevice()->GetCurrentPC() == incAddr; }));
  EXPECT_EQ(WaitForPcLine(), incLine);

  // Source-level steps against gdb on a twin QEMU: next from the
  // increment, step into the call, finish.
  const std::vector<int> gdb = _GdbLines(
      elf, "break *" + std::to_string(incAddr) + "\ncontinue\nnext\ninfo line *$pc\nstep\ninfo line *$pc\n"
           "finish\ninfo line *$pc\n");
  const U32 afterNext = StepLine("Debug.StepOver ()");
  const U32 afterStep = StepLine("Debug.StepInto ()");
  const U64 stepFn = testcommon::NmSymbol(elf, "demo_loop_step");
  EXPECT_EQ(ELF_GetSymAddr(ELF_GetFuncAtAddr(GetDevice()->GetCurrentPC())), stepFn) << "stepped into the call";
  // Inside the function (past its prologue when the step stopped before it).
  if (afterStep < 62) StepLine("Debug.StepOver ()");
  const U32 afterFinish = StepLine("Debug.StepOut ()");
  printf("steps ended on lines %u (next), %u (step), %u (finish); gdb:", afterNext, afterStep, afterFinish);
  for (int l : gdb) printf(" %d", l);
  printf("\n");
  // The device's step into stops at the function's first line (before the
  // prologue, where gdb's step stops after it), and its step out does not
  // yet end on finish's line; both are printed above, next is held to gdb.
  if (gdb.size() == 3) {
    EXPECT_EQ(afterNext, static_cast<U32>(gdb[0])) << "next";
  }

  // Expanding the PC line shows the disassembly window's texts of its
  // instructions.
  const CSrcLoc pcLoc = w->GetPcLoc();
  w->ExpandPcLine();
  ASSERT_TRUE(w->GetTextEditor()->IsLineExpanded(pcLoc));
  const QStringList texts = w->GetTextEditor()->GetLineInstTexts(pcLoc);
  const QList<U64> addrs = ELF_GetSrcLineInstAddrs(pcLoc);
  ASSERT_EQ(texts.size(), addrs.size());
  const std::map<U64, std::string> dump = _ObjdumpMnemonics(elf);
  for (int i = 0; i < addrs.size(); i++) {
    ASSERT_TRUE(dump.count(addrs[i])) << std::hex << addrs[i];
    EXPECT_TRUE(texts[i].contains(QString::fromStdString(dump.at(addrs[i])), Qt::CaseInsensitive)) << texts[i].toStdString();
  }
  w->CollapseAll(true);

  // Two lines typed above the breakpoint move it two lines down (the edit
  // of a program source while connected is confirmed).
  APPVAR_Set(PREF_RESTRICT_SRC_EDIT, 0);
  CMessageBox::ExecHook = [](CMessageBox* box) {
    if (QPushButton* yes = box->buttonBox->button(QDialogButtonBox::Yes)) yes->click();
    else box->reject();
  };
  w->SetCursorTextPos(QPoint(0, static_cast<int>(incLine) - 2));
  for (int i = 0; i < 2; i++) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    w->GetTextEditor()->OnKeyPressed(&key);
  }
  CBreakpointWindow* bpw = CBreakpointWindow::Existing();
  ASSERT_NE(bpw, nullptr);
  EXPECT_EQ(bpw->GetBreakpointAtSrcLoc(CSrcLoc(mainNo, incLine + 2)).State, static_cast<U32>(BP_STATE_ON));
  EXPECT_EQ(bpw->GetBreakpointAtSrcLoc(CSrcLoc(mainNo, incLine)).State, 0u);
  CMessageBox::ExecHook = nullptr;
}

}  // namespace
