// cmd_scriptevents.cpp: the one entry through which the main window runs a
// project-script event function (the state library's).
#include "state/sessioncmds.h"
#include "ui/mainwindow/mainwindow.h"

int CMainWindow::RunScriptEventFunction(int event) { return STATE_RunScriptEvent(event); }
