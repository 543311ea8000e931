// sysvar.cpp: the system-variable and preference store: the table of rows
// and the current values.
#include "foundation/app/sysvar.h"

#include <QMutex>
#include <QStringList>
#include <atomic>
#include <cstring>

// Describes every variable and preference in one constant table and keeps the current values in a
// separate store filled from it. The row index is the id throughout: it selects the table row, the
// atomic number and the text. Numbers are read and written without a lock, while texts go through
// a mutex. The row's kind decides which pair of accessors may change it, and the name lookup turns
// a row name into an id for them. Value names shown to users are parsed from the row's range text
// on demand, without touching the store.
const SYSVAR_ROW SYSVAR_Table[SYSVAR_COUNT] = {
  {"VAR_ACCESS_WIDTH", SYSVAR_SELECTION, 0, "", "Automatic=0,1 Byte=1,2 Bytes=2,4 Bytes=4",
   "MemoryAccessWidth", "Default memory access width", 3, 1},
  {"VAR_ALLOW_BMA_EMULATION", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "(deprecated)", "(deprecated)", 0, 0},
  {"VAR_BREAK_AT_THIS_SYMBOL", SYSVAR_STRING, 0, "main", "SysVarMin=0,SysVarMax=0xFFFFFFFF",
   "BreakAtThisSymbol", "Break at this symbol on debug session start", 0, 1},
  {"VAR_STARTUP_COMPLETION_POINT", SYSVAR_STRING, 0, "main", "SysVarMin=0,SysVarMax=0xFFFFFFFF",
   "StartupCompletionPoint", "Program execution point where memory init is complete", 0, 1},
  {"VAR_MEM_ZONE_RUNNING", SYSVAR_STRING, 0, "Default", "SysVarMin=0,SysVarMax=0xFFFFFFFF",
   "MemZoneRunning", "Default memory zone accessed when the program is running", 0, 1},
  {"VAR_BREAK_AT_THIS_PC", SYSVAR_U64, -1, "", "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF",
   "BreakAtThisPC", "Break at this PC on debug session start", 0, 0},
  {"VAR_STARTUP_COMPLETION_PC", SYSVAR_U64, -1, "", "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF",
   "StartupCompletionPC", "PC where memory initialization is completed", 0, 0},
  {"VAR_INITIAL_PROGRAM_OP_COMPLETE", SYSVAR_U32, 0, "", "SysVarMin=0,SysVarMax=0xFFFFFFFF",
   "InitialProgramOpComplete", "Set when the initial program operation was completed", 0, 0},
  {"VAR_STARTUP_COMPLETE", SYSVAR_U32, 0, "", "SysVarMin=0,SysVarMax=0xFFFFFFFF",
   "StartupComplete", "Set when the debuggee has reached/passed the startup point", 0, 0},
  {"VAR_FLAG_ATTACHED", SYSVAR_U32, 0, "", "SysVarMin=0,SysVarMax=0xFFFFFFFF",
   "FlagAttached", "Set when the debugger has attached to a running debuggee", 0, 0},
  {"VAR_CONNECTED", SYSVAR_U32, 0, "", "SysVarMin=0,SysVarMax=0xFFFFFFFF",
   "Connected", "Set when the debugger is connected to the debuggee", 0, 0},
  {"VAR_BREAKPOINT_TYPE", SYSVAR_SELECTION, 0, "", "Any=0,Hardware=1,Software=2",
   "BreakpointType", "Permitted breakpoint implementation type", 5, 1},
  {"VAR_CONNECT_MODE", SYSVAR_SELECTION, 0, "", "Download & Reset Program=0,Attach to Running Program=1,Attach & Halt Program=2",
   "ConnectMode", "Connection mode", 0, 0},
  {"VAR_RUN_TO_SYMBOL_DONE", SYSVAR_U32, 0, "", "SysVarMin=0,SysVarMax=0xFFFFFFFF",
   "Breaked at symbol", "Set when the debugger has breaked at symbol", 0, 0},
  {"VAR_HSS_SPEED", SYSVAR_SELECTION, 1000, "", "Off=0,1 Hz=1,2 Hz=2,5 Hz=5,10 Hz=10,20 Hz=20,50 Hz=50,100 Hz=100,200 Hz=200,500 Hz=500,1 kHz=1000,2 kHz=2000,5 kHz=5000,10 kHz=10000,max=1000000",
   "HSSSpeed", "Data sampling speed", 6, 0},
  {"VAR_POWER_SAMPLING_SPEED", SYSVAR_SELECTION, 0, "", "Off=0,1 kHz=1000,2 kHz=2000,4 kHz=4000,5 kHz=5000,10 kHz=10000,12.5 kHz=12500,20 kHz=20000,25 kHz=25000,33.3 kHz=33333,50 kHz=50000,100 kHz=100000,200 kHz=200000",
   "Power sampling speed", "Power sampling speed", 6, 0},
  {"VAR_RESET_MODE", SYSVAR_SELECTION, 1, "", "Reset & Halt=0,Reset & Break At Symbol=1,Reset & Run=2",
   "ResetMode", "Reset mode", 0, 1},
  {"VAR_QVT_ENABLED", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "QVTEnabled", "Enable / Disable QVT", 0, 0},
  {"VAR_SWO_CPU_SPEED", SYSVAR_FREQ, 0, "", "SysVarMin=0,SysVarMax=2000000000",
   "SWOCpuSpeed", "SWO cpu frequency parameter", 6, 0},
  {"VAR_SWO_SPEED", SYSVAR_FREQ, 0, "", "SysVarMin=0,SysVarMax=2000000000",
   "SWOSpeed", "SWO data transmission speed", 6, 0},
  {"VAR_SWO_PORTMASK", SYSVAR_U32, 1, "", "SysVarMin=0,SysVarMax=0xFFFFFFFF",
   "SWOPortMask", "SWO stimulus port mask", 0, 0},
  {"VAR_TARGET_POWER_ON", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "TargetPowerOn", "Vexo / Tirrel supplies power to the target", 0, 1},
  {"VAR_TIF_SPEED", SYSVAR_SELECTION, 0, "", "Auto Speed=0,Adaptive Speed=0xFFFF,1 kHz=1000,2 kHz=2000,5 kHz=5000,10 kHz=10000,20 kHz=20000,50 kHz=50000,100 kHz=100000,200 kHz=200000,500 kHz=500000,1 MHz=1000000,2 MHz=2000000,3 MHz=3000000,4 MHz=4000000,5 MHz=5000000,8 MHz=8000000,10 MHz=10000000,12 MHz=12000000,15 MHz=15000000,20 MHz=20000000,25 MHz=25000000,50 MHz=50000000",
   "TIFSpeedHZ", "Target interface speed", 6, 0},
  {"VAR_TIF_SCAN_CHAIN_POS", SYSVAR_U32, 0, "", "SysVarMin=0,SysVarMax=1000000000",
   "ScanChainPosition", "JTAG scan-chain position", 0, 0},
  {"VAR_TIF_SCAN_CHAIN_LEN", SYSVAR_U32, 0, "", "SysVarMin=0,SysVarMax=1000000000",
   "ScanChainLength", "JTAG scan-chain length", 0, 0},
  {"VAR_TRACE_SOURCE", SYSVAR_SELECTION, 0, "", "None=0,Trace Pins=1,Trace Buffer=2,SWO=3",
   "TraceSource", "Trace source", 7, 0},
  {"VAR_TRACE_PORT_WIDTH", SYSVAR_SELECTION, 4, "", "1 bit=1,2 bit=2,4 bit=4",
   "TracePortWidth", "Trace port width", 0, 0},
  {"VAR_TRACE_OVERRIDE_TIMINGS", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "TraceOverrideTimings", "Override trace timings", 0, 0},
  {"VAR_TRACE_PORT_DELAY_0", SYSVAR_I32, 2000, "", "SysVarMin=-100000,SysVarMax=100000",
   "TracePortDelay0", "Trace port data line 0 delay [ps]", 0, 0},
  {"VAR_TRACE_PORT_DELAY_1", SYSVAR_I32, 2000, "", "SysVarMin=-100000,SysVarMax=100000",
   "TracePortDelay1", "Trace port data line 1 delay [ps]", 0, 0},
  {"VAR_TRACE_PORT_DELAY_2", SYSVAR_I32, 2000, "", "SysVarMin=-100000,SysVarMax=100000",
   "TracePortDelay2", "Trace port data line 2 delay [ps]", 0, 0},
  {"VAR_TRACE_PORT_DELAY_3", SYSVAR_I32, 2000, "", "SysVarMin=-100000,SysVarMax=100000",
   "TracePortDelay3", "Trace port data line 3 delay [ps]", 0, 0},
  {"VAR_TRACE_CORE_CLOCK", SYSVAR_U64, 100000000, "", "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF",
   "TraceCoreClock", "CPU Clock [Hz]", 6, 0},
  {"VAR_TRACE_TIMESTAMPS_ENABLED", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "TraceTimeStampsEnabled", "Enable / Disable ITM timestamps", 0, 0},
  {"VAR_TRACE_MAX_INST_CNT", SYSVAR_U64, 10000000, "", "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF",
   "TraceMaxInstCnt", "Maximum number of traced instructions", 0, 0},
  {"VAR_TRACE_FILE_ENABLED", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "TraceFileEnabled", "Enable / Disable trace file", 0, 0},
  {"VAR_TRACE_FILE_PATH", SYSVAR_STRING, 0, "", "SysVarMin=0,SysVarMax=0xFFFFFFFF",
   "TraceFilePath", "Trace file path", 0, 0},
  {"VAR_TRACE_FILE_MAX_SIZE", SYSVAR_U64, 4000000000, "", "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF",
   "TraceFileMaxSize", "Maximum trace file size (bytes)", 0, 0},
  {"VAR_TRACE_FILE_KEEP_START", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "TraceFileKeepStart", "Stop recording when file size reached", 0, 0},
  {"VAR_VERIFY_DOWNLOAD", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "VerifyDownload", "Verify download of program images", 0, 1},
  {"VAR_ALLOW_ENUMERATE_EMUS", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "AllowEnumerateEmus", "Allow enumeration of connected emulators", 0, 0},
  {"VAR_DASM_FLAGS", SYSVAR_U32, 10, "", "SysVarMin=0,SysVarMax=0xFFFFFFFF",
   "Disassembler options", "Disassembler options", 0, 0},
  {"VAR_DOWNLOAD_ADDR", SYSVAR_SELECTION, 0, "", "Phyiscal memory address=0,Virtual memory address=1",
   "Download memory address", "Download Memory Address", 0, 1},
  {"VAR_CONTEXT_AWARE_STEPPING", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Context aware stepping", "Step over shall halt in same function context (call frame)", 0, 1},
  {"VAR_CALLSTACK_UNWIND_INFO_SRC", SYSVAR_SELECTION, 0, "", "Automatic=0,DWARF information=1,Instruction Analysis=2",
   "CallStack Unwinding Info Source", "Unwinding information source", 11, 1},
  {"VAR_VECTORTABLE_ADDR", SYSVAR_U64_LIST, -1, "", "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFE,Automatic=0xFFFFFFFFFFFFFFFF,Auto=0xFFFFFFFFFFFFFFFF,auto=0xFFFFFFFFFFFFFFFF",
   "Vector table address or \"Automatic\"", "Base address of the vector table", 12, 1},
  {"VAR_VECTORTABLE_SIZE", SYSVAR_U64_LIST, 0, "", "SysVarMin=1,SysVarMax=0xFFFFFFFFFFFFFFFF,Automatic=0,Auto=0,auto=0",
   "Vector table size in bytes or \"Automatic\"", "Size of the vector table in bytes", 13, 1},
  {"VAR_GDB_SERVER_TYPE", SYSVAR_SELECTION, 0, "", "Automatic=0,Vexo=2,ST-Link=3,OpenOCD=4,Other=1",
   "Type of GDB server", "Type of GDB server", 14, 1},
  {"PREF_ASK_MAX_SYM_MEMBERS", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Ask for symbol member display limit", "Ask for symbol member display limit", 0, 0},
  {"PREF_BIN_BLOCK_SEPARATOR", SYSVAR_SELECTION, 1, "", "None=0,Half Space=1,Space=2,Comma=3,Colon=4,Underscore=5,Tick=6",
   "Binary block separator", "Binary block separator", 0, 0},
  {"PREF_CG_GROUP_BY_ROOT_FUNCS", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Group by root functions", "Group by root functions", 0, 0},
  {"PREF_CALLSTACK_LAYOUT", SYSVAR_SELECTION, 0, "", "Current Frame at Top=0,Current Frame at Bottom=1",
   "Callstack Layout", "Callstack Layout", 0, 0},
  {"PREF_CALLSTACK_DEPTH_LIMIT", SYSVAR_U32, 50, "", "SysVarMin=0,SysVarMax=100000",
   "Callstack Depth Limit", "Callstack Depth Limit", 0, 0},
  {"PREF_CALLSTACK_SHOW_PARAM_NAMES", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Show Parameter Names", "Show Parameter Names", 0, 0},
  {"PREF_CALLSTACK_SHOW_PARAM_VALUES", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Show Parameter Values", "Show Parameter Values", 0, 0},
  {"PREF_CALLSTACK_SHOW_PARAM_TYPES", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Show Parameter Types", "Show Parameter Types", 0, 0},
  {"PREF_DEC_BLOCK_SEPARATOR", SYSVAR_SELECTION, 1, "", "None=0,Half Space=1,Space=2,Comma=3,Colon=4,Underscore=5,Tick=6",
   "Decimal block separator", "Decimal block separator", 0, 0},
  {"PREF_DIALOG_SHOW_DNSA", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Show dialog option \"do not show again\"", "Show dialog option \"do not show again\"", 0, 0},
  {"PREF_DATA_SAMPLING_DATA_LIMIT", SYSVAR_U64, 16000, "", "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF",
   "Data limit (KB)", "Data limit (KB)", 0, 0},
  {"PREF_FILTER_BARS_DISABLED", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Globally hide filter bars", "Globally hide filter bars", 0, 0},
  {"PREF_TOTAL_VALUE_BARS_DISABLED", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Globally hide total value bars", "Globally hide total value bars", 0, 0},
  {"PREF_HEX_BLOCK_SEPARATOR", SYSVAR_SELECTION, 1, "", "None=0,Half Space=1,Space=2,Comma=3,Colon=4,Underscore=5,Tick=6",
   "Hexadecimal block separator", "Hexadecimal block separator", 0, 0},
  {"PREF_HIDE_MEMBER_FUNCS", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Hide C++ class member functions", "Hide C++ class member functions", 0, 0},
  {"PREF_HIDE_MAPPING_SYMBOL_LABELS", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Hide mapping symbol labels", "Hide mapping symbol labels", 0, 0},
  {"PREF_INDENT_INLINE_ASSEMBLY", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Indent inline assembly code", "Indent inline assembly code", 0, 0},
  {"PREF_LINE_NUMBER_FREQ", SYSVAR_SELECTION, 2, "", "Off=0,Current Line=1,All Lines=2,Every 5 Lines=3,Every 10 Lines=4",
   "Line number frequency", "Line number frequency", 0, 0},
  {"PREF_LOCK_HEADER_BAR", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Lock header bar", "Lock header bar", 0, 0},
  {"PREF_MAX_SYMBOL_MEMBERS", SYSVAR_U32, 512, "", "SysVarMin=0,SysVarMax=100000",
   "Symbol member count display limit", "Symbol member count display limit", 0, 0},
  {"PREF_MAX_STRING_LEN", SYSVAR_U32, 32, "", "SysVarMin=0,SysVarMax=100000",
   "String display limit", "String display limit", 0, 0},
  {"PREF_MAX_STRUCT_DEPTH", SYSVAR_U32, 3, "", "SysVarMin=1,SysVarMax=100",
   "Struct depth limit for filtering", "Struct depth filter limit", 0, 0},
  {"PREF_MAX_POWER_SAMPLES", SYSVAR_U64, 10000000, "", "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF",
   "Maximum sample count", "Maximum sample count", 0, 0},
  {"PREF_PREFIX_FUNC_CLASS_NAMES", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Prepend class names to C++ member functions", "Prepend class names to C++ member functions", 0, 0},
  {"PREF_RESET_DIALOG_DNSA", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Reset all dialog options \"do not show again\"", "Reset all dialog options \"do not show again\"", 0, 0},
  {"PREF_RESTRICT_SRC_EDIT", SYSVAR_SELECTION, 0, "", "no restriction=0,not while debugging=1,never allow editing=2",
   "Document editing restriction", "Document editing restriction", 0, 0},
  {"PREF_RESIZE_COL_ON_EXPAND", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Resize column when item is expanded", "Resize column when item is expanded", 0, 0},
  {"PREF_RESIZE_COL_ON_COLLAPSE", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Resize column when item is collapsed", "Resize column when item is collapsed", 0, 0},
  {"PREF_SHOW_ASM_SOURCE", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Show source", "Show source code", 0, 0},
  {"PREF_SHOW_ASM_LABELS", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Show labels", "Show labels", 0, 0},
  {"PREF_SHOW_EXP_INDICATORS", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Show expansion indicators", "Show expansion indicators", 0, 0},
  {"PREF_SHOW_BP_BAR_SRC", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Show breakpoint bar", "Show breakpoint bar", 0, 0},
  {"PREF_SHOW_BP_BAR_ASM", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Show breakpoint bar", "Show breakpoint bar", 0, 0},
  {"PREF_SHOW_EXEC_COUNTERS_SRC", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Show execution counters", "Show code profile", 0, 0},
  {"PREF_SHOW_EXEC_COUNTERS_ASM", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Show execution counters", "Show code profile", 0, 0},
  {"PREF_SHOW_PROGBAR_WHILE_RUNNING", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Show progress bar while running", "Show progress bar while running", 0, 0},
  {"PREF_SHOW_PROJECT_WARNINGS_DIALOG", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Show a popup dialog when project settings are erroneous", "Show a popup dialog when project settings are erroneous", 0, 0},
  {"PREF_SHOW_CHAR_TEXT", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Show text value for type (u)char", "Show text value for type (u)char", 0, 0},
  {"PREF_SHOW_SHORT_TEXT", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Show text value for type (u)short", "Show text value for type (u)short", 0, 0},
  {"PREF_SHOW_INT_TEXT", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Show text value for type (u)int", "Show text value for type (u)int", 0, 0},
  {"PREF_SHOW_CHAR_PTR_TEXT", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Show text value for type (u)char*", "Show text value for type (u)char*", 0, 0},
  {"PREF_SHOW_SHORT_PTR_TEXT", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Show text value for type (u)short*", "Show text value for type (u)short*", 0, 0},
  {"PREF_SHOW_INT_PTR_TEXT", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Show text value for type (u)int*", "Show text value for type (u)int*", 0, 0},
  {"PREF_SHOW_TOOLTIPS", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Show tooltips", "Show tooltips", 0, 0},
  {"PREF_SHOW_TIMESTAMPS_CONSOLE", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Show timestamps", "Show timestamps", 0, 0},
  {"PREF_SHOW_ENCODINGS_ASM", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Show instruction encodings", "Show instruction encodings in", 0, 0},
  {"PREF_SHOW_ENCODINGS_ITRACE", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Show instruction encodings", "Show instruction encodings", 0, 0},
  {"PREF_SHOW_ENCODINGS_SRC", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Show instruction encodings", "Show instruction encodings", 0, 0},
  {"PREF_SHOW_PSEUDO_INSTS", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Show pseudo instructions", "Show pseudo instructions", 0, 0},
  {"PREF_SHOW_FUNC_TYPE_SIGNATURES", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Append type signatures to function names", "Append type signatures to function names", 0, 0},
  {"PREF_DOC_TAB_CYCLE_WIDGET_ENABLED", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Show an overlay widget when Ctrl+Tab is pressed", "Show an overlay widget when Ctrl+Tab is pressed", 0, 0},
  {"PREF_START_WITH_MOST_RECENT_PROJ", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Open the most recent project on startup", "Open the most recent poject on startup", 0, 0},
  {"PREF_SESSION_SAVE_FLAGS", SYSVAR_U32, 0, "", "SysVarMin=0,SysVarMax=0xFFFFFFFF",
   "Session information not to be safed", "Session information not to be saved", 0, 0},
  {"PREF_TAB_SPACING", SYSVAR_SELECTION, 2, "", "0=0,1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8",
   "Tab spacing", "Tab spacing", 0, 0},
  {"PREF_TERMINAL_EOL_FORMAT", SYSVAR_SELECTION, 1, "", "Windows format (CR+LF)=0,Unix format (LF)=1,Mac format (CR)=2,None=3",
   "Newline input termination format", "Newline input termination format", 8, 0},
  {"PREF_TERMINAL_ECHO_INPUT", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Echo input", "Echo input", 0, 0},
  {"PREF_TERMINAL_ZERO_TERM_INPUT", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Zero-terminate input", "Zero-terminate input", 0, 0},
  {"PREF_TERMINAL_CLEAR_ON_RESET", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Clear on reset", "Clear window when program is reset", 0, 0},
  {"PREF_TERMINAL_NO_CONTROL_CHARS", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Supress control characters", "Suppress control characters", 0, 0},
  {"PREF_TERMINAL_DATA_LIMIT", SYSVAR_U32, 10000, "", "SysVarMin=0,SysVarMax=0xFFFFFFFF",
   "Data limit (KB)", "Data limit (KB)", 0, 0},
  {"PREF_TIMESTAMP_FORMAT", SYSVAR_SELECTION, 3, "", "Off=0,Instruction Count=1,Cycles=2,Time=3",
   "Timestamp Format", "Timestamp format", 0, 0},
  {"PREF_TIMELINE_CURSOR_LABELS", SYSVAR_SELECTION, 7, "", "None=0,Sample=1,Hover=2,Sample + Hover=3,Reference=4,Sample + Reference=5,Hover + Reference=6,All=7",
   "Cursor labels", "Cursor labels", 0, 0},
  {"PREF_TIMELINE_WHEEL_MODE", SYSVAR_SELECTION, 0, "", "Scroll Time-Axis=0,Scroll Y-Axis=3,Zoom Time-Axis=1,Zoom Y-Axis=4,None=2",
   "Mouse wheel action", "Mouse wheel action", 0, 0},
  {"PREF_TIMELINE_TIME_ORIGIN", SYSVAR_SELECTION, 1, "", "CPU Halt=0,Program Start=1",
   "Time origin", "Time origin", 0, 0},
  {"PREF_TIMELINE_AUTO_SCROLL", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Auto scroll", "Auto scroll while running", 0, 0},
  {"PREF_TIMELINE_CLEAR_EVENT", SYSVAR_SELECTION, 0, "", "Clear On Reset=0,Clear On Resume=1,Clear Never=2",
   "Clear event", "Clear trace and sampling data on this event", 0, 0},
  {"PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT", SYSVAR_U32, 0, "", "SysVarMin=0,SysVarMax=0xFFFFFFFF",
   "Execution Time Limit (ms)", "Execution time limit (ms)", 0, 0},
  {"PREF_DASM_REG_NAME_FORMAT", SYSVAR_SELECTION, 0, "", "ABI=0,Numeric=1",
   "Register name format ", "Register name format", 0, 0},
  {"PREF_EXEC_PROFILE_RESPECTS_FILTERS", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Execution profiles respect code coverage filters", "Execution profiles respect code coverage filters", 0, 0},
  {"PREF_AUTO_CREATE_DIR_PATHS", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Allow automatic creation of output directory paths", "Allow automatic creation of output directory paths", 0, 0},
  {"PREF_DISABLE_TARGET_EXCEPTION_DLG", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Disable target exception dialog", "Disable target exception dialog", 0, 0},
  {"PREF_CP_HIGHLIGHT_SRC", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Highlight source code lines", "Highlight source code lines", 0, 0},
  {"PREF_CP_HIGHLIGHT_ASM", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Highlight assembly code", "Highlight assembly code", 0, 0},
  {"PREF_CP_SHOW_ENCODINGS", SYSVAR_SELECTION, 0, "", "no=0,yes=1",
   "Show instruction encodings", "Show instruction encodings", 0, 0},
  {"PREF_CP_SHOW_LINE_NUMBERS", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Show source line numbers", "Show source line numbers", 0, 0},
  {"PREF_CP_SHOW_BP", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Show breakpoints", "Show breakpoints", 0, 0},
  {"PREF_TRACE_SYNC_WITH_CODE", SYSVAR_SELECTION, 1, "", "no=0,yes=1",
   "Sync With Code", "Sync with code window selections", 0, 0},
};

namespace {

// Numeric values are single words so that any thread reads them whole.
struct _Store {
  // Unsigned 64-bit settings share this signed storage. A default of -1, as in
  // VAR_BREAK_AT_THIS_PC, is therefore 0xFFFFFFFFFFFFFFFF once read as unsigned.
  std::atomic<I64> values[SYSVAR_COUNT];
  QString texts[SYSVAR_COUNT];   // string rows only; guarded by textMutex
  // A QString cannot be replaced atomically, so a reader without this lock could copy a text while
  // a writer is assigning it.
  QMutex textMutex;
  // Runs inside the initialisation of the static in _S, which other threads wait for. That is why
  // the texts can be filled here without the mutex and the numbers with relaxed stores.
  _Store() {
    for (int i = 0; i < SYSVAR_COUNT; i++) {
      values[i].store(SYSVAR_Table[i].defaultValue, std::memory_order_relaxed);
      texts[i] = QString::fromUtf8(SYSVAR_Table[i].defaultText);
    }
  }
};

// Builds the store on the first access, from whichever thread comes first; the language makes the
// others wait until it is complete. Going through this function rather than a global object also
// means a caller that runs during static initialisation finds the defaults in place.
_Store& _S() {
  static _Store store;
  return store;
}

// Each accessor tests this before it indexes the table or the store, so the -1 of a failed name
// lookup can be passed on without reading outside the arrays.
bool _Valid(int id) { return id >= 0 && id < SYSVAR_COUNT; }

}  // namespace

// An id out of range reads as 0, which a caller cannot tell from a stored 0. String rows give 0
// too, since their numeric default is 0 and SYSVAR_SetValue refuses them. The relaxed load
// guarantees a whole value but no order between variables: a thread that sees a new value in one
// row may still see the old one in another.
I64 SYSVAR_GetValue(int id) { return _Valid(id) ? _S().values[id].load(std::memory_order_relaxed) : 0; }

// Replaces the number of a row of any kind but string. The value is stored as given, without
// consulting the row's range text, and nobody is notified: readers see it at their next
// SYSVAR_GetValue.
void SYSVAR_SetValue(int id, I64 value) {
  // The id test must stay on the left, because the kind is read from the table with that id.
  // Refused writes are silent, so a caller that needs to know has to read the value back.
  if (!_Valid(id) || SYSVAR_Table[id].kind == SYSVAR_STRING) return;
  _S().values[id].store(value, std::memory_order_relaxed);
}

// Counterpart of SYSVAR_GetValue for string rows. A null QString means the id is out of range or
// the row holds a number; a numeric setting is not converted to text here.
QString SYSVAR_GetText(int id) {
  if (!_Valid(id) || SYSVAR_Table[id].kind != SYSVAR_STRING) return QString();
  QMutexLocker lock(&_S().textMutex);
  // The returned copy is made before the lock is released. It shares its data with the stored text
  // through Qt's atomic reference count, so a later SYSVAR_SetText leaves the caller's copy as it
  // was.
  return _S().texts[id];
}

// Only string rows accept a text; other ids are ignored without a report, as in SYSVAR_SetValue.
void SYSVAR_SetText(int id, const QString& text) {
  if (!_Valid(id) || SYSVAR_Table[id].kind != SYSVAR_STRING) return;
  QMutexLocker lock(&_S().textMutex);
  // Keeps at most the first 99 UTF-16 units: a text of 120 is cut to 99, one of 40 is stored
  // unchanged. Code that compares a long text with what it reads back must allow for the cut.
  _S().texts[id] = text.left(99);
}

// Puts the store back to the state its constructor creates, row by row. It is not one atomic step:
// a thread reading meanwhile can find early rows at their defaults and later ones still at their
// old values.
void SYSVAR_ResetAll() {
  for (int i = 0; i < SYSVAR_COUNT; i++) {
    _S().values[i].store(SYSVAR_Table[i].defaultValue, std::memory_order_relaxed);
    // Taken anew for each row and released at the end of the pass, so a text reader waits for one
    // assignment at most, not for the whole loop. The number above needs no lock.
    QMutexLocker lock(&_S().textMutex);
    _S().texts[i] = QString::fromUtf8(SYSVAR_Table[i].defaultText);
  }
}

// Finds the id by a linear search over the name column, not over the display labels. The
// comparison is exact and case-sensitive: "VAR_BREAK_AT_THIS_SYMBOL" gives 2, its row index, while
// the label "BreakAtThisSymbol" gives -1.
int SYSVAR_FindByName(const char* name) {
  // strcmp must not be given a null pointer, so null is answered like an unknown name.
  if (!name) return -1;
  for (int i = 0; i < SYSVAR_COUNT; i++)
    if (strcmp(SYSVAR_Table[i].name, name) == 0) return i;
  return -1;
}

// Looks up the display name of the value passed in, which need not be the current one. For
// VAR_ACCESS_WIDTH the value 2 passes over "Automatic=0" and "1 Byte=1", matches "2 Bytes=2" and
// returns "2 Bytes". The value 3 matches no item and gives a null QString, so a caller that wants
// some text for it must format the number itself.
QString SYSVAR_GetValueText(int id, I64 value) {
  if (!_Valid(id)) return QString();
  const SYSVAR_ROW& row = SYSVAR_Table[id];
  // Only these two kinds carry named values. Other kinds have just the limits in their range text,
  // so there is nothing to look up.
  if (row.kind != SYSVAR_SELECTION && row.kind != SYSVAR_U64_LIST) return QString();
  // Items are "name=value", comma-separated; the range keywords name no value.
  const QStringList items = QString::fromUtf8(row.rangeText).split(QLatin1Char(','));
  for (const QString& item : items) {
    // Splits at the last equals sign, so a name that itself contains one would stay whole and the
    // number would still be found behind it.
    const int eq = item.lastIndexOf(QLatin1Char('='));
    // Covers both -1, an item without an equals sign, and 0, an item with an empty name.
    if (eq <= 0) continue;
    const QString name = item.left(eq);
    // The limits have the same form as named values and would match otherwise: for
    // VAR_VECTORTABLE_SIZE the value 1 would come back as "SysVarMin" instead of having no name.
    if (name.compare(QLatin1String("SysVarMin"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("SysVarMax"), Qt::CaseInsensitive) == 0)
      continue;
    bool ok = false;
    const QString num = item.mid(eq + 1).trimmed();
    // The base is chosen by prefix because the table mixes both forms: "Adaptive Speed=0xFFFF" is
    // read as 65535 and "1 kHz=1000" as 1000. Base 10 would reject the first. A leading zero does
    // not mean octal here.
    const U64 v = num.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? num.mid(2).toULongLong(&ok, 16)
                                                                          : num.toULongLong(&ok, 10);
    // An item whose number cannot be parsed is skipped. Without this test its result of 0 would
    // make it match the value 0.
    if (!ok) continue;
    // Selections compare the low 32 bits only, so the upper half of the value has no influence.
    // Address and size lists need all 64: "Automatic" for VAR_VECTORTABLE_ADDR is
    // 0xFFFFFFFFFFFFFFFF, and a 32-bit comparison would also give that name to the ordinary
    // address 0xFFFFFFFF.
    const bool match = row.kind == SYSVAR_SELECTION ? (U32)v == (U32)value : v == (U64)value;
    if (match) return name;
  }
  // Reached when no item matches, which is normal for a list kind: an explicit vector table
  // address such as 0x8000000 has no name.
  return QString();
}
