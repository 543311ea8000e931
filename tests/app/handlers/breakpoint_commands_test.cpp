// The breakpoint, data-breakpoint and tracepoint commands on the demo
// program, with the session's breakpoint store and the device's lists as
// the judges; the count of unfinished breakpoint jobs is back at 0 after
// each. The tests read the store, not the breakpoint window.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QThread>
#include <set>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/firmware.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "device/vexo_api.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "project/userfile.h"
#include "ui/mainwindow/mainwindow.h"
#include "state/bpedit.h"
#include "state/bpops.h"
#include "state/bpstore.h"
#include "ui/windows/breakpoints/bpwindow.h"

namespace {

using handlers::ROW;

class BreakpointCommands : public ::testing::Test {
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
  void SetUp() override {
    SYSVAR_SetValue(SYSVAR_GetByIndex(VAR_BREAKPOINT_TYPE), BP_TYPE_ANY);
    Settle();
  }
  void TearDown() override {
    BP_ClearAllBreakpoints();
    BP_PostClearAllWatchpoints();
    BP_PostClearAllTracepoints();
    Settle();
  }
  // Every breakpoint job has finished and the store has read the lists.
  static void Settle() {
    ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; })) << PendingBreakpointJobs;
  }
  static U64 Nm(const char* name) { return testcommon::NmSymbol(elf, name); }
  static CBreakpoint AtAddr(U64 address) {
    return CBreakpointState::Instance()->GetAddrBreakpoint(address);
  }
  // Runs a console line and returns what it printed.
  static QStringList Line(const QString& text) { return handlers::Console(text).lines; }

  static std::string elf;
};
std::string BreakpointCommands::elf;

// Break.Set from the console and Break.Clear from the socket reach the same
// work: the store and the device's list change, and where no breakpoint
// window exists the commands make none.
TEST_F(BreakpointCommands, ConsoleAndSocketReachTheStore) {
  const bool hadWindow = CBreakpointWindow::Existing() != nullptr;
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  ASSERT_NE(step, 0u);
  const handlers::RUN set = handlers::Console("Break.Set (demo_loop_step)");
  EXPECT_EQ(set.lines, QStringList({"Break.Set (demo_loop_step);"}));
  EXPECT_EQ(set.result, 0);
  Settle();
  EXPECT_EQ(AtAddr(step).State, (U32)BP_STATE_ON);
  EXPECT_EQ(CDevice::Instance()->BpListGet(step).State, (U32)BP_STATE_ON);
  const handlers::RUN clear = handlers::Socket("Break.Clear (demo_loop_step)");
  EXPECT_EQ(clear.result, 0) << clear.lines.join('\n').toStdString();
  Settle();
  ASSERT_TRUE(handlers::WaitFor([&] { return AtAddr(step).State == BP_STATE_OFF; }));
  EXPECT_TRUE(CBreakpointState::Instance()->AddrBreakpoints().isEmpty());
  EXPECT_EQ(CBreakpointWindow::Existing() != nullptr, hadWindow) << "the commands made no window";
}

// The main window's user file holds the session's breakpoint lines (from
// the breakpoint window where it exists, else from the store).
TEST_F(BreakpointCommands, TheUserFileHoldsTheSessionsBreakpoints) {
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  ASSERT_NE(step, 0u);
  ASSERT_EQ(handlers::Console("Break.Set (demo_loop_step)").result, 0);
  Settle();
  ASSERT_EQ(AtAddr(step).State, (U32)BP_STATE_ON);
  const I64 flags = APPVAR_Get(PREF_SESSION_SAVE_FLAGS);
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, 0);
  const QString dir = handlers::TempDir() + QStringLiteral("/bpuser");
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString path = dir + QStringLiteral("/demo.user");
  QFile::remove(path);
  handlers::Window()->SaveUserFile(path);
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, flags);
  const QStringList lines = CUserFile(path).GetLines(QStringLiteral("Breakpoint"));
  ASSERT_EQ(lines.size(), 1) << CUserFile(path).GetLines().join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains(BP_FormatAddr(step))) << lines[0].toStdString();
}

TEST_F(BreakpointCommands, AddressCommandsFollowTheModel) {
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  ASSERT_NE(step, 0u);
  EXPECT_EQ(Line("Break.Set (demo_loop_step)"), QStringList({"Break.Set (demo_loop_step);"}));
  Settle();
  EXPECT_EQ(AtAddr(step).State, (U32)BP_STATE_ON);
  struct Case {
    const char* line;
    QStringList lines;
    BP_STATES after;
  } cases[] = {
      {"Break.Set (demo_loop_step)", {"Break.Set (demo_loop_step);", "Breakpoint already set."}, BP_STATE_ON},
      {"Break.Enable (demo_loop_step)", {"Break.Enable (demo_loop_step);", "Breakpoint not disabled."}, BP_STATE_ON},
      {"Break.Disable (demo_loop_step)", {"Break.Disable (demo_loop_step);"}, BP_STATE_DISABLED},
      {"Break.Disable (demo_loop_step)", {"Break.Disable (demo_loop_step);", "Breakpoint not set."}, BP_STATE_DISABLED},
      {"Break.Enable (demo_loop_step)", {"Break.Enable (demo_loop_step);"}, BP_STATE_ON},
      {"Break.Clear (demo_loop_step)", {"Break.Clear (demo_loop_step);"}, BP_STATE_OFF},
      {"Break.Clear (demo_loop_step)", {"Break.Clear (demo_loop_step);", "Breakpoint not set."}, BP_STATE_OFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Line(c.line), c.lines) << c.line;
    Settle();
    EXPECT_EQ(AtAddr(step).State, (U32)c.after) << c.line;
  }
  // With a hardware type asked, an active breakpoint of any type counts only
  // when it is hardware too.
  EXPECT_EQ(Line("Break.SetEx (demo_loop_step, BP_TYPE_SOFT)"), QStringList({"Break.SetEx (demo_loop_step, BP_TYPE_SOFT);"}));
  Settle();
  EXPECT_EQ(AtAddr(step).State, (U32)BP_STATE_ON);
}

// A clear and a set of the same breakpoint in a row (a script's
// "Break.ClearAll ()" then "Break.Set"): the store still shows the
// breakpoint while the clear is on its way to the device, and the set is
// taken, not refused as already set, so the breakpoint stays.
TEST_F(BreakpointCommands, ASetRightAfterAClearIsTaken) {
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  ASSERT_NE(step, 0u);
  for (const char* clear : {"Break.ClearAll ()", "Break.Clear (demo_loop_step)"}) {
    Line("Break.Set (demo_loop_step)");
    Settle();
    ASSERT_EQ(AtAddr(step).State, (U32)BP_STATE_ON) << clear;
    // No event is handled between the two lines: the store has not seen
    // the clear finish.
    Line(clear);
    EXPECT_EQ(Line("Break.Set (demo_loop_step)"), QStringList({"Break.Set (demo_loop_step);"})) << clear;
    Settle();
    EXPECT_EQ(AtAddr(step).State, (U32)BP_STATE_ON) << clear;
    Line("Break.ClearAll ()");
    Settle();
  }
  // Once the clear is over, a second set is refused again.
  Line("Break.Set (demo_loop_step)");
  Settle();
  EXPECT_EQ(Line("Break.Set (demo_loop_step)"), QStringList({"Break.Set (demo_loop_step);", "Breakpoint already set."}));
}

TEST_F(BreakpointCommands, RefusedArgumentsChangeNothing) {
  handlers::RunRows(
      {
          {"Break.Set (no_such_symbol)", {"Break.Set (no_such_symbol);", "Invalid parameter."}, -1},
          {"Break.SetEx (demo_loop_step, 7)", {"Break.SetEx (demo_loop_step, 7);", "Invalid parameter: 7"}, -1},
          {"Break.SetEx (demo_loop_step, -1)", {"Break.SetEx (demo_loop_step, -1);", "Invalid parameter: -1"}, -1},
          {"Break.Set ()", {"Break.Set();", "Wrong parameter count."}, -1},
          {"Break.Set (demo_loop_step, 1)", {"Break.Set (demo_loop_step, 1);", "Wrong parameter count."}, -1},
          // A symbol name is no address here: not read as address 0.
          {"Break.SetCmdOnAddr (demo_loop_step, \"f\")", {"Break.SetCmdOnAddr (demo_loop_step, \"f\");", "Invalid parameter: demo_loop_step"}, -1},
          {"Break.SetCmdOnAddr (0, \"f\")", {"Break.SetCmdOnAddr (0, \"f\");", "Breakpoint not set: 0"}, -1},
          {"Break.Edit (\"demo_loop_step\", \"\", 0, 0, \"\", \"\")", {"Break.Edit (\"demo_loop_step\", \"\", 0, 0, \"\", \"\");", "Wrong parameter count."}, -1},
          {"Break.SetType (\"demo_loop_step\", 1)", {"Break.SetType (\"demo_loop_step\", 1);", "Breakpoint not set: demo_loop_step"}, -1},
      },
      "refused");
  Settle();
  EXPECT_TRUE(CBreakpointState::Instance()->AddrBreakpoints().isEmpty());
}

TEST_F(BreakpointCommands, SourceLocationWithoutFileSetsNothingAndFails) {
  const handlers::RUN run = handlers::Console("Break.SetOnSrc (\"no_such_file.c:12\")");
  EXPECT_EQ(run.result, -1);
  ASSERT_EQ(run.lines.size(), 2) << run.lines.join('|').toStdString();
  Settle();
  EXPECT_TRUE(CBreakpointState::Instance()->SrcLocBreakpoints().isEmpty());
  // A symbol's line is set, and a second set is refused.
  EXPECT_EQ(handlers::Console("Break.SetOnSrc (\"demo_loop_step\")").result, 0);
  Settle();
  EXPECT_EQ(CBreakpointState::Instance()->SrcLocBreakpoints().size(), 1);
  const handlers::RUN again = handlers::Console("Break.SetOnSrc (\"demo_loop_step\")");
  EXPECT_EQ(again.result, -1);
  EXPECT_EQ(again.lines.value(1), QStringLiteral("Breakpoint already set."));
  EXPECT_EQ(handlers::Console("Break.DisableOnSrc (\"demo_loop_step\")").result, 0);
  Settle();
  EXPECT_EQ(handlers::Console("Break.DisableOnSrc (\"demo_loop_step\")").lines.value(1), QStringLiteral("Breakpoint not set."));
  EXPECT_EQ(handlers::Console("Break.EnableOnSrc (\"demo_loop_step\")").result, 0);
  Settle();
  EXPECT_EQ(handlers::Console("Break.ClearOnSrc (\"demo_loop_step\")").result, 0);
  Settle();
  EXPECT_TRUE(CBreakpointState::Instance()->SrcLocBreakpoints().isEmpty());
}

TEST_F(BreakpointCommands, PropertiesOfABreakpoint) {
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  handlers::Console("Break.Set (demo_loop_step)");
  Settle();
  const QString addr = QString::number(step, 16);
  EXPECT_EQ(handlers::Console(QStringLiteral("Break.Edit (\"%1\", \"g_loop_counter > 2\", yes, 0x3, \"\", \"hit\", \"\")").arg(addr)).result, 0);
  CBreakpoint bp = AtAddr(step);
  EXPECT_EQ(bp.Condition, QStringLiteral("g_loop_counter > 2"));
  EXPECT_EQ(bp.TriggerOnChange, 1);
  EXPECT_EQ(bp.SkipCount, 3u);
  EXPECT_EQ(bp.ConsoleMsg, QStringLiteral("hit"));
  EXPECT_EQ(handlers::Console(QStringLiteral("Break.Edit (\"%1\", \"\", maybe, 0, \"\", \"\", \"\")").arg(addr)).result, 0);
  EXPECT_EQ(AtAddr(step).TriggerOnChange, 0);
  EXPECT_EQ(handlers::Console(QStringLiteral("Break.SetCmdOnAddr (%1, \"OnHit\")").arg(addr)).result, 0);
  EXPECT_EQ(AtAddr(step).ScriptCallback, QStringLiteral("OnHit"));
}

TEST_F(BreakpointCommands, DataBreakpoints) {
  struct Case {
    const char* line;
    I64 result;
    int count;  // data breakpoints in the model afterwards
  } cases[] = {
      {"Break.SetOnData (20000000)", 0, 1},
      {"Break.DisableOnData (20000100)", -1, 1},
      {"Break.SetOnData (20000000, 0, 9)", -1, 1},
      {"Break.SetOnData ()", -1, 1},
      {"Break.DisableOnData (20000000)", 0, 1},
      {"Break.ClearOnData (20000000)", 0, 0},
      {"Break.ClearOnData (20000000)", -1, 0},
  };
  for (const Case& c : cases) {
    const handlers::RUN run = handlers::Console(c.line);
    EXPECT_EQ(run.result, c.result) << c.line << ": " << run.lines.join('|').toStdString();
    Settle();
    EXPECT_EQ(CBreakpointState::Instance()->Watchpoints().size(), c.count) << c.line;
  }
  EXPECT_EQ(handlers::Console("Break.DisableOnData (20000100)").lines.value(1),
            QStringLiteral("No breakpoint matches the given parameters."));
  // The edit clears and sets, and leaves no argument list behind.
  EXPECT_EQ(handlers::Console("Break.EditOnData (20000000, 0, AT_READ_WRITE)").result, 0);
  Settle();
  ASSERT_EQ(CBreakpointState::Instance()->Watchpoints().size(), 1);
  EXPECT_EQ(CBreakpointState::Instance()->Watchpoints().first().AccessType, (I32)AT_READ_WRITE);
  EXPECT_FALSE(CMD_HasArgs(CMD_FindByName("Break.SetOnData")));
  EXPECT_FALSE(CMD_HasArgs(CMD_FindByName("Break.ClearOnData")));
}

TEST_F(BreakpointCommands, Tracepoints) {
  handlers::RunRows(
      {
          {"Trace.SetPoint (2, \"8000\")", {"Trace.SetPoint (2, \"8000\");", "Invalid parameter: 2"}, -1},
          {"Trace.SetPoint (-1, \"8000\")", {"Trace.SetPoint (-1, \"8000\");", "Invalid parameter: -1"}, -1},
          {"Trace.SetPoint (TP_OP_START_TRACE, \"no_such_file.c:3\")",
           {"Trace.SetPoint (TP_OP_START_TRACE, \"no_such_file.c:3\");", "Invalid parameter: no_such_file.c:3"}, -1},
          {"Trace.DisablePoint (\"8000\")", {"Trace.DisablePoint (\"8000\");", "Tracepoint not set."}, -1},
          {"Trace.EnablePoint (\"8000\")", {"Trace.EnablePoint (\"8000\");", "Tracepoint already set."}, -1},
          {"Trace.ClearPoint (\"8000\")", {"Trace.ClearPoint (\"8000\");", "Tracepoint not set."}, -1},
      },
      "refused");
  Settle();
  EXPECT_TRUE(CBreakpointState::Instance()->Tracepoints().isEmpty());
}

// The probe library's own lists: addresses of the breakpoints that are on
// (the debugger's hidden ones aside) and the addresses of the data events.
std::set<U64> ProbeBreakpoints() {
  QMutexLocker lock(&ProbeApiMutex);
  std::set<U64> out;
  VEXO_BP_INFO info{};
  info.SizeOfStruct = sizeof info;
  const int n = PROBEAPI_Backend()->VxDebug_GetBPInfoEx(-1, &info);
  for (int i = 0; i < n; i++) {
    VEXO_BP_INFO bp{};
    bp.SizeOfStruct = sizeof bp;
    if (PROBEAPI_Backend()->VxDebug_GetBPInfoEx(i, &bp) >= 0 && !bp.Disabled && !bp.Internal) out.insert(bp.Addr64);
  }
  return out;
}
std::multiset<U64> ProbeDataEvents() {
  QMutexLocker lock(&ProbeApiMutex);
  std::multiset<U64> out;
  const int n = PROBEAPI_Backend()->VxDebug_GetWPInfoEx(-1, nullptr);
  for (int i = 0; i < n; i++) {
    VEXO_WP_INFO wp{};
    wp.SizeOfStruct = sizeof wp;
    if (PROBEAPI_Backend()->VxDebug_GetWPInfoEx(i, &wp) >= 0) out.insert(wp.Addr);
  }
  return out;
}

// Connected to the simulator, after every command of a sequence the probe's
// breakpoint and data-event lists hold what the model says is on.
TEST_F(BreakpointCommands, TheProbesListsFollowTheModel) {
  handlers::ConnectTarget();
  const U64 step = testcommon::GdbBreakAddress(elf, "demo_loop_step");
  const U64 factorial = Nm("calc_factorial");
  const U64 line = ELF_GetSrcLineAddr(CSrcLoc(static_cast<U32>(ELF_GetFileNo("main.c")), 117));
  ASSERT_NE(step, 0u);
  ASSERT_NE(factorial, 0u);
  ASSERT_NE(line, 0u);
  const std::set<U64> hidden = ProbeBreakpoints();  // the start-up's own, if any
  const QString f = QString::number(factorial, 16);
  struct ROW {
    QString line;
    size_t breakpoints, dataEvents;  // on in the probe afterwards (hidden ones aside)
  } rows[] = {
      {"Break.Set (demo_loop_step)", 1, 0},
      {"Break.SetEx (" + f + ", BP_TYPE_HARD)", 2, 0},
      {"Break.Disable (demo_loop_step)", 1, 0},
      {"Break.SetOnSrc (\"main.c:117\")", 2, 0},
      {"Break.Enable (demo_loop_step)", 3, 0},
      {"Break.DisableOnSrc (\"main.c:117\")", 2, 0},
      {"Break.Clear (" + f + ")", 1, 0},
      {"Break.SetOnData (20000000)", 1, 1},
      {"Break.SetOnData (20000010, 0, AT_WRITE_ONLY)", 1, 2},
      {"Break.DisableOnData (20000000)", 1, 1},
      {"Break.EditOnData (20000010, 0, AT_READ_WRITE)", 1, 1},
      {"Break.EnableOnData (20000000)", 1, 2},
      {"Break.ClearOnData (20000010)", 1, 1},
      {"Break.EnableOnSrc (\"main.c:117\")", 2, 1},
      {"Break.ClearAll ()", 0, 1},
      {"Break.ClearAllOnData ()", 0, 0},
  };
  for (const ROW& row : rows) {
    const std::string text = row.line.toStdString();
    const handlers::RUN run = handlers::Console(row.line);
    EXPECT_EQ(run.result, 0) << text << ": " << run.lines.join('|').toStdString();
    Settle();
    std::set<U64> on = hidden;
    for (const CBreakpoint& bp : CBreakpointState::Instance()->GetBreakpoints())
      if (bp.State == BP_STATE_ON && bp.Address != ~0ull) on.insert(bp.Address);
    std::multiset<U64> watched;
    for (const CWatchpoint& wp : CBreakpointState::Instance()->Watchpoints())
      if (wp.State == BP_STATE_ON) watched.insert(wp.Addr);
    const std::set<U64> probe = ProbeBreakpoints();
    EXPECT_EQ(probe, on) << text;
    EXPECT_EQ(probe.size(), hidden.size() + row.breakpoints) << text;
    EXPECT_EQ(ProbeDataEvents(), watched) << text;
    EXPECT_EQ(ProbeDataEvents().size(), row.dataEvents) << text;
  }
  EXPECT_EQ(ProbeBreakpoints(), hidden);
  EXPECT_TRUE(ProbeDataEvents().empty());
  handlers::DisconnectTarget();
}

// A line that follows a change the device has made, before the main window
// has heard of it, is judged by the session as it stands: Break.ClearAll
// right after the device set the first breakpoint clears it, where the
// command's stale marker (no breakpoints) refused it.
TEST_F(BreakpointCommands, ACommandRightAfterTheDevicesChangeIsNotRefused) {
  handlers::ConnectTarget();
  const std::set<U64> hidden = ProbeBreakpoints();
  CDevice* device = CDevice::Instance();
  const int before = device->GetBPCount();
  handlers::SetForceEnabled(false);
  ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (demo_loop_step)")).result, 0);
  // The device thread sets it; the GUI thread runs no event meanwhile, so
  // the set's event stays queued.
  for (int i = 0; i < 200000 && device->GetBPCount() == before; i++) QThread::usleep(50);
  ASSERT_EQ(device->GetBPCount(), before + 1);
  const handlers::RUN clear = handlers::Console(QStringLiteral("Break.ClearAll ()"));
  handlers::SetForceEnabled(true);
  EXPECT_EQ(clear.result, 0) << clear.lines.join('|').toStdString();
  Settle();
  EXPECT_EQ(ProbeBreakpoints(), hidden);
  EXPECT_TRUE(CBreakpointState::Instance()->GetBreakpoints().isEmpty());
  handlers::DisconnectTarget();
}

TEST_F(BreakpointCommands, TracepointReachesTheProbe) {
  handlers::ConnectTarget();
  const QString at = QStringLiteral("\"%1\"").arg(Nm("demo_loop_step"), 0, 16);
  EXPECT_EQ(Line(QStringLiteral("Trace.SetPoint (TP_OP_START_TRACE, %1)").arg(at)),
            QStringList({QStringLiteral("Trace.SetPoint (TP_OP_START_TRACE, %1);").arg(at)}));
  Settle();
  const auto& tracepoints = CBreakpointState::Instance()->Tracepoints();
  ASSERT_EQ(tracepoints.size(), 1);
  const U64 addr = tracepoints.first().Addr;
  EXPECT_EQ(addr, Nm("demo_loop_step"));
  CDevice* d = GetDevice();
  TP tp = d->FindTracepointByAddr(addr);
  EXPECT_EQ(tp.Addr, addr);
  EXPECT_EQ(tp.State, (U8)BP_STATE_ON);
  EXPECT_EQ(tp.Op, (U8)TP_OP_START_TRACE);
  EXPECT_NE(tp.Handle, -1) << "the probe holds the trace event";
  EXPECT_EQ(Line(QStringLiteral("Trace.SetPoint (TP_OP_START_TRACE, %1)").arg(at)).value(1),
            QStringLiteral("Tracepoint already set."));
  EXPECT_EQ(handlers::Console(QStringLiteral("Trace.DisablePoint (%1)").arg(at)).result, 0);
  Settle();
  EXPECT_EQ(d->FindTracepointByAddr(addr).State, (U8)BP_STATE_DISABLED);
  EXPECT_EQ(d->FindTracepointByAddr(addr).Handle, -1) << "the probe's trace event is gone";
  EXPECT_EQ(Line(QStringLiteral("Trace.DisablePoint (%1)").arg(at)).value(1), QStringLiteral("Tracepoint not set."));
  EXPECT_EQ(handlers::Console(QStringLiteral("Trace.EnablePoint (%1)").arg(at)).result, 0);
  Settle();
  EXPECT_EQ(d->FindTracepointByAddr(addr).State, (U8)BP_STATE_ON);
  EXPECT_NE(d->FindTracepointByAddr(addr).Handle, -1);
  EXPECT_EQ(handlers::Console(QStringLiteral("Trace.ClearPoint (%1)").arg(at)).result, 0);
  Settle();
  EXPECT_EQ(d->GetTPCount(), 0);
  EXPECT_TRUE(CBreakpointState::Instance()->Tracepoints().isEmpty());
  handlers::DisconnectTarget();
}

}  // namespace
