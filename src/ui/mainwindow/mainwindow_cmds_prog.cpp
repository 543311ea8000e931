// mainwindow_cmds_prog.cpp: the main window's commands on the program file,
// the project settings, the breakpoint lists and the views: Elf.*,
// Project.SetBPType, Project.DisableSessionSave, Project.SetTracePortWidth
// and the breakpoint-list commands, whose work is the state library's
// (elfcmds.h, sysvarcmds.h, bpcmds.h); OS.AddContextSwitchSymbol,
// Trace.Reset and the Show commands of the source, disassembly, trace and
// find-results views.
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgids.h"
#include "foundation/text/str.h"
#include "state/bpcmds.h"
#include "state/bpedit.h"
#include "state/elfcmds.h"
#include "state/sysvarcmds.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/timeline/tlsources.h"

// ---- program-information queries -------------------------------------------------------------

void CMainWindow::OnActionElfGetBaseAddrTriggered() { STATE_ElfGetBaseAddr(); }
void CMainWindow::OnActionElfGetFileClassTriggered() { STATE_ElfGetFileClass(); }
void CMainWindow::OnActionElfGetEntryPointPCTriggered() { STATE_ElfGetEntryPointPC(); }
void CMainWindow::OnActionElfGetEntryFuncPCTriggered() { STATE_ElfGetEntryFuncPC(); }
void CMainWindow::OnActionElfGetEndianessTriggered() { STATE_ElfGetEndianess(); }
void CMainWindow::OnActionElfSetConfigTriggered() { STATE_ElfSetConfig(); }
void CMainWindow::OnActionElfPrintSectionInfoTriggered() { STATE_ElfPrintSectionInfo(); }

void CMainWindow::OnActionOSAddContextSwitchSymbolTriggered() {
  const I32 id = CMD_OS_ADD_CONTEXT_SWITCH_SYMBOL;
  if (!CMD_CheckNumArgs(id)) return;
  TL_ContextSwitchSymbols.append(CMD_GetSingleArg(id));
}

// ---- project settings -------------------------------------------------------------------------

void CMainWindow::OnActionProjectSetBPTypeTriggered() { STATE_ProjectSetBPType(); }
void CMainWindow::OnActionProjectDisableSessionSaveTriggered() { STATE_ProjectDisableSessionSave(); }
void CMainWindow::OnActionProjectSetTracePortWidthTriggered() { STATE_ProjectSetTracePortWidth(); }

// ---- breakpoints and tracepoints --------------------------------------------------------------

void CMainWindow::OnActionBreakClearAllTriggered() { STATE_BreakClearAll(); }
void CMainWindow::OnActionBreakClearAllOnDataTriggered() { STATE_BreakClearAllOnData(); }
void CMainWindow::OnActionBreakEnableAllTriggered() { STATE_BreakEnableAll(); }
void CMainWindow::OnActionBreakDisableAllTriggered() { STATE_BreakDisableAll(); }

void CMainWindow::OnActionBreakSetVectorCatchTriggered() { STATE_BreakSetVectorCatch(); }
void CMainWindow::OnActionTraceClearAllPointsTriggered() { STATE_TraceClearAllPoints(); }

void CMainWindow::OnActionTraceResetTriggered() {
  if (!CMD_CheckNumArgs(CMD_TRACE_RESET)) return;
  ResetInstTrace();
}

// ---- views ------------------------------------------------------------------------------------

void CMainWindow::OnActionShowLineTriggered() {
  const I32 id = CMD_SHOW_LINE;
  if (!CMD_CheckNumArgs(id)) return;
  const QString arg = CMD_GetSingleArg(id);
  U32 line = 0;
  if (!CMDFRAME_U32(arg, &line)) {
    CMD_SetError(id, CMDFRAME_Message(MSG_NOT_A_NUMBER), STR_QuoteIfSpaces(arg));
    return;
  }
  CSourceWindow* source = qobject_cast<CSourceWindow*>(sourceWindow);
  MW_SOURCE_STATE src;
  if (!MW_ReadSourceState(source, &src)) return;
  if (src.currentFileNo == -1 || src.currentFileNo == 0) return;
  if (line == 0) line = 1;
  // Compared unsigned: a line of 2^31 or more must not wrap to a negative one.
  if (src.currentLineCount > 0 && line > (U32)src.currentLineCount) line = (U32)src.currentLineCount;
  source->SelectSrcLoc(CSrcLoc((U32)src.currentFileNo, line, 0), 0, false);
}

void CMainWindow::OnActionShowInstTraceTriggered() {
  const I32 id = CMD_SHOW_INST_TRACE;
  if (!CMD_CheckNumArgs(id)) return;
  const QString arg = CMD_GetSingleArg(id);
  U64 position = 0;
  if (!CMDFRAME_U64(arg, &position)) {
    CMD_SetError(id, CMDFRAME_Message(MSG_NOT_A_NUMBER), STR_QuoteIfSpaces(arg));
    return;
  }
  if (CWindow* trace = EnsureWindow(MWK_INST_TRACE)) ShowDebugWindow(trace, false);
  emit BacktraceSelected((I64)position);
}

static void _ShowResult(CMainWindow* w, I32 id, int direction) {
  if (!CMD_CheckNumArgs(id)) return;
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  if (calls.showNextResult && w->findResultsWindow) calls.showNextResult(w->findResultsWindow, direction);
}

void CMainWindow::OnActionShowNextResultTriggered() { _ShowResult(this, CMD_SHOW_NEXT_RESULT, 1); }
void CMainWindow::OnActionShowPrevResultTriggered() { _ShowResult(this, CMD_SHOW_PREV_RESULT, -1); }

void CMainWindow::OnActionShowPCTriggered() {
  if (!CMD_CheckNumArgs(CMD_SHOW_PC)) return;
  if (!EnsureWindow(MWK_DISASSEMBLY)) return;
  ShowDebugWindow(disassemblyWindow, false);
  if (CDisassemblyWindow* dasm = qobject_cast<CDisassemblyWindow*>(disassemblyWindow)) dasm->ShowPC();
}

void CMainWindow::OnActionShowPCLineTriggered() {
  if (!CMD_CheckNumArgs(CMD_SHOW_PCLINE)) return;
  if (CSourceWindow* source = qobject_cast<CSourceWindow*>(sourceWindow)) source->SelectPcLine();
}
