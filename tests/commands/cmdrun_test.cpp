// cmdrun_test.cpp: running commands through their bound actions with fake
// slots and a fake console; argument storage, errors, results and aborts.
#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>
#include <functional>

#include "commands/cmdparse.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/services_guard.h"
#include "foundation/app/cmdids.h"

namespace {

// A fake console: records what it is asked to print and the run handlers.
struct FakeConsole {
  // The services are plain function pointers without an object to carry state, so the log is
  // static and shared by all tests; SetUp has to clear it.
  static QStringList lines;
  static void PrintDisabled(const QString& name) { lines << name + ": Command disabled"; }
  // Triggered and Performed write different words, so the log shows on which side of the slot each
  // one ran.
  static void Triggered(I32 id) { lines << QStringLiteral("before %1").arg(id); }
  static void Performed(I32 id) { lines << QStringLiteral("after %1").arg(id); }
  static void Print(int cls, const QString& text) { lines << QStringLiteral("[%1] %2").arg(cls).arg(text); }
};
QStringList FakeConsole::lines;

// A fake form whose actions carry the records' object names.
class FakeForm {
 public:
  // Binds only the commands a test lists, so any other command stays unbound and counts as
  // disabled. Names must be spelled exactly as in the table, since the lookup minds letter case.
  explicit FakeForm(const QStringList& commands) {
    CMD_ResetBindings();
    for (const QString& name : commands) {
      const I32 id = CMD_FindByName(name);
      QAction* a = new QAction(&m_widget);
      a->setObjectName(CMD_FindInfo(id).ActionName);
    }
    CMD_BindActions(&m_widget);
  }
  // The body runs before m_widget is destroyed, so the bindings are dropped while the actions are
  // still alive.
  ~FakeForm() { CMD_ResetBindings(); }
  QWidget* widget() { return &m_widget; }

 private:
  QWidget m_widget;
};

class CommandRun : public ::testing::Test {
 protected:
  void SetUp() override { FakeConsole::lines.clear(); }
  TEST_ServicesGuard<CMD_CONSOLE_SERVICES> console{
      CMD_SetConsoleServices,
      CMD_CONSOLE_SERVICES{&FakeConsole::PrintDisabled, &FakeConsole::Triggered, &FakeConsole::Performed}};
  TEST_ServicesGuard<CMD_PRINT_SERVICES> print{CMD_SetPrintServices, CMD_PRINT_SERVICES{&FakeConsole::Print}};
};

TEST_F(CommandRun, ExecuteRunsTheSlotInsideTheTrigger) {
  FakeForm form({"Target.ReadU32", "Show.Source", "File.Open"});
  const I32 read = CMD_TARGET_READ_U32;
  QStringList seen;
  ASSERT_TRUE(CMD_ConnectSlot(read, form.widget(), [&] {
    seen = CMD_GetArgs(read);
    FakeConsole::lines << "slot";
    CMD_SetResult(read, 0x1234);
  }));
  // Values are stored as texts and an invalid QVariant is left out: 5, QVariant() and "x" arrive
  // as "5" and "x". The return value is the result that the slot set.
  EXPECT_EQ(CMD_Execute(read, {5, QVariant(), QString("x")}), 0x1234);
  EXPECT_EQ(seen, (QStringList{"5", "x"}));
  EXPECT_EQ(FakeConsole::lines, (QStringList{QStringLiteral("before %1").arg(read), "slot",
                                             QStringLiteral("after %1").arg(read)}));
  // without values the slot sees the previous arguments again
  EXPECT_EQ(CMD_Execute(read), 0x1234);
  EXPECT_EQ(seen, (QStringList{"5", "x"}));

  // Ids outside the table are refused with -1, at both ends.
  for (I32 bad : {426, -1}) EXPECT_EQ(CMD_Execute(bad, {1}), -1);

  FakeConsole::lines.clear();
  CMD_SetEnabled(read, false);
  EXPECT_EQ(CMD_Execute(read), -1);
  // A refused run from a script must also leave the script flag off, as checked below.
  EXPECT_EQ(CMD_ExecuteFromScript(read), -1);
  EXPECT_EQ(FakeConsole::lines, (QStringList{"Target.ReadU32: Command disabled", "Target.ReadU32: Command disabled"}));
  EXPECT_FALSE(CMD_IsCalledFromScript());
  // Arguments given to a refused run go with it: a console line typed while
  // the command is disabled leaves nothing for the next click on its button.
  EXPECT_EQ(CMD_Execute(read, {QString("x"), 7}), -1);
  EXPECT_FALSE(CMD_HasArgs(read));
  CMD_SetEnabled(read, true);
  // A value the slot can't produce by itself: an empty list afterwards proves both that the slot
  // ran and that it saw no arguments.
  seen = {"unset"};
  CMD_GetAction(read)->trigger();
  EXPECT_EQ(seen, QStringList());
  CMD_SetEnabled(read, false);

  // unbound commands are never enabled
  FakeConsole::lines.clear();
  // Debug.Halt is not on this form. It is refused and reported like a command that was switched
  // off.
  EXPECT_EQ(CMD_Trigger(CMD_DEBUG_HALT), -1);
  EXPECT_EQ(FakeConsole::lines, QStringList{"Debug.Halt: Command disabled"});
}

TEST_F(CommandRun, ScriptFlagOnlyDuringTheRun) {
  FakeForm form({"File.Open"});
  bool inside = false;
  CMD_ConnectSlot(2, form.widget(), [&] { inside = CMD_IsCalledFromScript(); });
  CMD_ExecuteFromScript(2, {"a.elf"});
  EXPECT_TRUE(inside);
  EXPECT_FALSE(CMD_IsCalledFromScript());
  // The slot runs again and overwrites the true from the script run, so the false below shows that
  // a plain run does not carry the flag.
  CMD_Execute(CMD_FILE_OPEN);
  EXPECT_FALSE(inside);
}

TEST_F(CommandRun, ExecuteListSkipsDisabledCommands) {
  FakeForm form({"File.NewProject", "File.Open", "File.Close"});
  // Each slot takes its id by value, because the loop variable is gone when the slot runs.
  for (I32 id : {CMD_FILE_NEW_PROJECT, CMD_FILE_OPEN, CMD_FILE_CLOSE}) CMD_ConnectSlot(id, form.widget(), [id] { CMD_SetResult(id, id + 100); });
  CMD_SetEnabled(2, false);
  // File.Open, being disabled, adds no entry, not even a -1. The results are 0 + 100 and 6 + 100,
  // so the list can be shorter than the ids passed in and can't be matched to them by position.
  EXPECT_EQ(CMD_ExecuteList({CMD_FILE_NEW_PROJECT, CMD_FILE_OPEN, CMD_FILE_CLOSE}), (QList<I64>{100, 106}));
}

TEST_F(CommandRun, ArgumentsByFlags) {
  FakeForm form({"Util.Log", "Edit.Copy", "File.Open", "Util.LogHex"});
  const I32 log = CMD_UTIL_LOG, copy = CMD_EDIT_COPY;
  const I32 hex = CMD_UTIL_LOG_HEX;
  // U+2008, a space character that is removed from the File.Open value but kept in the Edit.Copy
  // one.
  const QString sep(QChar(0x2008));
  // Three ways to treat a value. Util.Log escapes quotes when storing and undoes that when
  // fetching. Edit.Copy loses only the outer quotes and keeps the rest as it is. File.Open drops
  // the separator when storing but its quotes only when fetching, so a"b"c is stored unchanged and
  // read as abc.
  struct Case {
    I32 id;
    QString value;
    QString stored;
    QString fetched;
  } cases[] = {
      {log, "say \"hi\"", "say \\\"hi\\\"", "say \"hi\""},
      {copy, "\"a " + sep + "b\"", "a " + sep + "b", "a " + sep + "b"},
      {2, "0x1" + sep + "2345", "0x12345", "0x12345"},
      {2, "a\"b\"c", "a\"b\"c", "abc"},
  };
  for (const Case& c : cases) {
    CMD_SetArgsFromVariants(c.id, {c.value});
    EXPECT_EQ(CMD_GetStoredArgs(c.id), QStringList{c.stored}) << qPrintable(c.value);
    EXPECT_EQ(CMD_GetArgs(c.id), QStringList{c.fetched}) << qPrintable(c.value);
  }
  QString error;
  // Parameter and position count from 1: the backslash in ab\qc has index 2 and is reported at
  // position 3.
  CMD_SetArgs(log, {"ab\\qc"});
  CMD_GetArgs(log, &error);
  EXPECT_EQ(error, "Invalid escaped character '\\q' found in parameter 1 at position 3");
  // The error text is passed by pointer, so it is emptied to let the next check see only the
  // message of its own call.
  error.clear();
  CMD_SetArgs(hex, {"fine", "bad\\"});
  // A bad escape does not shorten the list; both arguments come back. The backslash ends the text,
  // so the message has no character to show after it.
  EXPECT_EQ(CMD_GetArgs(hex, &error).size(), 2);
  EXPECT_EQ(error, "Invalid escaped character '\\' found in parameter 2 at position 4");
}

TEST_F(CommandRun, ErrorsCountsAndAborts) {
  FakeForm form({"File.Load", "File.Open"});
  const I32 load = CMD_FILE_LOAD;
  // File.Load takes two parameters. A minimum of -1 asks for exactly that many, a minimum of 1
  // also accepts one argument, and three are too many whatever the minimum is.
  struct Case {
    QStringList args;
    int minimum;
    bool ok;
  } counts[] = {{{"a"}, -1, false}, {{"a"}, 1, true}, {{"a", "1"}, -1, true}, {{"a", "1", "2"}, 0, false}};
  for (const Case& c : counts) {
    // Removes the error of the previous row, which would otherwise be taken for one of this row.
    CMD_ClearInvocation(load);
    CMD_SetArgs(load, c.args);
    EXPECT_EQ(CMD_CheckNumArgs(load, c.minimum), c.ok) << c.args.size() << " min " << c.minimum;
    // The check records the error itself, so a slot can return right after it fails.
    EXPECT_EQ(CMD_GetError(load).isEmpty(), c.ok);
  }
  CMD_SetArgs(load, {"a", "1"});
  // With two stored arguments the closing dot gives way to ": R99". With only one, further down,
  // the detail is dropped and the text stays as given. Either way the result becomes -1.
  CMD_SetError(load, "error (35): Invalid parameter.", "R99");
  EXPECT_EQ(CMD_GetError(load), "error (35): Invalid parameter: R99");
  EXPECT_EQ(CMD_GetResult(load), -1);
  CMD_SetArgs(load, {"a"});
  CMD_SetError(load, "error (35): Invalid parameter.", "R99");
  EXPECT_EQ(CMD_GetError(load), "error (35): Invalid parameter.");
  // An empty text clears the error state and sets the result back to 0.
  CMD_SetError(load, "", "R99");
  EXPECT_EQ(CMD_GetResult(load), 0);

  CMD_SetArgs(2, {"x"});
  EXPECT_FALSE(CMD_IsAborted(CMD_FILE_OPEN));
  // An abort empties the arguments and sets a mark that stays until the invocation is cleared.
  CMD_Abort(CMD_FILE_OPEN);
  EXPECT_TRUE(CMD_IsAborted(CMD_FILE_OPEN));
  EXPECT_TRUE(CMD_GetArgs(CMD_FILE_OPEN).isEmpty());
  CMD_ClearInvocation(CMD_FILE_OPEN);
  EXPECT_FALSE(CMD_IsAborted(CMD_FILE_OPEN));

  // a command without bound action has no invocation slot
  const I32 halt = CMD_DEBUG_HALT;
  // Setting values on an unbound command is ignored without a message, and reading gives empty
  // values.
  CMD_SetArgs(halt, {"x"});
  CMD_SetError(halt, "bad");
  EXPECT_TRUE(CMD_GetArgs(halt).isEmpty());
  EXPECT_TRUE(CMD_GetError(halt).isEmpty());
  EXPECT_TRUE(CMD_GetSingleArg(halt).isEmpty());
}

// Each run starts clean whichever way it is started (the command layer, a
// menu entry triggering the action): an error, a result or data of the run
// before never answer for this one.
TEST_F(CommandRun, EveryRunStartsClean) {
  FakeForm form({"Target.ReadMemory"});
  const I32 read = CMD_FindByName("Target.ReadMemory");
  ASSERT_TRUE(CMD_ConnectSlot(read, form.widget(), [read] {
    // value(0) gives an empty string when there are no arguments, so the slot also works for a run
    // without any.
    if (CMD_GetArgs(read).value(0) == "bad") return CMD_SetError(read, "error (7): Could not read target memory.");
    if (CMD_GetArgs(read).value(0) == "data") CMD_SetResultData(read, "\x2A");
  }));
  // The two ways in: the first lets CMD_Execute store the arguments and trigger, the second stores
  // them and triggers the QAction directly, as a menu does. Cleaning up only in CMD_Execute would
  // fail the second.
  const std::function<void(const QString&)> starts[] = {
      [read](const QString& arg) { CMD_Execute(read, {arg, "4"}); },
      [read](const QString& arg) {
        CMD_SetArgs(read, {arg, "4"});
        CMD_GetAction(read)->trigger();
      },
  };
  // The order matters, as each run leaves something for the next to get rid of: "bad" an error and
  // -1, "data" its result data. "good" sets nothing, so anything found after it would be a
  // leftover.
  for (const auto& start : starts) {
    start("bad");
    EXPECT_FALSE(CMD_GetError(read).isEmpty());
    EXPECT_EQ(CMD_GetResult(read), -1);
    start("data");
    EXPECT_TRUE(CMD_GetError(read).isEmpty());
    // The slot sets no result here, so 0 is the value a fresh run starts with.
    EXPECT_EQ(CMD_GetResult(read), 0);
    EXPECT_EQ(CMD_GetResultData(read), QByteArray("\x2A"));
    start("good");
    EXPECT_TRUE(CMD_GetResultData(read).isEmpty());
  }
}

TEST(CommandSplit, Cases) {
  // Without a parenthesis the text is cut at every single space and the first piece, normally the
  // name, is dropped. Leading spaces therefore turn the name into an argument, and "a  b" gives an
  // empty piece in the middle. An unquoted void in any letter case means no arguments, but ( )
  // gives one empty piece. Text after the closing parenthesis is ignored.
  struct Case {
    const char* text;
    bool escaped;
    QStringList pieces;
    QList<bool> quoted;
  } cases[] = {
      {"File.Open (\"C:/a, b.elf\")", false, {"C:/a, b.elf"}, {true}},
      {"Window.Add (Watch, counter)", false, {"Watch", "counter"}, {false, false}},
      {"Break.Set 0x100", false, {"0x100"}, {false}},
      {"Debug.Continue()", false, {}, {}},
      {"Debug.Continue(void)", false, {}, {}},
      {"Debug.Continue(VOID)", false, {}, {}},
      {"Debug.Continue(\"void\")", false, {"void"}, {true}},
      {"Debug.Continue( )", false, {""}, {false}},
      {"Watch.Add (a^b)", false, {"a^b"}, {false}},
      {"Watch.Add (\"x^m\", 1)", false, {"x^m", "1"}, {true, false}},
      {"Util.Log (\"a \\\"b, c\\\" d\")", true, {"a \\\"b, c\\\" d"}, {true}},
      {"Util.Log (\"a \\\"b, c\\\" d\")", false, {"a \\\"b", "c\\\" d"}, {true, false}},
      {"File.Open (\"abc, def)", false, {"abc, def"}, {true}},
      {"File.Open (\"C:/x.elf\"", false, {}, {}},
      {"Show.Source (\"a)b\", 3) trailing", false, {"a)b", "3"}, {true, false}},
      {"  Break.Set 0x100", false, {"Break.Set", "0x100"}, {false, false}},
      {"Break.Set a  b", false, {"a", "", "b"}, {false, false, false}},
      {"Debug.Halt", false, {}, {}},
  };
  for (const Case& c : cases) {
    // One flag for each piece, in the same order. A caller needs it to tell the string "void" or
    // "1" from the bare word, since the quotes are gone from the pieces.
    QList<bool> quoted;
    EXPECT_EQ(CMD_SplitArguments(c.text, c.escaped, &quoted), c.pieces) << c.text;
    EXPECT_EQ(quoted, c.quoted) << c.text;
  }
}

TEST(CommandSplit, PrototypeQueries) {
  // Records without parameters, GUI-only actions such as 60 and ids past the table all give 0, so
  // 0 does not prove that a command exists.
  struct Case {
    I32 id;
    int params;
  } cases[] = {{0, 0}, {3, 0}, {2, 1}, {CMD_BREAK_EDIT, 7}, {60, 0}, {426, 0}};
  for (const Case& c : cases) EXPECT_EQ(CMD_GetNumParams(c.id), c.params) << c.id;
  CMD_ResetBindings();
  QWidget form;
  const I32 sym = CMD_BREAK_SET_ON_SYMBOL;
  (new QAction(&form))->setObjectName(CMD_FindInfo(sym).ActionName);
  // The types of the parameters only count once the command is bound; for an unbound one every
  // parameter is taken as a string.
  CMD_BindActions(&form);
  EXPECT_TRUE(CMD_IsStringParam(sym, 0));
  EXPECT_FALSE(CMD_IsStringParam(sym, 1));
  EXPECT_FALSE(CMD_IsStringParam(sym, 5));
  // An id outside the table is treated like an unbound command.
  EXPECT_TRUE(CMD_IsStringParam(426, 0));
  CMD_ResetBindings();
  // Four lines give three entries, one of them empty, so entries can't be matched to lines by
  // position. A command behind comment signs is found too.
  EXPECT_EQ(CMD_FindCommandsInLines({"File.Open (\"a\");", "", "Nothing.Here (1);", "// Util.Log (\"x\");"}),
            (QStringList{"File.Open", "", "Util.Log"}));
}

}  // namespace
