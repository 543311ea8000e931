// The source window through a debug session on the simulated probe, with the
// real main window and command handlers: started, reset and run to main,
// main.c is shown with its PC line marked; a click in the side bar beside
// the counter's increment sets a breakpoint at gdb's address of the line;
// continue halts there; the source-level steps end on the lines gdb's next,
// step and finish give on a twin QEMU; Show.Disassembly of the PC shows
// objdump's instructions; a data breakpoint on the counter halts where gdb's
// watch halts; the expanded PC line shows the disassembly window's texts;
// two lines typed above the breakpoint move it two lines down. The source
// files window opens a file on a double click, and a project opened again
// brings its documents back on their lines. On QEMU's GDB stub through the
// GDB back-end: the side-bar breakpoint, the steps and Run To Cursor as gdb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/firmware.h"
#include "common/objdump.h"
#include "common/qemu_gdb.h"
#include "common/shell.h"
#include "core/callstack.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/breakpoints/bpwindow.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/srcfileswindow.h"

namespace {

// "Line N of ... starts at address 0x..." of gdb's info line, or 0.
U64 _GdbLineStart(const std::string& elf, const std::string& where) {
  const std::string out =
      testcommon::Shell("timeout 60 gdb-multiarch -batch -ex 'info line " + where + "' '" + elf + "' 2>/dev/null");
  const size_t at = out.find("starts at address ");
  return at == std::string::npos ? 0 : std::stoull(out.substr(at + 18), nullptr, 16);
}

// gdb's output lines of a script on a twin QEMU (empty without the tools).
std::vector<std::string> _GdbOutput(const std::string& elf, const std::string& body) {
  if (!testcommon::HaveTool("qemu-system-arm") || !testcommon::HaveTool("gdb-multiarch")) return {};
  const std::vector<std::string> args = {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor",
                                         "none", "-serial", "none", "-nodefaults", "-kernel", elf};
  return testcommon::GdbOnQemu(args, elf, body, 60);
}

// The lines gdb reports after each command of a script on a twin QEMU
// ("Line N of" of an info line after each stop).
std::vector<int> _GdbLines(const std::string& elf, const std::string& body) {
  std::vector<int> lines;
  for (const std::string& l : _GdbOutput(elf, body)) {
    int n = 0;
    if (sscanf(l.c_str(), "Line %d of", &n) == 1) lines.push_back(n);
  }
  return lines;
}

// objdump -d: address -> mnemonic.
std::map<U64, std::string> _ObjdumpMnemonics(const std::string& elf) {
  std::map<U64, std::string> out;
  for (const auto& [addr, l] : testcommon::ObjdumpLines("arm-none-eabi-objdump", elf)) {
    std::string mn = l.mnemonic;
    // Data words are not instructions; the width qualifier (".n", ".w") is
    // objdump's spelling only.
    if (mn.empty() || mn[0] == '.') continue;
    if (mn.size() > 2 && (mn.compare(mn.size() - 2, 2, ".n") == 0 || mn.compare(mn.size() - 2, 2, ".w") == 0))
      mn.resize(mn.size() - 2);
    out[addr] = mn;
  }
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
  // A run to main stops where gdb's `break main` does, after the prologue.
  const U64 mainAddr = testcommon::HaveTool("gdb-multiarch") ? testcommon::GdbBreakAddress(elf, "main") : Nm("main");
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
  const std::string stmts = testcommon::Shell("/usr/bin/python3 " ZELTA_SOURCE_DIR "/tests/ui/windows/code/stmt_lines.py " +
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
  const U64 stepFn = Nm("demo_loop_step");
  EXPECT_EQ(ELF_GetSymAddr(ELF_GetFuncAtAddr(GetDevice()->GetCurrentPC())), stepFn) << "stepped into the call";
  // Step into ends past the callee's prologue, on the first line of its
  // body, not on its opening line.
  EXPECT_NE(afterStep, ELF_GetSrcLocAtAddr(stepFn).line);
  const U32 bodyLine = afterStep;
  // Step out runs to the return address the call stack's unwinding reads
  // (the call stack window drives it after every halt): frame 0's.
  CCallStack* stack = CCallStack::Instance();
  GetDevice()->SetRetAddr(~0ull, 1);
  stack->RestartUnwinding();
  stack->UnwindNextFrame();
  U8 retStatus = 1;
  ASSERT_TRUE(handlers::WaitFor([&] {
    GetDevice()->GetRetAddr(&retStatus);
    return retStatus == 0;
  })) << "the unwinding's return address";
  stack->CompleteUnwinding();
  const U32 afterFinish = StepLine("Debug.StepOut ()");
  printf("steps ended on lines %u (next), %u (step), %u (next in the body), %u (finish); gdb:", afterNext, afterStep,
         bodyLine, afterFinish);
  for (int l : gdb) printf(" %d", l);
  printf("\n");
  if (gdb.size() == 3) {
    EXPECT_EQ(afterNext, static_cast<U32>(gdb[0])) << "next";
    EXPECT_EQ(bodyLine, static_cast<U32>(gdb[1])) << "step (past the prologue)";
    EXPECT_EQ(afterFinish, static_cast<U32>(gdb[2])) << "finish";
  }

  // Show.Disassembly of the PC: the window's instruction lines around it
  // are objdump's.
  const U64 pcNow = GetDevice()->GetCurrentPC();
  const std::map<U64, std::string> dump = _ObjdumpMnemonics(elf);
  EXPECT_EQ(handlers::Console(QStringLiteral("Show.Disassembly (\"0x%1\")").arg(pcNow, 0, 16)).result, 0);
  CDisassemblyWindow* dasm = CDisassemblyWindow::Existing();
  ASSERT_NE(dasm, nullptr);
  ASSERT_TRUE(handlers::WaitFor([&] { return dasm->GetLineOfAddr(pcNow) >= 0; })) << "the PC's line is shown";
  int compared = 0;
  const int pcLine = dasm->GetLineOfAddr(pcNow);
  for (int line = std::max(0, pcLine - 30); line < pcLine + 30 && line < dasm->GetBlock().lines.size(); line++) {
    if (dasm->IsExtraLine(line)) continue;
    const U64 a = dasm->GetLineAddr(line);
    if (!dump.count(a)) continue;
    const QString text = dasm->GetInstLineText(a, false, false, false);
    EXPECT_TRUE(text.contains(QString::fromStdString(dump.at(a)), Qt::CaseInsensitive))
        << std::hex << a << ": " << text.toStdString() << " vs " << dump.at(a);
    compared++;
  }
  EXPECT_GT(compared, 10);
  EXPECT_TRUE(dump.count(pcNow)) << "the PC is on an objdump line";

  // A data breakpoint on the counter (gdb's watch): continue halts right
  // after the increment's store, where gdb's watch halts, and the PC's line
  // is marked.
  U64 gdbWatchPc = 0;
  for (const std::string& l : _GdbOutput(elf, "break *" + std::to_string(incAddr) + "\ncontinue\nwatch g_loop_counter\n"
                                              "continue\np/x $pc\n"))
    if (!l.empty() && l[0] == '$' && l.find(" = 0x") != std::string::npos)
      gdbWatchPc = std::stoull(l.substr(l.find(" = 0x") + 3), nullptr, 16);
  // (The step out ended on the increment's breakpoint; the run starts past
  // it.)
  EXPECT_EQ(handlers::Console("Break.SetOnSymbol (\"g_loop_counter\")").result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->GetWPCount() == 1; }));
  const U64 counter = Nm("g_loop_counter");
  U32 before = 0;
  PROBEAPI_ReadMemZonedEx(static_cast<U32>(counter), 4, &before, 4, nullptr);
  ASSERT_TRUE(handlers::RunToReportedHalt("Debug.Continue ()"));
  const U64 watchPc = GetDevice()->GetCurrentPC();
  U32 after = 0;
  PROBEAPI_ReadMemZonedEx(static_cast<U32>(counter), 4, &after, 4, nullptr);
  EXPECT_EQ(after, before + 1);
  if (gdbWatchPc) {
    EXPECT_EQ(watchPc, gdbWatchPc) << "gdb's watch";
  }
  EXPECT_EQ(WaitForPcLine(), ELF_GetSrcLocAtAddr(watchPc).line);
  handlers::Console("Break.ClearOnSymbol (\"g_loop_counter\")");
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->GetWPCount() == 0; }));

  // Expanding the PC line shows the disassembly window's texts of its
  // instructions.
  const CSrcLoc pcLoc = w->GetPcLoc();
  w->ExpandPcLine();
  ASSERT_TRUE(w->GetTextEditor()->IsLineExpanded(pcLoc));
  const QStringList texts = w->GetTextEditor()->GetLineInstTexts(pcLoc);
  const QList<U64> addrs = ELF_GetSrcLineInstAddrs(pcLoc);
  ASSERT_EQ(texts.size(), addrs.size());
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

// The source files window is made when first shown: the list the source
// window read before (a program opened, a session started) is the one the
// window shows, with the start-up's state, the font and the preference set
// before it, as a window made at start has them (the functions window).
TEST_F(SourceSession, SourceFilesWindowMadeOnFirstShowTakesTheListTheStartupTheFontAndThePreference) {
  CMainWindow* mw = handlers::Window();
  if (CSourceFilesWindow::Existing()) GTEST_SKIP() << "an earlier test of this process made the source files window";
  CDockWindow* dock = mw->findChild<CDockWindow*>(QStringLiteral("Source Files"));
  ASSERT_NE(dock, nullptr) << "the dock stands in its place";
  EXPECT_TRUE(dock->isHidden());
  EXPECT_EQ(mw->sourceFilesWindow, nullptr);
  CWindow* functions = mw->functionsWindow;
  ASSERT_NE(functions, nullptr);
  const handlers::FONT_AND_PREFERENCE_CHANGE change;
  ASSERT_TRUE(change.fontSet);
  const I64 resize = change.resize;

  Start(0);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(APPVAR_Get(VAR_STARTUP_COMPLETE), 0) << "the start-up completed";
  // The source window's look-ups and the find scope read the program's list
  // without making the window.
  const QStringList before = CSourceFilesWindow::FilePaths();
  EXPECT_EQ(CSourceFilesWindow::Existing(), nullptr) << "a session and a look-up make no hidden window";
  CSourceFilesDataModel* kept = CSourceFilesWindow::Files();
  ASSERT_NE(kept, nullptr);
  const CSourceFile& mainRec = kept->GetFile(mainNo);
  EXPECT_TRUE(mainRec.exists);
  EXPECT_EQ(QFileInfo(mainRec.path).fileName(), QStringLiteral("main.c"));
  EXPECT_EQ(CSourceFilesWindow::Existing(), nullptr);

  ASSERT_EQ(handlers::Console("Window.Show (\"Source Files\")").result, 0);
  CSourceFilesWindow* files = CSourceFilesWindow::Existing();
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(mw->sourceFilesWindow, files);
  EXPECT_EQ(CWindow::FindDockWindow(files), dock);
  EXPECT_TRUE(mw->windows.contains(files));
  EXPECT_EQ(mw->viewActions.value(mw->ui.actionWindowShowSrcFiles), files);
  EXPECT_EQ(files->GetModel(), kept) << "the window shows the list kept before";
  EXPECT_EQ(CSourceFilesWindow::Files(), kept);
  ASSERT_TRUE(handlers::WaitFor([files] { return files->IsVisible(); }));
  QStringList shown;
  for (int r = 0; r < files->GetView()->model()->rowCount(); r++)
    shown << files->GetModel()->GetFileAt(files->MapToSource(files->GetView()->model()->index(r, 0))).path;
  QStringList expected = before;
  shown.sort();
  expected.sort();
  EXPECT_EQ(shown, expected) << "every file of the program, once";
  EXPECT_TRUE(files->GetModel()->startupComplete) << "the start-up completed before the window was made";
  EXPECT_FALSE(files->GetModel()->IsInstCountDoubtful(files->GetModel()->GetFile(mainNo)));
  const CDockWindow* functionsDock = CWindow::FindDockWindow(functions);
  ASSERT_NE(functionsDock, nullptr);
  EXPECT_EQ(dock->font().family(), functionsDock->font().family());
  EXPECT_EQ(dock->font().pointSizeF(), functionsDock->font().pointSizeF());
  EXPECT_EQ(files->TestFlag(WF_RESIZE_ON_EXPAND), resize == 0);
  EXPECT_EQ(files->TestFlag(WF_RESIZE_ON_EXPAND), functions->TestFlag(WF_RESIZE_ON_EXPAND));
  EXPECT_EQ(mw->FindWindow(QStringLiteral("Source Files"), false), files) << "named again, the same window";
  dock->hide();
}

TEST_F(SourceSession, SourceFilesWindowListsTheFilesAndADoubleClickOpensOne) {
  // The program opened as a user opens it; the window listed on the left.
  const QString program = QString::fromStdString(elf);
  EXPECT_EQ(handlers::Console("File.Open (\"" + program + "\")").result, 0);
  EXPECT_EQ(handlers::Console("Window.Show (\"Source Files\")").result, 0);
  CSourceFilesWindow* files = CSourceFilesWindow::Instance();
  CTreeView* view = files->GetView();
  ASSERT_NE(view, nullptr);
  auto rowOf = [&](const QString& name) {
    for (int r = 0; r < view->model()->rowCount(); r++) {
      const QModelIndex i = view->model()->index(r, 0);
      if (QFileInfo(files->GetModel()->GetFileAt(files->MapToSource(i)).path).fileName() == name) return i;
    }
    return QModelIndex();
  };
  ASSERT_TRUE(handlers::WaitFor([&] { return rowOf("main.c").isValid() && rowOf("calc.c").isValid(); }))
      << "the program's files are listed";
  // A double click on calc.c's name opens it in the source window.
  const QModelIndex calc = rowOf("calc.c");
  view->scrollTo(calc);
  QApplication::processEvents();
  const QRect cell = view->visualRect(calc);
  ASSERT_FALSE(cell.isEmpty());
  view->setCurrentIndex(calc);
  handlers::TakePrinted();
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  const QStringList printed = handlers::TakePrinted();
  ASSERT_EQ(printed.size(), 1);
  EXPECT_TRUE(printed[0].startsWith("File.Open (\"") && printed[0].endsWith("/calc.c\");")) << printed[0].toStdString();
  ASSERT_TRUE(handlers::WaitFor([&] { return w->GetActiveFile().path.endsWith(QLatin1String("/calc.c")); }))
      << w->GetActiveFile().path.toStdString();
  EXPECT_TRUE(w->GetDocText(w->GetActiveFile().path).contains(QLatin1String("calc_factorial")));
}

TEST_F(SourceSession, ReopeningTheProjectBringsTheDocumentsBackOnTheirLines) {
  // A project that selects the simulated probe and opens the program.
  const QString project = handlers::TempDir() + "/docs.vxdebug";
  {
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("void OnProjectLoad (void) {\n  Project.SetDevice (\"VexoSim-CM3\");\n"
             "  Project.SetHostIF (\"USB\", \"\");\n  File.Open (\"" + elf + "\");\n}\n").c_str());
  }
  auto open = [&] {
    QSignalSpy opened(CProject::Instance(), &CProject::Opened);
    handlers::Console("File.Open (\"" + project + "\")");
    return handlers::WaitFor([&] { return opened.count() >= 1; });
  };
  ASSERT_TRUE(open());
  // calc.c in the background on its line 20, main.c in front scrolled to
  // its line 100.
  QString calc, mainC;
  for (const QString& p : ELF_GetFilePaths()) {
    if (p.endsWith("/demo/calc.c")) calc = p;
    if (p.endsWith("/demo/main.c")) mainC = p;
  }
  ASSERT_FALSE(calc.isEmpty());
  ASSERT_FALSE(mainC.isEmpty());
  w->Open(calc);
  w->EnsureTextLineVisible(19, true);
  w->Open(mainC);
  w->EnsureTextLineVisible(99, true);
  QApplication::processEvents();
  const QStringList before = w->GetOpenDocumentLines();
  ASSERT_EQ(before.size(), 2);
  // Another project in between closes this one (its user file written);
  // opening it again reads the documents back.
  const QString other = handlers::TempDir() + "/other.vxdebug";
  {
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("void OnProjectLoad (void) {\n}\n");
  }
  {
    QSignalSpy opened(CProject::Instance(), &CProject::Opened);
    handlers::Console("File.Open (\"" + other + "\")");
    ASSERT_TRUE(handlers::WaitFor([&] { return opened.count() >= 1; }));
  }
  EXPECT_TRUE(w->GetOpenDocumentLines().isEmpty()) << w->GetOpenDocumentLines().join(" | ").toStdString();
  // The keys go to the console's command line, as after a start.
  CMainWindow* mw = handlers::Window();
  ASSERT_NE(mw->consoleWindow, nullptr);
  mw->activateWindow();
  QLineEdit* line = mw->consoleWindow->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  line->setFocus();
  ASSERT_TRUE(handlers::WaitFor([&] { return QApplication::focusWidget() == line; }));
  ASSERT_TRUE(open());
  ASSERT_TRUE(handlers::WaitFor([&] { return w->GetOpenDocumentLines().size() == 2; }))
      << w->GetOpenDocumentLines().join(" | ").toStdString();
  // The document behind comes back on its line. The one in front comes
  // back too, and the program's entry is shown in it again, as on every
  // program open: main's line is in view, wherever the view then stands.
  QStringList after = w->GetOpenDocumentLines(), want = before;
  after.sort();
  want.sort();
  ASSERT_EQ(after.size(), want.size());
  for (int i = 0; i < want.size(); i++) {
    if (want[i].contains(QLatin1String("/calc.c"))) EXPECT_EQ(after[i], want[i]);
    else EXPECT_EQ(after[i].section(QLatin1String(", Line="), 0, 0), want[i].section(QLatin1String(", Line="), 0, 0));
  }
  // The document in front shows its text, as in the first session: the
  // documents come back while the main window has its updates off.
  const CSourceFile active = w->GetActiveFile();
  ASSERT_TRUE(active.path.endsWith(QLatin1String("/main.c"))) << active.path.toStdString();
  EXPECT_EQ(w->GetTextEditor()->GetPath(), active.path);
  EXPECT_EQ(w->GetTextEditor()->GetText(), w->GetDocText(active.path));
  EXPECT_GT(w->GetTextEditor()->GetRowCount(), 100);
  const I32 top = w->GetTextEditor()->GetTopRow();
  EXPECT_LE(top, 111);
  EXPECT_GT(top + w->GetTextEditor()->GetVisibleRowCount(), 111);
  // The keys still go to the console, made again with the project's
  // windows, not to the document shown.
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(CWindow::FindParentWindow(QApplication::focusWidget()), mw->consoleWindow);
}

// The same session on QEMU's GDB stub through the GDB back-end (QEMU started
// with the program, the start-up breaking at main): a side-bar breakpoint,
// continue, the source-level steps and Run To Cursor end where gdb ends on a
// twin QEMU.
class SourceQemuSession : public SourceSession {
 protected:
  void SetUp() override {
    if (!HaveQemu()) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
    SourceSession::SetUp();
    if (HasFatalFailure()) return;
    UseQemu();
    if (HasFatalFailure()) return;
    BreakAtMain();
  }
};

TEST_F(SourceQemuSession, SideBarBreakpointStepsAndRunToCursorAsGdb) {
  CMainWindow* mw = handlers::Window();
  mw->resize(1600, 1000);
  QApplication::processEvents();
  // The start-up's break at main stops where gdb's `break main` does.
  const U64 mainAddr = testcommon::GdbBreakAddress(elf, "main");
  QSignalSpy complete(mw, &CMainWindow::StartupComplete);
  handlers::Console("Debug.SetConnectMode (0)");
  handlers::Console("Debug.Start ()");
  ASSERT_TRUE(handlers::WaitFor([&] {
    return complete.count() >= 1 && GetDevice()->IsHalted() && GetDevice()->GetCurrentPC() == mainAddr;
  }, 60000)) << std::hex << GetDevice()->GetCurrentPC();
  EXPECT_EQ(WaitForPcLine(), ELF_GetSrcLocAtAddr(mainAddr).line);
  EXPECT_EQ(w->GetActiveFile().fileName, "main.c");

  // The counter's increment: a click in the side bar sets the breakpoint at
  // gdb's address of the line; continue halts there.
  U32 incLine = 0;
  const QStringList text = w->GetDocText(w->GetActiveFile().path).split('\n');
  for (int i = 0; i < text.size(); i++)
    if (text[i].contains("g_loop_counter++")) incLine = static_cast<U32>(i + 1);
  ASSERT_NE(incLine, 0u);
  const U64 incAddr = _GdbLineStart(elf, "main.c:" + std::to_string(incLine));
  ASSERT_NE(incAddr, 0u);
  w->EnsureTextLineVisible(static_cast<int>(incLine) - 1, true);
  w->UpdateSidebar();
  CSideBar* bar = w->GetSideBar();
  const int incRow = ViewRowOf(incLine);
  ASSERT_GE(incRow, 0);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(4, incRow * bar->rowHeight + bar->rowHeight / 2));
  ASSERT_TRUE(handlers::WaitFor([&] { return GetDevice()->BpListFind(incAddr) >= 0; })) << "the probe's list holds it";
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([&] { return GetDevice()->IsHalted() && GetDevice()->GetCurrentPC() == incAddr; }));
  EXPECT_EQ(WaitForPcLine(), incLine);
  // The breakpoint is not wanted on the way back.
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                    QPoint(4, ViewRowOf(incLine) * bar->rowHeight + bar->rowHeight / 2));
  ASSERT_TRUE(handlers::WaitFor([&] { return GetDevice()->BpListFind(incAddr) < 0; }));

  // next, step (past the prologue) and finish as gdb;
  // step out without a return address from the unwinding.
  const std::vector<int> gdb = _GdbLines(
      elf, "break *" + std::to_string(incAddr) + "\ncontinue\nnext\ninfo line *$pc\nstep\ninfo line *$pc\n"
           "finish\ninfo line *$pc\n");
  ASSERT_EQ(gdb.size(), 3u);
  EXPECT_EQ(StepLine("Debug.StepOver ()"), static_cast<U32>(gdb[0])) << "next";
  const U32 afterStep = StepLine("Debug.StepInto ()");
  const U64 stepFn = Nm("demo_loop_step");
  EXPECT_EQ(ELF_GetSymAddr(ELF_GetFuncAtAddr(GetDevice()->GetCurrentPC())), stepFn) << "stepped into the call";
  EXPECT_EQ(afterStep, static_cast<U32>(gdb[1])) << "step";
  GetDevice()->SetRetAddr(~0ull, 1);
  EXPECT_EQ(StepLine("Debug.StepOut ()"), static_cast<U32>(gdb[2])) << "finish";

  // Run To Cursor on the increment: gdb's address of the line.
  w->SetCursorTextPos(QPoint(0, static_cast<int>(incLine) - 1));
  w->UpdateActions();
  ASSERT_TRUE(w->actionSrcRunToCursor->isEnabled());
  w->actionSrcRunToCursor->trigger();
  ASSERT_TRUE(handlers::WaitFor([&] { return GetDevice()->IsHalted() && GetDevice()->GetCurrentPC() == incAddr; }))
      << std::hex << GetDevice()->GetCurrentPC();
  EXPECT_EQ(WaitForPcLine(), incLine);
}

}  // namespace
