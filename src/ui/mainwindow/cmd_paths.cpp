// cmd_paths.cpp: the slots of the commands that say where files are found,
// how program symbols are moved and where the console and terminal log.
#include "state/pathcmds.h"
#include "ui/mainwindow/mainwindow.h"

void CMainWindow::OnActionProjectAddSvdFileTriggered() { STATE_AddSvdFile(); }
void CMainWindow::OnActionProjectAddRootPathTriggered() { STATE_AddRootPath(); }
void CMainWindow::OnActionProjectAddSearchPathTriggered() { STATE_AddSearchPath(); }
void CMainWindow::OnActionProjectAddFileAliasTriggered() { STATE_AddFileAlias(); }
void CMainWindow::OnActionProjectAddPathSubstituteTriggered() { STATE_AddPathSubstitute(); }
void CMainWindow::OnActionProjectRelocateSymbolsTriggered() { STATE_RelocateSymbols(); }
void CMainWindow::OnActionProjectSetConsoleLogFileTriggered() { STATE_SetConsoleLogFile(); }
void CMainWindow::OnActionProjectSetTerminalLogFileTriggered() { STATE_SetTerminalLogFile(); }
