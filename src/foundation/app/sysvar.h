// sysvar.h: the one store of system variables (VAR_ names, ids 0-47) and
// user preferences (PREF_ names, ids 48-124): their ids, names, defaults and
// current values. Every subsystem reads its settings here; the project and
// session layer adds the editing commands and persistence on top.
// Any thread reads; values are set on the GUI thread (each one a whole word).
#pragma once

#include <QString>

#include "foundation/types.h"

enum SYSVAR_ID {
  VAR_ACCESS_WIDTH = 0,
  VAR_ALLOW_BMA_EMULATION = 1,
  VAR_BREAK_AT_THIS_SYMBOL = 2,
  VAR_STARTUP_COMPLETION_POINT = 3,
  VAR_MEM_ZONE_RUNNING = 4,
  VAR_BREAK_AT_THIS_PC = 5,
  VAR_STARTUP_COMPLETION_PC = 6,
  VAR_INITIAL_PROGRAM_OP_COMPLETE = 7,
  VAR_STARTUP_COMPLETE = 8,
  VAR_FLAG_ATTACHED = 9,
  VAR_CONNECTED = 10,
  VAR_BREAKPOINT_TYPE = 11,
  VAR_CONNECT_MODE = 12,
  VAR_RUN_TO_SYMBOL_DONE = 13,
  VAR_HSS_SPEED = 14,
  VAR_POWER_SAMPLING_SPEED = 15,
  VAR_RESET_MODE = 16,
  VAR_QVT_ENABLED = 17,
  VAR_SWO_CPU_SPEED = 18,
  VAR_SWO_SPEED = 19,
  VAR_SWO_PORTMASK = 20,
  VAR_TARGET_POWER_ON = 21,
  VAR_TIF_SPEED = 22,
  VAR_TIF_SCAN_CHAIN_POS = 23,
  VAR_TIF_SCAN_CHAIN_LEN = 24,
  VAR_TRACE_SOURCE = 25,
  VAR_TRACE_PORT_WIDTH = 26,
  VAR_TRACE_OVERRIDE_TIMINGS = 27,
  VAR_TRACE_PORT_DELAY_0 = 28,
  VAR_TRACE_PORT_DELAY_1 = 29,
  VAR_TRACE_PORT_DELAY_2 = 30,
  VAR_TRACE_PORT_DELAY_3 = 31,
  VAR_TRACE_CORE_CLOCK = 32,
  VAR_TRACE_TIMESTAMPS_ENABLED = 33,
  VAR_TRACE_MAX_INST_CNT = 34,
  VAR_TRACE_FILE_ENABLED = 35,
  VAR_TRACE_FILE_PATH = 36,
  VAR_TRACE_FILE_MAX_SIZE = 37,
  VAR_TRACE_FILE_KEEP_START = 38,
  VAR_VERIFY_DOWNLOAD = 39,
  VAR_ALLOW_ENUMERATE_EMUS = 40,
  VAR_DASM_FLAGS = 41,
  VAR_DOWNLOAD_ADDR = 42,
  VAR_CONTEXT_AWARE_STEPPING = 43,
  VAR_CALLSTACK_UNWIND_INFO_SRC = 44,
  VAR_VECTORTABLE_ADDR = 45,
  VAR_VECTORTABLE_SIZE = 46,
  VAR_GDB_SERVER_TYPE = 47,
  PREF_ASK_MAX_SYM_MEMBERS = 48,
  PREF_BIN_BLOCK_SEPARATOR = 49,
  PREF_CG_GROUP_BY_ROOT_FUNCS = 50,
  PREF_CALLSTACK_LAYOUT = 51,
  PREF_CALLSTACK_DEPTH_LIMIT = 52,
  PREF_CALLSTACK_SHOW_PARAM_NAMES = 53,
  PREF_CALLSTACK_SHOW_PARAM_VALUES = 54,
  PREF_CALLSTACK_SHOW_PARAM_TYPES = 55,
  PREF_DEC_BLOCK_SEPARATOR = 56,
  PREF_DIALOG_SHOW_DNSA = 57,
  PREF_DATA_SAMPLING_DATA_LIMIT = 58,
  PREF_FILTER_BARS_DISABLED = 59,
  PREF_TOTAL_VALUE_BARS_DISABLED = 60,
  PREF_HEX_BLOCK_SEPARATOR = 61,
  PREF_HIDE_MEMBER_FUNCS = 62,
  PREF_HIDE_MAPPING_SYMBOL_LABELS = 63,
  PREF_INDENT_INLINE_ASSEMBLY = 64,
  PREF_LINE_NUMBER_FREQ = 65,
  PREF_LOCK_HEADER_BAR = 66,
  PREF_MAX_SYMBOL_MEMBERS = 67,
  PREF_MAX_STRING_LEN = 68,
  PREF_MAX_STRUCT_DEPTH = 69,
  PREF_MAX_POWER_SAMPLES = 70,
  PREF_PREFIX_FUNC_CLASS_NAMES = 71,
  PREF_RESET_DIALOG_DNSA = 72,
  PREF_RESTRICT_SRC_EDIT = 73,
  PREF_RESIZE_COL_ON_EXPAND = 74,
  PREF_RESIZE_COL_ON_COLLAPSE = 75,
  PREF_SHOW_ASM_SOURCE = 76,
  PREF_SHOW_ASM_LABELS = 77,
  PREF_SHOW_EXP_INDICATORS = 78,
  PREF_SHOW_BP_BAR_SRC = 79,
  PREF_SHOW_BP_BAR_ASM = 80,
  PREF_SHOW_EXEC_COUNTERS_SRC = 81,
  PREF_SHOW_EXEC_COUNTERS_ASM = 82,
  PREF_SHOW_PROGBAR_WHILE_RUNNING = 83,
  PREF_SHOW_PROJECT_WARNINGS_DIALOG = 84,
  PREF_SHOW_CHAR_TEXT = 85,
  PREF_SHOW_SHORT_TEXT = 86,
  PREF_SHOW_INT_TEXT = 87,
  PREF_SHOW_CHAR_PTR_TEXT = 88,
  PREF_SHOW_SHORT_PTR_TEXT = 89,
  PREF_SHOW_INT_PTR_TEXT = 90,
  PREF_SHOW_TOOLTIPS = 91,
  PREF_SHOW_TIMESTAMPS_CONSOLE = 92,
  PREF_SHOW_ENCODINGS_ASM = 93,
  PREF_SHOW_ENCODINGS_ITRACE = 94,
  PREF_SHOW_ENCODINGS_SRC = 95,
  PREF_SHOW_PSEUDO_INSTS = 96,
  PREF_SHOW_FUNC_TYPE_SIGNATURES = 97,
  PREF_DOC_TAB_CYCLE_WIDGET_ENABLED = 98,
  PREF_START_WITH_MOST_RECENT_PROJ = 99,
  PREF_SESSION_SAVE_FLAGS = 100,
  PREF_TAB_SPACING = 101,
  PREF_TERMINAL_EOL_FORMAT = 102,
  PREF_TERMINAL_ECHO_INPUT = 103,
  PREF_TERMINAL_ZERO_TERM_INPUT = 104,
  PREF_TERMINAL_CLEAR_ON_RESET = 105,
  PREF_TERMINAL_NO_CONTROL_CHARS = 106,
  PREF_TERMINAL_DATA_LIMIT = 107,
  PREF_TIMESTAMP_FORMAT = 108,
  PREF_TIMELINE_CURSOR_LABELS = 109,
  PREF_TIMELINE_WHEEL_MODE = 110,
  PREF_TIMELINE_TIME_ORIGIN = 111,
  PREF_TIMELINE_AUTO_SCROLL = 112,
  PREF_TIMELINE_CLEAR_EVENT = 113,
  PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT = 114,
  PREF_DASM_REG_NAME_FORMAT = 115,
  PREF_EXEC_PROFILE_RESPECTS_FILTERS = 116,
  PREF_AUTO_CREATE_DIR_PATHS = 117,
  PREF_DISABLE_TARGET_EXCEPTION_DLG = 118,
  PREF_CP_HIGHLIGHT_SRC = 119,
  PREF_CP_HIGHLIGHT_ASM = 120,
  PREF_CP_SHOW_ENCODINGS = 121,
  PREF_CP_SHOW_LINE_NUMBERS = 122,
  PREF_CP_SHOW_BP = 123,
  PREF_TRACE_SYNC_WITH_CODE = 124,
  SYSVAR_COUNT = 125,
  SYSVAR_FIRST_PREF = PREF_ASK_MAX_SYM_MEMBERS
};

// How a variable's value is held and shown.
enum SYSVAR_KIND {
  SYSVAR_U64,        // unsigned 64-bit number
  SYSVAR_U32,        // unsigned 32-bit number within the range
  SYSVAR_SELECTION,  // one of the named values of the range text
  SYSVAR_I32,        // signed 32-bit number within the range
  SYSVAR_FREQ,       // frequency in Hz
  SYSVAR_STRING,     // text of at most 99 characters
  SYSVAR_U64_LIST    // 64-bit number within the range, or a named value
};

// One row of the table; a row's index is its id.
struct SYSVAR_ROW {
  const char* name;         // VAR_ or PREF_ name
  U8 kind;                  // SYSVAR_KIND
  I64 defaultValue;         // default of the numeric kinds
  const char* defaultText;  // default of the string kind, else ""
  const char* rangeText;    // "SysVarMin=..,SysVarMax=.." and/or "name=value" items
  const char* label;        // short text (the editor's display name)
  const char* description;  // long text
  U32 constGroup;           // group of the script constants naming its values, 0 none
  bool projectSetting;      // kept in the project file
};
extern const SYSVAR_ROW SYSVAR_Table[SYSVAR_COUNT];

// Current value of a numeric variable (its default until set); 0 for an
// unknown id.
I64 SYSVAR_GetValue(int id);
// Sets a numeric variable; an unknown id is ignored.
void SYSVAR_SetValue(int id, I64 value);
// Current text of a string variable (its default until set).
QString SYSVAR_GetText(int id);
// Sets a string variable, cut to 99 characters; other ids are ignored.
void SYSVAR_SetText(int id, const QString& text);
// Every variable back to its default.
void SYSVAR_ResetAll();
// The id of a VAR_ or PREF_ name, -1 when none.
int SYSVAR_FindByName(const char* name);
// Display text of a value of a row: the name of the listed value that
// equals it; empty when the row names none (callers show the number).
QString SYSVAR_GetValueText(int id, I64 value);

