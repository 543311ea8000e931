// bpedit.h: the operations on the session's breakpoint store: code
// breakpoints on source lines and addresses, all of them at once, data
// breakpoints and tracepoints as a whole, the vector catch, the decision
// at a conditional hit and the extra actions after a stop, and the queries
// other windows ask. Each updates the store as far as it is its business and
// posts the device jobs; the store refreshes when the device reports.
// Thread rule: GUI thread only.
#pragma once

#include <QString>

#include "core/core_plugin_api.h"
#include "state/bprecord.h"
#include "state/bptracepoint.h"
#include "state/bpwatchpoint.h"

// ---- Code breakpoints ------------------------------------------------------------------
int BP_SetBreakpointOnSrcLoc(const CSrcLoc& loc, BP_STATES state, BP_TYPES type);
int BP_ClearBreakpointOnSrcLoc(const CSrcLoc& loc);
int BP_ClearAllBreakpoints();
int BP_EnableAllBreakpoints();
int BP_DisableAllBreakpoints();
int BP_SetAllBreakpointsType(BP_TYPES type);
int BP_ResendAllBreakpoints();
// A record's properties into the store (by its line or address), then a
// refresh.
void BP_UpdateBreakpoint(const CBreakpoint& bp);
// The source-line breakpoints of the file at and below a line move by delta
// lines, as an edit of the document moved its text.
void BP_ShiftBreakpointLines(const CSrcLoc& at, I32 delta);

// ---- Data breakpoints and tracepoints ------------------------------------------------
int BP_EnableAllWatchpoints();
int BP_DisableAllWatchpoints();
int BP_ResendAllWatchpoints();
int BP_EnableAllTracepoints();
int BP_DisableAllTracepoints();
int BP_ResendAllTracepoints();

// ---- Everything ------------------------------------------------------------------------
// Code breakpoints, data breakpoints, tracepoints and the vector catch.
void BP_ResendAll();
// Clears code breakpoints, data breakpoints and tracepoints.
void BP_ClearEverything();
// The project names a program file (a download follows a connection).
bool BP_HasProgramFile();

// ---- Vector catch ----------------------------------------------------------------------
// The core support's vector-catch query: the entry count for a null record,
// else the entry (mask, name, description). Negative: none.
I32 BP_QueryVectorCatch(U32 index, CORE_VECTOR_CATCH_INFO* info);
U32 BP_GetVectorCatchMask();
// Posts the mask (uncounted) and tells the store's listeners.
int BP_PostWriteVectorCatch(U32 mask);
int BP_ResendVectorCatch();

// ---- Hits ------------------------------------------------------------------------------
// The stop decision for a hit at an address (true: the target stops).
bool BP_DecideHit(U64 address);
// The script function, console text and popup of the breakpoint at the
// address the target stopped at.
void BP_ExecuteExtraActions(U64 address);

// ---- Queries ---------------------------------------------------------------------------
CBreakpoint BP_GetAddrBreakpointInLine(const CSrcLoc& loc);
bool BP_HasBreakpointAtSrcLoc(const CSrcLoc& loc, BP_STATES state, BP_TYPES type);
bool BP_HasBreakpointAtAddr(U64 address, BP_STATES state, BP_TYPES type);
QWatchpoints BP_GetWatchpointsAtAddr(U64 address);
TP BP_GetTracepointAtAddr(U64 address);
CWatchpoint BP_FirstWatchpoint(const QWatchpoints& list);
