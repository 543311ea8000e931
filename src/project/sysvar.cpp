// sysvar.cpp: the system-variable table, its seven value types and the
// store operations (lookup, conversion, sets, reset, persistence).
#include "project/sysvar.h"

#include <QByteArray>
#include <QVariant>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands/cmdrun.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cfg.h"
#include "foundation/app/cmdids.h"
#include "script/vxconst.h"

// --- the table ---------------------------------------------------------------

const SYSVAR_INFO SYSVAR_Table[APPVAR_COUNT] = {
    {0, "VAR_ACCESS_WIDTH", "Default memory access width", &SYSVAR_TYPE_SELECTION, 3, 1,
     "MemoryAccessWidth",
     "Automatic=0,1 Byte=1,2 Bytes=2,4 Bytes=4"},
    {1, "VAR_ALLOW_BMA_EMULATION", "(deprecated)", &SYSVAR_TYPE_SELECTION, 0, 0,
     "(deprecated)",
     "no=0,yes=1"},
    {2, "VAR_BREAK_AT_THIS_SYMBOL", "Break at this symbol on debug session start", &SYSVAR_TYPE_STRING, 0, 1,
     "BreakAtThisSymbol",
     "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {3, "VAR_STARTUP_COMPLETION_POINT", "Program execution point where memory init is complete", &SYSVAR_TYPE_STRING, 0, 1,
     "StartupCompletionPoint",
     "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {4, "VAR_MEM_ZONE_RUNNING", "Default memory zone accessed when the program is running", &SYSVAR_TYPE_STRING, 0, 1,
     "MemZoneRunning",
     "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {5, "VAR_BREAK_AT_THIS_PC", "Break at this PC on debug session start", &SYSVAR_TYPE_U64, 0, 0,
     "BreakAtThisPC",
     "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
    {6, "VAR_STARTUP_COMPLETION_PC", "PC where memory initialization is completed", &SYSVAR_TYPE_U64, 0, 0,
     "StartupCompletionPC",
     "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
    {7, "VAR_INITIAL_PROGRAM_OP_COMPLETE", "Set when the initial program operation was completed", &SYSVAR_TYPE_U32, 0, 0,
     "InitialProgramOpComplete",
     "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {8, "VAR_STARTUP_COMPLETE", "Set when the debuggee has reached/passed the startup point", &SYSVAR_TYPE_U32, 0, 0,
     "StartupComplete",
     "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {9, "VAR_FLAG_ATTACHED", "Set when the debugger has attached to a running debuggee", &SYSVAR_TYPE_U32, 0, 0,
     "FlagAttached",
     "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {10, "VAR_CONNECTED", "Set when the debugger is connected to the debuggee", &SYSVAR_TYPE_U32, 0, 0,
     "Connected",
     "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {11, "VAR_BREAKPOINT_TYPE", "Permitted breakpoint implementation type", &SYSVAR_TYPE_SELECTION, 5, 1,
     "BreakpointType",
     "Any=0,Hardware=1,Software=2"},
    {12, "VAR_CONNECT_MODE", "Connection mode", &SYSVAR_TYPE_SELECTION, 0, 0,
     "ConnectMode",
     "Download & Reset Program=0,Attach to Running Program=1,Attach & Halt Program=2"},
    {13, "VAR_RUN_TO_SYMBOL_DONE", "Set when the debugger has breaked at symbol", &SYSVAR_TYPE_U32, 0, 0,
     "Breaked at symbol",
     "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {14, "VAR_HSS_SPEED", "Data sampling speed", &SYSVAR_TYPE_SELECTION, 6, 0,
     "HSSSpeed",
     "Off=0,1 Hz=1,2 Hz=2,5 Hz=5,10 Hz=10,20 Hz=20,50 Hz=50,100 Hz=100,200 Hz=200,500 Hz=500,1 kHz=1000,2 kHz=2000,5 kHz=5000,10 kHz=10000,max=1000000"},
    {15, "VAR_POWER_SAMPLING_SPEED", "Power sampling speed", &SYSVAR_TYPE_SELECTION, 6, 0,
     "Power sampling speed",
     "Off=0,1 kHz=1000,2 kHz=2000,4 kHz=4000,5 kHz=5000,10 kHz=10000,12.5 kHz=12500,20 kHz=20000,25 kHz=25000,33.3 kHz=33333,50 kHz=50000,100 kHz=100000,200 kHz=200000"},
    {16, "VAR_RESET_MODE", "Reset mode", &SYSVAR_TYPE_SELECTION, 0, 1,
     "ResetMode",
     "Reset & Halt=0,Reset & Break At Symbol=1,Reset & Run=2"},
    {17, "VAR_QVT_ENABLED", "Enable / Disable QVT", &SYSVAR_TYPE_SELECTION, 0, 0,
     "QVTEnabled",
     "no=0,yes=1"},
    {18, "VAR_SWO_CPU_SPEED", "SWO cpu frequency parameter", &SYSVAR_TYPE_FREQ, 6, 0,
     "SWOCpuSpeed",
     "SysVarMin=0,SysVarMax=2000000000"},
    {19, "VAR_SWO_SPEED", "SWO data transmission speed", &SYSVAR_TYPE_FREQ, 6, 0,
     "SWOSpeed",
     "SysVarMin=0,SysVarMax=2000000000"},
    {20, "VAR_SWO_PORTMASK", "SWO stimulus port mask", &SYSVAR_TYPE_U32, 0, 0,
     "SWOPortMask",
     "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {21, "VAR_TARGET_POWER_ON", "Vexo / Tirrel supplies power to the target", &SYSVAR_TYPE_SELECTION, 0, 1,
     "TargetPowerOn",
     "no=0,yes=1"},
    {22, "VAR_TIF_SPEED", "Target interface speed", &SYSVAR_TYPE_SELECTION, 6, 0,
     "TIFSpeedHZ",
     "Auto Speed=0,Adaptive Speed=0xFFFF,1 kHz=1000,2 kHz=2000,5 kHz=5000,10 kHz=10000,20 kHz=20000,50 kHz=50000,100 kHz=100000,200 kHz=200000,500 kHz=500000,1 MHz=1000000,2 MHz=2000000,3 MHz=3000000,4 MHz=4000000,5 MHz=5000000,8 MHz=8000000,10 MHz=10000000,12 MHz=12000000,15 MHz=15000000,20 MHz=20000000,25 MHz=25000000,50 MHz=50000000"},
    {23, "VAR_TIF_SCAN_CHAIN_POS", "JTAG scan-chain position", &SYSVAR_TYPE_U32, 0, 0,
     "ScanChainPosition",
     "SysVarMin=0,SysVarMax=1000000000"},
    {24, "VAR_TIF_SCAN_CHAIN_LEN", "JTAG scan-chain length", &SYSVAR_TYPE_U32, 0, 0,
     "ScanChainLength",
     "SysVarMin=0,SysVarMax=1000000000"},
    {25, "VAR_TRACE_SOURCE", "Trace source", &SYSVAR_TYPE_SELECTION, 7, 0,
     "TraceSource",
     "None=0,Trace Pins=1,Trace Buffer=2,SWO=3"},
    {26, "VAR_TRACE_PORT_WIDTH", "Trace port width", &SYSVAR_TYPE_SELECTION, 0, 0,
     "TracePortWidth",
     "1 bit=1,2 bit=2,4 bit=4"},
    {27, "VAR_TRACE_OVERRIDE_TIMINGS", "Override trace timings", &SYSVAR_TYPE_SELECTION, 0, 0,
     "TraceOverrideTimings",
     "no=0,yes=1"},
    {28, "VAR_TRACE_PORT_DELAY_0", "Trace port data line 0 delay [ps]", &SYSVAR_TYPE_I32, 0, 0,
     "TracePortDelay0",
     "SysVarMin=-100000,SysVarMax=100000"},
    {29, "VAR_TRACE_PORT_DELAY_1", "Trace port data line 1 delay [ps]", &SYSVAR_TYPE_I32, 0, 0,
     "TracePortDelay1",
     "SysVarMin=-100000,SysVarMax=100000"},
    {30, "VAR_TRACE_PORT_DELAY_2", "Trace port data line 2 delay [ps]", &SYSVAR_TYPE_I32, 0, 0,
     "TracePortDelay2",
     "SysVarMin=-100000,SysVarMax=100000"},
    {31, "VAR_TRACE_PORT_DELAY_3", "Trace port data line 3 delay [ps]", &SYSVAR_TYPE_I32, 0, 0,
     "TracePortDelay3",
     "SysVarMin=-100000,SysVarMax=100000"},
    {32, "VAR_TRACE_CORE_CLOCK", "CPU Clock [Hz]", &SYSVAR_TYPE_U64, 6, 0,
     "TraceCoreClock",
     "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
    {33, "VAR_TRACE_TIMESTAMPS_ENABLED", "Enable / Disable ITM timestamps", &SYSVAR_TYPE_SELECTION, 0, 0,
     "TraceTimeStampsEnabled",
     "no=0,yes=1"},
    {34, "VAR_TRACE_MAX_INST_CNT", "Maximum number of traced instructions", &SYSVAR_TYPE_U64, 0, 0,
     "TraceMaxInstCnt",
     "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
    {35, "VAR_TRACE_FILE_ENABLED", "Enable / Disable trace file", &SYSVAR_TYPE_SELECTION, 0, 0,
     "TraceFileEnabled",
     "no=0,yes=1"},
    {36, "VAR_TRACE_FILE_PATH", "Trace file path", &SYSVAR_TYPE_STRING, 0, 0,
     "TraceFilePath",
     "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {37, "VAR_TRACE_FILE_MAX_SIZE", "Maximum trace file size (bytes)", &SYSVAR_TYPE_U64, 0, 0,
     "TraceFileMaxSize",
     "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
    {38, "VAR_TRACE_FILE_KEEP_START", "Stop recording when file size reached", &SYSVAR_TYPE_SELECTION, 0, 0,
     "TraceFileKeepStart",
     "no=0,yes=1"},
    {39, "VAR_VERIFY_DOWNLOAD", "Verify download of program images", &SYSVAR_TYPE_SELECTION, 0, 1,
     "VerifyDownload",
     "no=0,yes=1"},
    {40, "VAR_ALLOW_ENUMERATE_EMUS", "Allow enumeration of connected emulators", &SYSVAR_TYPE_SELECTION, 0, 0,
     "AllowEnumerateEmus",
     "no=0,yes=1"},
    {41, "VAR_DASM_FLAGS", "Disassembler options", &SYSVAR_TYPE_U32, 0, 0,
     "Disassembler options",
     "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {42, "VAR_DOWNLOAD_ADDR", "Download Memory Address", &SYSVAR_TYPE_SELECTION, 0, 1,
     "Download memory address",
     "Phyiscal memory address=0,Virtual memory address=1"},
    {43, "VAR_CONTEXT_AWARE_STEPPING", "Step over shall halt in same function context (call frame)", &SYSVAR_TYPE_SELECTION, 0, 1,
     "Context aware stepping",
     "no=0,yes=1"},
    {44, "VAR_CALLSTACK_UNWIND_INFO_SRC", "Unwinding information source", &SYSVAR_TYPE_SELECTION, 11, 1,
     "CallStack Unwinding Info Source",
     "Automatic=0,DWARF information=1,Instruction Analysis=2"},
    {45, "VAR_VECTORTABLE_ADDR", "Base address of the vector table", &SYSVAR_TYPE_U64_LIST, 12, 1,
     "Vector table address or \"Automatic\"",
     "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFE,Automatic=0xFFFFFFFFFFFFFFFF,Auto=0xFFFFFFFFFFFFFFFF,auto=0xFFFFFFFFFFFFFFFF"},
    {46, "VAR_VECTORTABLE_SIZE", "Size of the vector table in bytes", &SYSVAR_TYPE_U64_LIST, 13, 1,
     "Vector table size in bytes or \"Automatic\"",
     "SysVarMin=1,SysVarMax=0xFFFFFFFFFFFFFFFF,Automatic=0,Auto=0,auto=0"},
    {47, "VAR_GDB_SERVER_TYPE", "Type of GDB server", &SYSVAR_TYPE_SELECTION, 14, 1,
     "Type of GDB server",
     "Automatic=0,Vexo=2,ST-Link=3,OpenOCD=4,Other=1"},
    {48, "PREF_ASK_MAX_SYM_MEMBERS", "Ask for symbol member display limit", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Ask for symbol member display limit",
     "no=0,yes=1"},
    {49, "PREF_BIN_BLOCK_SEPARATOR", "Binary block separator", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Binary block separator",
     "None=0,Half Space=1,Space=2,Comma=3,Colon=4,Underscore=5,Tick=6"},
    {50, "PREF_CG_GROUP_BY_ROOT_FUNCS", "Group by root functions", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Group by root functions",
     "no=0,yes=1"},
    {51, "PREF_CALLSTACK_LAYOUT", "Callstack Layout", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Callstack Layout",
     "Current Frame at Top=0,Current Frame at Bottom=1"},
    {52, "PREF_CALLSTACK_DEPTH_LIMIT", "Callstack Depth Limit", &SYSVAR_TYPE_U32, 0, 0,
     "Callstack Depth Limit",
     "SysVarMin=0,SysVarMax=100000"},
    {53, "PREF_CALLSTACK_SHOW_PARAM_NAMES", "Show Parameter Names", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show Parameter Names",
     "no=0,yes=1"},
    {54, "PREF_CALLSTACK_SHOW_PARAM_VALUES", "Show Parameter Values", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show Parameter Values",
     "no=0,yes=1"},
    {55, "PREF_CALLSTACK_SHOW_PARAM_TYPES", "Show Parameter Types", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show Parameter Types",
     "no=0,yes=1"},
    {56, "PREF_DEC_BLOCK_SEPARATOR", "Decimal block separator", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Decimal block separator",
     "None=0,Half Space=1,Space=2,Comma=3,Colon=4,Underscore=5,Tick=6"},
    {57, "PREF_DIALOG_SHOW_DNSA", "Show dialog option \"do not show again\"", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show dialog option \"do not show again\"",
     "no=0,yes=1"},
    {58, "PREF_DATA_SAMPLING_DATA_LIMIT", "Data limit (KB)", &SYSVAR_TYPE_U64, 0, 0,
     "Data limit (KB)",
     "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
    {59, "PREF_FILTER_BARS_DISABLED", "Globally hide filter bars", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Globally hide filter bars",
     "no=0,yes=1"},
    {60, "PREF_TOTAL_VALUE_BARS_DISABLED", "Globally hide total value bars", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Globally hide total value bars",
     "no=0,yes=1"},
    {61, "PREF_HEX_BLOCK_SEPARATOR", "Hexadecimal block separator", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Hexadecimal block separator",
     "None=0,Half Space=1,Space=2,Comma=3,Colon=4,Underscore=5,Tick=6"},
    {62, "PREF_HIDE_MEMBER_FUNCS", "Hide C++ class member functions", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Hide C++ class member functions",
     "no=0,yes=1"},
    {63, "PREF_HIDE_MAPPING_SYMBOL_LABELS", "Hide mapping symbol labels", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Hide mapping symbol labels",
     "no=0,yes=1"},
    {64, "PREF_INDENT_INLINE_ASSEMBLY", "Indent inline assembly code", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Indent inline assembly code",
     "no=0,yes=1"},
    {65, "PREF_LINE_NUMBER_FREQ", "Line number frequency", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Line number frequency",
     "Off=0,Current Line=1,All Lines=2,Every 5 Lines=3,Every 10 Lines=4"},
    {66, "PREF_LOCK_HEADER_BAR", "Lock header bar", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Lock header bar",
     "no=0,yes=1"},
    {67, "PREF_MAX_SYMBOL_MEMBERS", "Symbol member count display limit", &SYSVAR_TYPE_U32, 0, 0,
     "Symbol member count display limit",
     "SysVarMin=0,SysVarMax=100000"},
    {68, "PREF_MAX_STRING_LEN", "String display limit", &SYSVAR_TYPE_U32, 0, 0,
     "String display limit",
     "SysVarMin=0,SysVarMax=100000"},
    {69, "PREF_MAX_STRUCT_DEPTH", "Struct depth filter limit", &SYSVAR_TYPE_U32, 0, 0,
     "Struct depth limit for filtering",
     "SysVarMin=1,SysVarMax=100"},
    {70, "PREF_MAX_POWER_SAMPLES", "Maximum sample count", &SYSVAR_TYPE_U64, 0, 0,
     "Maximum sample count",
     "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
    {71, "PREF_PREFIX_FUNC_CLASS_NAMES", "Prepend class names to C++ member functions", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Prepend class names to C++ member functions",
     "no=0,yes=1"},
    {72, "PREF_RESET_DIALOG_DNSA", "Reset all dialog options \"do not show again\"", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Reset all dialog options \"do not show again\"",
     "no=0,yes=1"},
    {73, "PREF_RESTRICT_SRC_EDIT", "Document editing restriction", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Document editing restriction",
     "no restriction=0,not while debugging=1,never allow editing=2"},
    {74, "PREF_RESIZE_COL_ON_EXPAND", "Resize column when item is expanded", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Resize column when item is expanded",
     "no=0,yes=1"},
    {75, "PREF_RESIZE_COL_ON_COLLAPSE", "Resize column when item is collapsed", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Resize column when item is collapsed",
     "no=0,yes=1"},
    {76, "PREF_SHOW_ASM_SOURCE", "Show source code", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show source",
     "no=0,yes=1"},
    {77, "PREF_SHOW_ASM_LABELS", "Show labels", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show labels",
     "no=0,yes=1"},
    {78, "PREF_SHOW_EXP_INDICATORS", "Show expansion indicators", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show expansion indicators",
     "no=0,yes=1"},
    {79, "PREF_SHOW_BP_BAR_SRC", "Show breakpoint bar", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show breakpoint bar",
     "no=0,yes=1"},
    {80, "PREF_SHOW_BP_BAR_ASM", "Show breakpoint bar", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show breakpoint bar",
     "no=0,yes=1"},
    {81, "PREF_SHOW_EXEC_COUNTERS_SRC", "Show code profile", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show execution counters",
     "no=0,yes=1"},
    {82, "PREF_SHOW_EXEC_COUNTERS_ASM", "Show code profile", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show execution counters",
     "no=0,yes=1"},
    {83, "PREF_SHOW_PROGBAR_WHILE_RUNNING", "Show progress bar while running", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show progress bar while running",
     "no=0,yes=1"},
    {84, "PREF_SHOW_PROJECT_WARNINGS_DIALOG", "Show a popup dialog when project settings are erroneous", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show a popup dialog when project settings are erroneous",
     "no=0,yes=1"},
    {85, "PREF_SHOW_CHAR_TEXT", "Show text value for type (u)char", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show text value for type (u)char",
     "no=0,yes=1"},
    {86, "PREF_SHOW_SHORT_TEXT", "Show text value for type (u)short", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show text value for type (u)short",
     "no=0,yes=1"},
    {87, "PREF_SHOW_INT_TEXT", "Show text value for type (u)int", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show text value for type (u)int",
     "no=0,yes=1"},
    {88, "PREF_SHOW_CHAR_PTR_TEXT", "Show text value for type (u)char*", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show text value for type (u)char*",
     "no=0,yes=1"},
    {89, "PREF_SHOW_SHORT_PTR_TEXT", "Show text value for type (u)short*", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show text value for type (u)short*",
     "no=0,yes=1"},
    {90, "PREF_SHOW_INT_PTR_TEXT", "Show text value for type (u)int*", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show text value for type (u)int*",
     "no=0,yes=1"},
    {91, "PREF_SHOW_TOOLTIPS", "Show tooltips", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show tooltips",
     "no=0,yes=1"},
    {92, "PREF_SHOW_TIMESTAMPS_CONSOLE", "Show timestamps", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show timestamps",
     "no=0,yes=1"},
    {93, "PREF_SHOW_ENCODINGS_ASM", "Show instruction encodings in", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show instruction encodings",
     "no=0,yes=1"},
    {94, "PREF_SHOW_ENCODINGS_ITRACE", "Show instruction encodings", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show instruction encodings",
     "no=0,yes=1"},
    {95, "PREF_SHOW_ENCODINGS_SRC", "Show instruction encodings", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show instruction encodings",
     "no=0,yes=1"},
    {96, "PREF_SHOW_PSEUDO_INSTS", "Show pseudo instructions", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show pseudo instructions",
     "no=0,yes=1"},
    {97, "PREF_SHOW_FUNC_TYPE_SIGNATURES", "Append type signatures to function names", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Append type signatures to function names",
     "no=0,yes=1"},
    {98, "PREF_DOC_TAB_CYCLE_WIDGET_ENABLED", "Show an overlay widget when Ctrl+Tab is pressed", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show an overlay widget when Ctrl+Tab is pressed",
     "no=0,yes=1"},
    {99, "PREF_START_WITH_MOST_RECENT_PROJ", "Open the most recent poject on startup", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Open the most recent project on startup",
     "no=0,yes=1"},
    {100, "PREF_SESSION_SAVE_FLAGS", "Session information not to be saved", &SYSVAR_TYPE_U32, 0, 0,
     "Session information not to be safed",
     "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {101, "PREF_TAB_SPACING", "Tab spacing", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Tab spacing",
     "0=0,1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8"},
    {102, "PREF_TERMINAL_EOL_FORMAT", "Newline input termination format", &SYSVAR_TYPE_SELECTION, 8, 0,
     "Newline input termination format",
     "Windows format (CR+LF)=0,Unix format (LF)=1,Mac format (CR)=2,None=3"},
    {103, "PREF_TERMINAL_ECHO_INPUT", "Echo input", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Echo input",
     "no=0,yes=1"},
    {104, "PREF_TERMINAL_ZERO_TERM_INPUT", "Zero-terminate input", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Zero-terminate input",
     "no=0,yes=1"},
    {105, "PREF_TERMINAL_CLEAR_ON_RESET", "Clear window when program is reset", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Clear on reset",
     "no=0,yes=1"},
    {106, "PREF_TERMINAL_NO_CONTROL_CHARS", "Suppress control characters", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Supress control characters",
     "no=0,yes=1"},
    {107, "PREF_TERMINAL_DATA_LIMIT", "Data limit (KB)", &SYSVAR_TYPE_U32, 0, 0,
     "Data limit (KB)",
     "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {108, "PREF_TIMESTAMP_FORMAT", "Timestamp format", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Timestamp Format",
     "Off=0,Instruction Count=1,Cycles=2,Time=3"},
    {109, "PREF_TIMELINE_CURSOR_LABELS", "Cursor labels", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Cursor labels",
     "None=0,Sample=1,Hover=2,Sample + Hover=3,Reference=4,Sample + Reference=5,Hover + Reference=6,All=7"},
    {110, "PREF_TIMELINE_WHEEL_MODE", "Mouse wheel action", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Mouse wheel action",
     "Scroll Time-Axis=0,Scroll Y-Axis=3,Zoom Time-Axis=1,Zoom Y-Axis=4,None=2"},
    {111, "PREF_TIMELINE_TIME_ORIGIN", "Time origin", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Time origin",
     "CPU Halt=0,Program Start=1"},
    {112, "PREF_TIMELINE_AUTO_SCROLL", "Auto scroll while running", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Auto scroll",
     "no=0,yes=1"},
    {113, "PREF_TIMELINE_CLEAR_EVENT", "Clear trace and sampling data on this event", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Clear event",
     "Clear On Reset=0,Clear On Resume=1,Clear Never=2"},
    {114, "PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT", "Execution time limit (ms)", &SYSVAR_TYPE_U32, 0, 0,
     "Execution Time Limit (ms)",
     "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
    {115, "PREF_DASM_REG_NAME_FORMAT", "Register name format", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Register name format ",
     "ABI=0,Numeric=1"},
    {116, "PREF_EXEC_PROFILE_RESPECTS_FILTERS", "Execution profiles respect code coverage filters", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Execution profiles respect code coverage filters",
     "no=0,yes=1"},
    {117, "PREF_AUTO_CREATE_DIR_PATHS", "Allow automatic creation of output directory paths", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Allow automatic creation of output directory paths",
     "no=0,yes=1"},
    {118, "PREF_DISABLE_TARGET_EXCEPTION_DLG", "Disable target exception dialog", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Disable target exception dialog",
     "no=0,yes=1"},
    {119, "PREF_CP_HIGHLIGHT_SRC", "Highlight source code lines", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Highlight source code lines",
     "no=0,yes=1"},
    {120, "PREF_CP_HIGHLIGHT_ASM", "Highlight assembly code", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Highlight assembly code",
     "no=0,yes=1"},
    {121, "PREF_CP_SHOW_ENCODINGS", "Show instruction encodings", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show instruction encodings",
     "no=0,yes=1"},
    {122, "PREF_CP_SHOW_LINE_NUMBERS", "Show source line numbers", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show source line numbers",
     "no=0,yes=1"},
    {123, "PREF_CP_SHOW_BP", "Show breakpoints", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Show breakpoints",
     "no=0,yes=1"},
    {124, "PREF_TRACE_SYNC_WITH_CODE", "Sync with code window selections", &SYSVAR_TYPE_SELECTION, 0, 0,
     "Sync With Code",
     "no=0,yes=1"},
};

// Keyed by row id, holding the flag last passed to SYSVAR_MarkExplicitlySet. The setters and
// parsers below put a 1 here through _Mark, and SYSVAR_ResetAll empties the table. A row that is
// absent has not been marked since the last reset.
QHash<I32, U8> ExplicitlySetVars;

namespace {

// Installing a table only changes this pointer. Reads and writes go through _boundDevice, so a new
// table has no effect on values until SYSVAR_ResetAll copies the pointer across. Only the pointer
// is kept, so the table it names must stay alive while it is installed or bound.
const SYSVAR_DEVICE_SERVICES* _device = nullptr;      // installed table
const SYSVAR_DEVICE_SERVICES* _boundDevice = nullptr;  // the one bound by the last reset

// The second copy of every value: what was last set with persist, as opposed to the live value
// held by the device or the APPVAR store. SYSVAR_SavePreferences writes from this copy, so a
// change made without persist takes effect at once but does not reach the saved settings.
struct _Stored {
  U64 values[APPVAR_COUNT];  // numbers, as wide as their rows
  QString texts[APPVAR_COUNT];  // string rows
  _Stored() {
    for (int i = 0; i < APPVAR_COUNT; i++) {
      const APPVAR_ROW& r = APPVAR_Rows[i];
      // A default narrower than 8 bytes is cut to 32 bits without sign extension, the same form
      // _Set stores. A 4-byte default of -1 is held as 0xFFFFFFFF, not as 64 one-bits, so later
      // comparisons of raw bits work.
      values[i] = r.width == 8 ? (U64)r.defaultValue : (U64)(U32)r.defaultValue;
      texts[i] = QString::fromUtf8(r.defaultText);
    }
  }
};
// Built on first use rather than at program start, because its constructor reads APPVAR_Rows,
// which is defined elsewhere and need not be ready while static objects are being set up.
_Stored& _St() {
  static _Stored s;
  return s;
}

bool _IsString(const SYSVAR_INFO* r) { return r->type == &SYSVAR_TYPE_STRING; }
// Decides the width of a row everywhere in this code: these two types keep 64 bits, the other
// numeric types keep 32. A new 64-bit type has to be added here, or _Set would cut its values.
bool _IsWide(const SYSVAR_INFO* r) { return r->type == &SYSVAR_TYPE_U64 || r->type == &SYSVAR_TYPE_U64_LIST; }

// True when the bound device table holds the live value of this row. All three functions must be
// present before the device is asked about a field, so a partly filled table counts as no device
// at all and the row falls back to the APPVAR store.
bool _OnDevice(int id) {
  return _boundDevice && _boundDevice->hasField && _boundDevice->getField && _boundDevice->setField &&
         _boundDevice->hasField(id);
}

// The live value as raw bits. From the APPVAR store a 4-byte row comes back zero-extended, so a
// signed -5 reads as 0xFFFFFFFB. Callers that need the sign must cast through I32, as _FmtI32
// does.
U64 _Current(const SYSVAR_INFO* r) {
  const int id = (int)r->id;
  if (_OnDevice(id)) return _boundDevice->getField(id);
  const I64 v = APPVAR_Get(id);
  return _IsWide(r) ? (U64)v : (U64)(U32)v;
}

// The write goes to exactly one place, chosen by the same test _Current uses, so a value written
// here is read back from the same side. The persisted copy is not touched; that is the job of
// _Set.
void _Write(const SYSVAR_INFO* r, U64 bits) {
  const int id = (int)r->id;
  if (_OnDevice(id)) {
    _boundDevice->setField(id, (U32)bits);
    return;
  }
  APPVAR_Set(id, _IsWide(r) ? (I64)bits : (I64)(U32)bits);
}

// The common end of every numeric set. It checks no range and does not mark the row, so callers do
// both where needed. String rows must not come here, since their text lives in the other array.
void _Set(const SYSVAR_INFO* r, U64 bits, bool persist) {
  // Cut before both stores, so the live value and the persisted copy hold the same bits. A
  // sign-extended -250 becomes 0xFFFFFF06 in both.
  if (!_IsWide(r)) bits = (U32)bits;
  _Write(r, bits);
  if (persist) _St().values[r->id] = bits;
}

void _Mark(const SYSVAR_INFO* r) { SYSVAR_MarkExplicitlySet((int)r->id, 1); }

// --- numbers, ranges and item lists -------------------------------------------

int _HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // The -1 doubles as the loop end for _ReadNumber, which also meets the terminating zero this way
  // and so cannot run past the text.
  return -1;
}

// A number of the range grammar at p: "0x" and hexadecimal digits, else
// decimal digits after blanks; a '-' only where the caller allows it. p
// moves past the number.
bool _ReadNumber(const char*& p, U64* out, bool allowMinus) {
  // Works on a copy, so p stays where it was when the read fails. Characters after the number are
  // left for the caller to judge: _ReadRange expects ",SysVarMax=" there, while _ParseU64List
  // insists on the end of the text.
  const char* s = p;
  U64 v = 0;
  // Tested before blanks are skipped, so hexadecimal needs its 0 as the very first character.
  // After a leading blank, "0x10" would be read as the decimal number 0 with p stopping at the x.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s += 2;
    // A bare "0x" is refused instead of being read as 0.
    if (_HexDigit(*s) < 0) return false;
    while (_HexDigit(*s) >= 0) v = v * 16 + (U64)_HexDigit(*s++);
    *out = v;
    p = s;
    return true;
  }
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') s++;
  bool negative = false;
  // A negative number is returned as its 64-bit two's complement: "-100000" gives
  // 0xFFFFFFFFFFFE7960. Callers that allow a minus cast the result to I64 or I32 to get the sign
  // back.
  if (allowMinus && *s == '-') {
    negative = true;
    s++;
  }
  if (*s < '0' || *s > '9') return false;
  while (*s >= '0' && *s <= '9') v = v * 10 + (U64)(*s++ - '0');
  *out = negative ? (U64)(-(I64)v) : v;
  p = s;
  return true;
}

// "SysVarMin=" number ",SysVarMax=" number at the start of the text.
int _ReadRange(const SYSVAR_INFO* r, U64* min, U64* max) {
  // Text after the maximum is ignored. This lets the U64 list rows append names such as
  // "Automatic=0" behind their limits and still have a readable range. A selection row starts with
  // an item name instead, so it is reported as unreadable here, and several callers use that to
  // tell that a row has no range.
  const char* p = r->rangeText;
  // Only the signed type may have negative limits. They come back sign-extended in the U64
  // outputs, so they must be compared as signed numbers: the delay rows give -100000 and 100000.
  const bool sign = r->type == &SYSVAR_TYPE_I32;
  if (!p || qstrnicmp(p, "SysVarMin=", 10) != 0) return SYSVAR_ERR_UNREADABLE;
  p += 10;
  if (!_ReadNumber(p, min, sign)) return SYSVAR_ERR_UNREADABLE;
  if (qstrnicmp(p, ",SysVarMax=", 11) != 0) return SYSVAR_ERR_UNREADABLE;
  p += 11;
  if (!_ReadNumber(p, max, sign)) return SYSVAR_ERR_UNREADABLE;
  return SYSVAR_OK;
}

// One choice of a range text, such as "2 Bytes=2", split into its name and number.
struct _Item {
  QByteArray name;  // at most 63 characters
  U64 value;
};

// Every "name=value" item of the range text; 32-bit values unless wide.
int _ReadItems(const SYSVAR_INFO* r, std::vector<_Item>* items, bool wide) {
  items->clear();
  if (!r->rangeText) return SYSVAR_ERR_UNREADABLE;
  // The comma separates items and the first '=' ends the name, so neither character can be part of
  // an item name. Blanks inside a name are kept: "1 Byte=1" gives the name "1 Byte". For the U64
  // list rows the two limits also come out as items, named SysVarMin and SysVarMax.
  const QList<QByteArray> parts = QByteArray(r->rangeText).split(',');
  for (const QByteArray& part : parts) {
    const int eq = part.indexOf('=');
    // One bad item makes the whole list unreadable. The items collected before it stay in the
    // vector, so callers look at the return code before using them.
    if (eq < 0) return SYSVAR_ERR_UNREADABLE;
    const QByteArray number = part.mid(eq + 1);
    const char* p = number.constData();
    U64 v = 0;
    if (!_ReadNumber(p, &v, false)) return SYSVAR_ERR_UNREADABLE;
    // The name is cut to 63 bytes, and the parsers cut the text they search for to the same
    // length, so a long name can still match. Both cuts have to change together.
    items->push_back(_Item{part.left(qMin(eq, 63)), wide ? v : (U64)(U32)v});
  }
  return SYSVAR_OK;
}

// Text that does not fit is cut and still reported as OK; qstrncpy always writes the terminating
// zero within size. A caller that needs the full text must bring a large enough buffer.
int _Put(char* buf, U32 size, const char* text) {
  if (!buf || size == 0) return SYSVAR_ERR_CALL;
  qstrncpy(buf, text, size);
  return SYSVAR_OK;
}

// --- the seven types, formatting a given value ---------------------------------

int _FmtU64(const SYSVAR_INFO*, U64 v, char* buf, U32 size) {
  // The largest 64-bit number has 20 digits, so 32 bytes are enough. No range is checked for this
  // type.
  char t[32];
  snprintf(t, sizeof t, "%llu", (unsigned long long)v);
  return _Put(buf, size, t);
}

int _FmtU32(const SYSVAR_INFO* r, U64 v, char* buf, U32 size) {
  U64 mn, mx;
  if (_ReadRange(r, &mn, &mx) != 0) return SYSVAR_ERR_UNREADABLE;
  // A live value outside the row's limits is not shown as a number but returned as an error.
  // SYSVAR_GetValueText and SYSVAR_FormatValue then fall back to frequency text through _TextOf.
  if ((U32)v < (U32)mn || (U32)v > (U32)mx) return SYSVAR_ERR_RANGE;
  char t[16];
  snprintf(t, sizeof t, "%u", (U32)v);
  return _Put(buf, size, t);
}

// Turns a number back into its item name by searching the range text; with VAR_ACCESS_WIDTH, 2
// gives "2 Bytes". When two items share a value the first one is used. A value that is not listed
// gives SYSVAR_ERR_NONE.
int _FmtSelection(const SYSVAR_INFO* r, U64 v, char* buf, U32 size) {
  std::vector<_Item> items;
  if (_ReadItems(r, &items, false) != 0) return SYSVAR_ERR_UNREADABLE;
  for (const _Item& it : items)
    if (it.value == (U32)v) return _Put(buf, size, it.name.constData());
  return SYSVAR_ERR_NONE;
}

int _FmtI32(const SYSVAR_INFO* r, U64 v, char* buf, U32 size) {
  U64 mn, mx;
  if (_ReadRange(r, &mn, &mx) != 0) return SYSVAR_ERR_UNREADABLE;
  // The double cast restores the sign from the raw 32 bits: 0xFFFFFF06 becomes -250. The limits
  // are compared as I64 because _ReadRange delivers them sign-extended.
  const I32 s = (I32)(U32)v;
  if (s < (I64)mn || s > (I64)mx) return SYSVAR_ERR_RANGE;
  char t[16];
  snprintf(t, sizeof t, "%d", s);
  return _Put(buf, size, t);
}

int _FmtFreq(const SYSVAR_INFO*, U64 v, char* buf, U32 size) {
  // The formatter takes a signed 32-bit number of hertz. The frequency rows stop at 2000000000,
  // which is below 2147483648, so a value within their limits stays positive in this cast.
  return _Put(buf, size, VXAPI::GetFrequencyText((I32)(U32)v, true));
}

int _FmtU64List(const SYSVAR_INFO* r, U64 v, char* buf, U32 size) {
  U64 mn, mx;
  // The range goes first, since the item list of these rows also contains SysVarMin and SysVarMax.
  // For VAR_VECTORTABLE_SIZE a value of 1 prints as "0x00000001"; a name search done first would
  // have answered "SysVarMin".
  if (_ReadRange(r, &mn, &mx) == 0 && v >= mn && v <= mx) {
    char t[32];
    // Eight digits up to 0xFFFFFFFF, sixteen above: 0x8000000 prints as "0x08000000" and
    // 0x100000000 as "0x0000000100000000".
    snprintf(t, sizeof t, v <= 0xFFFFFFFFull ? "0x%.8llX" : "0x%.16llX", (unsigned long long)v);
    return _Put(buf, size, t);
  }
  // Reached by the special values that lie outside the limits. For VAR_VECTORTABLE_ADDR,
  // 0xFFFFFFFFFFFFFFFF is one above the maximum and matches "Automatic", which is listed before
  // "Auto" and "auto" and therefore wins.
  std::vector<_Item> items;
  if (_ReadItems(r, &items, true) == 0)
    for (const _Item& it : items)
      if (it.value == v) return _Put(buf, size, it.name.constData());
  return SYSVAR_ERR_NONE;
}

typedef int (*_FMT)(const SYSVAR_INFO*, U64, char*, U32);
// Finds the formatter by the address of the type object. The string type has none and yields null,
// so callers must test the result. A new numeric type needs a line here, or its values cannot be
// formatted.
_FMT _FormatterOf(const SYSVAR_TYPE* t) {
  if (t == &SYSVAR_TYPE_U64) return _FmtU64;
  if (t == &SYSVAR_TYPE_U32) return _FmtU32;
  if (t == &SYSVAR_TYPE_SELECTION) return _FmtSelection;
  if (t == &SYSVAR_TYPE_I32) return _FmtI32;
  if (t == &SYSVAR_TYPE_FREQ) return _FmtFreq;
  if (t == &SYSVAR_TYPE_U64_LIST) return _FmtU64List;
  return nullptr;
}

// The Format entry of all seven types. It prints the live value and ignores the value argument; to
// format a given value, use SYSVAR_FormatValue, which calls the formatter directly.
int _FormatCurrent(const SYSVAR_INFO* r, I64, char* buf, U32 size) {
  if (!r || !r->type) return SYSVAR_ERR_CALL;
  if (_IsString(r)) return _Put(buf, size, APPVAR_GetText((int)r->id).toUtf8().constData());
  const _FMT f = _FormatterOf(r->type);
  return f ? f(r, _Current(r), buf, size) : SYSVAR_ERR_CALL;
}

// --- the seven types, parsing -------------------------------------------------

int _ParseU64(const SYSVAR_INFO* r, int persist, const char* text) {
  if (!r || !text) return SYSVAR_ERR_CALL;
  bool ok = false;
  const U64 v = QByteArray(text).trimmed().toULongLong(&ok, 0);
  if (!ok) return SYSVAR_ERR_CALL;
  _Mark(r);
  _Set(r, v, persist > 0);
  return SYSVAR_OK;
}

// The unsigned rule, shared with the frequency type.
int _ParseUnsigned(const SYSVAR_INFO* r, int persist, const char* text) {
  // Tested apart from the number so that a negative text gives SYSVAR_ERR_NONE, while text that is
  // no number at all gives SYSVAR_ERR_UNREADABLE.
  if (text[0] == '-') return SYSVAR_ERR_NONE;
  const char* p = text;
  U64 v = 0;
  if (!_ReadNumber(p, &v, false)) return SYSVAR_ERR_UNREADABLE;
  U64 mn, mx;
  if (_ReadRange(r, &mn, &mx) != 0) return SYSVAR_ERR_UNREADABLE;
  if ((U32)v < (U32)mn || (U32)v > (U32)mx) return SYSVAR_ERR_RANGE;
  _Set(r, (U32)v, persist > 0);
  return SYSVAR_OK;
}

int _ParseU32(const SYSVAR_INFO* r, int persist, const char* text) {
  if (!r || !text) return SYSVAR_ERR_CALL;
  _Mark(r);
  return _ParseUnsigned(r, persist, text);
}

int _ParseI32(const SYSVAR_INFO* r, int persist, const char* text) {
  if (!r || !text) return SYSVAR_ERR_CALL;
  _Mark(r);
  const char* p = text;
  U64 v = 0;
  if (!_ReadNumber(p, &v, true)) return SYSVAR_ERR_UNREADABLE;
  // The number is narrowed to 32 bits and widened again with its sign before the check. "-250"
  // gives s = -250, which lies between -100000 and 100000, and is then stored as 0xFFFFFF06.
  const I64 s = (I32)(U32)v;
  U64 mn, mx;
  if (_ReadRange(r, &mn, &mx) != 0) return SYSVAR_ERR_UNREADABLE;
  if (s < (I64)mn || s > (I64)mx) return SYSVAR_ERR_RANGE;
  _Set(r, (U32)s, persist > 0);
  return SYSVAR_OK;
}

int _ParseFreq(const SYSVAR_INFO* r, int persist, const char* text) {
  if (!r || !text) return SYSVAR_ERR_CALL;
  _Mark(r);
  char t[16];
  // The frequency is turned into hertz and printed again as plain digits, so that the unsigned
  // rule can apply the row's limits. A negative result from the frequency parser becomes
  // 2147483648 or more here, which is above the 2000000000 limit of the frequency rows and ends as
  // SYSVAR_ERR_RANGE.
  snprintf(t, sizeof t, "%u", (U32)VXAPI::ParseFrequencyText(text));
  return _ParseUnsigned(r, persist, t);
}

int _ParseSelection(const SYSVAR_INFO* r, int persist, const char* text) {
  if (!r || !text) return SYSVAR_ERR_CALL;
  QByteArray t(text);
  // Each quote is removed on its own, so the text may be quoted on both sides, on one side or not
  // at all.
  if (t.startsWith('"')) t.remove(0, 1);
  if (t.endsWith('"')) t.chop(1);
  std::vector<_Item> items;
  const int read = _ReadItems(r, &items, false);
  // First an exact, case-sensitive match of the item name. Only when this fails does
  // SYSVAR_ParseValue try the looser forms: the name in any case, a script constant, a listed
  // number or a position in the list.
  if (read == 0) {
    const QByteArray key = t.left(63);
    for (const _Item& it : items)
      if (it.name == key) {
        _Set(r, it.value, persist > 0);
        return SYSVAR_OK;
      }
  }
  bool ok = false;
  const I64 v = SYSVAR_ParseValue(r, t.constData(), &ok);
  if (ok) return SYSVAR_SetValueRaw(r, (U64)v, persist > 0);
  // A readable list means that the text matched none of its forms; otherwise the row's own range
  // text was at fault.
  return read == 0 ? SYSVAR_ERR_CALL : SYSVAR_ERR_UNREADABLE;
}

int _ParseString(const SYSVAR_INFO* r, int persist, const char* text) {
  // The type is checked by name because this function writes to the text arrays, where a numeric
  // row has no value of its own.
  if (!r || !text || !r->type || qstricmp(r->type->GetName(), "string") != 0) return SYSVAR_ERR_CALL;
  // The length counts UTF-8 bytes, so text with characters outside ASCII reaches the limit with
  // fewer characters.
  if (strlen(text) > 100) return SYSVAR_ERR_CALL;
  const QString s = QString::fromUtf8(QByteArray(text).left(99));
  APPVAR_SetText((int)r->id, s);
  if (persist > 0) _St().texts[r->id] = s;
  return SYSVAR_OK;
}

int _ParseU64List(const SYSVAR_INFO* r, int persist, const char* text) {
  if (!r || !text) return SYSVAR_ERR_CALL;
  if (text[0] != '-') {
    const QByteArray t = QByteArray(text).trimmed();
    const char* p = t.constData();
    U64 v = 0, mn, mx;
    // A number counts only if it fills the whole text and lies within the limits; anything else is
    // tried as a name. For VAR_VECTORTABLE_ADDR "0x20000000" is taken here, while "Automatic"
    // fails the number test and is found in the list below as 0xFFFFFFFFFFFFFFFF.
    if (_ReadNumber(p, &v, false) && *p == '\0' && _ReadRange(r, &mn, &mx) == 0 && v >= mn && v <= mx) {
      _Set(r, v, persist > 0);
      return SYSVAR_OK;
    }
  }
  std::vector<_Item> items;
  if (_ReadItems(r, &items, true) == 0) {
    const QByteArray key = QByteArray(text).left(63);
    for (const _Item& it : items)
      if (it.name == key) {
        _Set(r, it.value, persist > 0);
        return SYSVAR_OK;
      }
  }
  return SYSVAR_ERR_CALL;
}

// Fills the third slot of the type tables below; it does nothing and returns 0.
int _Reserved() { return 0; }
const char* _NameU64() { return "unsigned long long"; }
const char* _NameU32() { return "unsigned int"; }
const char* _NameSelection() { return "string selection"; }
const char* _NameI32() { return "signed int"; }
const char* _NameString() { return "string"; }
const char* _NameU64List() { return "U64 and string list"; }

// Saving and loading share this one path, so the two cannot drift apart.
const CFG_GROUP_PATH& _PrefGroups() {
  static const CFG_GROUP_PATH groups{QStringLiteral("AppData"), QStringLiteral("Preferences"),
                                     QStringLiteral("Preferences")};
  return groups;
}

// Other names under which a row can still be found by SYSVAR_FindIndex. Each new name must exist
// in SYSVAR_Table. An entry must not lead back to itself through other entries, because the search
// calls itself with the new name.
const struct {
  const char* oldName;
  const char* newName;
} _oldNames[] = {
    {"PREF_SHOW_EXPANSION_BAR", "PREF_SHOW_EXP_INDICATORS"},
    {"PREF_SHOW_SIDEBAR_SRC", "PREF_SHOW_BP_BAR_SRC"},
    {"PREF_SHOW_SIDEBAR_ASM", "PREF_SHOW_BP_BAR_ASM"},
    {"PREF_SHOW_CODE_PROFILE_SRC", "PREF_SHOW_EXEC_COUNTERS_SRC"},
    {"PREF_SHOW_CODE_PROFILE_ASM", "PREF_SHOW_EXEC_COUNTERS_ASM"},
    {"PREF_PREPEND_FUNC_CLASS_NAMES", "PREF_PREFIX_FUNC_CLASS_NAMES"},
    {"PREF_DATA_GRAPH_DATA_LIMIT", "PREF_DATA_SAMPLING_DATA_LIMIT"},
};

}  // namespace

// The address of each object is the type's identity: the rows of SYSVAR_Table point at these
// objects, and _IsWide, _IsString and _FormatterOf compare the pointers. A copy of a type object
// would therefore not be recognised.
const SYSVAR_TYPE SYSVAR_TYPE_U64 = {_FormatCurrent, _ParseU64, _Reserved, _NameU64};
const SYSVAR_TYPE SYSVAR_TYPE_U32 = {_FormatCurrent, _ParseU32, _Reserved, _NameU32};
const SYSVAR_TYPE SYSVAR_TYPE_SELECTION = {_FormatCurrent, _ParseSelection, _Reserved, _NameSelection};
const SYSVAR_TYPE SYSVAR_TYPE_I32 = {_FormatCurrent, _ParseI32, _Reserved, _NameI32};
// Reports the same name as the U32 type, so the two cannot be told apart with GetName, only by
// address.
const SYSVAR_TYPE SYSVAR_TYPE_FREQ = {_FormatCurrent, _ParseFreq, _Reserved, _NameU32};
const SYSVAR_TYPE SYSVAR_TYPE_STRING = {_FormatCurrent, _ParseString, _Reserved, _NameString};
const SYSVAR_TYPE SYSVAR_TYPE_U64_LIST = {_FormatCurrent, _ParseU64List, _Reserved, _NameU64List};

// Takes effect with the next SYSVAR_ResetAll. Until then values keep going through the table that
// was bound before.
void SYSVAR_SetDeviceServices(const SYSVAR_DEVICE_SERVICES* services) { _device = services; }
const SYSVAR_DEVICE_SERVICES* SYSVAR_GetDeviceServices() { return _device; }

// --- lookup -------------------------------------------------------------------

const SYSVAR_INFO* SYSVAR_GetByIndex(int index) {
  // The table is in id order, so a row's index is also its id. The rest of the code relies on this
  // when it uses row->id as an index into APPVAR_Rows and the stored values; a new row must keep
  // it so.
  return index >= 0 && index < APPVAR_COUNT ? &SYSVAR_Table[index] : nullptr;
}

int SYSVAR_IndexOf(const SYSVAR_INFO* row) {
  return row >= SYSVAR_Table && row < SYSVAR_Table + APPVAR_COUNT ? (int)(row - SYSVAR_Table) : -1;
}

// Accepts a row number or a name in any case. Both "22" and "0x16" find VAR_TIF_SPEED. A number
// outside the table is not an error yet; it goes on to the name search and ends as null there.
const SYSVAR_INFO* SYSVAR_Find(const QString& text) {
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok, 0);
  if (ok && n >= 0 && n < APPVAR_COUNT) return &SYSVAR_Table[n];
  for (const SYSVAR_INFO& r : SYSVAR_Table)
    if (text.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0) return &r;
  return nullptr;
}

int SYSVAR_FindIndex(const QString& text) {
  if (const SYSVAR_INFO* r = SYSVAR_Find(text)) return (int)r->id;
  // Only reached when the current names gave no match. This comparison is case-sensitive, unlike
  // the one in SYSVAR_Find.
  for (const auto& o : _oldNames)
    if (text == QLatin1String(o.oldName)) return SYSVAR_FindIndex(QLatin1String(o.newName));
  return -1;
}

// --- types and named values -----------------------------------------------------

static bool _TypeIs(const SYSVAR_INFO* row, const char* name) {
  return row && row->type && qstricmp(row->type->GetName(), name) == 0;
}
bool SYSVAR_IsStringType(const SYSVAR_INFO* row) { return _TypeIs(row, "string"); }
bool SYSVAR_IsSelectionType(const SYSVAR_INFO* row) { return _TypeIs(row, "string selection"); }
bool SYSVAR_IsU64OrStringListType(const SYSVAR_INFO* row) { return _TypeIs(row, "U64 and string list"); }

int SYSVAR_GetValueSize(const SYSVAR_INFO* row) { return row && _IsWide(row) ? 8 : 4; }

// Names come in the order of the range text, which pairs them by position with
// SYSVAR_GetEnumValues. For the U64 list rows the first two names are SysVarMin and SysVarMax.
// Other types give an empty list.
QStringList SYSVAR_GetEnumNames(const SYSVAR_INFO* row) {
  QStringList names;
  if (!SYSVAR_IsSelectionType(row) && !SYSVAR_IsU64OrStringListType(row)) return names;
  for (const QString& item : QString::fromUtf8(row->rangeText).split(QLatin1Char(',')))
    names << item.section(QLatin1Char('='), 0, 0);
  return names;
}

// Unlike the name list, this one is not limited to selection types: a plain range row gives its
// minimum and maximum, and SYSVAR_GetRangeText builds on that. An item without '=' gives its whole
// text, so that the positions still match those of the names.
static QStringList _ValueParts(const SYSVAR_INFO* row) {
  QStringList parts;
  if (!row || !row->rangeText || !*row->rangeText) return parts;
  for (const QString& item : QString::fromUtf8(row->rangeText).split(QLatin1Char(','))) {
    const int eq = item.indexOf(QLatin1Char('='));
    parts << (eq < 0 ? item : item.mid(eq + 1));
  }
  return parts;
}

QList<I64> SYSVAR_GetEnumValues(const SYSVAR_INFO* row) {
  QList<I64> values;
  // Base 0 reads both "1000" and "0xFFFF". A part that is no number, or does not fit in signed 64
  // bits, becomes 0; values such as 0xFFFFFFFFFFFFFFFF need the U64 version below.
  for (const QString& p : _ValueParts(row)) values << p.toLongLong(nullptr, 0);
  return values;
}

QList<U64> SYSVAR_GetEnumValuesU64(const SYSVAR_INFO* row) {
  QList<U64> values;
  for (const QString& p : _ValueParts(row)) values << p.toULongLong(nullptr, 0);
  return values;
}

// Returns 0 when found and -1 when not, leaving value untouched in the second case. A null value
// pointer is allowed, which turns the call into a plain test whether the name exists.
int SYSVAR_GetEnumValueByName(const SYSVAR_INFO* row, const QString& text, I64* value) {
  const QStringList names = SYSVAR_GetEnumNames(row);
  for (int i = 0; i < names.size(); i++) {
    if (names[i].compare(text, Qt::CaseInsensitive) != 0) continue;
    const QList<I64> values = SYSVAR_GetEnumValues(row);
    if (value) *value = i < values.size() ? values[i] : 0;
    return 0;
  }
  return -1;
}

int SYSVAR_GetEnumValueU64ByName(const SYSVAR_INFO* row, const QString& text, U64* value) {
  const QStringList names = SYSVAR_GetEnumNames(row);
  for (int i = 0; i < names.size(); i++) {
    if (names[i].compare(text, Qt::CaseInsensitive) != 0) continue;
    const QList<U64> values = SYSVAR_GetEnumValuesU64(row);
    if (value) *value = i < values.size() ? values[i] : 0;
    return 0;
  }
  return -1;
}

QString SYSVAR_GetRangeText(const SYSVAR_INFO* row) {
  QList<I64> values = SYSVAR_GetEnumValues(row);
  if (values.isEmpty()) return QString();
  // Sorted because items need not be listed by value. PREF_TIMELINE_WHEEL_MODE lists 0, 3, 1, 4, 2
  // and gives "0 - 4".
  std::sort(values.begin(), values.end());
  return QString::number(values.first()) + QStringLiteral(" - ") + QString::number(values.last());
}

// --- values -------------------------------------------------------------------

I64 SYSVAR_ParseValue(const SYSVAR_INFO* row, const char* text, bool* ok) {
  if (!row || !text) return -1;
  const QString t = QString::fromUtf8(text);
  if (!SYSVAR_IsSelectionType(row)) {
    if (SYSVAR_IsStringType(row)) return -1;
    bool isNumber = false;
    // A plain number is tried before a frequency and before a script constant, so digits are taken
    // as they stand. No range is applied to the result; the caller has to check it.
    const I64 n = t.trimmed().toLongLong(&isNumber, 0);
    if (isNumber) {
      if (ok) *ok = true;
      return n;
    }
    const I32 hz = VXAPI::ParseFrequencyText(text);
    if (hz >= 0) {
      if (ok) *ok = true;
      return hz;
    }
    if (const VXAPI::CONST_INFO* c = VXAPI::GetConst(text, 0)) {
      if (ok) *ok = true;
      return c->value;
    }
    if (ok) *ok = false;
    return 0;
  }
  I64 v = 0;
  if (SYSVAR_GetEnumValueByName(row, t, &v) == 0) {
    if (ok) *ok = true;
    return v;
  }
  const QList<I64> listed = SYSVAR_GetEnumValues(row);
  const int c = VXAPI::FindConst(t, 0);
  // A script constant counts only if its value is one the row offers; otherwise the text may still
  // be read as a number below.
  if (c >= 0 && listed.contains(VXAPI::ConstAt(c)->value)) {
    if (ok) *ok = true;
    return VXAPI::ConstAt(c)->value;
  }
  bool isNumber = false;
  const I64 n = t.trimmed().toLongLong(&isNumber, 0);
  if (isNumber) {
    // A listed value takes precedence over a position. For VAR_HSS_SPEED "5" is the listed value
    // 5, that is "5 Hz", although position 5 holds 20.
    if (listed.contains(n)) {
      if (ok) *ok = true;
      return n;
    }
    const int count = SYSVAR_GetEnumNames(row).size();
    // A number that is not a listed value is taken as a position counted from 0. For VAR_TIF_SPEED
    // "5" is not listed, so it selects the sixth item, "10 kHz", and returns 10000.
    if (n >= 0 && n < count) {
      if (ok) *ok = true;
      return n < listed.size() ? listed[(int)n] : 0;
    }
  }
  if (ok) *ok = false;
  return -1;
}

// False means that the row has no range to check: a U64 row, a string, or a selection whose text
// starts with an item name. For the signed type both outputs hold sign-extended numbers and have
// to be cast before comparing.
bool SYSVAR_GetRange(const SYSVAR_INFO* row, U64* min, U64* max) {
  if (!row || row->type == &SYSVAR_TYPE_U64 || SYSVAR_IsStringType(row)) return false;
  return _ReadRange(row, min, max) == 0;
}

bool SYSVAR_InRange(const SYSVAR_INFO* row, U64 value) {
  U64 mn, mx;
  // A row without a range accepts everything here, so for a selection the answer says nothing
  // about whether the value is listed.
  if (!SYSVAR_GetRange(row, &mn, &mx)) return true;
  bool in;
  // Compared in the row's own width and sign, so the upper half of value does not matter for
  // 4-byte rows. For a trace delay, both 0xFFFFFF06 and its sign-extended form are -250 and in
  // range.
  if (row->type == &SYSVAR_TYPE_I32)
    in = (I32)value >= (I32)mn && (I32)value <= (I32)mx;
  else if (SYSVAR_GetValueSize(row) == 4)
    in = (U32)value >= (U32)mn && (U32)value <= (U32)mx;
  else
    in = value >= mn && value <= mx;
  // Named values may lie outside the limits. For VAR_VECTORTABLE_SIZE the minimum is 1, yet 0 is
  // accepted because "Automatic=0" is listed.
  if (!in && SYSVAR_IsU64OrStringListType(row)) in = SYSVAR_GetEnumValuesU64(row).contains(value);
  return in;
}

// Sets the live value only, so SYSVAR_SavePreferences won't write it. A refused value returns -1
// and changes nothing. Here the full 64 bits are compared, unlike in SYSVAR_InRange: a signed row
// needs a sign-extended value, and a U32 row refuses 0x100000000. Rows without a readable range,
// selections among them, take the value unchecked.
int SYSVAR_SetValue(const SYSVAR_INFO* row, U64 value) {
  if (!row || SYSVAR_IsStringType(row)) return -1;
  U64 mn, mx;
  bool accept = true;
  if (_ReadRange(row, &mn, &mx) == 0) {
    // The signed type's limits are signed numbers; compared unsigned they
    // would refuse every value.
    accept = row->type == &SYSVAR_TYPE_I32 ? (I64)value >= (I64)mn && (I64)value <= (I64)mx
                                            : value >= mn && value <= mx;
    if (!accept && SYSVAR_IsU64OrStringListType(row)) accept = SYSVAR_GetEnumValuesU64(row).contains(value);
  }
  if (!accept) return -1;
  _Set(row, value, false);
  _Mark(row);
  return 0;
}

// Checks only that the row exists and is numeric. The caller answers for the value:
// _ParseSelection comes here after SYSVAR_ParseValue has matched the text to a listed value.
int SYSVAR_SetValueRaw(const SYSVAR_INFO* row, U64 value, bool persist) {
  if (!row || SYSVAR_IsStringType(row)) return -1;
  _Set(row, value, persist);
  _Mark(row);
  return 0;
}

int SYSVAR_SetValueText(const SYSVAR_INFO* row, const char* text, bool persist) {
  if (!row || !row->type || !row->type->Parse || !text) return -1;
  // Marked here for all types, because some parsers, such as those for strings and U64 lists,
  // don't mark the row themselves.
  _Mark(row);
  return row->type->Parse(row, persist ? 1 : 0, text);
}

static QString _TextOf(const SYSVAR_INFO* row, U64 bits) {
  // Item names are at most 63 bytes and numbers at most 20 digits, so these fit without being cut.
  char buf[100];
  const _FMT f = _FormatterOf(row->type);
  if (f && f(row, bits, buf, sizeof buf) == 0) return QString::fromUtf8(buf);
  // Taken when the formatter refuses the value, for example a sampling speed that is not one of
  // the listed ones. The value is then shown as a frequency, from its low 32 bits.
  return QString::fromUtf8(VXAPI::GetFrequencyText((I32)(U32)bits, true));
}

QString SYSVAR_GetValueText(const SYSVAR_INFO* row, I64 value) {
  if (!row || !row->type || !row->type->Format) return QString();
  if (SYSVAR_IsStringType(row)) return APPVAR_GetText((int)row->id).left(99);
  // A value of -1 stands for "the live value". To show -1 itself, as for a signed row, use
  // SYSVAR_FormatValue, which has no such special case. String rows return their live text
  // whatever value is passed.
  return _TextOf(row, value == -1 ? _Current(row) : (U64)value);
}

QString SYSVAR_FormatValue(const SYSVAR_INFO* row, U64 value) {
  if (!row || !row->type || SYSVAR_IsStringType(row)) return QString();
  return _TextOf(row, value);
}

// Returned in the same form as _Current, zero-extended for 4-byte rows, so that
// SYSVAR_DiffersFromDefault can compare the two directly.
U64 SYSVAR_GetDefault(const SYSVAR_INFO* row) {
  if (!row) return 0;
  const I64 d = APPVAR_Rows[row->id].defaultValue;
  return _IsWide(row) ? (U64)d : (U64)(U32)d;
}

bool SYSVAR_DiffersFromDefault(const SYSVAR_INFO* row) {
  if (!row) return false;
  if (SYSVAR_IsStringType(row))
    return APPVAR_GetText((int)row->id) != QString::fromUtf8(APPVAR_Rows[row->id].defaultText);
  return _Current(row) != SYSVAR_GetDefault(row);
}

// Four-byte rows come back zero-extended, so a signed row holding -5 gives 4294967291 and must be
// cast to I32 by the caller. An index outside the table or a string row gives -1.
I64 SYSVAR_GetValueByIndex(int index) {
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(index);
  if (!row || SYSVAR_IsStringType(row)) return -1;
  return (I64)_Current(row);
}

// The persisted copy, not the live value. The two differ after a set without persist.
U64 SYSVAR_GetStoredValue(const SYSVAR_INFO* row) { return row ? _St().values[row->id] : 0; }

QString SYSVAR_GetText(const SYSVAR_INFO* row) {
  return row && SYSVAR_IsStringType(row) ? APPVAR_GetText((int)row->id) : QString();
}

// A flag of 0 is stored as an entry as well and does not remove the row, so finding an id in the
// table is not the same as its flag being set.
void SYSVAR_MarkExplicitlySet(int index, U8 flag) { ExplicitlySetVars.insert(index, flag); }

// --- life cycle ---------------------------------------------------------------

void SYSVAR_ResetAll() {
  // The only place where an installed device table becomes the one in use. From here on, rows the
  // device has a field for are read from and written to it.
  _boundDevice = _device;
  APPVAR_ResetAll();
  _Stored& s = _St();
  for (int i = 0; i < APPVAR_COUNT; i++) {
    // Stored copies are refilled directly, without _Set, so the live values are not written a
    // second time. Preferences loaded earlier are lost here, so SYSVAR_LoadPreferences has to run
    // after the reset.
    s.values[i] = SYSVAR_GetDefault(&SYSVAR_Table[i]);
    s.texts[i] = QString::fromUtf8(APPVAR_Rows[i].defaultText);
  }
  // After this no row counts as explicitly set, until a setter or SYSVAR_LoadPreferences marks it
  // again.
  ExplicitlySetVars.clear();
}

void SYSVAR_SavePreferences() {
  for (int i = SYSVAR_FIRST_PERSISTED; i <= SYSVAR_LAST; i++) {
    const SYSVAR_INFO* row = &SYSVAR_Table[i];
    if (!row->name || SYSVAR_IsStringType(row)) continue;
    // Taken from the persisted copy, so a temporary change made without persist is not written and
    // the earlier setting survives.
    const U64 v = _St().values[i];
    // Eight-byte rows keep all 64 bits; four-byte rows stay 32-bit entries.
    const QVariant value = _IsWide(row) ? QVariant((qlonglong)v) : QVariant((int)(I32)(U32)v);
    CFG_SetValue(_PrefGroups(), QString::fromLatin1(row->name), value);
  }
}

void SYSVAR_LoadPreferences() {
  for (int i = SYSVAR_FIRST_PERSISTED; i <= SYSVAR_LAST; i++) {
    const SYSVAR_INFO* row = &SYSVAR_Table[i];
    if (!row->name || SYSVAR_IsStringType(row)) continue;
    const bool wide = _IsWide(row);
    const U64 d = SYSVAR_GetDefault(row);
    // The default is wrapped in the same kind of number that saving uses, so a missing entry and a
    // saved one go through the same conversion below.
    const QVariant def = wide ? QVariant((qlonglong)d) : QVariant((int)(I32)(U32)d);
    const QVariant got = CFG_GetValue(_PrefGroups(), QString::fromLatin1(row->name), def);
    bool ok = false;
    qlonglong n = got.toLongLong(&ok);
    // An entry that exists but is no number loads as 0, not as the row's default. The default only
    // stands in where CFG_GetValue returns it.
    if (!ok) n = 0;
    const U64 v = wide ? (U64)n : (U64)(I64)(I32)n;
    // Persisted as well as live, so the next save writes the loaded value back instead of the
    // default. No range is checked on the way in.
    _Set(row, v, true);
    _Mark(row);
  }
}

// --- edits by id through the command path -------------------------------------------

static bool _EditVar(int id, I64 value, int command, const QVariantList& options) {
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(id);
  if (!row) return false;
  QString text = SYSVAR_FormatValue(row, (U64)value);
  // String rows have no text for a number, so the plain number is sent for them.
  if (text.isEmpty()) text = QString::number(value);
  QVariantList args;
  // The options are appended one by one after the name and the text, not as a nested list, so
  // their order in the two callers below is the order of the command's arguments.
  args << QString::fromLatin1(row->name) << text << options;
  CMD_Execute(command, args);
  return true;
}

bool APP_EditPreference(int id, I64 value, bool persist, bool echo) {
  // The preference command gets four arguments, with persist before echo; the system-variable
  // command below gets three and has no persist.
  return _EditVar(id, value, CMD_EDIT_PREFERENCE, QVariantList() << persist << echo);
}

bool APP_EditSysVar(int id, I64 value, bool echo) {
  return _EditVar(id, value, CMD_EDIT_SYSVAR, QVariantList() << echo);
}
