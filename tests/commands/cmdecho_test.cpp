// cmdecho_test.cpp: the echo text of invocations, with a fake resolver of
// script constants, frequency texts and system variables.
#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "common/services_guard.h"

namespace {

// Constants: group 1 holds SPEED_AUTO ("Auto") and group 3 the reset modes.
bool _FindConst(const QString& text, int group, QString* name) {
  struct C {
    int group;
    const char* name;
    const char* display;
  } consts[] = {{1, "SPEED_AUTO", "Auto"}, {3, "RESET_MODE_HALT", "Reset and halt"}, {3, "RESET_MODE_RUN", "Run"}};
  for (const C& c : consts) {
    // A negative group searches the whole table; otherwise only the entries of that group count.
    // With group 3, "Run" gives RESET_MODE_RUN; with group 0 nothing matches.
    if (group >= 0 && group != c.group) continue;
    // Script name and display text both match, in any letter case, but the answer is always the
    // script name. That is how "auto" turns into SPEED_AUTO.
    if (text.compare(c.name, Qt::CaseInsensitive) == 0 || text.compare(c.display, Qt::CaseInsensitive) == 0) {
      *name = c.name;
      return true;
    }
  }
  return false;
}
I64 _ParseFrequency(const QString& text) {
  // Knows a single text; -1 says that the text is no frequency. "auto" gets -1 here and so has to
  // be resolved as a constant.
  if (text.compare("12.5 kHz", Qt::CaseInsensitive) == 0) return 12500;
  return -1;
}
int _SysVarGroup(const QString& var) { return var == "VAR_RESET_MODE" ? 3 : var == "VAR_ACCESS_WIDTH" ? 0 : -1; }

class CommandEcho : public ::testing::Test {
 protected:
  void SetUp() override {
    CMD_ResetBindings();
    // Arguments are only stored for commands with a bound action, so every named command needs one
    // before a test can echo it.
    for (I32 id = 0; id <= CMD_LAST_ID; id++)
      if (!CMD_GetName(id).isEmpty()) (new QAction(&m_form))->setObjectName(CMD_FindInfo(id).ActionName);
    CMD_BindActions(&m_form);
  }
  void TearDown() override { CMD_ResetBindings(); }
  QString Echo(const char* name, const QStringList& args) {
    const I32 id = CMD_FindByName(name);
    // Drops what an earlier case stored for the same command; with empty args nothing is set
    // afterwards, and the old ones would be echoed.
    CMD_ClearInvocation(id);
    if (!args.isEmpty()) CMD_SetArgs(id, args);
    return CMD_FormatInvocation(CMD_GetInfo(id));
  }
  QWidget m_form;
  TEST_ServicesGuard<CMD_ECHO_SERVICES> echo{CMD_SetEchoServices,
                                            CMD_ECHO_SERVICES{&_FindConst, &_ParseFrequency, &_SysVarGroup}};
};

TEST_F(CommandEcho, Invocations) {
  // Quotes follow the parameter's type, not the look of the value: File.Open quotes its path but
  // not the 7. VAR_ACCESS_WIDTH has group 0, which holds no constant here, yet "Run" must still
  // become RESET_MODE_RUN.
  struct Case {
    const char* name;
    QStringList args;
    const char* echo;
  } cases[] = {
      {"File.Open", {"C:/work/app.elf"}, "File.Open (\"C:/work/app.elf\");"},
      {"File.Open", {"a.elf", "7"}, "File.Open (\"a.elf\", 7);"},
      {"Debug.Continue", {}, "Debug.Continue();"},
      {"File.Locate", {"x"}, "File.Locate();"},
      {"Util.Log", {"say \\\"hi\\\""}, "Util.Log (\"say \\\"hi\\\"\");"},
      {"Show.Source", {"main.c:12:3"}, "Show.Source (\"main.c:12:3\");"},
      {"Target.ReadU32", {"0x10"}, "Target.ReadU32 (0x10);"},
      {"Target.ReadU32", {"sym + 4"}, "Target.ReadU32 (sym + 4);"},
      {"Edit.RefreshRate", {"x", "12.5 kHz"}, "Edit.RefreshRate (\"x\", 12500);"},
      {"Edit.RefreshRate", {"x", "auto"}, "Edit.RefreshRate (\"x\", SPEED_AUTO);"},
      {"Edit.SysVar", {"VAR_RESET_MODE", "reset and halt"}, "Edit.SysVar (VAR_RESET_MODE, RESET_MODE_HALT);"},
      {"Edit.SysVar", {"VAR_ACCESS_WIDTH", "Run"}, "Edit.SysVar (VAR_ACCESS_WIDTH, RESET_MODE_RUN);"},
      {"Edit.SysVar", {"VAR_NONE", "5"}, "Edit.SysVar (VAR_NONE, 5);"},
  };
  for (const Case& c : cases) EXPECT_EQ(Echo(c.name, c.args).toStdString(), c.echo) << c.name;
  // a GUI-only action has no echo; an aborted invocation echoes without arguments
  EXPECT_TRUE(CMD_FormatInvocation(CMD_GetInfo(60)).isEmpty());
  // Id 2 is File.Open. The argument is stored first so that the abort has something to drop.
  CMD_SetArgs(2, {"x"});
  CMD_Abort(CMD_FILE_OPEN);
  EXPECT_EQ(CMD_FormatInvocation(CMD_GetInfo(CMD_FILE_OPEN)).toStdString(), "File.Open();");
}

}  // namespace
