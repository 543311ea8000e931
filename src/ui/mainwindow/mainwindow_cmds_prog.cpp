// mainwindow_cmds_prog.cpp: the main window's commands on the program file,
// the project settings, the breakpoint lists and the views: Elf.*,
// Project.SetBPType, Project.DisableSessionSave, Project.SetTracePortWidth,
// OS.AddContextSwitchSymbol, Break.ClearAll and its
// siblings, Trace.ClearAllPoints, Trace.Reset and the Show commands of the
// source, disassembly, trace and find-results views.
#include <QMutexLocker>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/data/image.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "script/vxconst.h"
#include "state/bpcmds.h"
#include "state/bpedit.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/timeline/tlsources.h"

namespace {

enum {
  CMD_ELF_GET_BASE_ADDR = 258,
  CMD_ELF_GET_FILE_CLASS = 259,
  CMD_ELF_GET_ENTRY_POINT_PC = 260,
  CMD_ELF_GET_ENTRY_FUNC_PC = 261,
  CMD_ELF_GET_ENDIANESS = 263,
  CMD_ELF_SET_CONFIG = 264,
  CMD_ELF_PRINT_SECTION_INFO = 265,
};

// A number with its base taken from the prefix (0x hexadecimal, a leading 0
// octal, else decimal); false for anything else, a sign included.
bool _ParseU64(const QString& text, U64* out) {
  bool ok = false;
  const U64 v = text.trimmed().toULongLong(&ok, 0);
  if (ok && out) *out = v;
  return ok;
}

bool _ParseU32(const QString& text, U32* out) {
  U64 v = 0;
  if (!_ParseU64(text, &v) || v > 0xFFFFFFFFull) return false;
  if (out) *out = (U32)v;
  return true;
}

// The lowest start address among the program file's loaded segments that
// have a size; -1 when there is none.
U64 _LowestSegmentAddr() {
  QMutexLocker lock(&ProgramInfoMutex);
  U64 low = ~0ull;
  if (!CurElfFile) return low;
  const U32 n = ELFAPI_GetLoadedSegmentCount();
  for (U32 i = 0; i < n; i++) {
    const ELF_LOADED_SEGMENT* s = ELFAPI_GetLoadedSegment(i);
    if (s && s->memSize && s->vaddr < low) low = s->vaddr;
  }
  return low;
}

}  // namespace

// ---- program-information queries -------------------------------------------------------------

void CMainWindow::OnActionElfGetBaseAddrTriggered() {
  const I32 id = CMD_ELF_GET_BASE_ADDR;
  if (!CMD_CheckNumArgs(id)) return;
  U64 base = _LowestSegmentAddr();
  if (base == ~0ull) base = ELF_GetLowestLoadAddr();
  CMD_SetResult(id, (I64)base);
}

void CMainWindow::OnActionElfGetFileClassTriggered() {
  const I32 id = CMD_ELF_GET_FILE_CLASS;
  if (!CMD_CheckNumArgs(id)) return;
  QMutexLocker lock(&ProgramInfoMutex);
  CMD_SetResult(id, CurElfFile ? ELFAPI_GetFileClass(CurElfFile) : 0);
}

void CMainWindow::OnActionElfGetEntryPointPCTriggered() {
  const I32 id = CMD_ELF_GET_ENTRY_POINT_PC;
  if (!CMD_CheckNumArgs(id)) return;
  CMD_SetResult(id, (I64)ELF_GetEntryPoint());
}

void CMainWindow::OnActionElfGetEntryFuncPCTriggered() {
  const I32 id = CMD_ELF_GET_ENTRY_FUNC_PC;
  if (!CMD_CheckNumArgs(id)) return;
  QMutexLocker lock(&ProgramInfoMutex);
  const ELF_SYM_HANDLE main = ELFAPI_GetMainFuncHandle();
  const U64 start = main ? ELF_GetSymAddrRange(main).start : ~0ull;
  CMD_SetResult(id, (I64)start);
}

void CMainWindow::OnActionElfGetEndianessTriggered() {
  const I32 id = CMD_ELF_GET_ENDIANESS;
  if (!CMD_CheckNumArgs(id)) return;
  CMD_SetResult(id, ELF_GetByteOrder() == 1 ? 1 : 0);
}

// Not validated: a text that is no number gives 0.
void CMainWindow::OnActionElfSetConfigTriggered() {
  const I32 id = CMD_ELF_SET_CONFIG;
  if (!CMD_CheckNumArgs(id)) return;
  U32 flags = 0;
  if (!_ParseU32(CMD_GetSingleArg(id), &flags)) flags = 0;
  ELFAPI_ConfigFlags = flags;
}

void CMainWindow::OnActionElfPrintSectionInfoTriggered() {
  const I32 id = CMD_ELF_PRINT_SECTION_INFO;
  if (!CMD_CheckNumArgs(id)) return;
  const QString arg = CMD_GetSingleArg(id);
  U32 column = 0;
  if (!_ParseU32(arg, &column)) {
    CMD_SetError(id, CMDFRAME_Message(_MSG_INVALID_PARAMETER), arg);
    return;
  }
  PrintDataSections(column == 0);
}

void CMainWindow::OnActionOSAddContextSwitchSymbolTriggered() {
  const I32 id = CMD_OS_ADD_CONTEXT_SWITCH_SYMBOL;
  if (!CMD_CheckNumArgs(id)) return;
  TL_ContextSwitchSymbols.append(CMD_GetSingleArg(id));
}

// ---- project settings -------------------------------------------------------------------------

void CMainWindow::OnActionProjectSetBPTypeTriggered() {
  const I32 id = CMD_PROJECT_SET_BPTYPE;
  if (!CMD_CheckNumArgs(id)) return;
  const I64 value = VXAPI::ParseValue(CMD_GetSingleArg(id));
  if (value < 0) {
    CMD_SetError(id, CMDFRAME_Message(_MSG_INVALID_PARAMETER));
    return;
  }
  APPVAR_Set(VAR_BREAKPOINT_TYPE, (I32)value);
  OnSysVarChanged(VAR_BREAKPOINT_TYPE, value);
}

void CMainWindow::OnActionProjectDisableSessionSaveTriggered() {
  const I32 id = CMD_PROJECT_DISABLE_SESSION_SAVE;
  if (!CMD_CheckNumArgs(id)) return;
  const U32 flags = (U32)VXAPI::ParseValue(CMD_GetSingleArg(id));
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(PREF_SESSION_SAVE_FLAGS);
  if (!row || SYSVAR_IsStringType(row)) return;
  SYSVAR_SetValueRaw(row, flags, false);
  SYSVAR_MarkExplicitlySet(PREF_SESSION_SAVE_FLAGS, 1);
}

void CMainWindow::OnActionProjectSetTracePortWidthTriggered() {
  const I32 id = CMD_PROJECT_SET_TRACE_PORT_WIDTH;
  if (!CMD_CheckNumArgs(id)) return;
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(VAR_TRACE_PORT_WIDTH);
  const QString name = row ? QString::fromUtf8(row->name) : QStringLiteral("VAR_TRACE_PORT_WIDTH");
  CMD_SetArgsFromVariants(CMD_EDIT_SYSVAR, {name, CMD_GetSingleArg(id)});
  CMD_SetError(CMD_EDIT_SYSVAR, QString(), QString());
  OnActionEditSysVarTriggered();
  // Edit.SysVar records a refused width on itself; the caller of this
  // command must see it too, not a success.
  const QString error = CMD_GetError(CMD_EDIT_SYSVAR);
  if (!error.isEmpty()) CMD_SetError(id, error);
  CMD_SetResult(id, CMD_GetResult(CMD_EDIT_SYSVAR));
}

// ---- breakpoints and tracepoints --------------------------------------------------------------

void CMainWindow::OnActionBreakClearAllTriggered() { STATE_BreakClearAll(); }
void CMainWindow::OnActionBreakClearAllOnDataTriggered() { STATE_BreakClearAllOnData(); }
void CMainWindow::OnActionBreakEnableAllTriggered() { STATE_BreakEnableAll(); }
void CMainWindow::OnActionBreakDisableAllTriggered() { STATE_BreakDisableAll(); }

// The single argument's fetch records a wrong count itself.
void CMainWindow::OnActionBreakSetVectorCatchTriggered() {
  const I32 id = CMD_BREAK_SET_VECTOR_CATCH;
  QString error;
  const QString arg = CMD_GetSingleArg(id, &error);
  if (!error.isEmpty()) return;
  U32 mask = 0;
  if (!_ParseU32(arg, &mask)) {
    CMD_SetError(id, CMDFRAME_Message(_MSG_INVALID_PARAMETER));
    return;
  }
  BP_PostWriteVectorCatch(mask);
}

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
  if (!_ParseU32(arg, &line)) {
    CMD_SetError(id, CMDFRAME_Message(_MSG_NOT_A_NUMBER), STR_QuoteIfSpaces(arg));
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
  if (!_ParseU64(arg, &position)) {
    CMD_SetError(id, CMDFRAME_Message(_MSG_NOT_A_NUMBER), STR_QuoteIfSpaces(arg));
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
