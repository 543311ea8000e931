// wincmds_show.cpp: the Show commands that bring a view to a place: a
// register in the first register window, a line of the current source
// document, a position of the instruction trace, the PC in the disassembly
// and the PC's line in the source window.
#include <QTreeView>

#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgids.h"
#include "foundation/text/str.h"
#include "ui/framework/modelview.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/mainwindow/wincmds.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourcewindow.h"

void MWCMD_ShowRegister(CMainWindow* w, const QString& name) {
  if (name.isEmpty()) return;
  CModelViewWindow* view = qobject_cast<CModelViewWindow*>(w->registerWindows.value(0));
  if (!view) return;
  const QModelIndex source = view->FindItem(name, Qt::CaseInsensitive);
  const QModelIndex index = view->MapFromSource(source);
  if (!index.isValid()) return;
  w->ShowDebugWindow(view, false);
  if (view->view) {
    view->view->expand(index);
    view->view->scrollTo(index);
  }
  view->SelectItem(index);
}

void MWCMD_ShowLine(CMainWindow* w) {
  const I32 id = CMD_SHOW_LINE;
  if (!CMD_CheckNumArgs(id)) return;
  U64 number = 0;
  if (!CMDFRAME_NumberArg(id, 0xFFFFFFFFull, &number)) return;
  U32 line = (U32)number;
  CSourceWindow* source = qobject_cast<CSourceWindow*>(w->sourceWindow);
  MW_SOURCE_STATE src;
  if (!MW_ReadSourceState(source, &src)) return;
  if (src.currentFileNo == -1 || src.currentFileNo == 0) return;
  if (line == 0) line = 1;
  // Compared unsigned: a line of 2^31 or more must not wrap to a negative one.
  if (src.currentLineCount > 0 && line > (U32)src.currentLineCount) line = (U32)src.currentLineCount;
  source->SelectSrcLoc(CSrcLoc((U32)src.currentFileNo, line, 0), 0, false);
}

void MWCMD_ShowInstTrace(CMainWindow* w) {
  const I32 id = CMD_SHOW_INST_TRACE;
  if (!CMD_CheckNumArgs(id)) return;
  U64 position = 0;
  if (!CMDFRAME_NumberArg(id, ~0ull, &position)) return;
  if (CWindow* trace = w->EnsureWindow(MWK_INST_TRACE)) w->ShowDebugWindow(trace, false);
  emit w->BacktraceSelected((I64)position);
}

void MWCMD_ShowPC(CMainWindow* w) {
  if (!CMD_CheckNumArgs(CMD_SHOW_PC)) return;
  if (!w->EnsureWindow(MWK_DISASSEMBLY)) return;
  w->ShowDebugWindow(w->disassemblyWindow, false);
  if (CDisassemblyWindow* dasm = qobject_cast<CDisassemblyWindow*>(w->disassemblyWindow)) dasm->ShowPC();
}

void MWCMD_ShowPCLine(CMainWindow* w) {
  if (!CMD_CheckNumArgs(CMD_SHOW_PCLINE)) return;
  if (CSourceWindow* source = qobject_cast<CSourceWindow*>(w->sourceWindow)) source->SelectPcLine();
}
