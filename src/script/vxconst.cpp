// vxconst.cpp: the constant list, its lookups, value and frequency texts and
// the enumeration name tables.
#include "script/vxconst.h"

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/text/numparse.h"
#include "foundation/text/units.h"
#include "foundation/text/cutil.h"
#include "script/scrhost.h"

namespace VXAPI {

// Keeps one append-only list of constant records, the fixed table first and run-time definitions
// after it, and translates between names, display texts and numbers. Lookups by text all end in
// FindConst, which scans from the front and then tries the renamed entries below; ParseValue adds
// plain numbers on top of that. Entry points that touch the list fill it on demand, so callers
// need no set-up call. The frequency functions and the value-to-name functions work from their own
// literals and do not read the list. The list and the frequency buffer are unlocked shared state.
const CONST_OLD_NAME ConstOldNames[11] = {
    {"RM_BREAK_AT_MAIN", "RM_BREAK_AT_SYMBOL"},
    {"AW_AUTO", "AW_ANY"},
    {"DISPLAY_FORMAT_AUTO", "DISPLAY_FORMAT_DEFAULT"},
    {"PREF_SHOW_EXPANSION_BAR", "PREF_SHOW_EXP_INDICATORS"},
    {"PREF_SHOW_SIDEBAR_SRC", "PREF_SHOW_BP_BAR_SRC"},
    {"PREF_SHOW_SIDEBAR_ASM", "PREF_SHOW_BP_BAR_ASM"},
    {"PREF_SHOW_CODE_PROFILE_SRC", "PREF_SHOW_EXEC_COUNTERS_SRC"},
    {"PREF_SHOW_CODE_PROFILE_ASM", "PREF_SHOW_EXEC_COUNTERS_ASM"},
    {"PREF_PREPEND_FUNC_CLASS_NAMES", "PREF_PREFIX_FUNC_CLASS_NAMES"},
    {"PREF_TIMELINE_TOOLTIPS", "PREF_TIMELINE_CURSOR_LABELS"},
    {"TIME_ORIGIN_FIRST_DATA_SAMPLE", "TIME_ORIGIN_PROGRAM_START"},
};

namespace {

// Order matters here: the scan takes the first match, and several texts occur more than once.
// "Mixed" without a group finds BP_STATE_MIXED (4), while group 5 finds BP_TYPE_MIXED (6). A new
// row needs BUILTIN_CONST_COUNT raised with it: too small a count does not compile, too large a
// one leaves zeroed records with null names at the end.
const CONST_INFO _Builtins[BUILTIN_CONST_COUNT] = {
    {0, "RM_RESET_HALT", "Reset & Halt", 0},
    {1, "RM_BREAK_AT_SYMBOL", "Reset & Break at Symbol", 0},
    {2, "RM_RESET_AND_RUN", "Reset & Run", 0},
    {0, "CM_DOWNLOAD_RESET", "Download & Reset Program", 0},
    {1, "CM_ATTACH", "Attach to Running Program", 0},
    {2, "CM_ATTACH_HALT", "Attach & Halt Program", 0},
    {0, "GO_USER", "User", 0},
    {1, "GO_RUN_TO", "Run To", 0},
    {2, "NUMBER_BASE_BINARY", "Binary", 1},
    {10, "NUMBER_BASE_DEC", "Decimal", 1},
    {16, "NUMBER_BASE_HEX", "Hexadecimal", 1},
    {0, "DISPLAY_FORMAT_DEFAULT", "Default", 2},
    {2, "DISPLAY_FORMAT_BINARY", "Binary", 2},
    {8, "DISPLAY_FORMAT_CHAR", "Character", 2},
    {10, "DISPLAY_FORMAT_DEC", "Decimal", 2},
    {16, "DISPLAY_FORMAT_HEX", "Hexadecimal", 2},
    {0, "AW_ANY", "Automatic", 3},
    {1, "AW_BYTE", "1 Byte", 3},
    {2, "AW_HALF_WORD", "2 Bytes", 3},
    {4, "AW_WORD", "4 Bytes", 3},
    {0, "AT_READ_ONLY", "Read", 0},
    {1, "AT_WRITE_ONLY", "Write", 0},
    {2, "AT_READ_WRITE", "Read/Write", 0},
    {3, "AT_NO_ACCESS", "No Access", 0},
    {0, "BP_STATE_OFF", "Off", 4},
    {1, "BP_STATE_ON", "On", 4},
    {2, "BP_STATE_DISABLED", "Disabled", 4},
    {3, "BP_STATE_ON_HIDDEN", "Hidden", 4},
    {4, "BP_STATE_MIXED", "Mixed", 4},
    {5, "BP_STATE_UNKNOWN", "Unknown", 4},
    {0, "BP_TYPE_ANY", "Any", 5},
    {1, "BP_TYPE_HARD", "Hardware", 5},
    {2, "BP_TYPE_SOFT", "Software", 5},
    {4, "BP_TYPE_RAM", "RAM", 5},
    {3, "BP_TYPE_FLASH", "Flash", 5},
    {5, "BP_TYPE_Pending", "Pending", 5},
    {6, "BP_TYPE_MIXED", "Mixed", 5},
    {0, "FREQ_AUTO", "Automatic", 6},
    {65535, "FREQ_ADAPTIVE", "Adaptive", 6},
    {1, "FREQ_1_HZ", "1 Hz", 6},
    {2, "FREQ_2_HZ", "2 Hz", 6},
    {5, "FREQ_5_HZ", "5 Hz", 6},
    {10, "FREQ_10_HZ", "10 Hz", 6},
    {20, "FREQ_20_HZ", "20 Hz", 6},
    {50, "FREQ_50_HZ", "50 Hz", 6},
    {100, "FREQ_100_HZ", "100 Hz", 6},
    {200, "FREQ_200_HZ", "200 Hz", 6},
    {500, "FREQ_500_HZ", "500 Hz", 6},
    {1000, "FREQ_1_KHZ", "1 kHz", 6},
    {2000, "FREQ_2_KHZ", "2 kHz", 6},
    {5000, "FREQ_5_KHZ", "5 kHz", 6},
    {10000, "FREQ_10_KHZ", "10 kHz", 6},
    {20000, "FREQ_20_KHZ", "20 kHz", 6},
    {50000, "FREQ_50_KHZ", "50 kHz", 6},
    {100000, "FREQ_100_KHZ", "100 kHz", 6},
    {200000, "FREQ_200_KHZ", "200 kHz", 6},
    {500000, "FREQ_500_KHZ", "500 kHz", 6},
    {1000000, "FREQ_1_MHZ", "1 MHz", 6},
    {2000000, "FREQ_2_MHZ", "2 MHz", 6},
    {3000000, "FREQ_3_MHZ", "3 MHz", 6},
    {4000000, "FREQ_4_MHZ", "4 MHz", 6},
    {5000000, "FREQ_5_MHZ", "5 MHz", 6},
    {8000000, "FREQ_8_MHZ", "8 MHz", 6},
    {10000000, "FREQ_10_MHZ", "10 MHz", 6},
    {12000000, "FREQ_12_MHZ", "12 MHz", 6},
    {15000000, "FREQ_15_MHZ", "15 MHz", 6},
    {20000000, "FREQ_20_MHZ", "20 MHz", 6},
    {25000000, "FREQ_25_MHZ", "25 MHz", 6},
    {50000000, "FREQ_50_MHZ", "50 MHz", 6},
    {1, "1", "yes", 0},
    {1, "YES", "yes", 0},
    {1, "ON", "yes", 0},
    {1, "TRUE", "yes", 0},
    {1, "0x1", "yes", 0},
    {1, "ACTIVE", "yes", 0},
    {1, "ENABLED", "yes", 0},
    {0, "0", "no", 0},
    {0, "NO", "no", 0},
    {0, "OFF", "no", 0},
    {0, "FALSE", "no", 0},
    {0, "0x0", "no", 0},
    {0, "INACTIVE", "no", 0},
    {0, "DISABLED", "no", 0},
    {1, "USB", "USB", 0},
    {2, "IP", "IP", 0},
    {4, "GDB_Server", "GDB Server", 0},
    {0, "JTAG", "JTAG", 0},
    {7, "cJTAG", "cJTAG", 0},
    {3, "FINE", "FINE", 0},
    {1, "SWD", "SWD", 0},
    {0, "TRACE_SOURCE_NONE", "None", 7},
    {1, "TRACE_SOURCE_ETM", "Trace Pins", 7},
    {2, "TRACE_SOURCE_ETB", "Trace Buffer", 7},
    {3, "TRACE_SOURCE_SWO", "SWO", 7},
    {0, "EOL_FORMAT_WIN", "Windows format (CR+LF)", 8},
    {1, "EOL_FORMAT_UNIX", "Unix format (LF)", 8},
    {2, "EOL_FORMAT_MAC", "Mac format (CR)", 8},
    {3, "EOL_FORMAT_NONE", "None", 8},
    {1, "EXPORT_FILE_PATHS", "Export file paths", 9},
    {2, "EXPORT_AS_CSV", "Export as CSV", 9},
    {4, "EXPORT_CSV_FUNCS", "Export Functions", 9},
    {8, "EXPORT_CSV_LINES", "Export Source Lines", 9},
    {16, "EXPORT_CSV_INSTS", "Export Instructions", 9},
    {0, "CSV_FUNCS", "Functions", 0},
    {1, "CSV_LINES", "Lines", 0},
    {2, "CSV_INSTS", "Instructions", 0},
    {1, "REMOVE_TRAILING_NOPS", "Remove Trailing NOPs", 10},
    {2, "EXPORT_AS_CSV", "Export as CSV", 10},
    {4, "DEMANGLED_SYMBOL_NAMES", "Demangled Symbol Names", 10},
    {0, "DL_PMA", "Phyiscal Memory Address", 0},
    {1, "DL_VMA", "Virtual Memory Address", 0},
    {0, "TP_OP_START_TRACE", "Start", 0},
    {1, "TP_OP_STOP_TRACE", "Stop", 0},
    {1, "DISABLE_SAVE_WINDOW_LAYOUT", "Do Not Save Window Layout", 0},
    {2, "DISABLE_SAVE_TABLE_LAYOUT", "Do Not Save Table Layout", 0},
    {4, "DISABLE_SAVE_OPEN_FILES", "Do Not Save Open Files", 0},
    {8, "DISABLE_SAVE_BREAKPOINTS", "Do Not Save Breakpoints", 0},
    {16, "DISABLE_SAVE_EXPRESSIONS", "Do Not Save Expressions", 0},
    {32, "DISABLE_SAVE_SELECTED_REGS", "Do Not Save Selected Registers", 0},
    {-1, "DISABLE_SAVE_ANY", "Do Not Save Any Session Information", 0},
    {1, "DISABLE_SAVE_TARGET_MEM", "Do Not Save Target Memory", 0},
    {2, "DISABLE_SAVE_TARGET_REGS", "Do Not Save Target Registers", 0},
    {4, "DISABLE_SAVE_TRACE", "Save trace data", 0},
    {8, "DISABLE_SAVE_POWER_TRACE", "Save power trace data", 0},
    {16, "DISABLE_SAVE_HSS", "Save symbol trace data", 0},
    {32, "DISABLE_SAVE_TERMINAL", "Save the console log", 0},
    {64, "DISABLE_SAVE_CONSOLE", "Save the terminal log", 0},
    {1000000, "POWER_UNIT_MICROAMPS", "uA", 0},
    {1000, "POWER_UNIT_MILLIAMPS", "mA", 0},
    {0, "LAYOUT_CURR_FRAME_ON_TOP", "Current Frame at Top", 0},
    {1, "LAYOUT_CURR_FRAME_ON_BOTTOM", "Current Frame at Bottom", 0},
    {0, "UNWINDING_SRC_AUTO", "Automatic", 11},
    {1, "UNWINDING_SRC_DWARF", "DWARF information", 11},
    {2, "UNWINDING_SRC_INST_ANALYSIS", "Instruction Analysis", 11},
    {0, "TIMESTAMP_FORMAT_OFF", "Timestamps Off", 0},
    {1, "TIMESTAMP_FORMAT_INST_CNT", "Instruction Count", 0},
    {2, "TIMESTAMP_FORMAT_CYCLES", "Cycles", 0},
    {3, "TIMESTAMP_FORMAT_TIME", "Time", 0},
    {0, "TIME_ORIGIN_CPU_HALT", "CPU Halt", 0},
    {1, "TIME_ORIGIN_PROGRAM_START", "Program Start", 0},
    {0, "CLEAR_ON_RESET", "Clear On Reset", 0},
    {1, "CLEAR_ON_RESUME", "Clear On Resume", 0},
    {2, "CLEAR_NEVER", "Clear Never", 0},
    {1, "ELF_BIT_OFFSET_CORRECTION", "Bit Offset Autocorrection", 0},
    {0, "ELF_CLASS_NONE", "Invalid ELF file class", 0},
    {1, "ELF_CLASS_32", "ELF file class 32 bit", 0},
    {2, "ELF_CLASS_64", "ELF file class 64 bit", 0},
    {-1, "VECTOR_TABLE_BASE_ADDRESS_AUTO", "Automatic", 12},
    {0, "VECTOR_TABLE_SIZE_AUTO", "Automatic", 13},
    {0, "GDB_SERVER_TYPE_AUTO", "Automatic", 14},
    {1, "GDB_SERVER_TYPE_OTHER", "Other", 14},
    {2, "GDB_SERVER_TYPE_VEXO", "Vexo", 14},
    {3, "GDB_SERVER_TYPE_STLINK", "ST-Link", 14},
    {4, "GDB_SERVER_TYPE_OPENOCD", "OpenOCD", 14},
};

// The list: pointers to the built-ins, then to the records defined at run
// time (owned here, kept until the program ends). Grows by doubling.
struct _LIST {
  // Allocated with realloc; the first count slots are in use and count never exceeds capacity. The
  // slots hold pointers only, so growing the array moves the slots but not the records, and a
  // CONST_INFO pointer handed out earlier stays valid.
  const CONST_INFO** items = nullptr;
  int capacity = 0;
  int count = 0;
};
_LIST _list;

// Stores the pointer without copying, so the record must live as long as the list. Returns false
// when memory runs out, with the list unchanged; ownership of the record then stays with the
// caller.
bool _Append(const CONST_INFO* c) {
  if (_list.count == _list.capacity) {
    // Capacity runs 4, 8, 16 and so on; the 154 built-ins end up in an array of 256.
    const int cap = _list.capacity ? _list.capacity * 2 : 4;
    // The result goes into a separate pointer first, because a failed realloc returns null and
    // leaves the old block allocated. Assigning it straight to items would lose the list.
    void* p = realloc((void*)_list.items, sizeof(CONST_INFO*) * (size_t)cap);
    if (!p) return false;
    _list.items = (const CONST_INFO**)p;
    _list.capacity = cap;
  }
  _list.items[_list.count++] = c;
  return true;
}

// Removes at most one quote from each end, each independently of the other, so "Binary" in quotes
// and the same word with only an opening quote both give Binary. A lone quote becomes empty text.
QString _Unquote(const QString& text) {
  QString t = text;
  if (t.startsWith(QLatin1Char('"'))) t.remove(0, 1);
  if (t.endsWith(QLatin1Char('"'))) t.chop(1);
  return t;
}

// Shared bounds check for the name tables below, where the position in the array is the value.
// Gaps are null entries and give "" just like values out of range, so the result is never null.
// The count must not exceed the array's length, as it is the only guard on the index.
const char* _Name(const char* const* names, int count, int value) {
  return value >= 0 && value < count && names[value] ? names[value] : "";
}

}  // namespace

void InitConstList() {
  // A non-empty list counts as filled, which makes repeated calls cheap and keeps the built-ins
  // from being added twice.
  if (_list.count) return;
  for (const CONST_INFO& c : _Builtins) _Append(&c);
}

int ConstCount() {
  InitConstList();
  return _list.count;
}

// Gives null for a negative index or one past the end. Positions stay stable, because records are
// only ever appended.
const CONST_INFO* ConstAt(int index) {
  InitConstList();
  return index >= 0 && index < _list.count ? _list.items[index] : nullptr;
}

void DefineConst(const char* name, const char* text, I64 value) {
  // Must come before the append: a run-time record in an empty list would make the count non-zero,
  // and the built-ins would then never be loaded.
  InitConstList();
  if (!name) name = "";
  // The strings are duplicated, so the caller may release its own copies afterwards. Group 0 means
  // the record is found only by lookups that do not ask for a group.
  CONST_INFO* c = new CONST_INFO{value, strdup(name), strdup(text ? text : ""), 0};
  if (!_Append(c)) {
    // The list did not take the record, so it is released here; the strings come from strdup and
    // need free, the record itself needs delete.
    free((void*)c->name);
    free((void*)c->text);
    delete c;
    return;
  }
  // Without a script context the constant still enters the list and can be found by the lookups
  // here.
  if (SCR_CONTEXT* ctx = SCR_GetContext()) SCR_AddConstant(ctx, name, value);
}

// Matches the display text or the name, ignoring case, and returns the first position that fits.
// With a non-zero group, records of other groups are skipped: "Automatic" gives AW_ANY for group 3
// but FREQ_AUTO for group 6.
int FindConst(const QString& text, U32 group) {
  const QString t = _Unquote(text);
  InitConstList();
  const QByteArray key = t.toUtf8();
  for (int i = 0; i < _list.count; i++) {
    const CONST_INFO* c = _list.items[i];
    if (group != 0 && c->group != group) continue;
    if (!qstricmp(c->text, key.constData()) || !qstricmp(c->name, key.constData())) return i;
  }
  // Reached only when the list has no match, so a current name takes precedence over a renamed
  // one. The group is dropped for the second search: AW_AUTO leads to AW_ANY whichever group was
  // asked for. The recursion ends because no new name in the table is also an old name; keep it so
  // when adding pairs. A new name that is not in the list still gives -1.
  for (const CONST_OLD_NAME& o : ConstOldNames)
    if (!text.compare(QLatin1String(o.oldName), Qt::CaseInsensitive)) return FindConst(QLatin1String(o.newName), 0);
  return -1;
}

// Null text is looked up as empty text. The returned record belongs to the list and must not be
// freed.
const CONST_INFO* GetConst(const char* text, U32 group) {
  const int i = FindConst(QString::fromUtf8(text ? text : ""), group);
  return i >= 0 ? _list.items[i] : nullptr;
}

// Constants come before numbers, so "YES" gives 1 and "Hexadecimal" gives 16. The result -1 is
// ambiguous: it reports unreadable text but is also the value of DISABLE_SAVE_ANY. Callers such as
// _ParseType check the range afterwards, which rules it out.
I64 ParseValue(const QString& text) {
  const QString t = _Unquote(text);
  const int i = FindConst(t, 0);
  if (i >= 0) return _list.items[i]->value;
  bool ok = false;
  // Base 0 takes the base from the prefix, as in C: "0x10" gives 16, "010" gives 8 and "10" gives
  // 10.
  const I64 v = t.trimmed().toLongLong(&ok, 0);
  if (ok) return v;
  // Second attempt for numbers above the signed range. The bits are kept, so "0x8000000000000000"
  // comes back as the lowest negative I64.
  const U64 u = t.trimmed().toULongLong(&ok, 0);
  return ok ? (I64)u : -1;
}

// Accepts a name or a display text and returns the text as the table spells it: "rm_reset_halt"
// gives "Reset & Halt" and "ON" gives "yes". The pointer refers to the record's own string.
const char* GetConstText(const char* text) {
  const int i = FindConst(_Unquote(QString::fromUtf8(text ? text : "")), 0);
  return i >= 0 ? _list.items[i]->text : "";
}

const char* GetFrequencyText(I32 hz, bool withUnit) {
  // Shared by all calls that format a number: the next such call overwrites the text, so copy it
  // if it must last longer.
  static char buffer[2048];
  if (hz == 0) return "Automatic";
  // 65535 is the marker of FREQ_ADAPTIVE, so it is caught before formatting and never appears as a
  // number of hertz.
  if (hz == 0xFFFF) return "Adaptive";
  if (hz < 0) return "0";
  const QString text = withUnit ? STR_FormatWithUnit((U64)hz, -1, false, true, STR_UNIT_FREQUENCY)
                                : QString::number((U32)hz);
  CUTIL_StrCopy(buffer, text.toUtf8().constData(), (U32)sizeof buffer);
  return buffer;
}

// Reads back the two words GetFrequencyText can return, plus "Auto" and "max", in any case and
// with outer blanks ignored. Null or unreadable text gives -1, while 0 means automatic.
I32 ParseFrequencyText(const char* text) {
  const QString t = QString::fromUtf8(text ? text : "").trimmed();
  if (!t.compare(QLatin1String("Automatic"), Qt::CaseInsensitive)) return 0;
  if (!t.compare(QLatin1String("Auto"), Qt::CaseInsensitive)) return 0;
  if (!t.compare(QLatin1String("max"), Qt::CaseInsensitive)) return 1000000;
  if (!t.compare(QLatin1String("Adaptive"), Qt::CaseInsensitive)) return 65535;
  bool ok = false;
  const double v = STR_ParseDouble(t, STR_UNIT_FREQUENCY, &ok);
  // The comparison of v with itself is true only for NaN, which would pass both range tests and
  // has no integer value.
  if (!ok || v != v || v >= 1.8e19 || v <= -1.8e19) return -1;
  // The fraction is cut off, not rounded: 1500.7 becomes 1500.
  const I64 whole = (I64)v;
  return (I32)(U32)(U64)whole;
}

const char* GetAccessTypeName(int value) {
  static const char* const names[] = {"AT_READ_ONLY", "AT_WRITE_ONLY", "AT_READ_WRITE", "AT_NO_ACCESS"};
  return _Name(names, 4, value);
}

const char* GetAccessWidthName(int value) {
  // The position is the width in bytes, so 4 gives AW_WORD; the null fills position 3, for which
  // there is no constant.
  static const char* const names[] = {"AW_ANY", "AW_BYTE", "AW_HALF_WORD", nullptr, "AW_WORD"};
  return _Name(names, 5, value);
}

const char* GetBPStateName(int value) {
  static const char* const names[] = {"BP_STATE_OFF",   "BP_STATE_ON",    "BP_STATE_DISABLED",
                                      "BP_STATE_ON_HIDDEN", "BP_STATE_MIXED", "BP_STATE_UNKNOWN"};
  return _Name(names, 6, value);
}

const char* GetBPTypeName(int value) {
  // Flash is at 3 and RAM at 4, following the values and not the row order of _Builtins.
  // BP_TYPE_PENDING differs in case from the name there, but FindConst ignores case.
  static const char* const names[] = {"BP_TYPE_ANY", "BP_TYPE_HARD",    "BP_TYPE_SOFT", "BP_TYPE_FLASH",
                                      "BP_TYPE_RAM", "BP_TYPE_PENDING", "BP_TYPE_MIXED"};
  return _Name(names, 7, value);
}

const char* GetTargetIFName(int value) {
  // The positions match the values of the same names in _Builtins: 0, 1, 3 and 7. The nulls
  // between them give "".
  static const char* const names[] = {"JTAG", "SWD", nullptr, "FINE", nullptr, nullptr, nullptr, "cJTAG"};
  return _Name(names, 8, value);
}

const char* GetDisplayFormatName(int value) {
  // A switch instead of a table, as the values are sparse; it covers the group 2 constants of
  // _Builtins.
  switch (value) {
    case 0: return "DISPLAY_FORMAT_DEFAULT";
    case 2: return "DISPLAY_FORMAT_BINARY";
    case 8: return "DISPLAY_FORMAT_CHAR";
    case 10: return "DISPLAY_FORMAT_DEC";
    case 16: return "DISPLAY_FORMAT_HEX";
  }
  return "";
}

// Turns a code into text by its bits. Each specific error needs the top bit as well as its own, so
// a plain 1 gives "", and so does a top bit combined only with bits not listed here.
const char* GetDataEventErrorText(I32 code) {
  const U32 c = (U32)code;
  const auto all = [c](U32 bits) { return (c & bits) == bits; };
  // Tested for equality, because a bit test for the top bit alone would match every error code and
  // hide the specific texts.
  if (c == 0x80000000u) return "unknown error";
  // The first match wins when several bits are set: 0x80000003 reports the events, not the address
  // units, and 0x800000C0 reports the access mask, as 0x80 is tested before 0x40.
  if (all(0x80000001u)) return "no more events";
  if (all(0x80000002u)) return "no more address comparison units";
  if (all(0x80000004u)) return "no more data comparison units";
  if (all(0x80000020u)) return "address mask invalid or not supported by target device";
  if (all(0x80000080u)) return "access mask invalid or not supported by target device";
  if (all(0x80000040u)) return "value mask invalid or not supported by target device";
  return "";
}

}  // namespace VXAPI
