// The frame every command slot shares, seen from the console, the socket
// and the project script: argument counts, constant names, the invalid
// value, the detail rule, refused steps and results of later runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QToolButton>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/mainwindow.h"

namespace {

using handlers::ROW;

// The steps build on each other: each mode check reads what the last accepted call left, so moving
// a step changes the expected numbers.
TEST(CommandFrame, ModesTakeNumbersAndConstantNames) {
  CMainWindow* w = handlers::Window();
  ASSERT_FALSE(GetDevice()->IsConnected());
  // A row holds the console line, the lines it must print and its result. As a signed 64-bit
  // number 0xFFFFFFFFFFFFFFFF is -1, so both spellings meet the same refusal.
  handlers::RunRows(
      {
          {"Debug.SetResetMode (RM_RESET_AND_RUN)", {"Debug.SetResetMode (RM_RESET_AND_RUN);"}, 0},
          {"Debug.SetResetMode (0)", {"Debug.SetResetMode (0);"}, 0},
          {"Debug.SetResetMode (-1)", {"Debug.SetResetMode (-1);", "Invalid parameter."}, -1},
          {"Debug.SetResetMode (0xFFFFFFFFFFFFFFFF)",
           {"Debug.SetResetMode (0xFFFFFFFFFFFFFFFF);", "Invalid parameter."}, -1},
          {"Debug.SetResetMode (main)", {"Debug.SetResetMode (main);", "Invalid parameter."}, -1},
                  // The echo shows the line's own words; a mode outside the three
          // changes nothing and records nothing.
          {"Debug.SetResetMode (3)", {"Debug.SetResetMode (3);"}, 0},
          {"Debug.SetConnectMode (CM_ATTACH_HALT)", {"Debug.SetConnectMode (CM_ATTACH_HALT);"}, 0},
          {"Debug.SetConnectMode (0)", {"Debug.SetConnectMode (0);"}, 0},
      },
      "modes");
  // The name stored 2 and the next row stored 0. The refused rows and the 3 came after that, so a
  // 0 here shows that none of them was stored.
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 0);
  EXPECT_EQ(APPVAR_Get(VAR_CONNECT_MODE), 0);
  EXPECT_EQ(handlers::Script("Debug.SetResetMode(RM_RESET_AND_RUN)"), 0);
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 2);
  EXPECT_EQ(handlers::Script("Debug.SetResetMode(-1)"), -1);
  // The refused -1 leaves the 2 of the accepted script call in place.
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 2);
  handlers::Console("Debug.SetResetMode (1)");
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 1);
  // A run from GUI code with a constant name leaves that name for the echo.
  const I32 id = CMD_FindByName("Debug.SetConnectMode");
  // Empties the collected output, so that the comparison below sees the echo of this run alone.
  handlers::TakePrinted();
  EXPECT_EQ(CMD_Execute(id, {QString("2")}), 0);
  // The new mode also shows in the window: with 2 the connect button carries the tip of the
  // attach-and-halt action, and with 0 that of download-and-reset.
  EXPECT_EQ(w->connectPanel.buttonConnect->statusTip(), w->ui.actionDebugAttachHalt->statusTip());
  EXPECT_EQ(handlers::TakePrinted(), QStringList({"Debug.SetConnectMode (2);"}));
  handlers::Console("Debug.SetConnectMode (0)");
  EXPECT_EQ(w->connectPanel.buttonConnect->statusTip(), w->ui.actionDebugDownloadReset->statusTip());
}

TEST(CommandFrame, RequiredArgumentFromTheMenuIsAWrongCount) {
  CMainWindow* w = handlers::Window();
  const I32 id = CMD_FindByName("Debug.SetResetMode");
  // The mode depends on which tests ran earlier, so the test compares with the value found here
  // instead of a fixed number.
  const I64 before = APPVAR_Get(VAR_RESET_MODE);
  handlers::TakePrinted();
  w->ui.actionDebugSetResetMode->trigger();
  // A triggered action returns nothing to its caller, so the result is read back through the
  // command's id.
  EXPECT_EQ(CMD_GetResult(id), -1);
  // Without arguments the echo has no space before the bracket, unlike the typed line with two
  // arguments below.
  EXPECT_EQ(handlers::TakePrinted(), QStringList({"Debug.SetResetMode();", "Wrong parameter count."}));
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), before);
  handlers::RunRows({{"Debug.SetResetMode (1, 2)", {"Debug.SetResetMode (1, 2);",
                                                      "Wrong parameter count."}, -1}},
                    "count");
}

// The detail passed is "x" in every case, so only the number of arguments set for the command can
// change the text.
TEST(CommandFrame, DetailOnlyWithTwoArguments) {
  const I32 id = CMD_FindByName("Debug.SetResetMode");
  struct Case {
    QStringList args;
    const char* error;
  } cases[] = {
      {{"x"}, "Invalid parameter."},
      {{"x", "y"}, "Invalid parameter: x"},
      {{}, "Invalid parameter."},
  };
  for (const Case& c : cases) {
    // The last case sets no arguments and relies on this call: otherwise it could still see the
    // two of the case before and expect the wrong text.
    CMD_ClearInvocation(id);
    if (!c.args.isEmpty()) CMD_SetArgs(id, c.args);
    CMDFRAME_Error(id, MSG_INVALID_PARAMETER, QStringLiteral("x"));
    EXPECT_EQ(CMD_GetError(id), QString::fromLatin1(c.error)) << c.args.join(",").toStdString();
    EXPECT_EQ(CMD_GetResult(id), -1);
  }
  // Leaves no arguments or error of the last case behind for later tests.
  CMD_ClearInvocation(id);
}

TEST(CommandFrame, RefusedStepIsSilentButFailsForAScript) {
  ASSERT_FALSE(GetDevice()->IsConnected());
  // The two refused steps print just their echo, so the -1 is the only sign of failure; step out
  // adds a message.
  handlers::RunRows(
      {
          {"Debug.StepInto ()", {"Debug.StepInto();"}, -1},
          {"Debug.StepOver ()", {"Debug.StepOver();"}, -1},
          // Step out records its refusal like any other command.
          {"Debug.StepOut ()", {"Debug.StepOut();", "Not connected."}, -1},
      },
      "refused steps");
  // A script receives the same -1 as the call's return value, so it can notice a refusal that
  // printed no reason.
  EXPECT_EQ(handlers::Script("Debug.StepInto()"), -1);
  EXPECT_EQ(handlers::Script("Debug.StepOver()"), -1);
}

// The failure comes first on purpose: a result kept from it would show up as -1 in the rows after
// it. The last calls leave the connect mode at 0.
TEST(CommandFrame, ASuccessAfterAFailureReturnsZero) {
  handlers::RunRows({{"Debug.SetConnectMode (-1)", {"Debug.SetConnectMode (-1);", "Invalid parameter."}, -1},
                     {"Debug.SetConnectMode (1)", {"Debug.SetConnectMode (1);"}, 0},
                     {"Debug.SetConnectMode (0)", {"Debug.SetConnectMode (0);"}, 0}},
                    "later run");
  EXPECT_EQ(handlers::Script("Debug.SetConnectMode(0)"), 0);
}

}  // namespace

namespace {

// Run control without a connection: each refuses before reading its
// arguments, and the argument checks come first of all.
TEST(RunControl, RefusalsWithoutConnection) {
  ASSERT_FALSE(GetDevice()->IsConnected());
  // The rows pin the order of the checks. An empty SetNextPC reports its count, not the missing
  // connection, and ReadIntoInstCache names its first unreadable argument: zz after a good 0x1000,
  // but yy when both are bad.
  handlers::RunRows(
      {
          {"Debug.SetNextPC (1000)", {"Debug.SetNextPC (1000);", "Not connected."}, -1},
          {"Debug.SetNextPC ()", {"Debug.SetNextPC();", "Wrong parameter count."}, -1},
          {"Debug.RunTo (\"main.c:117\")", {"Debug.RunTo (\"main.c:117\");", "Not connected."}, -1},
          {"Debug.SetNextStatement (\"main.c:117\")", {"Debug.SetNextStatement (\"main.c:117\");", "Not connected."}, -1},
          {"Debug.ReadIntoInstCache (0x1000, zz)",
           {"Debug.ReadIntoInstCache (0x1000, zz);", "Invalid parameter: zz"}, -1},
          {"Debug.ReadIntoInstCache (yy, zz)", {"Debug.ReadIntoInstCache (yy, zz);", "Invalid parameter: yy"}, -1},
      },
      "run control");
}

}  // namespace
