// cmd_plugins.cpp: the slots of the commands that name a project's plug-ins.
#include "state/plugincmds.h"
#include "ui/mainwindow/mainwindow.h"

void CMainWindow::OnActionProjectSetOSPluginTriggered() { STATE_ProjectSetOSPlugin(); }
void CMainWindow::OnActionProjectSetCorePluginTriggered() { STATE_ProjectSetCorePlugin(); }
void CMainWindow::OnActionProjectSetDasmPluginTriggered() { STATE_ProjectSetDasmPlugin(); }
void CMainWindow::OnActionProjectSetSmartViewPluginTriggered() { STATE_ProjectSetSmartViewPlugin(); }
