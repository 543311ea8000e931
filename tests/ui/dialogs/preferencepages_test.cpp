// The preference pages as the dialog shows them: every page's preferences,
// fonts and colours in one table, the values the preferences show at their
// defaults, and what no page offers.
#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QMap>
#include <QSet>
#include <QStackedWidget>
#include <QTreeWidget>
#include <algorithm>

#include "foundation/app/appvars.h"
#include "project/sysvar.h"
#include "sysvar_testenv.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/dialogs/sysvareditor.h"
#include "ui/widgets/colorbox.h"
#include "ui/widgets/fontbox.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/style.h"

namespace {

// What one page must show. A null widget marks a heading page, which has no editor, font box or
// colour box; the meaning of rows depends on the page, preference names below page 14 and font
// texts above it.
struct PrefPageCase {
  // Index into the dialog's stacked widget and into GetPages().
  int page;
  const char* title;
  const char* widget;  // the editor's or the font box's object name, null: none
  QStringList rows;    // preference names, or font texts
  QList<int> colors;   // colour ids (shown sorted by label)
};

// The expected pages in stack order. Titles are not unique ("Application", "Source Viewer" and
// others appear under both headings), so pages are found by number. The rows are compared in
// order, so moving a preference within a page means moving it here; the colour ids may stand in
// any order. A new page in the middle shifts the numbers behind it, and with them the limit of 14
// used in the test below.
const PrefPageCase kPrefPages[] = {
    {0, "General", nullptr, {}, {}},
    {1, "Application", "variableBoxGeneralCallstack",
     {"PREF_START_WITH_MOST_RECENT_PROJ", "PREF_SHOW_PROJECT_WARNINGS_DIALOG", "PREF_SHOW_PROGBAR_WHILE_RUNNING",
      "PREF_DIALOG_SHOW_DNSA", "PREF_RESET_DIALOG_DNSA", "PREF_SHOW_TOOLTIPS", "PREF_SHOW_FUNC_TYPE_SIGNATURES",
      "PREF_PREFIX_FUNC_CLASS_NAMES", "PREF_AUTO_CREATE_DIR_PATHS", "PREF_DISABLE_TARGET_EXCEPTION_DLG",
      "PREF_HEX_BLOCK_SEPARATOR", "PREF_DEC_BLOCK_SEPARATOR", "PREF_BIN_BLOCK_SEPARATOR"},
     {}},
    {2, "Call Graph Window", "variableBoxCallgraph", {"PREF_CG_GROUP_BY_ROOT_FUNCS"}, {}},
    {3, "Call Stack Window", "variableBoxCallstack",
     {"PREF_CALLSTACK_LAYOUT", "PREF_CALLSTACK_DEPTH_LIMIT", "PREF_CALLSTACK_SHOW_PARAM_NAMES",
      "PREF_CALLSTACK_SHOW_PARAM_VALUES", "PREF_CALLSTACK_SHOW_PARAM_TYPES"},
     {}},
    {4, "Code Profile Window", "variableBoxCodeProfile",
     {"PREF_CP_HIGHLIGHT_SRC", "PREF_CP_HIGHLIGHT_ASM", "PREF_CP_SHOW_ENCODINGS", "PREF_CP_SHOW_LINE_NUMBERS",
      "PREF_CP_SHOW_BP"},
     {}},
    {5, "Console Window", "variableBoxConsole", {"PREF_SHOW_TIMESTAMPS_CONSOLE"}, {}},
    {6, "Data Sampling Window", "variableBoxDataGraph", {"PREF_DATA_SAMPLING_DATA_LIMIT"}, {}},
    {7, "Disassembly Window", "variableBoxDisassembly",
     {"PREF_SHOW_ASM_SOURCE", "PREF_SHOW_ASM_LABELS", "PREF_SHOW_BP_BAR_ASM", "PREF_SHOW_EXEC_COUNTERS_ASM",
      "PREF_SHOW_ENCODINGS_ASM", "PREF_SHOW_PSEUDO_INSTS", "PREF_DASM_REG_NAME_FORMAT",
      "PREF_HIDE_MAPPING_SYMBOL_LABELS"},
     {}},
    {8, "Instruction Trace Window", "variableBoxInstTrace",
     {"PREF_SHOW_ENCODINGS_ITRACE", "PREF_TIMESTAMP_FORMAT", "PREF_TRACE_SYNC_WITH_CODE"},
     {}},
    {9, "Power Sampling Window", "variableBoxPowerGraph", {"PREF_MAX_POWER_SAMPLES"}, {}},
    {10, "Source Viewer", "variableBoxSourceViewer",
     {"PREF_SHOW_BP_BAR_SRC", "PREF_SHOW_EXP_INDICATORS", "PREF_SHOW_EXEC_COUNTERS_SRC",
      "PREF_EXEC_PROFILE_RESPECTS_FILTERS", "PREF_SHOW_ENCODINGS_SRC", "PREF_DOC_TAB_CYCLE_WIDGET_ENABLED",
      "PREF_LOCK_HEADER_BAR", "PREF_INDENT_INLINE_ASSEMBLY", "PREF_RESTRICT_SRC_EDIT", "PREF_LINE_NUMBER_FREQ",
      "PREF_TAB_SPACING"},
     {}},
    {11, "Table Windows", "variableBoxTableWindows",
     {"PREF_SHOW_CHAR_TEXT", "PREF_SHOW_SHORT_TEXT", "PREF_SHOW_INT_TEXT", "PREF_SHOW_CHAR_PTR_TEXT",
      "PREF_SHOW_SHORT_PTR_TEXT", "PREF_SHOW_INT_PTR_TEXT", "PREF_FILTER_BARS_DISABLED",
      "PREF_TOTAL_VALUE_BARS_DISABLED", "PREF_MAX_SYMBOL_MEMBERS", "PREF_MAX_STRING_LEN", "PREF_MAX_STRUCT_DEPTH",
      "PREF_HIDE_MEMBER_FUNCS", "PREF_RESIZE_COL_ON_EXPAND", "PREF_RESIZE_COL_ON_COLLAPSE"},
     {}},
    {12, "Terminal Window", "variableBoxTerminal",
     {"PREF_TERMINAL_NO_CONTROL_CHARS", "PREF_TERMINAL_CLEAR_ON_RESET", "PREF_TERMINAL_DATA_LIMIT",
      "PREF_TERMINAL_ZERO_TERM_INPUT", "PREF_TERMINAL_ECHO_INPUT", "PREF_TERMINAL_EOL_FORMAT"},
     {}},
    {13, "Timeline Window", "variableBoxTimeline",
     {"PREF_TIMELINE_CURSOR_LABELS", "PREF_TIMELINE_WHEEL_MODE", "PREF_TIMELINE_TIME_ORIGIN",
      "PREF_TIMELINE_AUTO_SCROLL", "PREF_TIMELINE_CLEAR_EVENT"},
     {}},
    {14, "Appearance", nullptr, {}, {}},
    {15, "Application", "fontBoxApplication", {"Text", "Value"},
     {COLOR_SELECTION_HIGHLIGHT, COLOR_SELECTION_HIGHLIGHT_TEXT, COLOR_PC_BACKTRACE, COLOR_LOGGING_ERROR,
      COLOR_LOGGING_WARNING, COLOR_LOGGING_SCRIPT, COLOR_LOGGING_INFO, COLOR_LOGGING_VEXO, COLOR_LOGGING_APP,
      COLOR_LOGGING_APP_ERROR, COLOR_EXEC_PROFILE_GOOD_INSTR, COLOR_EXEC_PROFILE_BAD_INSTR, COLOR_MATCH_HIGHLIGHT}},
    {16, "Disassembly Window", "fontBoxDisassembly", {"Text", "Execution Counters"},
     {COLOR_SYNTAX_IMMEDIATE, COLOR_SYNTAX_LABEL, COLOR_SYNTAX_MNEMONIC, COLOR_SYNTAX_REGISTER, COLOR_ASM_BACKG,
      COLOR_ASM_LABEL_BACKG}},
    {17, "Source Viewer", "fontBoxSourceViewer", {"Text", "Line Numbers", "Execution Counters"},
     {COLOR_SELECTION_SRC_VIEWER, COLOR_CALL_SITE_ACTIVE, COLOR_CALL_SITE_INACTIVE, COLOR_PC_ACTIVE,
      COLOR_PC_INACTIVE, COLOR_SYNTAX_KEYWORD, COLOR_SYNTAX_DIRECTIVE, COLOR_SYNTAX_STRING, COLOR_SYNTAX_COMMENT,
      COLOR_SYNTAX_TEXT}},
    {18, "Table Windows", "fontBoxOthers", {"Text", "Value"},
     {COLOR_CHANGE_LEVEL_1_BG, COLOR_CHANGE_LEVEL_2_BG, COLOR_CHANGE_LEVEL_3_BG, COLOR_CHANGE_LEVEL_1_FG,
      COLOR_CHANGE_LEVEL_2_FG, COLOR_CHANGE_LEVEL_3_FG, COLOR_TABLE_GRID_LINES, COLOR_PROGRESS_BAR_PROGRESS,
      COLOR_PROGRESS_BAR_REMAINING}},
};

// What the choices and numbers show at their defaults: description, value.
struct PrefValueCase {
  const char* name;
  const char* description;
  const char* value;
};
// Covers the 21 offered preferences that are not yes/no, and two yes/no ones whose descriptions
// are checked as well. Both texts must match exactly apart from spaces at the ends.
const PrefValueCase kPrefValues[] = {
    {"PREF_HEX_BLOCK_SEPARATOR", "Hexadecimal block separator", "Half Space"},
    {"PREF_DEC_BLOCK_SEPARATOR", "Decimal block separator", "Half Space"},
    {"PREF_BIN_BLOCK_SEPARATOR", "Binary block separator", "Half Space"},
    {"PREF_CALLSTACK_LAYOUT", "Callstack Layout", "Current Frame at Top"},
    {"PREF_CALLSTACK_DEPTH_LIMIT", "Callstack Depth Limit", "50"},
    {"PREF_DATA_SAMPLING_DATA_LIMIT", "Data limit (KB)", "16000"},
    {"PREF_DASM_REG_NAME_FORMAT", "Register name format", "ABI"},
    {"PREF_TIMESTAMP_FORMAT", "Timestamp format", "Time"},
    {"PREF_MAX_POWER_SAMPLES", "Maximum sample count", "10000000"},
    {"PREF_RESTRICT_SRC_EDIT", "Document editing restriction", "no restriction"},
    {"PREF_LINE_NUMBER_FREQ", "Line number frequency", "All Lines"},
    {"PREF_TAB_SPACING", "Tab spacing", "2"},
    {"PREF_MAX_SYMBOL_MEMBERS", "Symbol member count display limit", "512"},
    {"PREF_MAX_STRING_LEN", "String display limit", "32"},
    {"PREF_MAX_STRUCT_DEPTH", "Struct depth filter limit", "3"},
    {"PREF_TERMINAL_DATA_LIMIT", "Data limit (KB)", "10000"},
    {"PREF_TERMINAL_EOL_FORMAT", "Newline input termination format", "Unix format (LF)"},
    {"PREF_TIMELINE_CURSOR_LABELS", "Cursor labels", "All"},
    {"PREF_TIMELINE_WHEEL_MODE", "Mouse wheel action", "Scroll Time-Axis"},
    {"PREF_TIMELINE_TIME_ORIGIN", "Time origin", "Program Start"},
    {"PREF_TIMELINE_CLEAR_EVENT", "Clear trace and sampling data on this event", "Clear On Reset"},
    {"PREF_START_WITH_MOST_RECENT_PROJ", "Open the most recent poject on startup", "no"},
    {"PREF_SHOW_TIMESTAMPS_CONSOLE", "Show timestamps", "no"},
};
// The yes/no preferences that default to yes; the other offered ones say no.
const char* const kPrefDefaultYes[] = {
    "PREF_SHOW_PROJECT_WARNINGS_DIALOG", "PREF_DIALOG_SHOW_DNSA", "PREF_SHOW_TOOLTIPS",
    "PREF_SHOW_FUNC_TYPE_SIGNATURES", "PREF_PREFIX_FUNC_CLASS_NAMES", "PREF_AUTO_CREATE_DIR_PATHS",
    "PREF_CG_GROUP_BY_ROOT_FUNCS", "PREF_CP_HIGHLIGHT_SRC", "PREF_CP_HIGHLIGHT_ASM", "PREF_CP_SHOW_LINE_NUMBERS",
    "PREF_CP_SHOW_BP", "PREF_SHOW_ASM_SOURCE", "PREF_SHOW_ASM_LABELS", "PREF_SHOW_BP_BAR_ASM",
    "PREF_SHOW_PSEUDO_INSTS", "PREF_TRACE_SYNC_WITH_CODE", "PREF_SHOW_BP_BAR_SRC", "PREF_SHOW_EXP_INDICATORS",
    "PREF_EXEC_PROFILE_RESPECTS_FILTERS", "PREF_DOC_TAB_CYCLE_WIDGET_ENABLED", "PREF_LOCK_HEADER_BAR",
    "PREF_INDENT_INLINE_ASSEMBLY", "PREF_SHOW_CHAR_TEXT", "PREF_SHOW_CHAR_PTR_TEXT", "PREF_TERMINAL_NO_CONTROL_CHARS",
    "PREF_TIMELINE_AUTO_SCROLL"};

// The preferences are shared by the whole process, so they are reset on both sides: before,
// because an earlier test may have changed them and the values expected here are the defaults;
// after, so that a change made here does not reach later tests.
class PreferencePages : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application has to be there before a test builds widgets.
    SYSVARTEST_App();
    SYSVAR_ResetAll();
  }
  void TearDown() override { SYSVAR_ResetAll(); }
};

// Walks through the pages once, comparing each with its table row and collecting what it offers.
// The collected sets then serve the checks that no single page can answer: how many preferences
// are offered in all, what is offered nowhere, and which values the defaults show.
TEST_F(PreferencePages, EveryPageOffersItsRowsFontsAndColors) {
  CPreferencesDialog d;
  // Both counts must stop the test when wrong, since the loop indexes the stack and the page list
  // by number.
  ASSERT_EQ(d.stackedWidget->count(), PREFPAGES_COUNT);
  ASSERT_EQ(d.GetPages().size(), PREFPAGES_COUNT);
  QSet<QString> offered;          // preferences on some page
  QMap<QString, QString> shown;   // preference -> description|value as shown
  QSet<int> fonts, colors;
  for (const PrefPageCase& c : kPrefPages) {
    SCOPED_TRACE(c.title);
    QWidget* page = d.stackedWidget->widget(c.page);
    EXPECT_EQ(d.GetPages()[c.page].title, c.title);
    const QList<CSysVarsEditor*> editors = page->findChildren<CSysVarsEditor*>();
    const QList<CFontBox*> fontBoxes = page->findChildren<CFontBox*>();
    const QList<CColorBox*> colorBoxes = page->findChildren<CColorBox*>();
    // The heading pages 0 and 14 end here, so the check against 14 below only parts pages 1 to 13
    // from 15 to 18.
    if (!c.widget) {
      EXPECT_TRUE(editors.isEmpty() && fontBoxes.isEmpty() && colorBoxes.isEmpty());
      continue;
    }
    if (c.page < 14) {
      // Exactly one editor, or editors[0] could be out of range or the wrong one.
      ASSERT_EQ(editors.size(), 1);
      CSysVarsEditor* e = editors[0];
      EXPECT_EQ(e->objectName(), c.widget);
      EXPECT_TRUE(fontBoxes.isEmpty() && colorBoxes.isEmpty());
      QStringList names;
      for (int r = 0; r < e->rowCount(); r++) {
        // The name column is hidden from the user, as checked below, but its items still hold the
        // names, which tie each row to its preference.
        const QString name = e->item(r, SYSVAREDITOR_COL_NAME)->text().trimmed();
        names << name;
        offered << name;
        // Description and value are joined with "|", for example "Show timestamps|no"; the checks
        // after the loop compare the whole text or cut it at that sign.
        shown[name] = e->item(r, SYSVAREDITOR_COL_DESCRIPTION)->text().trimmed() + "|" +
                      e->item(r, SYSVAREDITOR_COL_VALUE)->text().trimmed();
      }
      // Compares lists, so a missing, additional or moved row fails alike.
      EXPECT_EQ(names, c.rows);
      // Description, Value and Reset; the value column takes the rest.
      EXPECT_FALSE(e->isColumnHidden(SYSVAREDITOR_COL_DESCRIPTION));
      EXPECT_TRUE(e->isColumnHidden(SYSVAREDITOR_COL_NAME));
      EXPECT_TRUE(e->isColumnHidden(SYSVAREDITOR_COL_DISPLAY));
      EXPECT_TRUE(e->horizontalHeader()->isSectionHidden(SYSVAREDITOR_COL_RANGE));
      EXPECT_EQ(e->horizontalHeader()->sectionResizeMode(SYSVAREDITOR_COL_VALUE), QHeaderView::Stretch);
      continue;
    }
    ASSERT_EQ(fontBoxes.size(), 1);
    ASSERT_EQ(colorBoxes.size(), 1);
    EXPECT_TRUE(editors.isEmpty());
    EXPECT_EQ(fontBoxes[0]->objectName(), c.widget);
    EXPECT_EQ(fontBoxes[0]->title(), "Fonts");
    EXPECT_EQ(colorBoxes[0]->title(), "Colors");
    QStringList fontTexts;
    for (int i = 0; i < fontBoxes[0]->comboBoxFont->count(); i++) {
      fontTexts << fontBoxes[0]->comboBoxFont->itemText(i).trimmed();
      // The item data is the font's id, gathered to show further down that two fonts are offered
      // on no page.
      fonts << fontBoxes[0]->comboBoxFont->itemData(i).toInt();
    }
    EXPECT_EQ(fontTexts, c.rows);
    QStringList labels, want;
    QList<int> ids;
    for (int i = 0; i < colorBoxes[0]->comboBoxColor->count(); i++) {
      labels << colorBoxes[0]->comboBoxColor->itemText(i);
      ids << colorBoxes[0]->comboBoxColor->itemData(i).toInt();
    }
    // The expected labels come from the program's colour table and are sorted here, because the
    // box must list its colours by label and not by id. The labels read from the box are left
    // unsorted, so its order is checked too.
    for (int id : c.colors) want << QString::fromUtf8(ColorTable[id].displayName);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(labels, want);
    // The labels alone do not show which id is stored behind them, so the ids are compared as
    // well. Sorted copies are used because the box is ordered by label and the table above by
    // hand.
    QList<int> sortedIds = ids, sortedWant = c.colors;
    std::sort(sortedIds.begin(), sortedIds.end());
    std::sort(sortedWant.begin(), sortedWant.end());
    EXPECT_EQ(sortedIds, sortedWant);
    for (int id : ids) colors << id;
  }

  // 74 of the 77 preferences; three are reached only by command.
  EXPECT_EQ(offered.size(), 74);
  // These three must not turn up on a page; with the 74 above they make up the 77.
  for (const char* name : {"PREF_ASK_MAX_SYM_MEMBERS", "PREF_SESSION_SAVE_FLAGS", "PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT"})
    EXPECT_FALSE(offered.contains(name)) << name;
  // Fonts and colours the program has but no page offers. If a page starts offering one, it
  // belongs in kPrefPages and must leave these checks.
  EXPECT_FALSE(fonts.contains(FONT_CONSOLE));
  EXPECT_FALSE(fonts.contains(FONT_TABLE_HEADER));
  for (int id : {COLOR_SYMBOL_GLOBAL_VAR, COLOR_SYMBOL_LOCAL_VAR, COLOR_SYMBOL_CONSTANT, COLOR_SYMBOL_MEMBER,
                 COLOR_SYMBOL_FUNCTION})
    EXPECT_FALSE(colors.contains(id)) << ColorTable[id].name;

  // value() gives an empty string for a preference that no page showed, so a missing one fails
  // here and does not pass unnoticed.
  for (const PrefValueCase& v : kPrefValues)
    EXPECT_EQ(shown.value(v.name), QString(v.description) + "|" + v.value) << v.name;
  QSet<QString> yes;
  for (const char* name : kPrefDefaultYes) yes << name;
  int choices = 0;
  for (auto it = shown.constBegin(); it != shown.constEnd(); ++it) {
    // Takes what follows the first "|", so "Show timestamps|no" gives "no". Choices with other
    // texts and numbers are passed over by the next line.
    const QString value = it.value().section('|', 1);
    if (value != "yes" && value != "no") continue;
    choices++;
    // A yes/no preference that is not in kPrefDefaultYes is expected to say no, so a new one
    // defaulting to yes has to be added there.
    EXPECT_EQ(value, yes.contains(it.key()) ? "yes" : "no") << it.key().toStdString();
  }
  // The 74 offered less the 21 with other values leave 53, of which 26 say yes and 27 no. The
  // count guards the loop: a value shown as anything but "yes" or "no" would be skipped without a
  // failure.
  EXPECT_EQ(choices, 53);
}

// A changed preference enables its reset button at once; reset disables it.
TEST_F(PreferencePages, ResetFollowsTheValue) {
  // Records the commands run while it exists, so it is set up before the dialog can run one.
  SYSVARTEST_Commands commands;
  CPreferencesDialog d;
  // The page must really be on screen: the clicks go to visible cells, and the list's isVisible()
  // is false as long as its window is not shown.
  d.show();
  CSysVarsEditor* e = d.findChild<CSysVarsEditor*>("variableBoxConsole");
  ASSERT_NE(e, nullptr);
  // Goes through the tree as a user would; the stack has to follow to page 5, the console page,
  // whose only preference is in row 0.
  d.treeWidget->setCurrentItem(d.FindPageItem(5));
  ASSERT_EQ(d.stackedWidget->currentIndex(), 5);
  // At the default there is nothing to reset.
  EXPECT_FALSE(e->GetResetButton(0)->isEnabled());
  // A click on the value cell opens the drop-down list, which is fetched only afterwards.
  SYSVARTEST_Click(e, 0, SYSVAREDITOR_COL_VALUE);
  CComboBox* list = e->GetDropDown();
  ASSERT_TRUE(list->view()->isVisible());
  // Moving the current index only highlights "yes"; the Return key below is what accepts it. The
  // row is looked up by text, so the order of the choices does not matter.
  list->view()->setCurrentIndex(list->model()->index(list->findText("yes"), 0));
  QTest::keyClick(list->view(), Qt::Key_Return);
  // The value changes as soon as the choice is accepted, with no OK pressed in the dialog.
  EXPECT_EQ(APPVAR_Get(PREF_SHOW_TIMESTAMPS_CONSOLE), 1);
  EXPECT_TRUE(e->GetResetButton(0)->isEnabled());
  // Returns to the default, 0 or "no", and the button must go back to disabled with it.
  QTest::mouseClick(e->GetResetButton(0), Qt::LeftButton);
  EXPECT_EQ(APPVAR_Get(PREF_SHOW_TIMESTAMPS_CONSOLE), 0);
  EXPECT_FALSE(e->GetResetButton(0)->isEnabled());
  // Both changes must run as commands, the reset too, which appears as an ordinary edit with the
  // default value. Comparing the whole list also shows that each action ran one command and that
  // opening the dialog or changing the page ran none.
  EXPECT_EQ(commands.runs, QStringList({"Edit.Preference(PREF_SHOW_TIMESTAMPS_CONSOLE, yes, 1)",
                                        "Edit.Preference(PREF_SHOW_TIMESTAMPS_CONSOLE, no, 1)"}));
}

}  // namespace
