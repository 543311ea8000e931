// mainwindow_slots.cpp: the main window's slots whose work is not in this
// build yet, and the slots that only forward. A command slot without its
// work records "<command>: not available in this build" as the command's
// error, so a console line, a script or the automation interface never
// takes it for success; other slots do nothing.
#include <QAction>
#include <QCloseEvent>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "proginfo/proginfo.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"

namespace {

enum { _CMD_WINDOW_SHOW = 107 };

void _Unavailable(I32 id) {
  if (id < 0) return;
  CMD_SetError(id, CMD_GetName(id) + QStringLiteral(": not available in this build"));
}

// The command of the action that ran the slot; none when the slot was called
// directly.
I32 _SenderCommand(QObject* sender) {
  const QAction* action = qobject_cast<const QAction*>(sender);
  return action ? CMD_GetActionId(action) : -1;
}

}  // namespace

#define _UNAVAILABLE(slot) \
  void CMainWindow::slot() { _Unavailable(_SenderCommand(sender())); }

_UNAVAILABLE(OnActionProjectConfigSWOTriggered)
_UNAVAILABLE(OnActionProjectSetSWOTriggered)
_UNAVAILABLE(OnActionSetSemihostingTriggered)
_UNAVAILABLE(OnActionConfigSemihostingTriggered)
_UNAVAILABLE(OnActionSetQVTTriggered)
_UNAVAILABLE(OnActionAddQVTSearchRangeTriggered)
_UNAVAILABLE(OnActionProjectAddRootPathTriggered)
_UNAVAILABLE(OnActionProjectAddSearchPathTriggered)
_UNAVAILABLE(OnActionProjectAddFileAliasTriggered)
_UNAVAILABLE(OnActionProjectAddPathSubstituteTriggered)
_UNAVAILABLE(OnActionProjectSetOSPluginTriggered)
_UNAVAILABLE(OnActionProjectSetCorePluginTriggered)
_UNAVAILABLE(OnActionProjectSetDasmPluginTriggered)
_UNAVAILABLE(OnActionProjectSetSmartViewPluginTriggered)
_UNAVAILABLE(OnActionProjectRelocateSymbolsTriggered)
_UNAVAILABLE(OnActionProjectSetConsoleLogFileTriggered)
_UNAVAILABLE(OnActionProjectSetTerminalLogFileTriggered)
_UNAVAILABLE(OnActionProjectSetMemZoneRunningTriggered)
_UNAVAILABLE(OnActionProjectConfigDasmTriggered)
_UNAVAILABLE(OnActionProjectAddSvdFileTriggered)
_UNAVAILABLE(OnActionProjectSetTraceSourceTriggered)
_UNAVAILABLE(OnActionProjectSetTraceTimingTriggered)
_UNAVAILABLE(OnActionProjectSetTraceFileTriggered)

// Closing decides whether the program ends.
void CMainWindow::OnActionFileExitTriggered() {
  if (!CMD_CheckNumArgs(CMD_FindByName(QStringLiteral("File.Exit")), 0)) return;
  close();
}

// The split buttons' halves send no action; their commands are fixed.

// ---- forwarding slots -----------------------------------------------------------------

static void _ExportDialog(CWindow* window) {
  if (window) window->ExportDialog();
}
void CMainWindow::OnActionExportTraceDialogTriggered() { _ExportDialog(instTraceWindow); }
void CMainWindow::OnActionExportCodeProfileDialogTriggered() { _ExportDialog(codeProfileWindow); }
void CMainWindow::OnActionExportPowerGraphsDialogTriggered() { _ExportDialog(powerSamplingWindow); }
void CMainWindow::OnActionExportDataGraphsDialogTriggered() { _ExportDialog(dataSamplingWindow); }
void CMainWindow::OnActionExportDasmDialogTriggered() { _ExportDialog(disassemblyWindow); }



void CMainWindow::OnTargetHaltedAndTOElapsed() { NotifyScriptsAndPluginsAfterTargetHalt(); }

void CMainWindow::OnBacktraceSelectionChanged(I64 frame) { CWindow::OnBacktraceSelectionChanged(frame); }
void CMainWindow::OnSrcLocSelected(CSrcLoc loc, int flags) { CWindow::OnSrcLocSelected(loc, flags); }
void CMainWindow::OnSrcLocSelected(CSrcLoc loc) { OnSrcLocSelected(loc, 0); }
void CMainWindow::OnSymbolSelected(U64 addr) { CWindow::OnSymbolSelected(addr); }
void CMainWindow::OnFuncSelected(ELF_SYM_HANDLE func) { CWindow::OnFuncSelected(func); }
void CMainWindow::OnInstSelected(U64 addr) { CWindow::OnInstSelected(addr); }
void CMainWindow::OnRunToSymbolDone(U64 pc) { CWindow::OnRunToSymbolDone(pc); }


// ---- slots whose work is not in this build: nothing happens -------------------------------

void CMainWindow::OnBacktraceModeChanged(bool) {}
void CMainWindow::OnSysVarBreakAtThisSymbolChanged(int, I64) {}
void CMainWindow::OnSysVarStartupCompletionPointChanged(int, I64) {}
void CMainWindow::OnSysVarMemZoneRunningChanged(int, I64) {}
void CMainWindow::OnSysVarTracePortWidthChanged(int, I64) {}
void CMainWindow::OnSysVarTracePortDelayChanged(int, I64) {}
void CMainWindow::OnSysVarTraceTimestampsChanged(int, I64) {}
void CMainWindow::OnSysVarTraceSourceChanged(int, I64) {}
void CMainWindow::OnSysVarBmaEmulationChanged(int, I64) {}
void CMainWindow::OnPreferenceTimestampFormatChanged(int, I64) {}
// A source file of the program was found under another path: the program
// information and the source files window take the new path.
void CMainWindow::OnSrcFileLocated(QString path, QString located) {
  ELF_SetFileAlias(path, located);
  if (!path.isEmpty() && !located.isEmpty())
    if (const auto replace = MW_GetWindowCalls().sourceFileLocated) replace(path, located);
}
void CMainWindow::OnActionNewMemoryWindowTriggered() { CMD_Execute(_CMD_WINDOW_SHOW, {QStringLiteral("Memory")}); }
void CMainWindow::OnActionNewRegisterWindowTriggered() { CMD_Execute(_CMD_WINDOW_SHOW, {QStringLiteral("Registers")}); }
void CMainWindow::OnActionNewWatchWindowTriggered() { CMD_Execute(_CMD_WINDOW_SHOW, {QStringLiteral("Watched Data")}); }
void CMainWindow::OnActionNewSmartViewWindowTriggered() { CMD_Execute(_CMD_WINDOW_SHOW, {QStringLiteral("SmartView")}); }
void CMainWindow::OnFilePathResolutionSettingsChanged() {}
