// The source window in a debug session on the simulated probe and on QEMU's
// GDB stub (through the GDB back-end), with the real main window and command
// handlers: halted in demo_loop_step, the tool tip of g_loop_counter shows
// what the probe library reads (gdb's print on a twin QEMU); Break on Change
// halts where gdb's watch halts; Run To Cursor and Set Next Statement go to
// gdb's address of the line; the export marks the PC row.
#include <gtest/gtest.h>

#include <QFile>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "common/firmware.h"
#include "common/qemu_gdb.h"
#include "core/coremodule.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/code/sourcemouse.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

class SourceToolTipSession : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(SCR_LoadScript("int unused;\n"), 0);
    StartSession();
    if (HasFatalFailure()) return;
    window = CSourceWindow::Instance();
    window->show();
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    handlers::Console("Break.ClearAllOnData ()");
    SimSession::TearDown();
    handlers::Console("Debug.SetResetMode (1)");
  }
  // On the simulated probe: started, then reset with the program in flash.
  virtual void StartSession() { StartAndReset(); }
  void ToolTipShowsTheValueTheLibraryReads();
  void BreakOnChangeRunToCursorNextStatementAndExport();
  // A word read through the probe back-end in use (the library's, or the
  // GDB back-end's on QEMU).
  static U32 ReadU32(U64 addr) {
    U32 v = 0;
    QMutexLocker lock(&ProbeApiMutex);
    return PROBEAPI_Backend()->VxDebug_ReadMemEx(static_cast<U32>(addr), 4, &v, 0) >= 0
               ? v
               : 0xDEADBEEF;
  }
  static U64 Pc() { return PROBEAPI_ReadReg(static_cast<U32>(Core::GetPCIndex())); }
  bool Halted() { return handlers::WaitFor([] { return GetDevice()->IsHalted() && APPVAR_Get(VAR_CONNECTED) != 0; }); }
  // A continue, and the halt that ends that run (not the one before it,
  // which stands until the device thread has taken the continue).
  bool RunAndHalt() { return handlers::RunToReportedHalt("Debug.Continue ()") && Halted(); }
  QString MainC() const {
    for (const QString& p : ELF_GetFilePaths())
      if (p.endsWith("/demo/main.c")) return p;
    return QString();
  }
  // The cursor on a line of main.c (the first row containing the text),
  // at the text; its row.
  I32 CursorOn(const QString& text) {
    window->Open(MainC());
    CSourceEditor* e = window->GetTextEditor();
    for (I32 r = 0; r < e->GetRowCount(); ++r) {
      const int col = static_cast<int>(e->GetRow(r).Text().toString().indexOf(text));
      if (col < 0) continue;
      e->SetCursor(QPoint(col, r));
      e->EnsureTextLineVisible(r, 1);
      window->UpdateActions();
      return r;
    }
    return -1;
  }
  CSourceWindow* window = nullptr;
};

// QEMU started with the program; the start-up downloads it and breaks at
// main.
class SourceToolTipQemuSession : public SourceToolTipSession {
 protected:
  void SetUp() override {
    if (!HaveQemu()) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
    SourceToolTipSession::SetUp();
  }
  void StartSession() override {
    UseQemu();
    if (HasFatalFailure()) return;
    BreakAtMain();
    // The start-up's break at main stops where gdb's `break main` does.
    const U64 mainAddr = testcommon::GdbBreakAddress(elf, "main");
    QSignalSpy complete(handlers::Window(), &CMainWindow::StartupComplete);
    handlers::Console("Debug.SetConnectMode (0)");
    handlers::Console("Debug.Start ()");
    ASSERT_TRUE(handlers::WaitFor([&] {
      return complete.count() >= 1 && GetDevice()->IsHalted() && GetDevice()->GetCurrentPC() == mainAddr;
    }, 60000)) << "the start-up's halt at main";
  }
};

TEST_F(SourceToolTipSession, ToolTipShowsTheValueTheLibraryReads) { ToolTipShowsTheValueTheLibraryReads(); }
TEST_F(SourceToolTipQemuSession, ToolTipShowsTheValueTheLibraryReads) { ToolTipShowsTheValueTheLibraryReads(); }
TEST_F(SourceToolTipSession, BreakOnChangeRunToCursorNextStatementAndExport) {
  BreakOnChangeRunToCursorNextStatementAndExport();
}
TEST_F(SourceToolTipQemuSession, BreakOnChangeRunToCursorNextStatementAndExport) {
  BreakOnChangeRunToCursorNextStatementAndExport();
}

void SourceToolTipSession::ToolTipShowsTheValueTheLibraryReads() {
  const U64 step = Nm("demo_loop_step");
  const U64 counter = Nm("g_loop_counter");
  ASSERT_NE(step, 0u);
  ASSERT_NE(counter, 0u);
  handlers::Console("Break.Set (demo_loop_step)");
  ASSERT_TRUE(RunAndHalt());
  ASSERT_EQ(Pc(), testcommon::GdbBreakAddress(elf, "demo_loop_step")) << "where gdb's break puts it";
  handlers::Console("Break.ClearAll ()");

  // Resting on g_loop_counter inside demo_loop_step: the value the library
  // reads.
  const I32 row = CursorOn("tick = g_loop_counter");
  ASSERT_GE(row, 0);
  CSourceEditor* e = window->GetTextEditor();
  const int col = static_cast<int>(e->GetRow(row).Text().toString().indexOf("g_loop_counter"));
  const QPoint p = e->GetWindowPos(QPoint(col + 2, row)) + QPoint(1, e->GetLineHeight() / 2);
  const U32 value = ReadU32(counter);
  ASSERT_NE(value, 0xDEADBEEFu);
  // gdb's print at the same halt of a twin QEMU.
  if (HaveQemu()) {
    int printed = 0;
    for (const std::string& l : testcommon::GdbOnQemu(handlers::QemuArgs(elf), elf,
                                                      "break demo_loop_step\ncontinue\nprint g_loop_counter\n", 120)) {
      const size_t eq = l.find(" = ");
      if (l.empty() || l[0] != '$' || eq == std::string::npos) continue;
      EXPECT_EQ(std::stoull(l.substr(eq + 3)), value) << "gdb's print";
      printed++;
    }
    EXPECT_EQ(printed, 1);
  }
  const SRCWIN_INPUT saved = SRCWIN_Input;
  static QPoint cursor;
  cursor = e->Canvas()->mapToGlobal(p);
  SRCWIN_Input.cursorPos = [] { return cursor; };
  CToolTip* tip = CToolTip::Instance();
  tip->HideText();
  window->ShowToolTipAt(QString(), p, row);
  SRCWIN_Input = saved;
  EXPECT_TRUE(tip->request.show);
  EXPECT_TRUE(tip->values.join(" ").contains(QString::number(value))) << tip->values.join(" | ").toStdString();

}


void SourceToolTipSession::BreakOnChangeRunToCursorNextStatementAndExport() {
  const U64 counter = Nm("g_loop_counter");
  ASSERT_NE(counter, 0u);
  handlers::Console("Break.Set (demo_loop_step)");
  ASSERT_TRUE(RunAndHalt());
  ASSERT_EQ(Pc(), testcommon::GdbBreakAddress(elf, "demo_loop_step")) << "where gdb's break puts it";
  handlers::Console("Break.ClearAll ()");
  window->Open(MainC());
  const I32 mainNo = ELF_GetFileNo(MainC());
  auto lineOf = [&](const char* text) {
    const QStringList lines = window->GetDocText(MainC()).split('\n');
    for (int i = 0; i < lines.size(); i++)
      if (lines[i].contains(QLatin1String(text))) return static_cast<U32>(i + 1);
    return 0u;
  };
  const U32 incLine = lineOf("g_loop_counter++");
  // A line of one address range (the call's line has two: the call and the
  // loop's branch back, and the program's line address is the later one).
  const U32 callLine = lineOf("demo_init();");
  ASSERT_NE(incLine, 0u);
  ASSERT_NE(callLine, 0u);

  // gdb on a twin QEMU: the halt of `watch` after the first pass's
  // increment, and `info line` of the two lines.
  U64 gdbWatchPc = 0, gdbInc = 0, gdbCall = 0;
  if (testcommon::HaveTool("qemu-system-arm") && testcommon::HaveTool("gdb-multiarch")) {
    const std::vector<std::string> out = testcommon::GdbOnQemu(
        {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor", "none", "-serial", "none",
         "-nodefaults", "-kernel", elf},
        elf,
        "break demo_loop_step\ncontinue\ndelete\nwatch g_loop_counter\ncontinue\np/x $pc\n"
        "info line main.c:" + std::to_string(incLine) + "\ninfo line main.c:" + std::to_string(callLine) + "\n",
        120);
    for (const std::string& l : out) {
      const size_t eq = l.find(" = 0x");
      if (!l.empty() && l[0] == '$' && eq != std::string::npos) gdbWatchPc = std::stoull(l.substr(eq + 3), nullptr, 16);
      const size_t at = l.find("starts at address ");
      if (at == std::string::npos) continue;
      const U64 addr = std::stoull(l.substr(at + 18), nullptr, 16);
      if (l.rfind("Line " + std::to_string(incLine) + " ", 0) == 0) gdbInc = addr;
      if (l.rfind("Line " + std::to_string(callLine) + " ", 0) == 0) gdbCall = addr;
    }
  }
  const U64 incAddr = gdbInc ? gdbInc : ELF_GetSrcLineAddr(CSrcLoc(static_cast<U32>(mainNo), incLine));
  const U64 callAddr = gdbCall ? gdbCall : ELF_GetSrcLineAddr(CSrcLoc(static_cast<U32>(mainNo), callLine));
  ASSERT_NE(incAddr, ~0ull);
  ASSERT_NE(callAddr, ~0ull);

  // Break on Change from the editor on the cursor's variable: the halt
  // follows the store of main's increment, where gdb's watch halts.
  CursorOn("g_loop_counter++");
  ASSERT_TRUE(window->actionSrcBreakOnChange->isEnabled());
  handlers::TakePrinted();
  window->actionSrcBreakOnChange->trigger();
  EXPECT_EQ(handlers::TakePrinted(),
            QStringList({"Break.SetOnSymbol (\"g_loop_counter\", AT_WRITE_ONLY, AW_ANY, 0x0, 0xFFFFFFFF);"}));
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->GetWPCount() == 1; })) << "the probe's data-event list";
  const U32 before = ReadU32(counter);
  ASSERT_TRUE(RunAndHalt());
  EXPECT_EQ(ReadU32(counter), before + 1);
  const U64 watchPc = Pc();
  const CSrcLoc at = ELF_GetSrcLocAtAddr(watchPc);
  EXPECT_TRUE(at.line == incLine || at.line == lineOf("demo_loop_step();")) << at.line;
  printf("Break on Change halted at 0x%llx (line %u); gdb's watch at 0x%llx\n", (unsigned long long)watchPc, at.line,
         (unsigned long long)gdbWatchPc);
  if (gdbWatchPc) {
    EXPECT_EQ(watchPc, gdbWatchPc) << "gdb's watch";
  }
  handlers::Console("Break.ClearAllOnData ()");
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->GetWPCount() == 0; }));

  // Run To Cursor on the increment: the first address of the line, as gdb's
  // info line gives it; the window marks the line.
  ASSERT_GE(CursorOn("g_loop_counter++"), 0);
  ASSERT_TRUE(window->actionSrcRunToCursor->isEnabled());
  window->actionSrcRunToCursor->trigger();
  ASSERT_TRUE(handlers::WaitFor([&] { return GetDevice()->IsHalted() && Pc() == incAddr; }));
  EXPECT_TRUE(handlers::WaitFor([&] { return window->GetPcLoc().line == incLine; }));

  // Set Next Statement on the call of the start-up: the PC (read through
  // the library) moves to gdb's address of the line; nothing runs.
  CursorOn("demo_init();");
  const U32 counterBefore = ReadU32(counter);
  ASSERT_TRUE(window->actionSrcSetNextStmnt->isEnabled());
  window->actionSrcSetNextStmnt->trigger();
  EXPECT_TRUE(handlers::WaitFor([&] { return Pc() == callAddr; }));
  ASSERT_TRUE(handlers::WaitFor([&] { return window->pcAddr == callAddr && window->GetPcLoc().line == callLine; }));
  EXPECT_EQ(ReadU32(counter), counterBefore);
  EXPECT_TRUE(GetDevice()->IsHalted());

  // The export of main.c marks the PC row "->", only that one.
  QTemporaryDir dir;
  const QString out = dir.filePath("main.csv");
  QString error;
  ASSERT_TRUE(window->Export(MainC(), out, error)) << error.toStdString();
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList rows = QString::fromUtf8(f.readAll()).split("\r\n");
  QStringList marked;
  for (const QString& r : rows)
    if (r.section(',', 1, 1) == "->") marked.append(r.section(',', 0, 0));
  EXPECT_EQ(marked, QStringList({QString::number(callLine)}));
}

}  // namespace
