// The Show commands on the demo program: the source and disassembly windows
// are the real ones, the memory window's part a recording stand-in. Only
// the outer command of a chain is echoed.
#include <gtest/gtest.h>

#include <QFile>
#include <QMutexLocker>
#include <QStandardItemModel>
#include <QTextStream>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/firmware.h"
#include "common/shell.h"
#include "core/callstack.h"
#include "device/device.h"
#include "elf/parser/elf_query.h"
#include "expr/datamgr.h"
#include "expr/expression.h"
#include "handlers_env.h"
#include "memory_recorder.h"
#include "handlers_target.h"
#include "proginfo/proginfo.h"
#include "proginfo/srcloc.h"
#include "ui/framework/modelview.h"
#include "ui/mainwindow/mainwindow_windowcalls.h"
#include "ui/mainwindow/mainwindow.h"
#include "state/bpops.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

using handlers::MemoryRecorder;

class ShowCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    elf = handlers::Fixture("demo_cm3_O0_dw5", ".elf");
    QMutexLocker lock(&ProgramInfoMutex);
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
  }
  static void TearDownTestSuite() {
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_Close();
  }
  static U64 Nm(const char* name) { return testcommon::NmSymbol(elf, name); }
  static std::string elf;
};
std::string ShowCommands::elf;

using handlers::DemoSourceLine;

TEST_F(ShowCommands, PointerValueShowsTheDataItPointsTo) {
  handlers::ConnectTarget();
  // The pointer as the start-up code would leave it.
  handlers::Console(QStringLiteral("Target.WriteU32 (%1, 0x%2)").arg(Nm("g_pointer"), 0, 16).arg(Nm("g_initialised"), 0, 16));
  handlers::Console(QStringLiteral("Target.WriteU32 (%1, 0)").arg(Nm("g_callback"), 0, 16));
  handlers::DrainWrites();
  MemoryRecorder r;
  const handlers::RUN run = handlers::Console("Show.ValueData (\"g_pointer\")");
  EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  // Only the outer command echoes.
  EXPECT_EQ(run.lines, QStringList({"Show.ValueData (\"g_pointer\");"}));
  ASSERT_EQ(r.shown.size(), 1);
  EXPECT_EQ(r.shown[0].first, Nm("g_initialised"));
  EXPECT_EQ(r.shown[0].second, 4u);
  handlers::RunRows(
      {
          {"Show.ValueData (\"g_initialised\")", {"Show.ValueData (\"g_initialised\");", "Not a pointer symbol."}, -1},
          {"Show.ValueData (\"\")", {"Show.ValueData (\"\");", "Not a pointer symbol."}, -1},
          {"Show.ValueSource (\"no_such_symbol\")", {"Show.ValueSource (\"no_such_symbol\");", "Not a pointer symbol."}, -1},
          // Before the program sets it, the callback is a null pointer.
          {"Show.ValueSource (\"g_callback\")", {"Show.ValueSource (\"g_callback\");", "NULL-pointer."}, -1},
      },
      "not pointers");
  // The callback set as the program sets it: a Thumb function address (odd),
  // found through the aligned retry.
  const U64 callback = Nm("_on_tick") | 1;
  handlers::Console(QStringLiteral("Target.WriteU32 (%1, 0x%2)").arg(Nm("g_callback"), 0, 16).arg(callback, 0, 16));
  handlers::DrainWrites();
  // The symbol data cache still holds the NULL read above until the write's
  // completion reaches the GUI thread.
  ASSERT_TRUE(handlers::WaitFor([callback] {
    ELF_SYM_LOC loc{};
    I32 size = 0;
    U64 value = 0;
    return EXPR_ResolveLocation(QStringLiteral("g_callback"), loc, size, nullptr) &&
           CDeviceDataManager::Instance()->ReadSymData(loc, 4, nullptr, &value) == 0 && value == callback;
  }));
  CSourceWindow* source = qobject_cast<CSourceWindow*>(handlers::Window()->sourceWindow);
  ASSERT_NE(source, nullptr);
  const handlers::RUN tick = handlers::Console("Show.ValueSource (\"g_callback\")");
  EXPECT_EQ(tick.result, 0) << tick.lines.join('|').toStdString();
  EXPECT_EQ(tick.lines, QStringList({"Show.ValueSource (\"g_callback\");"}));
  EXPECT_TRUE(source->GetActiveFile().path.endsWith(QLatin1String("main.c"))) << source->GetActiveFile().path.toStdString();
  EXPECT_EQ(source->GetSelectedText(), QStringLiteral("_on_tick"));
  EXPECT_EQ(source->GetCursorSrcLoc().line, DemoSourceLine("main.c", "static void _on_tick("));
}

TEST_F(ShowCommands, SourceSelectsTheSymbolOnItsLine) {
  CSourceWindow* source = qobject_cast<CSourceWindow*>(handlers::Window()->sourceWindow);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(handlers::Console("Show.Source (\"calc_factorial\")").result, 0);
  // The source window shows calc.c with the name selected on its line.
  EXPECT_TRUE(source->GetActiveFile().path.endsWith(QLatin1String("calc.c"))) << source->GetActiveFile().path.toStdString();
  EXPECT_EQ(source->GetSelectedText(), QStringLiteral("calc_factorial"));
  EXPECT_EQ(source->GetCursorSrcLoc().line, DemoSourceLine("calc.c", "calc_factorial(uint32_t n)"));
  // The line is the definition's DW_AT_decl_line as readelf reads it.
  const std::string declLine = testcommon::Shell(
      "readelf --debug-dump=info '" + elf +
      "' | awk '/DW_TAG/{if(n&&!d&&l)print l; n=0;d=0;l=\"\"} /DW_AT_name.*: calc_factorial$/{n=1} "
      "/DW_AT_decl_line/{l=$NF} /DW_AT_declaration/{d=1} END{if(n&&!d&&l)print l}'");
  ASSERT_FALSE(declLine.empty()) << "readelf's declaration line";
  EXPECT_EQ(source->GetCursorSrcLoc().line, std::stoul(declLine));
  handlers::RunRows({{"Show.Source (\"no_such_symbol\")", {"Show.Source (\"no_such_symbol\");", "No source info."}, -1}},
                    "no source");
}

TEST_F(ShowCommands, DisassemblyAnchorsDecodingAtTheAddress) {
  // The window decodes through the core plug-in, which the connection selects.
  handlers::ConnectTarget();
  MemoryRecorder r;
  const U64 main = Nm("main");
  const handlers::RUN run = handlers::Console("Show.Disassembly (\"main\")");
  EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  EXPECT_EQ(Core::DataSplitAddr, main);
  // The disassembly window shows the address with its cursor there.
  CDisassemblyWindow* dasm = CDisassemblyWindow::Existing();
  ASSERT_NE(dasm, nullptr);
  EXPECT_TRUE(handlers::WaitFor([dasm, main] { return dasm->GetCursorAddr() == main; })) << std::hex << dasm->GetCursorAddr();
  handlers::RunRows(
      {
          {"Show.Disassembly (\"main\", x)", {"Show.Disassembly (\"main\", x);", "Wrong parameter count."}, -1},
          {"Show.Disassembly (\"no_such_symbol\")", {"Show.Disassembly (\"no_such_symbol\");", "Could not resolve the memory location of this expression."}, -1},
      },
      "refused");
}

TEST_F(ShowCommands, DataOfAMemoryLocationRunsShowMemory) {
  MemoryRecorder r;
  const handlers::RUN run = handlers::Console("Show.Data (\"g_loop_counter\")");
  EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  EXPECT_EQ(run.lines, QStringList({"Show.Data (\"g_loop_counter\");"}));
  ASSERT_EQ(r.shown.size(), 1);
  EXPECT_EQ(r.shown[0], qMakePair(Nm("g_loop_counter"), (U64)4));
  handlers::RunRows({{"Show.Data (\"no_such_symbol\")", {"Show.Data (\"no_such_symbol\");", "Could not resolve the data location of this symbol."}, -1}},
                    "no data");
}

// A register window that records the item it was asked for and the one
// made current.
class CRecordingRegisters : public CModelViewWindow {
 public:
  explicit CRecordingRegisters(QWidget* parent) : CModelViewWindow(parent, QStringLiteral("Registers")) {
    model.appendRow(new QStandardItem(QStringLiteral("tick")));
  }
  QModelIndex FindItem(const QString& text, Qt::CaseSensitivity cs) const override {
    found << text;
    const QList<QStandardItem*> items = model.findItems(text, cs == Qt::CaseSensitive ? Qt::MatchFixedString | Qt::MatchCaseSensitive : Qt::MatchFixedString);
    return items.isEmpty() ? QModelIndex() : items.first()->index();
  }
  QModelIndex MapFromSource(const QModelIndex& index) const override { return index; }
  void SelectItem(const QModelIndex& index) override { selected << index.data().toString(); }
  QStandardItemModel model;
  mutable QStringList found;
  QStringList selected;
};

// A local of the optimised demo that lives in a register: demo_loop_step's
// tick, halted on the line that passes it to the callback.
TEST(ShowCommandsOptimised, DataOfARegisterVariableEndsInTheRegisterWindow) {
  const std::string elf = handlers::Fixture("demo_cm3_O2_dw4", ".elf");
  {
    QMutexLocker lock(&ProgramInfoMutex);
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
  }
  handlers::ConnectTarget();
  CDevice* d = GetDevice();
  handlers::Console(QStringLiteral("Exec.Download (\"%1\")").arg(QString::fromStdString(elf)));
  d->WaitForJobCompletionOrTO(JT_END_DOWNLOAD, true, 60000);
  DEVICE_JOB reset{};
  reset.JobType = JT_RESET;
  ASSERT_GE(d->ScheduleJob(&reset, 3), 0);
  d->WaitForJobCompletionOrTO(JT_RESET, true, 20000);
  ASSERT_TRUE(handlers::WaitFor([d] { return d->IsHalted(); }));
  const U32 line = DemoSourceLine("main.c", "g_callback(tick);");
  ASSERT_NE(line, 0u);
  const QString at = QStringLiteral("\"main.c:%1\"").arg(line);
  EXPECT_EQ(handlers::Console("Break.SetOnSrc (" + at + ")").result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([d] {
    if (!d->IsHalted()) return false;
    QMutexLocker lock(&ProgramInfoMutex);
    const ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(d->GetCurrentPC());
    return f && ELF_GetSymName(f) == QLatin1String("demo_loop_step");
  })) << std::hex << d->GetCurrentPC();
  handlers::Console("Break.ClearOnSrc (" + at + ")");
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  // As the call stack's update after a halt does: the top frame, and the
  // local scope at its PC.
  CCallStack::Instance()->RestartUnwinding();
  ELF_SetLocalScopeAddr(CCallStack::Instance()->GetSelectedFrame().PC);
  // The debug information puts it in a register here, not in memory.
  ELF_SYM_LOC loc{};
  I32 size = 0;
  ASSERT_TRUE(EXPR_ResolveLocation(QStringLiteral("tick"), loc, size, nullptr));
  EXPECT_FALSE(ELFAPI_IsMemoryLocation(loc));

  QWidget holder(handlers::Window());
  holder.setObjectName(QStringLiteral("Registers"));
  CRecordingRegisters* registers = new CRecordingRegisters(&holder);
  CMainWindow* w = handlers::Window();
  const QList<CWindow*> savedRegisters = w->registerWindows;
  w->registerWindows.prepend(registers);
  MemoryRecorder r;
  const handlers::RUN run = handlers::Console("Show.Data (\"tick\")");
  w->registerWindows = savedRegisters;
  EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  EXPECT_EQ(run.lines, QStringList({"Show.Data (\"tick\");"}));
  EXPECT_TRUE(r.shown.isEmpty()) << "no memory window";
  EXPECT_EQ(registers->found, QStringList({"tick"}));
  EXPECT_EQ(registers->selected, QStringList({"tick"}));
  handlers::DisconnectTarget();
  {
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_Close();
  }
}

}  // namespace
