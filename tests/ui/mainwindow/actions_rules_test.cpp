// The action state as one decision over the inputs: the rules of the Debug
// group and the toolbar looks of the four session states, the file group's
// conditions, the save texts, and the live window following the inputs.
#include <QAction>
#include <QSet>
#include <gtest/gtest.h>

#include "commands/cmdtable.h"
#include "ui/mainwindow/mainwindow_actions.h"

namespace {

// Looks an action's rule up by name across the rule groups, feeds it with hand-built inputs to
// MW_DecideAction, and compares fields of the returned state with expected values. Because the
// decision gets all it needs as arguments, each case is a plain row of inputs and results. Two
// further tests check the save texts and that the rule tables agree with the command table. The
// tests dereference what the lookup returns, so a name used here has to stand in one of the
// groups.
const MW_ACTION_RULE* Rule(const char* name) {
  // Groups are scanned in index order and the first match wins. The returned pointer refers into
  // the array that MW_GetActionRules handed out, not to a copy.
  for (int g = 0; g < MWR_GROUPS; g++) {
    int n = 0;
    const MW_ACTION_RULE* rules = MW_GetActionRules(g, &n);
    // This comparison is case sensitive, unlike the one in EveryRuleNamesACommandAction, which
    // lowers both sides.
    for (int i = 0; i < n; i++)
      if (QLatin1String(rules[i].action) == QLatin1String(name)) return &rules[i];
  }
  return nullptr;
}

// Sets the three session flags and leaves the other inputs as MW_ACTION_INPUTS default-constructs
// them.
MW_ACTION_INPUTS Inputs(bool core, bool conn, bool halt) {
  MW_ACTION_INPUTS in;
  in.core = core;
  in.conn = conn;
  in.halt = halt;
  return in;
}

}  // namespace

// The four states of the Debug toolbar: enabled / marker / visible of each
// run-control action.
TEST(MainWindowActionRules, DebugGroupBySessionState) {
  struct Row {
    const char* state;
    MW_ACTION_INPUTS in;
    const char* action;
    bool enabled, marker, visible;
  };
  // The states build on each other: a core, then a connection, then a halt. Combinations such as a
  // connection without a core are not covered.
  const MW_ACTION_INPUTS none = Inputs(false, false, false), ready = Inputs(true, false, false),
                         running = Inputs(true, true, false), halted = Inputs(true, true, true);
  // Continue and Halt trade places: running gives Halt enabled and visible with Continue hidden,
  // halted gives the reverse. The marker is false in the rows without a core, except for
  // actionDebugSetConnectMode.
  const Row rows[] = {
      {"no core", none, "actionDebugStop", false, false, false},
      {"no core", none, "actionDebugContinue", false, false, false},
      {"no core", none, "actionDebugHalt", false, false, true},
      {"no core", none, "actionDebugStepOver", false, false, true},
      {"no core", none, "actionDebugConnect", false, false, true},
      {"ready", ready, "actionDebugStop", false, true, false},
      {"ready", ready, "actionDebugContinue", false, true, false},
      {"ready", ready, "actionDebugHalt", false, true, true},
      {"ready", ready, "actionDebugStepInto", false, true, true},
      {"ready", ready, "actionDebugConnect", true, true, true},
      {"running", running, "actionDebugStop", true, true, true},
      {"running", running, "actionDebugContinue", false, true, false},
      {"running", running, "actionDebugHalt", true, true, true},
      {"running", running, "actionDebugStepOut", false, true, true},
      {"running", running, "actionDebugSaveSnapshot", true, true, true},
      {"halted", halted, "actionDebugStop", true, true, true},
      {"halted", halted, "actionDebugContinue", true, true, true},
      {"halted", halted, "actionDebugHalt", false, true, false},
      {"halted", halted, "actionDebugStepInto", true, true, true},
      {"halted", halted, "actionDebugStepOver", true, true, true},
      {"halted", halted, "actionDebugStepOut", true, true, true},
      {"halted", halted, "actionDebugDownloadReset", true, true, true},
      {"halted", halted, "actionDebugSaveSnapshot", true, true, true},
      {"no core", none, "actionDebugSaveSnapshot", false, false, true},
      {"no core", none, "actionDebugSetConnectMode", true, true, true},
  };
  for (const Row& r : rows) {
    // An unknown name ends the test here, before the rule is dereferenced.
    const MW_ACTION_RULE* rule = Rule(r.action);
    ASSERT_NE(rule, nullptr) << r.action;
    // The last argument tells whether the action's own argument is present; the next test shows
    // the actions for which it matters.
    const MW_ACTION_STATE s = MW_DecideAction(*rule, r.in, false);
    EXPECT_TRUE(s.writeEnabled) << r.state << " " << r.action;
    EXPECT_EQ(s.enabled, r.enabled) << r.state << " " << r.action;
    EXPECT_EQ(s.marker, r.marker) << r.state << " " << r.action;
    // The visible column counts only where the rule writes visibility. For
    // actionDebugDownloadReset the column says true but is not compared, since writeVisible is
    // false for it, as the last expectation confirms.
    if (s.writeVisible) {
      EXPECT_EQ(s.visible, r.visible) << r.state << " " << r.action;
    }
  }
  // The connect-mode action is written in the Debug group too, but its
  // visibility belongs to the split button.
  EXPECT_FALSE(MW_DecideAction(*Rule("actionDebugDownloadReset"), halted, false).writeVisible);
}

// Set Next PC, Set Next Statement and Run To wait for their arguments; their
// markers follow the core alone.
TEST(MainWindowActionRules, ArgumentBoundAndCountBoundActions) {
  const MW_ACTION_INPUTS halted = Inputs(true, true, true);
  // Even core, conn and halt together leave these disabled; passing true as the last argument is
  // what enables them.
  for (const char* name : {"actionDebugSetNextPC", "actionDebugSetNextStmnt", "actionDebugRunTo"}) {
    EXPECT_FALSE(MW_DecideAction(*Rule(name), halted, false).enabled) << name;
    EXPECT_TRUE(MW_DecideAction(*Rule(name), halted, false).marker) << name;
    EXPECT_TRUE(MW_DecideAction(*Rule(name), halted, true).enabled) << name;
  }
  MW_ACTION_INPUTS in;
  // The pointer to member lets one loop set a different counter for each action.
  struct {
    const char* action;
    I32 MW_ACTION_INPUTS::*count;
  } counted[] = {{"actionBreakClearAll", &MW_ACTION_INPUTS::bpCount},
                 {"actionBreakClearAllOnData", &MW_ACTION_INPUTS::wpCount},
                 {"actionTraceClearAllPoints", &MW_ACTION_INPUTS::tpCount}};
  // Inputs start afresh in each round, so one counter at a time is nonzero and an action enabled
  // by a neighbour's counter would be caught.
  for (const auto& c : counted) {
    in = MW_ACTION_INPUTS();
    EXPECT_FALSE(MW_DecideAction(*Rule(c.action), in, false).enabled) << c.action;
    // One is the smallest count that must enable the action.
    in.*c.count = 1;
    EXPECT_TRUE(MW_DecideAction(*Rule(c.action), in, false).enabled) << c.action;
  }
  in = MW_ACTION_INPUTS();
  EXPECT_FALSE(MW_DecideAction(*Rule("actionShowPC"), in, false).visible);
  in.pcKnown = true;
  EXPECT_TRUE(MW_DecideAction(*Rule("actionShowPC"), in, false).visible);
  EXPECT_FALSE(MW_DecideAction(*Rule("actionToolbarShowCustom"), in, false).enabled);
  // From here on the inputs accumulate: pcKnown is still true, and custom stays true below.
  in.custom = true;
  EXPECT_TRUE(MW_DecideAction(*Rule("actionToolbarShowCustom"), in, false).enabled);
  // Probe settings only while disconnected.
  in.conn = true;
  EXPECT_FALSE(MW_DecideAction(*Rule("actionSetDevice"), in, false).enabled);
  // A connection disables actionSetDevice but not actionSetTIFSpeed.
  EXPECT_TRUE(MW_DecideAction(*Rule("actionSetTIFSpeed"), in, false).enabled);
}

TEST(MainWindowActionRules, FileGroup) {
  // Six inputs come first, then five expected results. The saveAs result is used twice, for Save
  // As and for Save Copy As.
  struct Row {
    bool proj, mod, path, docs, curMod, anyMod;
    bool save, saveAs, saveProjAs, saveAll, openInEditor;
  } rows[] = {
      // nothing open
      {false, false, false, false, false, false, false, false, false, false, false},
      // a modified project without a document, without a path ("New Project")
      {true, true, false, false, false, false, false, false, true, true, false},
      // a saved project with a path and documents of which another one is unsaved
      {true, false, true, true, false, true, false, true, true, true, true},
      // unsaved documents without any project
      {false, false, false, true, true, true, true, true, false, true, false},
  };
  for (const Row& r : rows) {
    MW_ACTION_INPUTS in;
    in.proj = r.proj, in.mod = r.mod, in.path = r.path, in.docs = r.docs, in.curMod = r.curMod, in.anyMod = r.anyMod;
    // In the third row anyMod is true but curMod is false, so Save is off while Save All is on.
    EXPECT_EQ(MW_DecideAction(*Rule("actionFileSave"), in, false).enabled, r.save);
    EXPECT_EQ(MW_DecideAction(*Rule("actionFileSaveAs"), in, false).enabled, r.saveAs);
    EXPECT_EQ(MW_DecideAction(*Rule("actionFileSaveCopyAs"), in, false).enabled, r.saveAs);
    EXPECT_EQ(MW_DecideAction(*Rule("actionFileSaveProjAs"), in, false).enabled, r.saveProjAs);
    // Either kind of change is enough: the second row has mod alone, the third anyMod alone.
    EXPECT_EQ(MW_DecideAction(*Rule("actionFileSaveAll"), in, false).enabled, r.saveAll);
    // Needs a path besides the project: the second row has a project without one and stays
    // disabled.
    EXPECT_EQ(MW_DecideAction(*Rule("actionFileOpenProjectInEditor"), in, false).enabled, r.openInEditor);
  }
  EXPECT_FALSE(MW_DecideAction(*Rule("actionFileOpenRecentProgram"), MW_ACTION_INPUTS(), false).visible);
}

TEST(MainWindowActionRules, SaveTexts) {
  // The first argument selects the text, 0 to 2. With an empty name the two spaces around it
  // remain in texts 1 and 2, as in "Save  &As...", while text 0 drops its space and ends at
  // "&Save".
  EXPECT_EQ(MW_SaveActionText(0, QString()), "&Save");
  EXPECT_EQ(MW_SaveActionText(1, QString()), "Save  &As...");
  EXPECT_EQ(MW_SaveActionText(2, QString()), "Save Copy Of&  As...");
  EXPECT_EQ(MW_SaveActionText(0, "main.c"), "&Save main.c");
  EXPECT_EQ(MW_SaveActionText(1, "main.c"), "Save main.c &As...");
  EXPECT_EQ(MW_SaveActionText(2, "main.c"), "Save Copy Of& main.c As...");
}

// Every rule names the action of a record of the command table.
TEST(MainWindowActionRules, EveryRuleNamesACommandAction) {
  QSet<QString> names;
  // Ids run from 0 to CMD_NUM_COMMANDS - 1. Names are lowered on both sides, so a difference in
  // case alone passes.
  for (I32 id = 0; id < CMD_NUM_COMMANDS; id++) names.insert(CMD_FindInfo(id).ActionName.toLower());
  int rules = 0;
  for (int g = 0; g < MWR_GROUPS; g++) {
    int n = 0;
    const MW_ACTION_RULE* r = MW_GetActionRules(g, &n);
    for (int i = 0; i < n; i++, rules++)
      EXPECT_TRUE(names.contains(QString::fromLatin1(r[i].action).toLower())) << r[i].action;
  }
  // Guards against an empty pass: with no rules the loop would check nothing and still succeed.
  EXPECT_GT(rules, 200);
}
