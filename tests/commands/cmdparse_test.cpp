// cmdparse_test.cpp: the console parser, the console line runner and the
// help listing against a fake form and a fake console.
#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>

#include "commands/cmdparse.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "common/services_guard.h"

namespace {

// Both fakes write to this one list, so it also records the order of their messages. SetUp empties
// it for each test.
QStringList _Printed;
// The class number goes in front of the text, so a test also notices a message sent with another
// class.
void _Print(int cls, const QString& text) { _Printed << QStringLiteral("[%1] %2").arg(cls).arg(text); }
void _Disabled(const QString& name) { _Printed << name + ": Command disabled"; }

// Binds an action for every record that has a command name.
class AllCommandsForm : public ::testing::Test {
 protected:
  void SetUp() override {
    CMD_ResetBindings();
    _Printed.clear();
    // The object name is what binds an action to its record. The actions are children of m_form
    // and are deleted with it.
    for (I32 id = 0; id <= CMD_LAST_ID; id++)
      if (!CMD_GetName(id).isEmpty()) (new QAction(&m_form))->setObjectName(CMD_FindInfo(id).ActionName);
    CMD_BindActions(&m_form);
  }
  // Runs while m_form and its actions still exist, as members are destroyed only after TearDown.
  void TearDown() override { CMD_ResetBindings(); }
  QWidget m_form;
  TEST_ServicesGuard<CMD_PRINT_SERVICES> print{CMD_SetPrintServices, CMD_PRINT_SERVICES{&_Print}};
  TEST_ServicesGuard<CMD_CONSOLE_SERVICES> console{CMD_SetConsoleServices,
                                                   CMD_CONSOLE_SERVICES{&_Disabled, nullptr, nullptr}};
};

TEST_F(AllCommandsForm, ParseLines) {
  // The spelling of the name matters for escapes. "Util.Log" keeps a \"b, c\" d as one argument,
  // while "util.log" finds the same command but splits the text at the comma into two. An old name
  // such as view.source is replaced before the lookup, and a quoted value for a number parameter
  // is refused just as an unquoted one for a string is.
  struct Case {
    const char* line;
    const char* command;  // null: the parse fails
    QStringList args;     // stored raw
    const char* error;
  } cases[] = {
      {"File.Open (\"C:/work/app.elf\")", "File.Open", {"C:/work/app.elf"}, ""},
      {"File.Open C:/work/app.elf", nullptr, {}, "wrong argument type: C:/work/app.elf"},
      {"Target.ReadU32 0x2000", "Target.ReadU32", {"0x2000"}, ""},
      {"Target.ReadU32 (0x2000)", "Target.ReadU32", {"0x2000"}, ""},
      {"Target.ReadU32 (\"0x2000\")", nullptr, {}, "wrong argument type: 0x2000"},
      {"Edit.SysVar (VAR_X, \"text\")", "Edit.SysVar", {"VAR_X", "text"}, ""},
      {"view.source (\"main.c\")", "Show.Source", {"main.c"}, ""},
      {"show.source (\"main.c\")", "Show.Source", {"main.c"}, ""},
      {"Util.Log (\"a \\\"b, c\\\" d\")", "Util.Log", {"a \\\"b, c\\\" d"}, ""},
      {"util.log (\"a \\\"b, c\\\" d\")", "Util.Log", {"a \\\"b", "c\\\" d"}, ""},
      {"Debug.Continue (1)", "Debug.Continue", {"1"}, ""},
      {"Trace (x)", nullptr, {}, "unknown command"},
      {"X(1)", nullptr, {}, ""},
      {"Nothing.Here", nullptr, {}, "unknown command"},
      // Cut before the ")" (also when only a quote that never ends holds one).
      {"Debug.Continue (", nullptr, {}, "missing closing parenthesis"},
      {"File.Open (\"C:/work/app.elf\"", nullptr, {}, "missing closing parenthesis"},
      {"File.Open (\"C:/work/app.elf)", nullptr, {}, "missing closing parenthesis"},
      {"Util.Log (\"a\\\")\"", nullptr, {}, "missing closing parenthesis"},
      {"util.log (\"a\\\")\"", "Util.Log", {"a\\"}, ""},
      {"File.Open (\"C:/a (1).elf\") (", "File.Open", {"C:/a (1).elf"}, ""},
  };
  for (const Case& c : cases) {
    QString error;
    // The case X(1) fails with an empty error text, so the flag, not the text, tells whether a
    // parse succeeded.
    bool ok = false;
    const CMD_INFO info = CMD_ParseConsoleLine(c.line, &error, &ok);
    EXPECT_EQ(ok, c.command != nullptr) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
    if (c.command) {
      EXPECT_EQ(CMD_GetName(info.Id), c.command) << c.line;
      // Compares the stored form; CMD_GetArgs would undo the escapes and hide how the line was
      // split.
      EXPECT_EQ(CMD_GetStoredArgs(info.Id), c.args) << c.line;
    } else {
      // A failed parse returns the id one past the table, which no command has.
      EXPECT_EQ(info.Id, CMD_NUM_COMMANDS) << c.line;
    }
  }
  // a failed parse stores nothing
  CMD_SetArgs(2, {"kept"});
  QString error;
  bool ok;
  // The command name is found here and only the unquoted path is refused, so this checks that
  // arguments are stored after the type check and not before.
  CMD_ParseConsoleLine("File.Open C:/x", &error, &ok);
  EXPECT_EQ(CMD_GetStoredArgs(CMD_FILE_OPEN), QStringList{"kept"});
}

TEST_F(AllCommandsForm, ConsoleLines) {
  int helpRuns = 0;
  CMD_ConnectSlot(75, &m_form, [&] { helpRuns++; }, false);
  QStringList ran;
  // The slot reads the arguments during the run, which shows that the console line stored them
  // before it triggered the action.
  CMD_ConnectSlot(CMD_FILE_OPEN, &m_form, [&] { ran << CMD_GetArgs(CMD_FILE_OPEN); }, false);
  // These three words reach command 75 without an argument list, in any letter case. The later "
  // help" with a leading space does not: it goes to the parser and is reported as unknown, so
  // helpRuns stays 3.
  for (const char* line : {"?", "help", "HELP"}) CMD_RunConsoleLine(line);
  EXPECT_EQ(helpRuns, 3);
  CMD_RunConsoleLine("File.Open (\"a.elf\");");
  EXPECT_EQ(ran, QStringList{"a.elf"});
  // From here on File.Open is refused through the disabled callback, which is why its message has
  // no class number in front.
  CMD_SetEnabled(2, false);
  CMD_RunConsoleLine("File.Open (\"b.elf\")");
  CMD_RunConsoleLine("   ");
  CMD_RunConsoleLine(" help");
  CMD_RunConsoleLine("Trace (x);");
  CMD_RunConsoleLine("File.Open C:/x;");
  EXPECT_EQ(helpRuns, 3);
  // The expected texts fix how a line is cleaned before it is reported. The final ";" is gone from
  // the echoed line, but the argument in the parse error still has it, and the leading space of "
  // help" stays. The blank line gets the hint about help instead of a plain error.
  EXPECT_EQ(_Printed.join('\n').toStdString(), (QStringList{
                          "File.Open: Command disabled",
                          "[14]  unknown command. Type ? or help for a list of available commands.",
                          "[14]  help: unknown command",
                          "[14] Trace (x): unknown command",
                          "[14] File.Open C:/x: wrong argument type: C:/x;",
                      }).join('\n').toStdString());
}

TEST_F(AllCommandsForm, HelpListing) {
  const QStringList lines = CMD_GetHelpLines();
  ASSERT_GT(lines.size(), 4);
  EXPECT_EQ(lines[0], QString(150, '-'));
  EXPECT_EQ(lines[1], "");
  // The columns are 29, 27 and 20 characters wide: "Command" has 7 characters plus 22 spaces,
  // "Arguments" 9 plus 18, "Hotkey" 6 plus 14. The description starts at column 76.
  EXPECT_EQ(lines[2], "Command" + QString(22, ' ') + "Arguments" + QString(18, ' ') + "Hotkey" + QString(14, ' ') +
                          "Description");
  EXPECT_EQ(lines[3], lines[0]);
  QStringList names;
  // Skips the four header lines and cuts out the 29 characters of the first column. An index in
  // names is therefore 4 lower than the same command's index in lines.
  for (int i = 4; i < lines.size(); i++) names << lines[i].left(29).trimmed();
  QStringList sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(names, sorted);
  EXPECT_TRUE(names.contains("Edit.Preference") && names.contains("Edit.SysVar"));
  EXPECT_FALSE(names.contains("Edit.Copy") || names.contains("Edit.SelectAll") || names.contains(""));
  // A name comes before the longer names that begin with it.
  EXPECT_LT(names.indexOf("Break.Clear"), names.indexOf("Break.ClearAll"));
  const QString open = lines[4 + names.indexOf("File.Open")];
  EXPECT_EQ(open, "File.Open" + QString(20, ' ') + "File" + QString(23, ' ') + "Ctrl+O" + QString(14, ' ') +
                      "Opens a document");
  const QString exit = lines[4 + names.indexOf("File.SaveAll")];
  // With no arguments and no hotkey the empty columns are still padded: 12 characters of name plus
  // 64 spaces reach column 76.
  EXPECT_EQ(exit, "File.SaveAll" + QString(64, ' ') + "Saves all modified files");
  int listed = 0;
  // The fixture has bound every named command, so being public and having a name are the only
  // conditions left to count.
  for (I32 id = 0; id <= CMD_LAST_ID; id++) listed += CMD_FindInfo(id).IsPublic && !CMD_GetName(id).isEmpty();
  EXPECT_EQ(names.size(), listed);
}

TEST(CommandHelp, UnboundCommandsAreMissing) {
  // Bindings are global to the program, so those of an earlier test would add lines to this
  // listing.
  CMD_ResetBindings();
  QWidget form;
  (new QAction(&form))->setObjectName("actionFileOpen");
  CMD_BindActions(&form);
  const QStringList lines = CMD_GetHelpLines();
  // Four header lines and the one bound command.
  EXPECT_EQ(lines.size(), 5);
  EXPECT_TRUE(lines[4].startsWith("File.Open "));
  CMD_ResetBindings();
}

}  // namespace
