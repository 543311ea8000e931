// The utility and script commands from the console, the socket and the
// project script: waits on a clock of the test's own, log lines through the
// log router, the error box answered by a hook, script constants and calls
// of script functions.
#include <gtest/gtest.h>

#include <QAction>
#include <QMutexLocker>
#include <QLabel>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/log_capture.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "script/scrhost.h"
#include "script/vxconst.h"
#include "ui/mainwindow/cmd_util.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

using handlers::ROW;

enum { _CMD_DEBUG_STOP = 40 };

// A clock that moves on by a step at every reading.
I64 _fakeNow = 0;
I64 _fakeStep = 0;
I64 _FakeClock() { return _fakeNow += _fakeStep; }

class UtilCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    stops = 0;
    CMD_SetEnabled(_CMD_DEBUG_STOP, true);
    stopWatch = QObject::connect(CMD_GetAction(_CMD_DEBUG_STOP), &QAction::triggered, [this] { stops++; });
  }
  void TearDown() override {
    QObject::disconnect(stopWatch);
    CMDUTIL_NowMs = saved;
    CMessageBox::ExecHook = nullptr;
    CMessageBox::BoxOpen = false;
  }
  // Runs the console line on the stepping clock; the clock's time it took.
  static I64 SleepOnFakeClock(const char* line, I64 step) {
    _fakeNow = 1000000;
    _fakeStep = step;
    CMDUTIL_NowMs = _FakeClock;
    const I64 start = _fakeNow;
    handlers::Console(QString::fromLatin1(line));
    return _fakeNow - start;
  }
  I64 (*saved)() = CMDUTIL_NowMs;
  QMetaObject::Connection stopWatch;
  int stops = 0;
};

TEST_F(UtilCommands, SleepWaitsItsTimeCappedAtSixMinutes) {
  // Each reading of the clock moves it on by a second.
  EXPECT_NEAR(SleepOnFakeClock("Util.Sleep 500", 1000), 2000, 1000);
  const I64 capped = SleepOnFakeClock("Util.Sleep 1000000", 1000);
  EXPECT_GE(capped, 360000);
  EXPECT_LE(capped, 363000);
  // 2^31 and more read as negative: no wait at all.
  EXPECT_LE(SleepOnFakeClock("Util.Sleep 0xFFFFFFFF", 1000), 3000);
  CMDUTIL_NowMs = saved;

  handlers::RunRows(
      {
          {"Util.Sleep abc", {"Util.Sleep (abc);", "Not a number."}, -1},
          {"Util.Sleep ()", {"Util.Sleep();", "Wrong parameter count."}, -1},
          {"Util.Sleep (1, 2)", {"Util.Sleep (1, 2);", "Wrong parameter count."}, -1},
          {"Util.Sleep 0", {"Util.Sleep (0);"}, 0},
      },
      "sleep");
}

TEST_F(UtilCommands, SleepKeepsTheGuiRunning) {
  bool fired = false;
  QTimer::singleShot(50, [&fired] { fired = true; });
  QElapsedTimer clock;
  clock.start();
  const handlers::RUN run = handlers::Console(QStringLiteral("Util.Sleep 500"));
  EXPECT_GE(clock.elapsed(), 500);
  EXPECT_TRUE(fired);
  EXPECT_EQ(run.lines, QStringList{QStringLiteral("Util.Sleep (500);")});
}

TEST_F(UtilCommands, ConsoleCommandEndsAConsoleSleep) {
  QStringList during;
  QTimer::singleShot(100, [&during] { during = handlers::Console(QStringLiteral("Debug.SetResetMode 1")).lines; });
  QElapsedTimer clock;
  clock.start();
  handlers::Console(QStringLiteral("Util.Sleep 60000"));
  EXPECT_LT(clock.elapsed(), 30000);
  EXPECT_EQ(during, QStringList{QStringLiteral("Debug.SetResetMode (1);")});
  EXPECT_FALSE(CMDUTIL_SleepRunning());
  // A later sleep waits again.
  EXPECT_EQ(handlers::Console(QStringLiteral("Util.Sleep 1")).lines, QStringList{QStringLiteral("Util.Sleep (1);")});
}

TEST_F(UtilCommands, LogLinesGoThroughTheLogRouter) {
  TEST_LogCapture log;
  // The logging commands are never echoed and print no error line; a
  // failure is the command's result and error text. The router cuts
  // trailing blanks and capitalises.
  handlers::RunRows(
      {
          {"Util.Log \"counter reached  \"", {}, 0},
          {"Util.Log \"Gr\xC3\xBC\xC3\x9F" "e\"", {}, 0},
          {"Util.LogHex (\"A=\", 12)", {}, 0},
          {"Util.LogHex \"A=\"", {}, -1},
          {"Util.LogHex (\"A=\", 12)", {}, 0},
          {"Util.Log ()", {}, -1},
      },
      "log");
  const std::string text = log.Text();
  // Each row ran twice: console and socket.
  EXPECT_EQ(log.Count("SCR  "), 8) << text;
  EXPECT_EQ(log.Count("Counter reached\n"), 2) << text;
  EXPECT_EQ(log.Count("Gr\xC3\xBC\xC3\x9F" "e\n"), 2) << text;
  EXPECT_EQ(log.Count("A=12\n"), 4) << text;
  handlers::Console(QStringLiteral("Util.LogHex \"A=\""));
  EXPECT_EQ(CMD_GetError(78), QStringLiteral("Wrong parameter count."));

  // A script passes the value in hexadecimal.
  int status = -1;
  handlers::Script(QStringLiteral("Util.LogHex"), QStringLiteral("Util.LogHex(\"Counter=\", 255)"), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(log.Count("Counter=0xFF\n"), 1) << log.Text();
}

TEST_F(UtilCommands, ErrorBoxStopsTheSessionAsAsked) {
  struct Case {
    const char* line;
    QDialogButtonBox::StandardButton answer;
    const char* boxText;
    int stops;
  } cases[] = {
      {"Util.Error \"Bad value\" 0", QDialogButtonBox::Ok, "Bad value", 0},
      {"Util.Error \"Bad value\"", QDialogButtonBox::Ok, "Bad value", 0},
      {"Util.Error \"Bad value\" 1", QDialogButtonBox::No, "Bad value\n\nStop the debug session?", 0},
      {"Util.Error \"Bad value\" 1", QDialogButtonBox::Yes, "Bad value\n\nStop the debug session?", 1},
      {"Util.Error \"Bad value\" 2", QDialogButtonBox::Ok, "Bad value\n\nDebug session stopped", 1},
  };
  static QDialogButtonBox::StandardButton answer;
  static QStringList shown;
  static int stopsAtBox;
  static int* stopCount;
  stopCount = &stops;
  CMessageBox::ExecHook = [](CMessageBox* box) {
    shown << box->windowTitle() + QLatin1Char('|') + box->labelMessage->text();
    stopsAtBox = *stopCount;
    box->buttonBox->button(answer)->click();
  };
  for (const Case& c : cases) {
    stops = 0;
    shown.clear();
    answer = c.answer;
    const handlers::RUN run = handlers::Console(QString::fromLatin1(c.line));
    ASSERT_FALSE(run.lines.isEmpty()) << c.line;
    EXPECT_EQ(run.lines[0], QStringLiteral("Bad value")) << c.line;
    EXPECT_EQ(run.result, 0) << c.line;
    ASSERT_EQ(shown.size(), 1) << c.line;
    EXPECT_TRUE(shown[0].endsWith(QLatin1Char('|') + QString::fromLatin1(c.boxText))) << c.line;
    EXPECT_TRUE(shown[0].contains(QLatin1String("Util.Error"))) << shown[0].toStdString();
    EXPECT_EQ(stops, c.stops) << c.line;
    // Option 2 stops the session before the box shows.
    if (QByteArray(c.line).endsWith(" 2")) {
      EXPECT_EQ(stopsAtBox, 1);
    }
  }

  // Another box open: the console line only, and no stop without an answer.
  shown.clear();
  stops = 0;
  CMessageBox::BoxOpen = true;
  EXPECT_EQ(handlers::Console(QStringLiteral("Util.Error \"Busy\" 1")).lines, QStringList{QStringLiteral("Busy")});
  CMessageBox::BoxOpen = false;
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_EQ(stops, 0);
  // An empty message does nothing.
  EXPECT_TRUE(handlers::Console(QStringLiteral("Util.Error \"\" 2")).lines.isEmpty());
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_EQ(stops, 0);
}

TEST_F(UtilCommands, DefineConstFeedsLaterCommandsAndScripts) {
  // Expressions are typed through the program file's base types.
  {
    QMutexLocker lock(&ProgramInfoMutex);
    ASSERT_EQ(ELF_Open(QString::fromStdString(handlers::Fixture("demo_cm3_O0_dw5", ".elf"))), 0);
  }
  handlers::RunRows(
      {
          {"Script.DefineConst (\"MODE\", \"1 + 1\")", {"Script.DefineConst (\"MODE\", \"1 + 1\");"}, 0},
          {"Script.DefineConst (\"FIVE\", \"5\")", {"Script.DefineConst (\"FIVE\", \"5\");"}, 0},
          {"Script.DefineConst (\"BAD\", \"1 +\")", {"Script.DefineConst (\"BAD\", \"1 +\");", "Invalid parameter: 1 +"}, -1},
          {"Script.DefineConst (\"BAD\")", {"Script.DefineConst (\"BAD\");", "Wrong parameter count."}, -1},
      },
      "define");
  handlers::Both(QStringLiteral("Debug.SetResetMode MODE"));
  EXPECT_EQ(APPVAR_Get(VAR_RESET_MODE), 2);
  handlers::Both(QStringLiteral("Debug.SetResetMode 1"));
  EXPECT_EQ(handlers::Script(QStringLiteral("FIVE")), 5);
  EXPECT_EQ(VXAPI::ParseValue(QStringLiteral("BAD")), -1);
  QMutexLocker lock(&ProgramInfoMutex);
  ELF_Close();
}

TEST_F(UtilCommands, ExecCallsScriptFunctions) {
  TEST_LogCapture log;
  const QString script = QStringLiteral(
      "int Five() { return 5; }\n"
      "int Twice(int v) { return v * 2; }\n"
      "int CallFive() { return Script.Exec(\"Five\"); }\n"
      "int CallUnknown() { return Script.Exec(\"Nope\"); }\n");
  CMD_SetEnabled(80, true);
  ASSERT_EQ(SCR_LoadScript(script), 0);
  I64 result = -1;
  EXPECT_GE(SCR_CallFunction(QStringLiteral("CallFive"), 0, {}, &result), 0);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(log.Count("Script function \"Five\" executed"), 1) << log.Text();
  result = -1;
  EXPECT_GE(SCR_CallFunction(QStringLiteral("CallUnknown"), 0, {}, &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log.Count("Script.Exec (\"Nope\"): first parameter not a function name or function unknown. Compare "
                      "with valid command syntax: \"Script.Exec(<funcname> [,<para1>, <para2>,...])\""),
            1)
      << log.Text();

  const handlers::RUN five = handlers::Both(QStringLiteral("Script.Exec \"Five\""));
  EXPECT_EQ(five.result, 5);
  EXPECT_EQ(five.lines, QStringList{QStringLiteral("Script.Exec (\"Five\");")});
  // A failing call prints nothing for the command itself.
  EXPECT_TRUE(handlers::Both(QStringLiteral("Script.Exec \"Nope\"")).lines.isEmpty());
}

}  // namespace
