// appvars.cpp: the current values of the system variables and preferences,
// with their ids, names, widths and defaults.
#include "foundation/app/appvars.h"

#include <QMutex>
#include <atomic>
#include <cstring>

const APPVAR_ROW APPVAR_Rows[APPVAR_COUNT] = {
  {"VAR_ACCESS_WIDTH", 4, 0, 0, ""},
  {"VAR_ALLOW_BMA_EMULATION", 4, 0, 0, ""},
  {"VAR_BREAK_AT_THIS_SYMBOL", 0, 0, 0, "main"},
  {"VAR_STARTUP_COMPLETION_POINT", 0, 0, 0, "main"},
  {"VAR_MEM_ZONE_RUNNING", 0, 0, 0, "Default"},
  {"VAR_BREAK_AT_THIS_PC", 8, 0, (I64)0xFFFFFFFFFFFFFFFFULL, ""},
  {"VAR_STARTUP_COMPLETION_PC", 8, 0, (I64)0xFFFFFFFFFFFFFFFFULL, ""},
  {"VAR_INITIAL_PROGRAM_OP_COMPLETE", 4, 0, 0, ""},
  {"VAR_STARTUP_COMPLETE", 4, 0, 0, ""},
  {"VAR_FLAG_ATTACHED", 4, 0, 0, ""},
  {"VAR_CONNECTED", 4, 0, 0, ""},
  {"VAR_BREAKPOINT_TYPE", 4, 0, 0, ""},
  {"VAR_CONNECT_MODE", 4, 0, 0, ""},
  {"VAR_RUN_TO_SYMBOL_DONE", 4, 0, 0, ""},
  {"VAR_HSS_SPEED", 4, 0, 1000, ""},
  {"VAR_POWER_SAMPLING_SPEED", 4, 0, 0, ""},
  {"VAR_RESET_MODE", 4, 0, 1, ""},
  {"VAR_QVT_ENABLED", 4, 0, 0, ""},
  {"VAR_SWO_CPU_SPEED", 4, 0, 0, ""},
  {"VAR_SWO_SPEED", 4, 0, 0, ""},
  {"VAR_SWO_PORTMASK", 4, 0, 1, ""},
  {"VAR_TARGET_POWER_ON", 4, 0, 0, ""},
  {"VAR_TIF_SPEED", 4, 0, 0, ""},
  {"VAR_TIF_SCAN_CHAIN_POS", 4, 0, 0, ""},
  {"VAR_TIF_SCAN_CHAIN_LEN", 4, 0, 0, ""},
  {"VAR_TRACE_SOURCE", 4, 0, 0, ""},
  {"VAR_TRACE_PORT_WIDTH", 4, 0, 4, ""},
  {"VAR_TRACE_OVERRIDE_TIMINGS", 4, 0, 0, ""},
  {"VAR_TRACE_PORT_DELAY_0", 4, 1, 2000, ""},
  {"VAR_TRACE_PORT_DELAY_1", 4, 1, 2000, ""},
  {"VAR_TRACE_PORT_DELAY_2", 4, 1, 2000, ""},
  {"VAR_TRACE_PORT_DELAY_3", 4, 1, 2000, ""},
  {"VAR_TRACE_CORE_CLOCK", 8, 0, 100000000, ""},
  {"VAR_TRACE_TIMESTAMPS_ENABLED", 4, 0, 1, ""},
  {"VAR_TRACE_MAX_INST_CNT", 8, 0, 10000000, ""},
  {"VAR_TRACE_FILE_ENABLED", 4, 0, 0, ""},
  {"VAR_TRACE_FILE_PATH", 0, 0, 0, ""},
  {"VAR_TRACE_FILE_MAX_SIZE", 8, 0, 4000000000, ""},
  {"VAR_TRACE_FILE_KEEP_START", 4, 0, 1, ""},
  {"VAR_VERIFY_DOWNLOAD", 4, 0, 1, ""},
  {"VAR_ALLOW_ENUMERATE_EMUS", 4, 0, 1, ""},
  {"VAR_DASM_FLAGS", 4, 0, 10, ""},
  {"VAR_DOWNLOAD_ADDR", 4, 0, 0, ""},
  {"VAR_CONTEXT_AWARE_STEPPING", 4, 0, 0, ""},
  {"VAR_CALLSTACK_UNWIND_INFO_SRC", 4, 0, 0, ""},
  {"VAR_VECTORTABLE_ADDR", 8, 0, (I64)0xFFFFFFFFFFFFFFFFULL, ""},
  {"VAR_VECTORTABLE_SIZE", 8, 0, 0, ""},
  {"VAR_GDB_SERVER_TYPE", 4, 0, 0, ""},
  {"PREF_ASK_MAX_SYM_MEMBERS", 4, 0, 1, ""},
  {"PREF_BIN_BLOCK_SEPARATOR", 4, 0, 1, ""},
  {"PREF_CG_GROUP_BY_ROOT_FUNCS", 4, 0, 1, ""},
  {"PREF_CALLSTACK_LAYOUT", 4, 0, 0, ""},
  {"PREF_CALLSTACK_DEPTH_LIMIT", 4, 0, 50, ""},
  {"PREF_CALLSTACK_SHOW_PARAM_NAMES", 4, 0, 0, ""},
  {"PREF_CALLSTACK_SHOW_PARAM_VALUES", 4, 0, 0, ""},
  {"PREF_CALLSTACK_SHOW_PARAM_TYPES", 4, 0, 0, ""},
  {"PREF_DEC_BLOCK_SEPARATOR", 4, 0, 1, ""},
  {"PREF_DIALOG_SHOW_DNSA", 4, 0, 1, ""},
  {"PREF_DATA_SAMPLING_DATA_LIMIT", 8, 0, 16000, ""},
  {"PREF_FILTER_BARS_DISABLED", 4, 0, 0, ""},
  {"PREF_TOTAL_VALUE_BARS_DISABLED", 4, 0, 0, ""},
  {"PREF_HEX_BLOCK_SEPARATOR", 4, 0, 1, ""},
  {"PREF_HIDE_MEMBER_FUNCS", 4, 0, 0, ""},
  {"PREF_HIDE_MAPPING_SYMBOL_LABELS", 4, 0, 0, ""},
  {"PREF_INDENT_INLINE_ASSEMBLY", 4, 0, 1, ""},
  {"PREF_LINE_NUMBER_FREQ", 4, 0, 2, ""},
  {"PREF_LOCK_HEADER_BAR", 4, 0, 1, ""},
  {"PREF_MAX_SYMBOL_MEMBERS", 4, 0, 512, ""},
  {"PREF_MAX_STRING_LEN", 4, 0, 32, ""},
  {"PREF_MAX_STRUCT_DEPTH", 4, 0, 3, ""},
  {"PREF_MAX_POWER_SAMPLES", 8, 0, 10000000, ""},
  {"PREF_PREFIX_FUNC_CLASS_NAMES", 4, 0, 1, ""},
  {"PREF_RESET_DIALOG_DNSA", 4, 0, 0, ""},
  {"PREF_RESTRICT_SRC_EDIT", 4, 0, 0, ""},
  {"PREF_RESIZE_COL_ON_EXPAND", 4, 0, 0, ""},
  {"PREF_RESIZE_COL_ON_COLLAPSE", 4, 0, 0, ""},
  {"PREF_SHOW_ASM_SOURCE", 4, 0, 1, ""},
  {"PREF_SHOW_ASM_LABELS", 4, 0, 1, ""},
  {"PREF_SHOW_EXP_INDICATORS", 4, 0, 1, ""},
  {"PREF_SHOW_BP_BAR_SRC", 4, 0, 1, ""},
  {"PREF_SHOW_BP_BAR_ASM", 4, 0, 1, ""},
  {"PREF_SHOW_EXEC_COUNTERS_SRC", 4, 0, 0, ""},
  {"PREF_SHOW_EXEC_COUNTERS_ASM", 4, 0, 0, ""},
  {"PREF_SHOW_PROGBAR_WHILE_RUNNING", 4, 0, 0, ""},
  {"PREF_SHOW_PROJECT_WARNINGS_DIALOG", 4, 0, 1, ""},
  {"PREF_SHOW_CHAR_TEXT", 4, 0, 1, ""},
  {"PREF_SHOW_SHORT_TEXT", 4, 0, 0, ""},
  {"PREF_SHOW_INT_TEXT", 4, 0, 0, ""},
  {"PREF_SHOW_CHAR_PTR_TEXT", 4, 0, 1, ""},
  {"PREF_SHOW_SHORT_PTR_TEXT", 4, 0, 0, ""},
  {"PREF_SHOW_INT_PTR_TEXT", 4, 0, 0, ""},
  {"PREF_SHOW_TOOLTIPS", 4, 0, 1, ""},
  {"PREF_SHOW_TIMESTAMPS_CONSOLE", 4, 0, 0, ""},
  {"PREF_SHOW_ENCODINGS_ASM", 4, 0, 0, ""},
  {"PREF_SHOW_ENCODINGS_ITRACE", 4, 0, 0, ""},
  {"PREF_SHOW_ENCODINGS_SRC", 4, 0, 0, ""},
  {"PREF_SHOW_PSEUDO_INSTS", 4, 0, 1, ""},
  {"PREF_SHOW_FUNC_TYPE_SIGNATURES", 4, 0, 1, ""},
  {"PREF_DOC_TAB_CYCLE_WIDGET_ENABLED", 4, 0, 1, ""},
  {"PREF_START_WITH_MOST_RECENT_PROJ", 4, 0, 0, ""},
  {"PREF_SESSION_SAVE_FLAGS", 4, 0, 0, ""},
  {"PREF_TAB_SPACING", 4, 0, 2, ""},
  {"PREF_TERMINAL_EOL_FORMAT", 4, 0, 1, ""},
  {"PREF_TERMINAL_ECHO_INPUT", 4, 0, 0, ""},
  {"PREF_TERMINAL_ZERO_TERM_INPUT", 4, 0, 0, ""},
  {"PREF_TERMINAL_CLEAR_ON_RESET", 4, 0, 0, ""},
  {"PREF_TERMINAL_NO_CONTROL_CHARS", 4, 0, 1, ""},
  {"PREF_TERMINAL_DATA_LIMIT", 4, 0, 10000, ""},
  {"PREF_TIMESTAMP_FORMAT", 4, 0, 3, ""},
  {"PREF_TIMELINE_CURSOR_LABELS", 4, 0, 7, ""},
  {"PREF_TIMELINE_WHEEL_MODE", 4, 0, 0, ""},
  {"PREF_TIMELINE_TIME_ORIGIN", 4, 0, 1, ""},
  {"PREF_TIMELINE_AUTO_SCROLL", 4, 0, 1, ""},
  {"PREF_TIMELINE_CLEAR_EVENT", 4, 0, 0, ""},
  {"PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT", 4, 0, 0, ""},
  {"PREF_DASM_REG_NAME_FORMAT", 4, 0, 0, ""},
  {"PREF_EXEC_PROFILE_RESPECTS_FILTERS", 4, 0, 1, ""},
  {"PREF_AUTO_CREATE_DIR_PATHS", 4, 0, 1, ""},
  {"PREF_DISABLE_TARGET_EXCEPTION_DLG", 4, 0, 0, ""},
  {"PREF_CP_HIGHLIGHT_SRC", 4, 0, 1, ""},
  {"PREF_CP_HIGHLIGHT_ASM", 4, 0, 1, ""},
  {"PREF_CP_SHOW_ENCODINGS", 4, 0, 0, ""},
  {"PREF_CP_SHOW_LINE_NUMBERS", 4, 0, 1, ""},
  {"PREF_CP_SHOW_BP", 4, 0, 1, ""},
  {"PREF_TRACE_SYNC_WITH_CODE", 4, 0, 1, ""},
};

namespace {

// Numeric values are single words so that any thread reads them whole.
struct _Store {
  std::atomic<I64> values[APPVAR_COUNT];
  QString texts[APPVAR_COUNT];   // text rows only; guarded by textMutex
  QMutex textMutex;
  _Store() { Reset(); }
  void Reset() {
    for (int i = 0; i < APPVAR_COUNT; i++) {
      values[i].store(APPVAR_Rows[i].defaultValue, std::memory_order_relaxed);
      QMutexLocker lock(&textMutex);
      texts[i] = QString::fromUtf8(APPVAR_Rows[i].defaultText);
    }
  }
};

_Store& _S() {
  static _Store store;
  return store;
}

bool _Valid(int id) { return id >= 0 && id < APPVAR_COUNT; }

}  // namespace

I64 APPVAR_Get(int id) {
  if (!_Valid(id) || APPVAR_Rows[id].width == 0) return 0;
  return _S().values[id].load(std::memory_order_relaxed);
}

void APPVAR_Set(int id, I64 value) {
  if (!_Valid(id)) return;
  const APPVAR_ROW& row = APPVAR_Rows[id];
  if (row.width == 0) return;
  if (row.width == 4) value = row.isSigned ? (I64)(I32)value : (I64)(U32)value;
  _S().values[id].store(value, std::memory_order_relaxed);
}

QString APPVAR_GetText(int id) {
  if (!_Valid(id) || APPVAR_Rows[id].width != 0) return QString();
  QMutexLocker lock(&_S().textMutex);
  return _S().texts[id];
}

void APPVAR_SetText(int id, const QString& text) {
  if (!_Valid(id) || APPVAR_Rows[id].width != 0) return;
  QMutexLocker lock(&_S().textMutex);
  _S().texts[id] = text.left(99);
}

void APPVAR_ResetAll() { _S().Reset(); }

int APPVAR_FindByName(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < APPVAR_COUNT; i++)
    if (strcmp(APPVAR_Rows[i].name, name) == 0) return i;
  return -1;
}
