// bpcmds.h: the work of the breakpoint, data-breakpoint and tracepoint
// commands over the session's breakpoint store. Each reads the arguments
// the command layer holds for its command and records the error or result
// there; the main window's slots, the console, project scripts and the
// automation socket reach the same function, whether or not the
// breakpoint window exists.
// Thread rule: GUI thread only.
#pragma once

// ---- code breakpoints by address ----------------------------------------------------
void STATE_BreakSet();
void STATE_BreakSetEx();
void STATE_BreakClear();
void STATE_BreakEnable();
void STATE_BreakDisable();

// ---- code breakpoints by source location -------------------------------------------
void STATE_BreakSetOnSrc();
void STATE_BreakSetOnSrcEx();
void STATE_BreakEnableOnSrc();
void STATE_BreakDisableOnSrc();
void STATE_BreakClearOnSrc();
void STATE_BreakSetType();

// The vector catch mask (a number); the single argument's fetch records a
// wrong count itself.
void STATE_BreakSetVectorCatch();

// ---- data breakpoints ------------------------------------------------------------------
// Set, clear, enable or disable by the command id (the data and the symbol
// forms alike).
void STATE_BreakOnData(int id);
void STATE_BreakEditOnData();
void STATE_BreakEditOnSymbol();

// ---- breakpoint properties -----------------------------------------------------------
void STATE_BreakEdit();
void STATE_BreakSetCommand();
void STATE_BreakSetCommandOnAddr();

// ---- tracepoints -----------------------------------------------------------------------
void STATE_TraceSetPoint();
void STATE_TraceClearPoint();
void STATE_TraceEnablePoint();
void STATE_TraceDisablePoint();

// ---- all at once -----------------------------------------------------------------------
void STATE_BreakClearAll();
void STATE_BreakClearAllOnData();
void STATE_BreakEnableAll();
void STATE_BreakDisableAll();
void STATE_TraceClearAllPoints();
