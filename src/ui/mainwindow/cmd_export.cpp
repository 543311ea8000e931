// cmd_export.cpp: the slots of the export commands.
#include "state/exportcmds.h"
#include "ui/mainwindow/mainwindow.h"

// CSV and plain profile exports differ by the function called. Neither slot passes a path or
// format, so the state functions must obtain what they need themselves.
void CMainWindow::OnActionExportCodeProfileCSVTriggered() { STATE_ExportCodeProfileCSV(); }
void CMainWindow::OnActionExportCodeProfileTriggered() { STATE_ExportCodeProfile(); }
void CMainWindow::OnActionExportTraceTriggered() { STATE_ExportTrace(); }
void CMainWindow::OnActionExportPowerGraphsTriggered() { STATE_ExportPowerGraphs(); }
void CMainWindow::OnActionExportDataGraphsTriggered() { STATE_ExportDataGraphs(); }
void CMainWindow::OnActionExportDasmTriggered() { STATE_ExportDisassembly(); }
