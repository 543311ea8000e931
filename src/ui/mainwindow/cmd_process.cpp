// cmd_process.cpp: the slot of the external-program command.
#include "state/processcmds.h"
#include "ui/mainwindow/mainwindow.h"

void CMainWindow::OnActionProcessExecTriggered() { STATE_ProcessExec(); }
