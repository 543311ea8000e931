// cmdtable_test.cpp: the command table's records, invariants, counts and
// lookups, and the binding of records to the actions of a form.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

#include "commands/cmdtable.h"
#include "common/services_guard.h"

namespace {

TEST(CommandTable, Invariants) {
  // Names are stored in lower case, so two that differ only in case count as duplicates. Actions
  // are bound by object name without regard to case, and such a pair could not be told apart.
  QSet<QString> actionNames, commandNames;
  for (I32 id = 0; id <= CMD_LAST_ID; id++) {
    const CMD_INFO info = CMD_GetInfo(id);
    SCOPED_TRACE(id);
    EXPECT_EQ(info.Id, id);
    // Records may lack an action or a command name, so empty ones are left out of the duplicate
    // check.
    if (!info.ActionName.isEmpty()) {
      EXPECT_FALSE(actionNames.contains(info.ActionName.toLower()));
      actionNames.insert(info.ActionName.toLower());
    }
    const QString name = CMD_GetName(id);
    if (!name.isEmpty()) {
      EXPECT_FALSE(commandNames.contains(name.toLower()));
      commandNames.insert(name.toLower());
    }
    // A command with a script function needs a formatter for its arguments, and a record without
    // one must have none.
    EXPECT_EQ(info.HasScriptApi, info.FormatArgs != nullptr);
    EXPECT_TRUE(!info.HasScriptApi || !info.Prototype.isEmpty());
    // The return value is known only after the run, so echoing it requires the echo to come at the
    // end.
    EXPECT_TRUE(!info.EchoReturnValue || info.EchoWhenDone);
    // The upper bound is included: 125, the value of records that set no system variable, has to
    // pass.
    EXPECT_TRUE(info.SysVarId >= 0 && info.SysVarId <= CMD_NUM_SYSVARS);
  }
  // Record 22 has a formatter of its own, as its value is resolved through the variable named in
  // front of it.
  EXPECT_EQ(CMD_FindInfo(22).FormatArgs, &CMD_FormatSysVarArgs);
  EXPECT_EQ(CMD_FindInfo(2).FormatArgs, &CMD_FormatArgs);
}

TEST(CommandTable, PlaceholderHasNoCommand) {
  const CMD_INFO info = CMD_GetInfo(74);
  // An empty record inside the table still answers with its own id, unlike an id outside the
  // table, which becomes 426.
  EXPECT_EQ(info.Id, 74);
  EXPECT_TRUE(info.Prototype.isEmpty() && info.ActionName.isEmpty() && info.ToolTip.isEmpty());
  EXPECT_TRUE(info.ClearArgsAfterEcho);
  EXPECT_FALSE(info.IsPublic || info.HasScriptApi || info.FormatArgs);
  EXPECT_EQ(info.SysVarId, 125);
  // Several records have no name. The empty name finds record 59, as FindByName below shows.
  EXPECT_NE(CMD_FindByName(""), 74);
}

TEST(CommandTable, CountsComeFromTheTable) {
  int prototypes = 0, script = 0, registrations = 0;
  int flags[9] = {};
  for (I32 id = 0; id <= CMD_LAST_ID; id++) {
    // The placeholder has ClearArgsAfterEcho set; counting it would give 412 instead of 411 for
    // that flag.
    if (id == 74) continue;
    const CMD_INFO& i = CMD_FindInfo(id);
    prototypes += !i.Prototype.isEmpty();
    if (i.HasScriptApi) {
      script++;
      // A command is registered once under its own name and once for each alias: 231 commands and
      // 34 aliases make 265.
      registrations += 1 + (int)CMD_GetAliasPrototypes(id).size();
    }
    // The order must match the letters PMRKLVDAE and the expected counts below; a new flag has to
    // be added at the same place in all three.
    const bool f[9] = {i.IsPublic,        i.MayRepeat,    i.IsRunControl,     i.KeepArgsRaw,   i.ClearArgsAfterEcho,
                       i.EchoReturnValue, i.EchoWhenDone, i.AcceptAnyArgType, i.EscapedStrings};
    for (int k = 0; k < 9; k++) flags[k] += f[k];
  }
  EXPECT_EQ(prototypes, 239);
  EXPECT_EQ(script, 231);
  EXPECT_EQ(registrations, 265);
  const int expected[9] = {268, 133, 8, 2, 411, 19, 76, 1, 3};  // P M R K L V D A E
  for (int k = 0; k < 9; k++) EXPECT_EQ(flags[k], expected[k]) << "flag " << "PMRKLVDAE"[k];
  EXPECT_EQ(CMD_OldNames().size(), 35);
}

TEST(CommandTable, LookupById) {
  EXPECT_EQ(CMD_GetInfo(425).ActionName, "actionWinSetDisplayFormatHex");
  // Both too large and negative ids end at record 426, which has no name, no shortcut and no
  // action and is never enabled. A caller can pass a failed lookup's -1 to these functions.
  for (I32 id : {426, 1000, -1}) {
    SCOPED_TRACE(id);
    const CMD_INFO info = CMD_GetInfo(id);
    EXPECT_EQ(info.Id, 426);
    EXPECT_TRUE(info.ClearArgsAfterEcho);
    EXPECT_FALSE(info.IsPublic || info.EchoWhenDone || info.FormatArgs || info.Action);
    EXPECT_TRUE(CMD_GetName(id).isEmpty());
    EXPECT_TRUE(CMD_GetShortcut(id).isEmpty());
    EXPECT_FALSE(CMD_IsEnabled(id));
    EXPECT_EQ(CMD_GetAction(id), nullptr);
  }
}

TEST(CommandTable, TextsAsGiven) {
  // A null field is not compared, and the description is compared only together with the tool tip.
  // The texts must match letter for letter, including the run of spaces in the Export.Trace
  // prototype.
  struct Case {
    I32 id;
    const char* prototype;
    const char* toolTip;
    const char* description;
  } cases[] = {
      {254, "__api__ int Export.Trace       (const char* sFilePath, __int64 MaxInstCnt);", nullptr, nullptr},
      {73, nullptr, "Show relase notes", "Shows the release notes"},
      {61, nullptr, "Atach to and halt program", "Ataches to and halts a running program"},
      {2, "__api__ int File.Open (const char* sFilePath);", "Open document", "Opens a document"},
  };
  for (const Case& c : cases) {
    const CMD_INFO& info = CMD_FindInfo(c.id);
    if (c.prototype) {
      EXPECT_EQ(info.Prototype, c.prototype);
    }
    if (c.toolTip) {
      EXPECT_EQ(info.ToolTip, c.toolTip);
      EXPECT_EQ(info.Description, c.description);
    }
  }
  const I32 include = CMD_FindByName("Source.OpenIncludeFile");
  // A name that is not found gives -1, so the test stops before using it as an index.
  ASSERT_GE(include, 0);
  // Code that reads prototypes can't rely on a closing semicolon.
  EXPECT_FALSE(CMD_FindInfo(include).Prototype.endsWith(';'));
  // The extra spaces before the parenthesis do not become part of the name.
  EXPECT_EQ(CMD_GetName(254), "Export.Trace");
  EXPECT_EQ(CMD_GetNumParams(254), 2);
}

TEST(CommandTable, SysVarIds) {
  // Id 0 is a real system variable, so "none" can't be tested as zero; it is 125.
  struct Case {
    const char* name;
    I32 sysVar;
  } cases[] = {{"Target.SetAccessWidth", 0}, {"Project.SetMemZoneRunning", 4}, {"Project.SetBPType", 11},
               {"Debug.SetConnectMode", 12},  {"Debug.SetResetMode", 16},       {"Project.SetQVT", 17},
               {"Project.ConfigDisassembly", 41}};
  int setting = 0;
  for (I32 id = 0; id <= CMD_LAST_ID; id++) setting += CMD_FindInfo(id).SysVarId != 125;
  // Together with the seven cases this proves that no other record sets a system variable.
  EXPECT_EQ(setting, 7);
  for (const Case& c : cases) {
    const I32 id = CMD_FindByName(c.name);
    ASSERT_GE(id, 0) << c.name;
    EXPECT_EQ(CMD_FindInfo(id).SysVarId, c.sysVar) << c.name;
  }
}

TEST(CommandTable, OldNamesAndAliasPrototypes) {
  struct Case {
    const char* name;
    int count;
  } cases[] = {{"Show.InstTrace", 2}, {"Tools.DebugSettings", 2}, {"File.Open", 0}, {"Project.AddSvdFile", 1}};
  for (const Case& c : cases) EXPECT_EQ(CMD_GetAliasPrototypes(CMD_FindByName(c.name)).size(), c.count) << c.name;
  const QStringList p = CMD_GetAliasPrototypes(CMD_FindByName("Project.AddSvdFile"));
  ASSERT_EQ(p.size(), 1);
  // The alias prototype carries the old name in place of the new one and keeps the return type, so
  // it can be registered as a function of its own.
  EXPECT_TRUE(p[0].contains("int Project.SetPeripheralFile")) << qPrintable(p[0]);
  EXPECT_EQ(CMD_ReplaceOldName("view.source"), "Show.Source");
  // Old names match in any letter case, and other names come back unchanged. The new name need not
  // be in the table: Trace.Add is not, which is why the console reports "Trace (x)" as unknown.
  EXPECT_EQ(CMD_ReplaceOldName("TRACE"), "Trace.Add");
  EXPECT_EQ(CMD_ReplaceOldName("File.Open"), "File.Open");
}

TEST(CommandTable, FindByName) {
  // The lookup is exact: "file.open" fails because of its case, and an old name such as
  // View.Source has to go through CMD_ReplaceOldName first.
  struct Case {
    const char* name;
    I32 id;
  } cases[] = {{"File.Open", 2}, {"file.open", -1}, {"", 59}, {"Trace.Add", -1}, {"View.Source", -1}};
  for (const Case& c : cases) EXPECT_EQ(CMD_FindByName(c.name), c.id) << c.name;
  EXPECT_TRUE(CMD_FindInfo(59).Prototype.isEmpty());
}

TEST(CommandTable, PrototypeName) {
  // The name is the last word before the parenthesis, so "ab cd(" gives cd and a return type in
  // front does no harm. Without a parenthesis it is the first word. A single letter is not
  // accepted: X(1) and "a b(" both fail.
  struct Case {
    const char* text;
    const char* name;
    bool ok;
  } cases[] = {{"File.Open (x)", "File.Open", true},
               {"__api__ int File.Open (const char* sFilePath);", "File.Open", true},
               {"  Debug.Continue()", "Debug.Continue", true},
               {"X(1)", "", false},
               {"a b(", "", false},
               {"ab cd(", "cd", true},
               {"Break.Set 0x100", "Break.Set", true},
               {"", "", false}};
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a call that never writes the flag fails the
    // test.
    bool ok = !c.ok;
    EXPECT_EQ(CMD_GetPrototypeName(c.text, &ok), c.name) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
}

TEST(CommandTable, NumParamsAndStringParams) {
  struct Case {
    const char* name;
    int params;
  } cases[] = {{"File.NewProject", 0}, {"File.OpenProjectInEditor", 0}, {"File.Load", 2},
               {"Process.Exec", 3},    {"Edit.SelectAll", 0}};
  for (const Case& c : cases) EXPECT_EQ(CMD_GetNumParams(CMD_FindByName(c.name)), c.params) << c.name;
  // Holds only while no form is bound, so tests that bind one have to reset the bindings when they
  // end.
  EXPECT_TRUE(CMD_IsStringParam(5, 0));  // unbound: every parameter counts as a string
}

TEST(CommandTable, AlternateShortcuts) {
  auto names = [](const QList<CMD_INFO>& infos) {
    QStringList out;
    for (const CMD_INFO& i : infos) out << i.ActionName;
    return out;
  };
  // Only alternate shortcuts are searched, so Ctrl+C finds nothing although Ctrl+Ins finds the
  // copy action.
  EXPECT_EQ(names(CMD_FindByAlternateShortcut("Ctrl+Ins")), QStringList{"actionEditCopy"});
  EXPECT_TRUE(CMD_FindByAlternateShortcut("Ctrl+C").isEmpty());
  // One key can belong to several actions, so the caller gets a list and has to choose among them.
  EXPECT_EQ(names(CMD_FindByAlternateShortcut("Alt+=")),
            (QStringList{"actionExpandAll", "actionSrcExpandAllLines", "actionITraceExpandAll"}));
  EXPECT_TRUE(CMD_FindByAlternateShortcut("F5").isEmpty());
}

int _FakeApi() { return 7; }
// Offers a function for every even id, with no regard to whether the command has a script
// interface. Ids 10 and 60 are even too, so the null expected for them must come from the table's
// own check.
CMD_API_FUNC _AttachEven(I32 id) { return id % 2 == 0 ? &_FakeApi : nullptr; }

TEST(CommandTable, ScriptFunctionsAttachedThroughServices) {
  EXPECT_EQ(CMD_GetInfo(2).ApiFunc, nullptr);
  {
    TEST_ServicesGuard<CMD_SERVICES> guard(CMD_SetServices, CMD_SERVICES{&_AttachEven, nullptr});
    EXPECT_EQ(CMD_GetInfo(2).ApiFunc, &_FakeApi);
    EXPECT_EQ(CMD_GetInfo(10).ApiFunc, nullptr);  // File.SelectInExplorer has no script function
    EXPECT_EQ(CMD_GetInfo(60).ApiFunc, nullptr);  // GUI-only action
  }
  // Once the guard is gone the function is gone too; it does not stay behind in the record.
  EXPECT_EQ(CMD_GetInfo(2).ApiFunc, nullptr);
}

// Collects the Qt warnings written while it lives.
class WarningCapture {
 public:
  // Qt takes a plain function as its message handler, so the lines are static. Each capture starts
  // by emptying them, and two at the same time would share one list.
  WarningCapture() {
    s_lines.clear();
    m_old = qInstallMessageHandler(&Handler);
  }
  // Puts back the handler that was active before, so later tests report their messages as usual.
  ~WarningCapture() { qInstallMessageHandler(m_old); }
  static QStringList s_lines;

 private:
  static void Handler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    // Messages of other kinds are swallowed while the capture lives.
    if (type == QtWarningMsg) s_lines << msg;
  }
  QtMessageHandler m_old;
};
QStringList WarningCapture::s_lines;

QAction* _AddAction(QWidget* form, const QString& name, bool enabled = true) {
  QAction* a = new QAction(form);
  a->setObjectName(name);
  a->setEnabled(enabled);
  return a;
}

TEST(CommandBinding, FormsBindByObjectName) {
  CMD_ResetBindings();
  QWidget form1, form2;
  QAction* open1 = _AddAction(&form1, "actionFileOpen");
  // Binds to record 17 in spite of its capitals, and is disabled beforehand to show that binding
  // keeps the state the form gave it.
  QAction* save = _AddAction(&form1, "ACTIONFILESAVEALL", false);
  // An action without a name must not bind to one of the records whose action name is empty.
  QAction* unnamed = _AddAction(&form1, "");
  unnamed->setShortcut(QKeySequence("Ctrl+Q"));
  _AddAction(&form1, "actionNoSuchThing");
  _AddAction(&form1, "actionAnotherUnknown");
  QAction* open2 = _AddAction(&form2, "actionFileOpen");
  _AddAction(&form2, "actionNoSuchThing");
  QAction* reload = _AddAction(&form2, "actionFileReload");
  reload->setShortcut(QKeySequence("Ctrl+R"));
  // The first form to offer an action keeps it: open2 on the second form stays unbound, so
  // swapping these two calls would change which button the command drives.
  CMD_BindActions(&form1);
  CMD_BindActions(&form2);

  EXPECT_EQ(CMD_GetAction(2), open1);
  EXPECT_EQ(CMD_GetActionId(open1), 2);
  EXPECT_EQ(CMD_GetActionId(open2), -1);
  // The table's shortcut is added in parentheses; File.Reload has none, so its tool tip below is
  // the bare text.
  EXPECT_EQ(open1->toolTip(), "Open document (Ctrl+O)");
  EXPECT_EQ(open1->statusTip(), "Opens a document");
  EXPECT_EQ(CMD_GetShortcut(2), "Ctrl+O");
  EXPECT_EQ(CMD_GetActionId(save), 17);
  EXPECT_FALSE(CMD_IsEnabled(17));
  EXPECT_TRUE(CMD_IsEnabled(2));
  EXPECT_EQ(reload->toolTip(), "Reload file");
  EXPECT_TRUE(reload->shortcut().isEmpty());  // the table's empty shortcut removes the form's
  EXPECT_EQ(CMD_GetActionId(unnamed), -1);
  // The shortcut is answered only for a bound command, even if the table has one.
  EXPECT_TRUE(CMD_GetShortcut(13).isEmpty());  // File.Save has a shortcut but no action

  CMD_SetEnabled(2, false);
  EXPECT_FALSE(CMD_IsEnabled(2));
  EXPECT_FALSE(open1->isEnabled());

  // Starts after the binding, so only the warnings of the report itself are compared.
  WarningCapture warnings;
  CMD_ReportUnboundActions();
  // Unknown names are collected over both forms and reported sorted, each once: actionNoSuchThing
  // sits on both forms and was added before actionAnotherUnknown, yet it comes last and a single
  // time.
  EXPECT_EQ(WarningCapture::s_lines, (QStringList{"Unknown GUI action could not be linked: actionAnotherUnknown",
                                                  "Unknown GUI action could not be linked: actionNoSuchThing"}));
  CMD_ResetBindings();
}

TEST(CommandBinding, DestroyedActionUnbinds) {
  CMD_ResetBindings();
  {
    QWidget form;
    _AddAction(&form, "actionFileOpen");
    CMD_BindActions(&form);
    // Without this check a binding that never happened would also pass the null test after the
    // block.
    EXPECT_NE(CMD_GetAction(2), nullptr);
  }
  EXPECT_EQ(CMD_GetAction(2), nullptr);
  EXPECT_FALSE(CMD_IsEnabled(2));
  CMD_ResetBindings();
}

// Every record of the table with a command or an action has one name in
// the program's one list of command ids, and each name's comment is the
// record's command name, or its action for a record without one.
TEST(CommandTable, TheOneListOfIdsNamesEveryRecord) {
  QFile file(QStringLiteral(ZELTA_SOURCE_DIR "/src/foundation/app/cmdids.h"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  // Captures the constant, its number, the first word of its comment and the optional mark for a
  // missing command name. From an entry like CMD_FILE_OPEN = 2, // File.Open it takes 2 and
  // File.Open. The layout is part of the match: a line written otherwise is skipped, and its
  // record then fails as unnamed in the last loop.
  const QRegularExpression entry(QStringLiteral("^  (CMD_[A-Z0-9_]+) = (\\d+), +// (\\S+)( \\(no command name\\))?$"));
  QSet<int> named;
  QSet<QString> names;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch m = entry.match(line);
    if (!m.hasMatch()) continue;
    const int id = m.captured(2).toInt();
    SCOPED_TRACE(line.toStdString());
    EXPECT_FALSE(named.contains(id));
    EXPECT_FALSE(names.contains(m.captured(1)));
    named.insert(id);
    names.insert(m.captured(1));
    // Stops at a number past the table, since the lookups below need a real record.
    ASSERT_LE(id, CMD_LAST_ID);
    if (m.captured(4).isEmpty()) {
      EXPECT_EQ(CMD_GetName(id), m.captured(3));
    } else {
      EXPECT_TRUE(CMD_GetName(id).isEmpty());
      EXPECT_EQ(CMD_FindInfo(id).ActionName, m.captured(3));
    }
  }
  // The other direction: the loop above checks that each entry fits a record, this one that no
  // record was forgotten. Records with neither a command nor an action, such as 74, need no entry.
  for (I32 id = 0; id <= CMD_LAST_ID; id++) {
    if (CMD_GetName(id).isEmpty() && CMD_FindInfo(id).ActionName.isEmpty()) continue;
    EXPECT_TRUE(named.contains(id)) << id << " " << CMD_FindInfo(id).ActionName.toStdString();
  }
}

}  // namespace
