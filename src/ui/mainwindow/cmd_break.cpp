// cmd_break.cpp: the main window's slots of the commands on code
// breakpoints, data breakpoints, breakpoint properties and tracepoints. The
// work is the session state's (state/bpcmds.h), over the breakpoint store.
#include "foundation/app/cmdids.h"
#include "state/bpcmds.h"
#include "ui/mainwindow/mainwindow.h"

// ---- code breakpoints by address ----------------------------------------------------

void CMainWindow::OnActionBreakSetTriggered() { STATE_BreakSet(); }
// No argument is passed and no result is looked at, so the state function must find what the
// command works on by itself and deal with its own failures.
void CMainWindow::OnActionBreakSetExTriggered() { STATE_BreakSetEx(); }
void CMainWindow::OnActionBreakClearTriggered() { STATE_BreakClear(); }
void CMainWindow::OnActionBreakEnableTriggered() { STATE_BreakEnable(); }
void CMainWindow::OnActionBreakDisableTriggered() { STATE_BreakDisable(); }

// ---- code breakpoints by source location -------------------------------------------

void CMainWindow::OnActionBreakSetOnSrcTriggered() { STATE_BreakSetOnSrc(); }
void CMainWindow::OnActionBreakSetOnSrcExTriggered() { STATE_BreakSetOnSrcEx(); }
// The source-location forms have entry points of their own, so a change to the call in an address
// slot above leaves these slots as they are.
void CMainWindow::OnActionBreakEnableOnSrcTriggered() { STATE_BreakEnableOnSrc(); }
void CMainWindow::OnActionBreakDisableOnSrcTriggered() { STATE_BreakDisableOnSrc(); }
void CMainWindow::OnActionBreakClearOnSrcTriggered() { STATE_BreakClearOnSrc(); }
void CMainWindow::OnActionBreakSetTypeTriggered() { STATE_BreakSetType(); }

// ---- data breakpoints ------------------------------------------------------------------

void CMainWindow::OnActionBreakSetOnData(int id) { STATE_BreakOnData(id); }
// Set, clear, enable and disable share one state function, and the command id alone tells it which
// was triggered. A wrong id would still compile: with CMD_BREAK_CLEAR_ON_DATA here, the set action
// would ask for a clear.
void CMainWindow::OnActionBreakSetOnDataTriggered() { STATE_BreakOnData(CMD_BREAK_SET_ON_DATA); }
void CMainWindow::OnActionBreakClearOnDataTriggered() { STATE_BreakOnData(CMD_BREAK_CLEAR_ON_DATA); }
void CMainWindow::OnActionBreakEnableOnDataTriggered() { STATE_BreakOnData(CMD_BREAK_ENABLE_ON_DATA); }
void CMainWindow::OnActionBreakDisableOnDataTriggered() { STATE_BreakOnData(CMD_BREAK_DISABLE_ON_DATA); }
// The symbol forms enter the same function as the data forms, so the id carries both the operation
// and the kind of target.
void CMainWindow::OnActionBreakSetOnSymbolTriggered() { STATE_BreakOnData(CMD_BREAK_SET_ON_SYMBOL); }
void CMainWindow::OnActionBreakClearOnSymbolTriggered() { STATE_BreakOnData(CMD_BREAK_CLEAR_ON_SYMBOL); }
void CMainWindow::OnActionBreakEnableOnSymbolTriggered() { STATE_BreakOnData(CMD_BREAK_ENABLE_ON_SYMBOL); }
void CMainWindow::OnActionBreakDisableOnSymbolTriggered() { STATE_BreakOnData(CMD_BREAK_DISABLE_ON_SYMBOL); }
// Editing passes no id: here the choice of function separates data from symbol.
void CMainWindow::OnActionBreakEditOnDataTriggered() { STATE_BreakEditOnData(); }
void CMainWindow::OnActionBreakEditOnSymbolTriggered() { STATE_BreakEditOnSymbol(); }

// ---- breakpoint properties -----------------------------------------------------------

void CMainWindow::OnActionBreakEditTriggered() { STATE_BreakEdit(); }
void CMainWindow::OnActionBreakSetCommandTriggered() { STATE_BreakSetCommand(); }
// The address form is a separate call, not a flag on the one above, and the slot hands over no
// address.
void CMainWindow::OnActionBreakSetCommandOnAddrTriggered() { STATE_BreakSetCommandOnAddr(); }

// ---- tracepoints -----------------------------------------------------------------------

void CMainWindow::OnActionTraceSetPointTriggered() { STATE_TraceSetPoint(); }
// Unlike the data breakpoint slots, each tracepoint operation has its own function, so there is no
// id to keep in step.
void CMainWindow::OnActionTraceClearPointTriggered() { STATE_TraceClearPoint(); }
void CMainWindow::OnActionTraceEnablePointTriggered() { STATE_TraceEnablePoint(); }
void CMainWindow::OnActionTraceDisablePointTriggered() { STATE_TraceDisablePoint(); }
