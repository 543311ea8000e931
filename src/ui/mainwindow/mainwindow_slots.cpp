// mainwindow_slots.cpp: the main window's slots that only forward, and File.Exit.
#include <QAbstractScrollArea>
#include <QAction>
#include <QCloseEvent>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "foundation/files/vxfile.h"
#include "proginfo/proginfo.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/wincmds.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/helpers.h"

namespace {


}  // namespace

// Closing decides whether the program ends.
void CMainWindow::OnActionFileExitTriggered() { MWCMD_FileExit(this); }

// The split buttons' halves send no action; their commands are fixed.

// ---- forwarding slots -----------------------------------------------------------------

static void _ExportDialog(CWindow* window) {
  if (window) window->ExportDialog();
}
void CMainWindow::OnActionExportTraceDialogTriggered() { _ExportDialog(EnsureWindow(MWK_INST_TRACE)); }
void CMainWindow::OnActionExportCodeProfileDialogTriggered() { _ExportDialog(EnsureWindow(MWK_CODE_PROFILE)); }
// The sample tables: the file is asked for and the export command writes
// it, so the menu entry reports what the command does (and a script sees
// the same outcome).
static void _ExportSamplesDialog(CMainWindow* mw, CWindow* window, I32 cmd, const char* what) {
  if (!window) return;
  const QString filter = VxFile::GetCsvFileFilter() + QStringLiteral(";;") + VxFile::GetAllFilesFilter();
  const QString caption = QStringLiteral("Export %1 as CSV").arg(QLatin1String(what));
  const QString path = GUI_GetSaveFileName(mw, mw, caption, window->GetDefaultExportPath(), filter, false);
  if (path.isEmpty()) return;
  CMD_SetArgsFromVariants(cmd, {path});
  CMD_Trigger(cmd);
}
void CMainWindow::OnActionExportPowerGraphsDialogTriggered() {
  _ExportSamplesDialog(this, EnsureWindow(MWK_POWER_SAMPLING), CMD_EXPORT_POWER_GRAPHS, "Power Graphs");
}
void CMainWindow::OnActionExportDataGraphsDialogTriggered() {
  _ExportSamplesDialog(this, EnsureWindow(MWK_DATA_SAMPLING), CMD_EXPORT_DATA_GRAPHS, "Data Graphs");
}
void CMainWindow::OnActionExportDasmDialogTriggered() { _ExportDialog(EnsureWindow(MWK_DISASSEMBLY)); }

void CMainWindow::OnBacktraceSelectionChanged(I64 frame) { CWindow::OnBacktraceSelectionChanged(frame); }
void CMainWindow::OnRunToSymbolDone(U64 pc) { CWindow::OnRunToSymbolDone(pc); }

// The code windows' cursor rows take the backtrace colour, or give it back:
// every debug window paints again, its scrolled views included.
void CMainWindow::OnBacktraceModeChanged(bool) {
  for (CWindow* w : windows) {
    if (!w) continue;
    w->update();
    for (QAbstractScrollArea* a : w->findChildren<QAbstractScrollArea*>()) a->viewport()->update();
  }
}

// ---- slots whose work is not in this build: nothing happens -------------------------------

// A source file of the program was found under another path: the program
// information and the source files window take the new path.
void CMainWindow::OnSrcFileLocated(QString path, QString located) {
  ELF_SetFileAlias(path, located);
  if (!path.isEmpty() && !located.isEmpty())
    if (const auto replace = MW_GetWindowCalls().sourceFileLocated) replace(path, located);
}
void CMainWindow::OnActionNewMemoryWindowTriggered() { MWCMD_ShowWindowNamed(QStringLiteral("Memory")); }
void CMainWindow::OnActionNewRegisterWindowTriggered() { MWCMD_ShowWindowNamed(QStringLiteral("Registers")); }
void CMainWindow::OnActionNewWatchWindowTriggered() { MWCMD_ShowWindowNamed(QStringLiteral("Watched Data")); }
void CMainWindow::OnActionNewSmartViewWindowTriggered() { MWCMD_ShowWindowNamed(QStringLiteral("SmartView")); }
void CMainWindow::OnFilePathResolutionSettingsChanged() {}
