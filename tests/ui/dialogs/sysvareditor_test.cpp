// The variable editor: its rows and columns, typed and picked values with
// the commands they run, the reset button, and the drop-down's clicks.
#include <QAbstractButton>
#include <QHeaderView>
#include <QListView>

#include "foundation/app/appvars.h"
#include "project/sysvar.h"
#include "sysvar_testenv.h"
#include "ui/dialogs/sysvareditor.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/smallwidgets.h"

namespace {

class SysVarsEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    SYSVARTEST_App();
    SYSVAR_ResetAll();
  }
  void TearDown() override { SYSVAR_ResetAll(); }
  // The row of a variable.
  int RowOf(const CSysVarsEditor& e, int id) { return e.GetVariables().indexOf(id); }
  QString Cell(const CSysVarsEditor& e, int row, int column) {
    const QTableWidgetItem* item = e.item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
  }
  SYSVARTEST_Commands commands;
};

TEST_F(SysVarsEditor, RowsShowTheVariablesInListOrder) {
  APPVAR_SetText(VAR_BREAK_AT_THIS_SYMBOL, QStringLiteral("a&&b"));
  CSysVarsEditor e;
  e.SetVariables({PREF_CALLSTACK_DEPTH_LIMIT, VAR_RESET_MODE, VAR_BREAK_AT_THIS_SYMBOL, VAR_VECTORTABLE_SIZE, 200});
  ASSERT_EQ(e.rowCount(), 5);
  EXPECT_EQ(e.objectName(), "SysVarsEditor");
  const QStringList headers = {"Description", "Value", "Range", "Reset", "Display Name", "Name"};
  for (int c = 0; c < headers.size(); c++) EXPECT_EQ(e.horizontalHeaderItem(c)->text(), headers[c]);
  EXPECT_TRUE(e.horizontalHeader()->isSectionHidden(SYSVAREDITOR_COL_RANGE));
  EXPECT_TRUE(e.isColumnHidden(SYSVAREDITOR_COL_DISPLAY));
  EXPECT_FALSE(e.isColumnHidden(SYSVAREDITOR_COL_NAME));
  EXPECT_FALSE(e.verticalHeader()->isVisible());
  EXPECT_EQ(e.horizontalHeader()->sortIndicatorSection(), SYSVAREDITOR_COL_NAME);
  EXPECT_EQ(e.horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

  const QIcon indicator = GUI_GetIcon("menu-indicator-small.png");
  struct Case {
    int id;
    const char* description;
    const char* value;
    const char* range;
    bool selection;
    bool resetEnabled;
  } cases[] = {
      {PREF_CALLSTACK_DEPTH_LIMIT, " Callstack Depth Limit", " 50", " 0 - 100000", false, false},
      {VAR_RESET_MODE, " Reset mode", " Reset & Break At Symbol", " 0 - 2", true, false},
      // A doubled "&" shows as one.
      {VAR_BREAK_AT_THIS_SYMBOL, " Break at this symbol on debug session start", " a&b", nullptr, false, true},
      // A number or a named value: typed, without the indicator.
      {VAR_VECTORTABLE_SIZE, " Size of the vector table in bytes", " Automatic", nullptr, false, false},
  };
  for (const Case& c : cases) {
    const int r = RowOf(e, c.id);
    SCOPED_TRACE(c.description);
    EXPECT_EQ(Cell(e, r, SYSVAREDITOR_COL_DESCRIPTION), c.description);
    EXPECT_EQ(Cell(e, r, SYSVAREDITOR_COL_VALUE), c.value);
    if (c.range) {
      EXPECT_EQ(Cell(e, r, SYSVAREDITOR_COL_RANGE), c.range);
    }
    EXPECT_EQ(Cell(e, r, SYSVAREDITOR_COL_NAME), " " + QString::fromLatin1(SYSVAR_Table[c.id].name));
    EXPECT_EQ(Cell(e, r, SYSVAREDITOR_COL_DISPLAY), " " + QString::fromUtf8(SYSVAR_Table[c.id].label));
    const QTableWidgetItem* value = e.item(r, SYSVAREDITOR_COL_VALUE);
    EXPECT_EQ(bool(value->flags() & Qt::ItemIsEditable), !c.selection);
    EXPECT_EQ(value->data(Qt::UserRole).toBool(), c.selection);
    EXPECT_FALSE(e.item(r, SYSVAREDITOR_COL_NAME)->data(Qt::UserRole).toBool());
    EXPECT_EQ(value->icon().cacheKey() == indicator.cacheKey(), c.selection);
    QAbstractButton* reset = e.GetResetButton(r);
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->isEnabled(), c.resetEnabled);
    EXPECT_EQ(reset->focusPolicy(), Qt::NoFocus);
    EXPECT_LE(reset->maximumWidth(), 26);
    EXPECT_EQ(e.GetVarIdOfRow(r), c.id);
  }
  // An id outside the table leaves its row empty; the row number stands in
  // for its variable.
  EXPECT_EQ(e.item(4, SYSVAREDITOR_COL_NAME), nullptr);
  EXPECT_EQ(e.GetResetButton(4), nullptr);
  EXPECT_EQ(e.GetVarIdOfRow(4), 4);
  // The description column fits the widest description.
  EXPECT_GE(e.columnWidth(SYSVAREDITOR_COL_DESCRIPTION),
            e.item(RowOf(e, VAR_BREAK_AT_THIS_SYMBOL), SYSVAREDITOR_COL_DESCRIPTION)->sizeHint().width());
  EXPECT_TRUE(commands.runs.isEmpty());
}

// Typed values: set at once, shown as the variable formats them, run as a
// command; a text the variable refuses stays and leaves reset enabled.
TEST_F(SysVarsEditor, TypedValuesAreSetShownAndRun) {
  struct Case {
    int id;
    const char* typed;
    const char* cell;
    const char* command;
    bool resetEnabled;
    I64 value;  // the variable afterwards (texts: -1)
  } cases[] = {
      {PREF_CALLSTACK_DEPTH_LIMIT, " \"0x20\" ", " 32", "Edit.Preference(PREF_CALLSTACK_DEPTH_LIMIT, 32, 1)", true, 32},
      {PREF_CALLSTACK_DEPTH_LIMIT, "50", " 50", "Edit.Preference(PREF_CALLSTACK_DEPTH_LIMIT, 50, 1)", false, 50},
      {PREF_CALLSTACK_DEPTH_LIMIT, "200000", "200000", "Edit.Preference(PREF_CALLSTACK_DEPTH_LIMIT, 200000, 1)", true,
       50},
      {PREF_CALLSTACK_DEPTH_LIMIT, "many", "many", "Edit.Preference(PREF_CALLSTACK_DEPTH_LIMIT, many, 1)", true, 50},
      {VAR_VECTORTABLE_SIZE, "\"32\"", " 0x00000020", "Edit.SysVar(VAR_VECTORTABLE_SIZE, 0x00000020)", true, 32},
      {VAR_VECTORTABLE_SIZE, "Auto", " Automatic", "Edit.SysVar(VAR_VECTORTABLE_SIZE, Automatic)", false, 0},
      {VAR_BREAK_AT_THIS_SYMBOL, "x&&y", " x&y", "Edit.SysVar(VAR_BREAK_AT_THIS_SYMBOL, x&&y)", true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SYSVAR_ResetAll();
    CSysVarsEditor e;
    e.resize(700, 300);
    e.show();
    e.SetVariables({VAR_RESET_MODE, c.id});
    commands.runs.clear();
    SYSVARTEST_Type(&e, 1, SYSVAREDITOR_COL_VALUE, QString::fromUtf8(c.typed));
    EXPECT_EQ(Cell(e, 1, SYSVAREDITOR_COL_VALUE), QString::fromUtf8(c.cell));
    EXPECT_EQ(commands.runs, QStringList(QString::fromUtf8(c.command)));
    EXPECT_EQ(e.GetResetButton(1)->isEnabled(), c.resetEnabled);
    if (c.value >= 0) {
      EXPECT_EQ(SYSVAR_GetValueByIndex(c.id), c.value);
    }
  }
}

TEST_F(SysVarsEditor, ResetRestoresTheDefaultThroughTheCommand) {
  CSysVarsEditor e;
  e.resize(700, 300);
  e.show();
  e.SetVariables({PREF_CALLSTACK_DEPTH_LIMIT, VAR_RESET_MODE, VAR_BREAK_AT_THIS_SYMBOL});
  SYSVARTEST_Type(&e, 0, SYSVAREDITOR_COL_VALUE, "7");
  SYSVARTEST_Type(&e, 2, SYSVAREDITOR_COL_VALUE, "start");
  ASSERT_TRUE(e.GetResetButton(0)->isEnabled());
  ASSERT_TRUE(e.GetResetButton(2)->isEnabled());
  commands.runs.clear();
  QTest::mouseClick(e.GetResetButton(0), Qt::LeftButton);
  EXPECT_EQ(Cell(e, 0, SYSVAREDITOR_COL_VALUE), " 50");
  EXPECT_EQ(APPVAR_Get(PREF_CALLSTACK_DEPTH_LIMIT), 50);
  EXPECT_FALSE(e.GetResetButton(0)->isEnabled());
  // Enter on the Reset cell presses the button.
  e.OnItemActivated(2, SYSVAREDITOR_COL_RESET);
  EXPECT_EQ(APPVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL), "main");
  EXPECT_FALSE(e.GetResetButton(2)->isEnabled());
  EXPECT_EQ(commands.runs, QStringList({"Edit.Preference(PREF_CALLSTACK_DEPTH_LIMIT, 50, 1)",
                                        "Edit.SysVar(VAR_BREAK_AT_THIS_SYMBOL, main)"}));
  // A refused text on a variable still at its default: reset runs the
  // command all the same and shows the default again.
  SYSVARTEST_Type(&e, 0, SYSVAREDITOR_COL_VALUE, "zz");
  ASSERT_TRUE(e.GetResetButton(0)->isEnabled());
  commands.runs.clear();
  QTest::mouseClick(e.GetResetButton(0), Qt::LeftButton);
  EXPECT_EQ(Cell(e, 0, SYSVAREDITOR_COL_VALUE), " 50");
  EXPECT_EQ(commands.runs, QStringList({"Edit.Preference(PREF_CALLSTACK_DEPTH_LIMIT, 50, 1)"}));
  EXPECT_FALSE(e.GetResetButton(0)->isEnabled());
}

// The drop-down list of a selection variable, opened by a click on its
// value cell; a pick runs the command with the item's name.
TEST_F(SysVarsEditor, PickingFromTheDropDownRunsTheCommand) {
  struct Case {
    int id;
    const char* pick;
    const char* command;
    I64 value;
  } cases[] = {
      {VAR_RESET_MODE, "Reset & Run", "Edit.SysVar(VAR_RESET_MODE, Reset & Run)", 2},
      // The last variable of Edit.SysVar, and the first of Edit.Preference.
      {PREF_ASK_MAX_SYM_MEMBERS, "no", "Edit.SysVar(PREF_ASK_MAX_SYM_MEMBERS, no)", 0},
      {PREF_BIN_BLOCK_SEPARATOR, "Tick", "Edit.Preference(PREF_BIN_BLOCK_SEPARATOR, Tick, 1)", 6},
      {PREF_CALLSTACK_LAYOUT, "Current Frame at Bottom",
       "Edit.Preference(PREF_CALLSTACK_LAYOUT, Current Frame at Bottom, 1)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    SYSVAR_ResetAll();
    CSysVarsEditor e;
    e.resize(700, 300);
    e.show();
    e.SetVariables({PREF_CALLSTACK_DEPTH_LIMIT, c.id});
    commands.runs.clear();
    SYSVARTEST_Click(&e, 1, SYSVAREDITOR_COL_VALUE);
    CComboBox* list = e.GetDropDown();
    ASSERT_TRUE(list->view()->isVisible());
    EXPECT_EQ(CComboBox::GetItemTexts(list), SYSVAR_GetEnumNames(SYSVAR_GetByIndex(c.id)));
    EXPECT_EQ(list->currentText(), SYSVAR_GetValueText(SYSVAR_GetByIndex(c.id)));
    const int index = list->findText(QString::fromUtf8(c.pick));
    ASSERT_GE(index, 0);
    list->view()->setCurrentIndex(list->model()->index(index, 0));
    QTest::keyClick(list->view(), Qt::Key_Return);
    EXPECT_EQ(commands.runs, QStringList(QString::fromUtf8(c.command)));
    EXPECT_EQ(SYSVAR_GetValueByIndex(c.id), c.value);
    EXPECT_EQ(Cell(e, 1, SYSVAREDITOR_COL_VALUE), " " + QString::fromUtf8(c.pick));
    EXPECT_TRUE(e.GetResetButton(1)->isEnabled());
    EXPECT_FALSE(e.IsDropDownOpenedByClick());
  }
}

// A second click on the value cell right after opening does not reopen the
// list; a third does. Other cells open nothing; typed variables edit.
TEST_F(SysVarsEditor, ClicksOpenTheListEveryOtherTime) {
  CSysVarsEditor e;
  e.resize(700, 300);
  e.show();
  e.SetVariables({VAR_RESET_MODE, PREF_CALLSTACK_DEPTH_LIMIT});
  CComboBox* list = e.GetDropDown();
  const bool expected[] = {true, false, true};
  for (int i = 0; i < 3; i++) {
    list->hidePopup();
    SYSVARTEST_Click(&e, 0, SYSVAREDITOR_COL_VALUE);
    EXPECT_EQ(list->view()->isVisible(), expected[i]) << "click " << i + 1;
  }
  list->hidePopup();
  SYSVARTEST_Click(&e, 0, SYSVAREDITOR_COL_DESCRIPTION);
  EXPECT_FALSE(list->view()->isVisible());
  EXPECT_EQ(e.GetCurrentValueRow(), -1);
  SYSVARTEST_Click(&e, 1, SYSVAREDITOR_COL_VALUE);
  EXPECT_FALSE(list->view()->isVisible());
  // Enter on a typed value cell starts editing it.
  e.OnItemActivated(1, SYSVAREDITOR_COL_VALUE);
  EXPECT_NE(qobject_cast<QLineEdit*>(e.indexWidget(e.model()->index(1, SYSVAREDITOR_COL_VALUE))), nullptr);
  // The current selection value cell carries the indicator drawn for the
  // selection colour; leaving it puts the plain one back.
  e.setCurrentCell(0, SYSVAREDITOR_COL_VALUE);
  EXPECT_EQ(e.GetCurrentValueRow(), 0);
  e.setCurrentCell(1, SYSVAREDITOR_COL_NAME);
  EXPECT_EQ(e.item(0, SYSVAREDITOR_COL_VALUE)->icon().cacheKey(), GUI_GetIcon("menu-indicator-small.png").cacheKey());
  EXPECT_EQ(e.GetCurrentValueRow(), -1);
}

}  // namespace
