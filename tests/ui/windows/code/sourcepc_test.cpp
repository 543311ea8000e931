// sourcepc_test.cpp: the source window on the demo firmware with a device
// that only records its jobs: a halt opens and marks the program counter's
// line, the steps choose their job by the row that shows the program
// counter, the side bar's codes, a click in it, and the argument texts of
// run to cursor and next statement; the side bar's marks of breakpoints and
// call frames, and its grey dots beside pyelftools' statement lines.
#include <QAction>
#include <QPointer>
#include <QTemporaryDir>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "code_fixture.h"
#include "common/services_guard.h"
#include "common/shell.h"
#include "core/callstack.h"
#include "ui/windows/breakpoints/bpmodel.h"
#include "ui/windows/breakpoints/bpwindow.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "foundation/app/cmdids.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/code/sourcewindow.h"

using namespace codetest;

namespace {

// Records each run of the commands with its arguments while the log lives.
// Each command is bound to an enabled action of the log's own for that
// time, and to the action it had before once the log ends, so the next
// test finds the command table as it was.
struct PC_COMMAND_LOG {
  QObject context;
  std::vector<std::unique_ptr<QAction>> bound;
  std::vector<std::pair<I32, QPointer<QAction>>> earlier;
  QList<QPair<I32, QStringList>> runs;
  explicit PC_COMMAND_LOG(std::initializer_list<I32> ids) {
    for (I32 id : ids) {
      earlier.emplace_back(id, CMD_GetAction(id));
      auto action = std::make_unique<QAction>();
      action->setObjectName(CMD_FindInfo(id).ActionName);
      CMD_BindAction(id, action.get());
      bound.push_back(std::move(action));
      CMD_ClearInvocation(id);
      CMD_ConnectSlot(id, &context, [this, id] { runs.append({id, CMD_GetStoredArgs(id)}); });
    }
  }
  ~PC_COMMAND_LOG() {
    bound.clear();
    for (const auto& [id, action] : earlier)
      if (action) CMD_BindAction(id, action);
  }
  PC_COMMAND_LOG(const PC_COMMAND_LOG&) = delete;
  PC_COMMAND_LOG& operator=(const PC_COMMAND_LOG&) = delete;
};

struct SourcePcTest : ::testing::Test {
  void SetUp() override {
    program = std::make_unique<PROGRAM>("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
    if (!program->up) GTEST_SKIP() << "program or core plug-in missing";
    mainNo = static_cast<U32>(ELF_GetFileNo("main.c"));
    if (!ELF_FileExists(mainNo)) GTEST_SKIP() << "main.c not on disk";
    w = CSourceWindow::Instance();
    w->resize(800, 500);
    w->show();
    w->CloseAll();
    w->ResetFileSaveStates();
    device = std::make_unique<CDevice>(false);
    device->SetConnectedForTest(true);
  }
  void TearDown() override {
    if (CBreakpointWindow* bpw = CBreakpointWindow::Existing()) bpw->BreakpointsModel->ClearSrcLocBreakpoints();
    if (w) {
      w->ClearPC();
      w->CloseAll();
    }
    if (device) device->SetConnectedForTest(false);
    device.reset();
  }
  // The first instruction address of a line of main.c, and one further in.
  U64 LineAddr(U32 line, int index = 0) const {
    const QList<U64> a = ELF_GetSrcLineInstAddrs(CSrcLoc(mainNo, line));
    return index < a.size() ? a[index] : ~0ull;
  }
  void HaltAt(U64 pc) {
    device->SetPcForTest(pc, true, true, true);
    w->Update(pc, 0);
  }
  int CountJobs(int type) const {
    int n = 0;
    while (device->FindQueuedJob(type, 4, n) >= 0) n++;
    return n;
  }
  std::unique_ptr<PROGRAM> program;
  std::unique_ptr<CDevice> device;
  CSourceWindow* w = nullptr;
  U32 mainNo = 0;
};

TEST_F(SourcePcTest, HaltOpensMarksAndFollows) {
  const U64 pc = LineAddr(62);
  ASSERT_NE(pc, ~0ull);
  HaltAt(pc);
  // The document got a tab at position 0, current, loaded.
  ASSERT_EQ(w->tabWidget->count(), 1);
  EXPECT_EQ(w->GetActiveFile().fileNo, mainNo);
  EXPECT_EQ(w->GetPcLoc().line, 62u);
  const QPoint p = w->GetPcTextPos();
  EXPECT_EQ(p.y(), 61);
  EXPECT_EQ(w->GetTextEditor()->GetCursor().y(), 61);
  const I32 top = w->verticalScrollBar->value();
  EXPECT_LE(top, 61);
  EXPECT_GT(top + w->GetViewRows(), 61);
  // The line's colour, the arrow.
  EXPECT_EQ(w->GetTextEditor()->LineHighlights().value(62), GUI_GetPCLineColor(w->IsActive()).rgb());
  EXPECT_EQ(w->GetSideBar()->GetExecCode(61 - top), SRC_EXEC_PC);
  // Deactivated: the inactive colour.
  w->SetActive(false);
  EXPECT_EQ(w->GetTextEditor()->LineHighlights().value(62), GUI_GetPCLineColor(false).rgb());
  w->SetActive(true);
  // A halt without line information drops the mark, keeps the view.
  w->OnDeviceHaltDone(0x0, HALT_REASONS(0));
  EXPECT_FALSE(w->GetTextEditor()->LineHighlights().contains(62));
  EXPECT_EQ(w->GetActiveFile().fileNo, mainNo);
  // Resume forgets everything at once.
  HaltAt(pc);
  w->OnDeviceResumeDone(RESUME_MODES(0));
  EXPECT_TRUE(w->GetTextEditor()->LineHighlights().isEmpty());
  EXPECT_EQ(w->GetTextEditor()->GetPcAddr(), ~0ull);
}

TEST_F(SourcePcTest, HaltInAHiddenDocumentJumpsToThePc) {
  const U64 pc = LineAddr(66);
  ASSERT_NE(pc, ~0ull);
  w->Open(ELF_GetFilePath(mainNo), DOC_OPEN_SHOW);
  w->verticalScrollBar->setValue(0);
  w->SetCursorTextPos(QPoint(0, 2));
  QTemporaryDir dir;
  const QString other = dir.filePath("other.c");
  QFile f(other);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("other\n");
  f.close();
  w->Open(other, DOC_OPEN_SHOW);
  HaltAt(pc);
  EXPECT_EQ(w->GetActiveFile().fileNo, mainNo);
  EXPECT_EQ(w->GetTextEditor()->GetCursor().y(), 65);
}

TEST_F(SourcePcTest, StepsChooseTheirJobByTheRow) {
  // A line with several instructions; the program counter on its third.
  const U64 first = LineAddr(65);
  const U64 third = LineAddr(65, 2);
  ASSERT_NE(third, ~0ull);
  HaltAt(third);
  w->StepIntoAsync();
  EXPECT_EQ(CountJobs(JT_STEP_INTO), 1);
  w->StepOverAsync();
  EXPECT_EQ(CountJobs(JT_STEP_OVER), 1);
  // Expanded: the instruction row shows the program counter.
  w->GetTextEditor()->RequestLineExpansion(CSrcLoc(mainNo, 65));
  ASSERT_TRUE(w->GetTextEditor()->IsLineExpanded(CSrcLoc(mainNo, 65)));
  const QPoint p = w->GetPcTextPos();
  EXPECT_EQ(w->GetTextEditor()->GetRow(p.y()).kind, SRC_ROW_KIND_INST);
  EXPECT_EQ(w->GetTextEditor()->GetRow(p.y()).addr, third);
  w->StepIntoAsync();
  EXPECT_EQ(CountJobs(JT_STEP_INTO), 1);
  EXPECT_EQ(CountJobs(JT_STEP_INST), 1);
  w->StepOutAsync();
  EXPECT_EQ(CountJobs(JT_STEP_OUT), 1);
  // Side bar: the instruction row has the arrow, the source row none; on
  // the first address it is the other way round.
  w->UpdateSidebarIcons();
  const I32 top = w->verticalScrollBar->value();
  const I32 src = w->GetTextEditor()->GetTextPos(CSrcLoc(mainNo, 65)).y();
  EXPECT_EQ(w->GetSideBar()->GetExecCode(p.y() - top), SRC_EXEC_PC);
  EXPECT_EQ(w->GetSideBar()->GetExecCode(src - top), 0);
  HaltAt(first);
  w->UpdateSidebarIcons();
  EXPECT_EQ(w->GetSideBar()->GetExecCode(src - w->verticalScrollBar->value()), SRC_EXEC_PC);
  EXPECT_EQ(w->GetSideBar()->GetExecCode(src + 1 - w->verticalScrollBar->value()), 0);
}

TEST_F(SourcePcTest, GreyDotsOnStatementLinesAndNotWhileEdited) {
  w->Open(ELF_GetFilePath(mainNo), DOC_OPEN_SHOW);
  w->verticalScrollBar->setValue(50);
  w->UpdateSidebar();
  const I32 top = w->verticalScrollBar->value();
  int dots = 0;
  for (int i = 0; i < w->GetViewRows() && top + i < w->GetTextEditor()->GetRowCount(); i++) {
    const U32 line = static_cast<U32>(top + i + 1);
    const bool stmt = ELF_IsStatementLine(CSrcLoc(mainNo, line));
    EXPECT_EQ(w->GetSideBar()->GetMarkerCode(i), stmt ? SRC_MARK_STATEMENT : 0) << "line " << line;
    dots += stmt;
  }
  EXPECT_GT(dots, 3);
  // Rows of code carry their address range.
  EXPECT_FALSE(w->GetSideBar()->GetRowRanges().isEmpty());
  // Edited: the line numbers may no longer match the program.
  w->OnDocumentStateChanged(mainNo, true);
  for (int i = 0; i < w->GetViewRows(); i++) EXPECT_EQ(w->GetSideBar()->GetMarkerCode(i), 0);
  w->OnDocumentStateChanged(mainNo, false);
}

TEST_F(SourcePcTest, SideBarClickAnnouncesTheLocation) {
  w->Open(ELF_GetFilePath(mainNo), DOC_OPEN_SHOW);
  w->verticalScrollBar->setValue(60);
  QSignalSpy spy(w, SIGNAL(SrcLocSelected(CSrcLoc,int)));
  const I32 row = 61 - w->verticalScrollBar->value();  // line 62
  w->OnSidebarClicked(row, 2);  // right button: announce only
  ASSERT_EQ(spy.count(), 1);
  const CSrcLoc loc = spy.at(0).at(0).value<CSrcLoc>();
  EXPECT_EQ(loc.fileNo, mainNo);
  EXPECT_EQ(loc.line, 62u);
  // A row without code does nothing at all.
  PC_COMMAND_LOG log({375, 376});
  w->OnSidebarClicked(57 - w->verticalScrollBar->value(), 1);  // line 58, a comment
  EXPECT_EQ(spy.count(), 1);
  EXPECT_TRUE(log.runs.isEmpty());
  // The left button on a line without a breakpoint sets one.
  w->OnSidebarClicked(row, 1);
  EXPECT_EQ(spy.count(), 2);
  ASSERT_EQ(log.runs.size(), 1);
  EXPECT_EQ(log.runs[0].first, 375);
}

TEST_F(SourcePcTest, RunToCursorAndNextStatementTexts) {
  PC_COMMAND_LOG log({CMD_DEBUG_RUN_TO, CMD_DEBUG_SET_NEXT_STATEMENT, CMD_DEBUG_SET_NEXT_PC});
  w->Open(ELF_GetFilePath(mainNo), DOC_OPEN_SHOW);
  w->SetCursorTextPos(QPoint(4, 63));  // line 64
  w->OnActionRunToCursorTriggered();
  w->OnActionSetNextStmntTriggered();
  // Set next PC on a source row does nothing.
  w->OnActionSetNextPCTriggered();
  ASSERT_EQ(log.runs.size(), 2);
  EXPECT_EQ(log.runs[0], qMakePair(I32(CMD_DEBUG_RUN_TO), QStringList{"main.c:64"}));
  EXPECT_EQ(log.runs[1], qMakePair(I32(CMD_DEBUG_SET_NEXT_STATEMENT), QStringList{"main.c:64:4"}));
  // On an instruction row both name the row's address.
  w->GetTextEditor()->RequestLineExpansion(CSrcLoc(mainNo, 64));
  const QPoint inst(0, 64);  // first instruction row under line 64
  ASSERT_EQ(w->GetTextEditor()->GetRow(inst.y()).kind, SRC_ROW_KIND_INST);
  w->SetCursorTextPos(inst);
  w->OnActionSetNextPCTriggered();
  w->OnActionRunToCursorTriggered();
  const QString a = "0x" + QString::number(LineAddr(64), 16).toUpper();
  ASSERT_EQ(log.runs.size(), 4);
  EXPECT_EQ(log.runs[2], qMakePair(I32(CMD_DEBUG_SET_NEXT_PC), QStringList{a}));
  EXPECT_EQ(log.runs[3], qMakePair(I32(CMD_DEBUG_RUN_TO), QStringList{a}));
}

// The statement lines of main.c as pyelftools reads the line program.
std::set<U32> _StatementLines(const std::string& elf) {
  std::set<U32> lines;
  const std::string out = testcommon::Shell("/usr/bin/python3 " ZELTA_SOURCE_DIR "/tests/ui/windows/code/stmt_lines.py " +
                                            elf + " main.c 2>/dev/null");
  for (const QString& l : QString::fromStdString(out).split('\n', Qt::SkipEmptyParts)) lines.insert(l.toUInt());
  return lines;
}

TEST(SourceSideBarPeers, GreyDotsExactlyOnTheStatementLines) {
  for (const char* name : {"demo_cm3_O0_dw5", "demo_cm3_O2_dw4"}) {
    PROGRAM program(name, CORE_ID_CORTEX_M3);
    ASSERT_TRUE(program.up) << name;
    const std::set<U32> want = _StatementLines(FirmwarePath(name));
    if (want.empty()) GTEST_SKIP() << "pyelftools missing";
    const U32 no = static_cast<U32>(ELF_GetFileNo("main.c"));
    CSourceWindow* w = CSourceWindow::Instance();
    w->resize(800, 500);
    w->show();
    w->CloseAll();
    w->Open(ELF_GetFilePath(no), DOC_OPEN_SHOW);
    ASSERT_EQ(w->GetActiveFile().fileNo, no) << name;
    // Page by page over the whole document: marker 9 exactly on the
    // statement lines, nothing elsewhere; no row past the end is marked.
    std::set<U32> seen;
    const I32 rows = w->GetTextEditor()->GetRowCount();
    for (I32 top = 0; top < rows; top += w->GetViewRows()) {
      w->verticalScrollBar->setValue(top);
      const I32 first = w->verticalScrollBar->value();
      for (int i = 0; i < w->GetViewRows(); i++) {
        const int code = w->GetSideBar()->GetMarkerCode(i);
        if (first + i >= rows) {
          EXPECT_EQ(code, 0) << name << " row past the end " << first + i;
          EXPECT_FALSE(w->GetSideBar()->GetRowRanges().contains(i)) << name;
          continue;
        }
        const U32 line = static_cast<U32>(first + i + 1);
        if (!want.count(line)) {
          EXPECT_EQ(code, 0) << name << " line " << line;
        }
        if (code == SRC_MARK_STATEMENT) seen.insert(line);
      }
    }
    // At -O2 several lines share an address; a line whose every statement
    // row shares its address with a later row of another line is not one
    // the target stops on, so the dots are a subset there.
    if (std::string(name).find("_O0_") != std::string::npos) {
      EXPECT_EQ(seen, want) << name;
    } else {
      for (U32 line : seen) EXPECT_TRUE(want.count(line)) << name << " line " << line;
      EXPECT_GT(seen.size(), want.size() / 2) << name;
    }
    w->CloseAll();
  }
}

TEST_F(SourcePcTest, MarkersOfBreakpointsAndCallFrames) {
  CBreakpointWindow* bpw = CBreakpointWindow::Instance();
  const CSrcLoc l62(mainNo, 62), l64(mainNo, 64), l65(mainNo, 65);
  const U64 pc = LineAddr(62);
  HaltAt(pc);
  const auto codes = [&](U32 line) {
    w->UpdateSidebarIcons();
    const int i = static_cast<int>(line) - 1 - w->verticalScrollBar->value();
    return qMakePair(w->GetSideBar()->GetMarkerCode(i), w->GetSideBar()->GetExecCode(i));
  };
  struct CASE {
    const char* what;
    BP_STATES state;  // of the breakpoint on line 64; 0 none
    I32 frame;        // selected call frame
    QPair<int, int> at62, at64, at65;
  } cases[] = {
      {"plain", BP_STATES(0), 0, {9, 11}, {9, 0}, {9, 0}},
      {"on", BP_STATE_ON, 0, {9, 11}, {1, 0}, {9, 0}},
      {"mixed counts as on", BP_STATE_MIXED, 0, {9, 11}, {1, 0}, {9, 0}},
      {"disabled", BP_STATE_DISABLED, 0, {9, 11}, {2, 0}, {9, 0}},
      {"frame 1 selected: its call site, no PC arrow", BP_STATES(0), 1, {9, 0}, {9, 0}, {9, 10}},
  };
  CCallStack* stack = CCallStack::Instance();
  const QList<CSrcLoc> sites = stack->CallSiteLocs;
  stack->CallSiteLocs = {l65};
  for (const CASE& c : cases) {
    bpw->BreakpointsModel->ClearSrcLocBreakpoints();
    if (c.state) bpw->BreakpointsModel->SetSrcLocState(l64, c.state, BP_TYPE_ANY);
    stack->SelectedFrame = c.frame;
    EXPECT_EQ(codes(62), c.at62) << c.what;
    EXPECT_EQ(codes(64), c.at64) << c.what;
    EXPECT_EQ(codes(65), c.at65) << c.what;
  }
  // Edited: no grey dots, the breakpoint still shows.
  bpw->BreakpointsModel->SetSrcLocState(l64, BP_STATE_ON, BP_TYPE_ANY);
  stack->SelectedFrame = 0;
  w->OnDocumentStateChanged(mainNo, true);
  EXPECT_EQ(codes(64).first, 1);
  EXPECT_EQ(codes(65).first, 0);
  w->OnDocumentStateChanged(mainNo, false);
  bpw->BreakpointsModel->ClearSrcLocBreakpoints();
  stack->CallSiteLocs = sites;
  // While the target runs no arrow is shown.
  device->SetPcForTest(pc, true, false, false);
  EXPECT_EQ(codes(62).second, 0);
}


// The code profile counts the active document's code: each change of the
// active document replaces the source window's ranges, a document without
// code and no document give none.
QList<QPair<const void*, QAddrRanges>> g_profileRanges;
void _RecordProfileRanges(const void* owner, const QAddrRanges& ranges) { g_profileRanges.append({owner, ranges}); }

TEST_F(SourcePcTest, CodeProfileCountsTheActiveDocumentsRanges) {
  const U32 calcNo = static_cast<U32>(ELF_GetFileNo("calc.c"));
  ASSERT_TRUE(ELF_FileExists(calcNo));
  const QAddrRanges mainRanges = ELF_GetFileAddrRanges(mainNo), calcRanges = ELF_GetFileAddrRanges(calcNo);
  ASSERT_FALSE(mainRanges.isEmpty());
  ASSERT_FALSE(calcRanges.isEmpty());
  CODE_SERVICES profile{};
  profile.setOwnerCodeRanges = _RecordProfileRanges;
  TEST_ServicesGuard<CODE_SERVICES> savedGuard(CODE_SetServices, CODE_GetServices, profile);
  g_profileRanges.clear();
  w->Open(ELF_GetFilePath(mainNo));
  ASSERT_FALSE(g_profileRanges.isEmpty());
  EXPECT_EQ(g_profileRanges.last().first, static_cast<const void*>(w));
  EXPECT_TRUE(g_profileRanges.last().second == mainRanges);
  w->Open(ELF_GetFilePath(calcNo));
  EXPECT_TRUE(g_profileRanges.last().second == calcRanges);
  w->SetCurrentTab(w->GetFile(ELF_GetFilePath(mainNo)).tabIndex);
  EXPECT_TRUE(g_profileRanges.last().second == mainRanges);
  // A file outside the program.
  QTemporaryDir dir;
  const QString other = dir.filePath("notes.txt");
  {
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no code\n");
  }
  w->Open(other);
  EXPECT_TRUE(g_profileRanges.last().second.isEmpty());
  w->CloseAll();
  EXPECT_TRUE(g_profileRanges.last().second.isEmpty());
  savedGuard.Restore();
}

}  // namespace
