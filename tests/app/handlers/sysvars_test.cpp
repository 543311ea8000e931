// Setting system variables and preferences by command, and the main
// window's reactions to a changed variable.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QToolButton>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/log_capture.h"
#include "device/probeapi.h"
#include "device/vexo_api.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "project/sysvar.h"
#include "ui/mainwindow/mainwindow.h"

namespace {

using handlers::ROW;

// The probe library version the fake backend reports.
U32 _libraryVersion = 0;
// Reads the variable at call time, so a test that has put this function into the backend table can
// change the reported version between commands without swapping the backend again.
U32 _LibraryVersion() { return _libraryVersion; }

// The rows run in order on the same process-wide variables, so the checks after them see what the
// last accepted row for each variable left behind. The echo keeps the variable as it was typed, by
// name, number or lower case, but prints a known value as its constant: (16, 0) comes back as (16,
// RM_RESET_HALT).
TEST(SystemVariables, SetByNameNumberOrConstant) {
  CMainWindow* w = handlers::Window();
  QSignalSpy edited(w, &CMainWindow::SysVarEdited);
  handlers::RunRows(
      {
          {"Edit.SysVar (VAR_RESET_MODE, RM_RESET_AND_RUN)", {"Edit.SysVar (VAR_RESET_MODE, RM_RESET_AND_RUN);"}, 0},
          {"Edit.SysVar (16, 0)", {"Edit.SysVar (16, RM_RESET_HALT);"}, 0},
          {"Edit.SysVar (var_reset_mode, 1)", {"Edit.SysVar (var_reset_mode, RM_BREAK_AT_SYMBOL);"}, 0},
          {"Edit.SysVar (VAR_RESET_MODE, 7)", {"Edit.SysVar (VAR_RESET_MODE, 7);", "Invalid parameter: 7"}, -1},
          {"Edit.SysVar (VAR_NO_SUCH, 1)", {"Edit.SysVar (VAR_NO_SUCH, 1);", "Unknown system variable: VAR_NO_SUCH"}, -1},
          {"Edit.SysVar (VAR_RESET_MODE)", {"Edit.SysVar (VAR_RESET_MODE);", "Wrong parameter count."}, -1},
          // A plain number within the row's limits is stored as it stands;
          // one outside them is refused.
          {"Edit.SysVar (VAR_TRACE_PORT_DELAY_2, 50)", {"Edit.SysVar (VAR_TRACE_PORT_DELAY_2, 50);"}, 0},
          {"Edit.SysVar (VAR_TRACE_PORT_DELAY_2, -100000)", {"Edit.SysVar (VAR_TRACE_PORT_DELAY_2, -100000);"}, 0},
          {"Edit.SysVar (VAR_TRACE_PORT_DELAY_2, 100001)",
           {"Edit.SysVar (VAR_TRACE_PORT_DELAY_2, 100001);", "Invalid parameter: 100001"}, -1},
          {"Edit.SysVar (VAR_TIF_SCAN_CHAIN_POS, 2000000000)",
           {"Edit.SysVar (VAR_TIF_SCAN_CHAIN_POS, 2000000000);", "Invalid parameter: 2000000000"}, -1},
          {"Edit.SysVar (VAR_TRACE_PORT_DELAY_2, 50)", {"Edit.SysVar (VAR_TRACE_PORT_DELAY_2, 50);"}, 0},
          {"Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, \"\")", {"Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, );"}, 0},
          {"Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, main)", {"Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, main);"}, 0},
      },
      "sysvar");
  // The last accepted row for this variable set 1. The rows after it, with the value 7 and with no
  // value, were refused, so a 1 here also shows that a refusal leaves the variable alone.
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 1);
  EXPECT_EQ(APPVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL), "main");
  // Echo off: the variable changes and the console prints nothing.
  EXPECT_EQ(handlers::Console("Edit.SysVar (VAR_RESET_MODE, 2, false)").lines, QStringList());
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 2);
  EXPECT_EQ(handlers::Console("Edit.SysVar (VAR_RESET_MODE, 1, maybe)").lines,
            QStringList({"Edit.SysVar (VAR_RESET_MODE, RM_BREAK_AT_SYMBOL);"}));
  // The spy has been recording since before the rows, and edits of other variables are in it too.
  // The loop therefore only asks that at least one signal carries this index as its first
  // argument.
  bool sawReset = false;
  for (const QList<QVariant>& args : edited) sawReset |= args.value(0).toInt() == VAR_RESET_MODE;
  EXPECT_TRUE(sawReset);
  // An unrecognised echo word counts as true: echoed, with the two canonical
  // arguments. The reset button follows a changed reset mode; the connect button does
  // not follow a changed connect mode.
  handlers::Console("Edit.SysVar (VAR_RESET_MODE, 2)");
  // The command with the echo word "maybe" had put the mode at 1, so setting 2 is a real change
  // that the button has to follow.
  EXPECT_EQ(w->resetPanel.buttonReset->statusTip(), w->ui.actionDebugResetRun->statusTip());
  handlers::Console("Edit.SysVar (VAR_CONNECT_MODE, 1)");
  EXPECT_EQ(w->connectPanel.buttonConnect->statusTip(), w->ui.actionDebugDownloadReset->statusTip());
  // The variables outlive this test. The later test of the reset to defaults expects no signal for
  // the connect mode, so the mode must not be left at 1.
  handlers::Console("Edit.SysVar (VAR_CONNECT_MODE, 0)");
  handlers::Console("Edit.SysVar (VAR_RESET_MODE, 1)");
  // The mode is 1 at this point, so the 2 read afterwards can only come from the script's call.
  EXPECT_EQ(handlers::Script("Edit.SysVar", "Edit.SysVar(VAR_RESET_MODE, 2)"), 0);
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 2);
  handlers::Console("Edit.SysVar (VAR_RESET_MODE, 1)");
}

TEST(SystemVariables, PreferencesAndTheirSignal) {
  CMainWindow* w = handlers::Window();
  QSignalSpy prefs(w, &CMainWindow::UserPreferenceEdited);
  QSignalSpy vars(w, &CMainWindow::SysVarEdited);
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(PREF_TIMESTAMP_FORMAT);
  // The stored value is separate from the live one that APPVAR_Get returns. It is read before the
  // first edit so that the test can tell which of the two a command changes.
  const U64 saved = SYSVAR_GetStoredValue(row);
  const QString name = QString::fromLatin1(row->name);
  // The qPrintable pointers point into temporaries that live until the end of this full statement,
  // which covers the whole RunRows call. Moving the rows into a named table would leave those
  // pointers dangling unless a row copies its text.
  handlers::RunRows(
      {
          {qPrintable("Edit.Preference (" + name + ", 3)"),
           {"Edit.Preference (" + name + ", TIMESTAMP_FORMAT_TIME);"}, 0},
          {"Edit.Preference (PREF_NO_SUCH, 1)", {"Edit.Preference (PREF_NO_SUCH, 1);", "Unknown preference: PREF_NO_SUCH"}, -1},
          {qPrintable("Edit.Preference (" + name + ", zz)"),
           {"Edit.Preference (" + name + ", zz);", "Invalid parameter: zz"}, -1},
          // A text row has no value for a preference.
          {"Edit.Preference (VAR_BREAK_AT_THIS_SYMBOL, main)",
           {"Edit.Preference (VAR_BREAK_AT_THIS_SYMBOL, main);", "Invalid parameter: main"}, -1},
          // Numbers outside a preference's limits are refused.
          {"Edit.Preference (PREF_MAX_SYMBOL_MEMBERS, 100000000)",
           {"Edit.Preference (PREF_MAX_SYMBOL_MEMBERS, 100000000);", "Invalid parameter: 100000000"}, -1},
          {"Edit.Preference (PREF_MAX_STRUCT_DEPTH, 0)",
           {"Edit.Preference (PREF_MAX_STRUCT_DEPTH, 0);", "Invalid parameter: 0"}, -1},
          {"Edit.Preference (PREF_CALLSTACK_DEPTH_LIMIT, -1)",
           {"Edit.Preference (PREF_CALLSTACK_DEPTH_LIMIT, -1);", "Invalid parameter: -1"}, -1},
      },
      "preference");
  const I64 members = APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS);
  handlers::Console("Edit.Preference (PREF_MAX_SYMBOL_MEMBERS, 100000)");
  EXPECT_EQ(APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS), 100000) << "the upper limit itself";
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, members);
  // A 32-bit row whose limits span all 32 bits takes -1 as its top value.
  const I64 flags = APPVAR_Get(PREF_SESSION_SAVE_FLAGS);
  // The same -1 is refused for PREF_CALLSTACK_DEPTH_LIMIT in the rows above, so the limits of the
  // row decide, not the minus sign.
  EXPECT_EQ(handlers::Console("Edit.Preference (PREF_SESSION_SAVE_FLAGS, -1)").result, 0);
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, flags);
  EXPECT_EQ(APPVAR_Get(PREF_TIMESTAMP_FORMAT), 3);
  // Without a third argument the edit changes the live value only: APPVAR_Get gives 3 while the
  // stored value stays as saved. With "true" as third argument, the next command writes the stored
  // value as well. In Edit.SysVar the third argument controls the echo instead.
  EXPECT_EQ(SYSVAR_GetStoredValue(row), saved);
  handlers::Console("Edit.Preference (" + name + ", 1, true)");
  EXPECT_EQ(SYSVAR_GetStoredValue(row), 1u);
  EXPECT_GE(prefs.count(), 2);
  // Edit.Preference on a VAR_ row emits the preference signal only.
  vars.clear();
  // Both spies are emptied so that the exact counts below belong to one command.
  prefs.clear();
  handlers::Console("Edit.Preference (VAR_TRACE_PORT_DELAY_3, 100)");
  EXPECT_EQ(prefs.count(), 1);
  EXPECT_EQ(vars.count(), 0);
  handlers::Console("Edit.Preference (VAR_TRACE_PORT_DELAY_3, 0)");
}

// The mode is moved off its default of 1 before the spy exists, so that this edit is not counted.
// Other variables may still differ from their defaults after earlier tests and signal too, hence
// the filter on the index instead of a check of the total count.
TEST(SystemVariables, ResetToDefaultsSignalsOnlyChangedVariables) {
  CMainWindow* w = handlers::Window();
  handlers::Console("Edit.SysVar (VAR_RESET_MODE, 0)");
  QSignalSpy vars(w, &CMainWindow::SysVarEdited);
  w->ResetSysVarsToDefaults();
  int resetMode = 0;
  for (const QList<QVariant>& args : vars) {
    EXPECT_NE(args.value(0).toInt(), VAR_CONNECT_MODE);
    if (args.value(0).toInt() == VAR_RESET_MODE) {
      ++resetMode;
      // The signal's second argument is the new value, here the default that was put back.
      EXPECT_EQ(args.value(1).toLongLong(), 1);
    }
  }
  EXPECT_EQ(resetMode, 1);
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 1);
}

// The three failures return the same -1 and differ only in their message. An unknown name gets
// through the parser and fails in the evaluation.
TEST(SystemVariables, ExpressionValueWithoutProgram) {
  handlers::RunRows({{"Elf.GetExprValue (\"no_such_symbol_here\")",
                      {"Elf.GetExprValue (\"no_such_symbol_here\"); // returns -1", "Error evaluating expression. unknown operand"}, -1},
                     {"Elf.GetExprValue (\"\")", {"Elf.GetExprValue (\"\"); // returns -1", "Error parsing expression"}, -1},
                     {"Elf.GetExprValue ()", {"Elf.GetExprValue(); // returns -1", "Wrong parameter count."}, -1}},
                    "expression");
}

// A variable of the running program, once its start-up code has set it:
// the value as the result, the report in the log file.
class ExpressionValue : public handlers::SimSession {};

TEST_F(ExpressionValue, OfAVariableAfterTheStartUp) {
  BreakAtMain();
  Start(1);
  // A fatal assertion inside a helper returns from that helper only, so the test has to check for
  // it and stop here itself.
  ASSERT_FALSE(HasFatalFailure());
  // Made before the command, so that the text read at the end includes the command's report.
  const handlers::LogFileTail log;
  const handlers::RUN run = handlers::Console("Elf.GetExprValue (\"g_initialised\")");
  EXPECT_EQ(run.result, 42) << run.lines.join('|').toStdString();
  // 0x2A is 2 * 16 + 10 = 42, the same value as the result.
  EXPECT_EQ(run.lines, QStringList({"Elf.GetExprValue (\"g_initialised\"); // returns 0x2A"}));
  EXPECT_EQ(handlers::Script("Elf.GetExprValue(\"g_initialised\")"), 42);
  const QString text = log.Text();
  EXPECT_TRUE(text.contains("value as dec int: 42")) << text.toStdString();
  EXPECT_TRUE(text.contains("byte size: 4")) << text.toStdString();
}

// The memory zones the probe library names: a running zone it knows is
// kept; another is reported with the zones there are and the variable is
// emptied (the default zone).
int _TwoZones(VEXO_MEM_ZONE_INFO* zones, U32 max) {
  static const char* const names[] = {"AHB-AP", "APB-AP"};
  // Writes no more than max entries but returns 2 in any case: with max 1, only AHB-AP is filled
  // in and the count is still 2.
  for (U32 i = 0; i < 2 && i < max; i++) {
    zones[i] = VEXO_MEM_ZONE_INFO{};
    zones[i].sName = names[i];
  }
  return 2;
}

TEST(SystemVariables, RunningZoneFromTheZonesTheLibraryNames) {
  handlers::DisconnectTarget();
  PROBE_BACKEND fake = VexoProbeBackend;
  // The fake is a copy of the real table with one entry replaced, so the other calls still reach
  // the usual backend.
  fake.VxDebug_GetMemZones = _TwoZones;
  const PROBE_BACKEND* saved = ActiveProbeBackend.load();
  ActiveProbeBackend.store(&fake);
  handlers::ConnectTarget();
  // APB-AP is the second name in the list, so a match against the first zone alone would not pass.
  EXPECT_EQ(handlers::Console("Edit.SysVar (VAR_MEM_ZONE_RUNNING, \"APB-AP\")").result, 0);
  EXPECT_EQ(APPVAR_GetText(VAR_MEM_ZONE_RUNNING), QStringLiteral("APB-AP"));
  const handlers::RUN unknown = handlers::Console("Edit.SysVar (VAR_MEM_ZONE_RUNNING, \"Nowhere\")");
  EXPECT_EQ(unknown.result, -1);
  ASSERT_EQ(unknown.lines.size(), 2) << unknown.lines.join('|').toStdString();
  EXPECT_TRUE(unknown.lines[1].contains("\"Nowhere\"")) << unknown.lines[1].toStdString();
  EXPECT_TRUE(unknown.lines[1].endsWith("Available memory zones: AHB-AP, APB-AP.")) << unknown.lines[1].toStdString();
  // Unlike a refused reset mode, which keeps the old value, an unknown zone also discards the
  // APB-AP set before.
  EXPECT_EQ(APPVAR_GetText(VAR_MEM_ZONE_RUNNING), QString());
  handlers::DisconnectTarget();
  ActiveProbeBackend.store(saved);
  handlers::Console("Edit.SysVar (VAR_MEM_ZONE_RUNNING, \"\")");
}

// The trace port width can be configured from library version 61402 on; an
// older library gets the error and the variable back at its default, marked
// as set.
TEST(SystemVariables, TracePortWidthNeedsANewEnoughLibrary) {
  PROBE_BACKEND fake = VexoProbeBackend;
  fake.VxDebug_GetDLLVersion = _LibraryVersion;
  const PROBE_BACKEND* saved = ActiveProbeBackend.load();
  ActiveProbeBackend.store(&fake);
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(VAR_TRACE_PORT_WIDTH);
  const I64 byDefault = (I64)SYSVAR_GetDefault(row);
  // Picks a width that differs from the default, 4 when the default is 2 and otherwise 2. With
  // equal values, a width that was taken and one that was put back would look the same.
  const I64 other = byDefault == 2 ? 4 : 2;
  const char error[] =
      "Configuration of the trace port width is not supported by this version of the Vexo library. Please update to "
      "version 6.14b or later.";
  // The rows sit on both sides of the limit: 61401 is the last version refused and 61402, the
  // 6.14b of the message, the first one taken.
  const struct {
    U32 version;
    bool taken;
  } rows[] = {{61400, false}, {61401, false}, {61402, true}, {70000, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.version);
    _libraryVersion = r.version;
    for (bool socket : {false, true}) {
      // Each pass starts from the default value and without the mark. Otherwise a width taken in
      // the console pass would still be there in the socket pass, and an old mark would satisfy
      // the last check.
      SYSVAR_SetValueRaw(row, (U64)byDefault, false);
      ExplicitlySetVars.remove(VAR_TRACE_PORT_WIDTH);
      TEST_LogCapture log;
      const QString line = QStringLiteral("Edit.SysVar (VAR_TRACE_PORT_WIDTH, %1)").arg(other);
      const handlers::RUN run = socket ? handlers::Socket(line.toUtf8()) : handlers::Console(line);
      EXPECT_EQ(run.lines.value(0), QStringLiteral("Edit.SysVar (VAR_TRACE_PORT_WIDTH, %1 bit);").arg(other));
      // The command returns 0 even when the library is too old. The refusal shows only in the log
      // and in the value that went back to its default.
      EXPECT_EQ(run.result, 0);
      EXPECT_EQ(APPVAR_Get(VAR_TRACE_PORT_WIDTH), r.taken ? other : byDefault);
      // Compares two truth values: the error has to be in the log exactly when the width was not
      // taken. The capture is new in each pass, so an earlier error cannot count.
      EXPECT_EQ(log.Text().find(error) != std::string::npos, !r.taken) << log.Text();
      EXPECT_NE(ExplicitlySetVars.value(VAR_TRACE_PORT_WIDTH), 0);
    }
  }
  // The table is a local of this test, so the global pointer has to go back before the function
  // returns.
  ActiveProbeBackend.store(saved);
  SYSVAR_SetValueRaw(row, (U64)byDefault, false);
}

}  // namespace
