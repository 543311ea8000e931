// cmd_modes.cpp: the connect and reset modes: storing a mode and dressing
// the main half of its split button like the mode's action; the commands
// that set them are the state library's (sessioncmds.h).
#include <QAction>
#include <QToolButton>

#include "commands/cmdtable.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "project/sysvar.h"
#include "state/sessioncmds.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/splitbuttons.h"

namespace {

// The button shows what a press would do: the mode action's icon and status
// tip, and its tool tip with the command's shortcut in parentheses.
void _Dress(QToolButton* button, const QAction* mode, const char* command) {
  SPLITBUTTONS_Dress(button, mode, CMD_GetShortcut(CMD_FindByName(QString::fromLatin1(command))));
}

int _StoreMode(int variable, int mode) {
  if (mode < 0 || mode > 2) return 0;
  SYSVAR_SetValue(SYSVAR_GetByIndex(variable), (U64)mode);
  return 1;
}

}  // namespace

int CMainWindow::OnSysVarConnectModeChanged(int mode, I64) {
  if (!_StoreMode(VAR_CONNECT_MODE, mode)) return 0;
  QAction* const actions[3] = {ui.actionDebugDownloadReset, ui.actionDebugAttach, ui.actionDebugAttachHalt};
  _Dress(connectPanel.buttonConnect, actions[mode], "Debug.Start");
  return 1;
}

int CMainWindow::OnSysVarResetModeChanged(int mode, I64) {
  if (!_StoreMode(VAR_RESET_MODE, mode)) return 0;
  QAction* const actions[3] = {ui.actionDebugResetHalt, ui.actionDebugResetBreakAtSymbol, ui.actionDebugResetRun};
  _Dress(resetPanel.buttonReset, actions[mode], "Debug.Reset");
  return 1;
}

void CMainWindow::OnActionDebugSetResetModeTriggered() { STATE_DebugSetResetMode(); }
void CMainWindow::OnActionDebugSetConnectModeTriggered() { STATE_DebugSetConnectMode(); }
