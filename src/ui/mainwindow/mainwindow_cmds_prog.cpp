// mainwindow_cmds_prog.cpp: the main window's commands on the program file,
// the project settings, the breakpoint lists and the views: Elf.*,
// Project.SetBPType, Project.DisableSessionSave, Project.SetTracePortWidth
// and the breakpoint-list commands, whose work is the state library's
// (elfcmds.h, sysvarcmds.h, bpcmds.h), OS.AddContextSwitchSymbol and
// Trace.Reset (recordingcmds.h); the Show commands of the source,
// disassembly, trace and find-results views (wincmds_show.cpp).
#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "state/bpcmds.h"
#include "state/bpedit.h"
#include "state/elfcmds.h"
#include "state/recordingcmds.h"
#include "state/sysvarcmds.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_peers.h"
#include "ui/mainwindow/wincmds.h"

// ---- program-information queries -------------------------------------------------------------

void CMainWindow::OnActionElfGetBaseAddrTriggered() { STATE_ElfGetBaseAddr(); }
// The slots in this group take no parameters and hand none on. Whatever arguments the command was
// given have to be read inside the STATE_ function, and so does the reporting of a result or an
// error; a change in behaviour belongs there, not in the slot.
void CMainWindow::OnActionElfGetFileClassTriggered() { STATE_ElfGetFileClass(); }
void CMainWindow::OnActionElfGetEntryPointPCTriggered() { STATE_ElfGetEntryPointPC(); }
void CMainWindow::OnActionElfGetEntryFuncPCTriggered() { STATE_ElfGetEntryFuncPC(); }
void CMainWindow::OnActionElfGetEndianessTriggered() { STATE_ElfGetEndianess(); }
void CMainWindow::OnActionElfSetConfigTriggered() { STATE_ElfSetConfig(); }
void CMainWindow::OnActionElfPrintSectionInfoTriggered() { STATE_ElfPrintSectionInfo(); }

void CMainWindow::OnActionOSAddContextSwitchSymbolTriggered() { STATE_OSAddContextSwitchSymbol(); }

// ---- project settings -------------------------------------------------------------------------

void CMainWindow::OnActionProjectSetBPTypeTriggered() { STATE_ProjectSetBPType(); }
void CMainWindow::OnActionProjectDisableSessionSaveTriggered() { STATE_ProjectDisableSessionSave(); }
void CMainWindow::OnActionProjectSetTracePortWidthTriggered() { STATE_ProjectSetTracePortWidth(); }

// ---- breakpoints and tracepoints --------------------------------------------------------------

void CMainWindow::OnActionBreakClearAllTriggered() { STATE_BreakClearAll(); }
// Clearing, enabling and disabling are plain forwards too: the main window keeps no copy of the
// breakpoint lists, so there is nothing to bring up to date here after the call.
void CMainWindow::OnActionBreakClearAllOnDataTriggered() { STATE_BreakClearAllOnData(); }
void CMainWindow::OnActionBreakEnableAllTriggered() { STATE_BreakEnableAll(); }
void CMainWindow::OnActionBreakDisableAllTriggered() { STATE_BreakDisableAll(); }

void CMainWindow::OnActionBreakSetVectorCatchTriggered() { STATE_BreakSetVectorCatch(); }
void CMainWindow::OnActionTraceClearAllPointsTriggered() { STATE_TraceClearAllPoints(); }

void CMainWindow::OnActionTraceResetTriggered() { STATE_TraceReset(); }

// ---- views ------------------------------------------------------------------------------------

void CMainWindow::OnActionShowLineTriggered() { MWCMD_ShowLine(this); }
void CMainWindow::OnActionShowInstTraceTriggered() { MWCMD_ShowInstTrace(this); }

// Steps through the find results for both Show commands. The id serves only the argument check,
// and a wrong count leaves the view where it is. The current position is not kept here: each call
// passes just the window and a direction.
static void _ShowResult(CMainWindow* w, I32 id, int direction) {
  if (!CMD_CheckNumArgs(id)) return;
  MW_ShowNextResult(w->findResultsWindow, direction);
}

// A direction of 1 moves forward and -1 moves back. Both slots must pass their own command id,
// since the argument check is made against the command that id names.
void CMainWindow::OnActionShowNextResultTriggered() { _ShowResult(this, CMD_SHOW_NEXT_RESULT, 1); }
void CMainWindow::OnActionShowPrevResultTriggered() { _ShowResult(this, CMD_SHOW_PREV_RESULT, -1); }
// The two program counter commands need the main window to reach its views, so they pass it along,
// unlike the STATE_ forwards above.
void CMainWindow::OnActionShowPCTriggered() { MWCMD_ShowPC(this); }
void CMainWindow::OnActionShowPCLineTriggered() { MWCMD_ShowPCLine(this); }
