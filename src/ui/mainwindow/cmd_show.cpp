// cmd_show.cpp: the slots of the Show commands, and a register brought
// into view in the first register window (wincmds_show.cpp).
#include "state/showcmds.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/wincmds.h"

// Hands each Show command straight to a free function and keeps no state here. The slots without a
// parameter pass on neither the window nor the sender, so the STATE_ functions must find out by
// themselves what to show.
void CMainWindow::OnActionShowPtrValueSrcTriggered() { STATE_ShowPtrValueSource(); }
void CMainWindow::OnActionShowPtrValueDasmTriggered() { STATE_ShowPtrValueDisassembly(); }
void CMainWindow::OnActionShowPtrValueDataTriggered() { STATE_ShowPtrValueData(); }
void CMainWindow::OnActionShowDataTriggered() { STATE_ShowData(); }
void CMainWindow::OnActionShowMemoryTriggered() { STATE_ShowMemory(); }
void CMainWindow::OnActionShowMemoryMapTriggered() { STATE_ShowMemoryMap(); }
void CMainWindow::OnActionShowSourceTriggered() { STATE_ShowSource(); }
void CMainWindow::OnActionShowDefinitionTriggered() { STATE_ShowDefinition(); }
void CMainWindow::OnActionShowDeclarationTriggered() { STATE_ShowDeclaration(); }
void CMainWindow::OnActionShowDisassemblyTriggered() { STATE_ShowDisassembly(); }
void CMainWindow::OnActionShowCallGraphTriggered() { STATE_ShowCallGraph(); }

// Unlike the slots above, this one passes the window along, because the register is shown by a
// window-side MWCMD_ function and not by the state library. The name goes on unchecked, so an
// empty or unknown one is left to that function.
void CMainWindow::OnActionShowRegisterTriggered(QString name) { MWCMD_ShowRegister(this, name); }
