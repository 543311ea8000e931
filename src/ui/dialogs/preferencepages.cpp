// preferencepages.cpp: the page table of the preferences dialog and the
// filling of its pages.
#include "ui/dialogs/preferencepages.h"

#include <QHeaderView>
#include <QWidget>

#include "foundation/app/appvars.h"
#include "ui/dialogs/sysvareditor.h"
#include "ui/widgets/colorbox.h"
#include "ui/widgets/fontbox.h"
#include "ui/widgets/style.h"

QList<PREFERENCES_PAGE> PREFPAGES_GetTable() {
  QList<PREFERENCES_PAGE> pages;
  auto general = [&pages](const char* title, const QList<int>& variables) {
    pages.append({QString::fromLatin1(title), variables, {}, {}});
  };
  auto appearance = [&pages](const char* title, const QList<int>& fonts, const QList<int>& colors) {
    pages.append({QString::fromLatin1(title), {}, colors, fonts});
  };
  general("General", {});
  general("Application",
          {PREF_START_WITH_MOST_RECENT_PROJ, PREF_SHOW_PROJECT_WARNINGS_DIALOG, PREF_SHOW_PROGBAR_WHILE_RUNNING,
           PREF_DIALOG_SHOW_DNSA, PREF_RESET_DIALOG_DNSA, PREF_SHOW_TOOLTIPS, PREF_SHOW_FUNC_TYPE_SIGNATURES,
           PREF_PREFIX_FUNC_CLASS_NAMES, PREF_AUTO_CREATE_DIR_PATHS, PREF_DISABLE_TARGET_EXCEPTION_DLG,
           PREF_HEX_BLOCK_SEPARATOR, PREF_DEC_BLOCK_SEPARATOR, PREF_BIN_BLOCK_SEPARATOR});
  general("Call Graph Window", {PREF_CG_GROUP_BY_ROOT_FUNCS});
  general("Call Stack Window", {PREF_CALLSTACK_LAYOUT, PREF_CALLSTACK_DEPTH_LIMIT, PREF_CALLSTACK_SHOW_PARAM_NAMES,
                                PREF_CALLSTACK_SHOW_PARAM_VALUES, PREF_CALLSTACK_SHOW_PARAM_TYPES});
  general("Code Profile Window", {PREF_CP_HIGHLIGHT_SRC, PREF_CP_HIGHLIGHT_ASM, PREF_CP_SHOW_ENCODINGS,
                                  PREF_CP_SHOW_LINE_NUMBERS, PREF_CP_SHOW_BP});
  general("Console Window", {PREF_SHOW_TIMESTAMPS_CONSOLE});
  general("Data Sampling Window", {PREF_DATA_SAMPLING_DATA_LIMIT});
  general("Disassembly Window",
          {PREF_SHOW_ASM_SOURCE, PREF_SHOW_ASM_LABELS, PREF_SHOW_BP_BAR_ASM, PREF_SHOW_EXEC_COUNTERS_ASM,
           PREF_SHOW_ENCODINGS_ASM, PREF_SHOW_PSEUDO_INSTS, PREF_DASM_REG_NAME_FORMAT, PREF_HIDE_MAPPING_SYMBOL_LABELS});
  general("Instruction Trace Window", {PREF_SHOW_ENCODINGS_ITRACE, PREF_TIMESTAMP_FORMAT, PREF_TRACE_SYNC_WITH_CODE});
  general("Power Sampling Window", {PREF_MAX_POWER_SAMPLES});
  general("Source Viewer",
          {PREF_SHOW_BP_BAR_SRC, PREF_SHOW_EXP_INDICATORS, PREF_SHOW_EXEC_COUNTERS_SRC,
           PREF_EXEC_PROFILE_RESPECTS_FILTERS, PREF_SHOW_ENCODINGS_SRC, PREF_DOC_TAB_CYCLE_WIDGET_ENABLED,
           PREF_LOCK_HEADER_BAR, PREF_INDENT_INLINE_ASSEMBLY, PREF_RESTRICT_SRC_EDIT, PREF_LINE_NUMBER_FREQ,
           PREF_TAB_SPACING});
  general("Table Windows",
          {PREF_SHOW_CHAR_TEXT, PREF_SHOW_SHORT_TEXT, PREF_SHOW_INT_TEXT, PREF_SHOW_CHAR_PTR_TEXT,
           PREF_SHOW_SHORT_PTR_TEXT, PREF_SHOW_INT_PTR_TEXT, PREF_FILTER_BARS_DISABLED, PREF_TOTAL_VALUE_BARS_DISABLED,
           PREF_MAX_SYMBOL_MEMBERS, PREF_MAX_STRING_LEN, PREF_MAX_STRUCT_DEPTH, PREF_HIDE_MEMBER_FUNCS,
           PREF_RESIZE_COL_ON_EXPAND, PREF_RESIZE_COL_ON_COLLAPSE});
  general("Terminal Window", {PREF_TERMINAL_NO_CONTROL_CHARS, PREF_TERMINAL_CLEAR_ON_RESET, PREF_TERMINAL_DATA_LIMIT,
                              PREF_TERMINAL_ZERO_TERM_INPUT, PREF_TERMINAL_ECHO_INPUT, PREF_TERMINAL_EOL_FORMAT});
  general("Timeline Window", {PREF_TIMELINE_CURSOR_LABELS, PREF_TIMELINE_WHEEL_MODE, PREF_TIMELINE_TIME_ORIGIN,
                              PREF_TIMELINE_AUTO_SCROLL, PREF_TIMELINE_CLEAR_EVENT});
  appearance("Appearance", {}, {});
  appearance("Application", {FONT_APP, FONT_APP_MONO},
             {COLOR_SELECTION_HIGHLIGHT, COLOR_SELECTION_HIGHLIGHT_TEXT, COLOR_PC_BACKTRACE, COLOR_LOGGING_ERROR,
              COLOR_LOGGING_WARNING, COLOR_LOGGING_SCRIPT, COLOR_LOGGING_INFO, COLOR_LOGGING_VEXO, COLOR_LOGGING_APP,
              COLOR_LOGGING_APP_ERROR, COLOR_EXEC_PROFILE_GOOD_INSTR, COLOR_EXEC_PROFILE_BAD_INSTR,
              COLOR_MATCH_HIGHLIGHT});
  appearance("Disassembly Window", {FONT_ASM_CODE, FONT_EXEC_CNT_ASM},
             {COLOR_SYNTAX_IMMEDIATE, COLOR_SYNTAX_LABEL, COLOR_SYNTAX_MNEMONIC, COLOR_SYNTAX_REGISTER,
              COLOR_ASM_BACKG, COLOR_ASM_LABEL_BACKG});
  appearance("Source Viewer", {FONT_SRC_CODE, FONT_LINE_NUMBERS, FONT_EXEC_CNT_SRC},
             {COLOR_SELECTION_SRC_VIEWER, COLOR_CALL_SITE_ACTIVE, COLOR_CALL_SITE_INACTIVE, COLOR_PC_ACTIVE,
              COLOR_PC_INACTIVE, COLOR_SYNTAX_KEYWORD, COLOR_SYNTAX_DIRECTIVE, COLOR_SYNTAX_STRING,
              COLOR_SYNTAX_COMMENT, COLOR_SYNTAX_TEXT});
  appearance("Table Windows", {FONT_ITEM_NAME, FONT_ITEM_VALUE},
             {COLOR_CHANGE_LEVEL_1_BG, COLOR_CHANGE_LEVEL_2_BG, COLOR_CHANGE_LEVEL_3_BG, COLOR_CHANGE_LEVEL_1_FG,
              COLOR_CHANGE_LEVEL_2_FG, COLOR_CHANGE_LEVEL_3_FG, COLOR_TABLE_GRID_LINES, COLOR_PROGRESS_BAR_PROGRESS,
              COLOR_PROGRESS_BAR_REMAINING});
  return pages;
}

void PREFPAGES_FillPage(QWidget* page, const PREFERENCES_PAGE& record) {
  if (!page) return;
  for (CSysVarsEditor* editor : page->findChildren<CSysVarsEditor*>()) {
    editor->setColumnHidden(SYSVAREDITOR_COL_DISPLAY, true);
    editor->setColumnHidden(SYSVAREDITOR_COL_NAME, true);
    editor->setColumnHidden(SYSVAREDITOR_COL_DESCRIPTION, false);
    editor->horizontalHeader()->setSectionResizeMode(SYSVAREDITOR_COL_VALUE, QHeaderView::Stretch);
    editor->SetVariables(record.variables);
  }
  for (CFontBox* box : page->findChildren<CFontBox*>()) box->SetFonts(record.fonts);
  for (CColorBox* box : page->findChildren<CColorBox*>()) box->SetColors(record.colors);
}
