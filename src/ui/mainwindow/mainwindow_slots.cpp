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

_UNAVAILABLE(OnActionFileNewProjectTriggered)
_UNAVAILABLE(OnActionFileNewProjectWizardTriggered)
_UNAVAILABLE(OnActionFileOpenTriggered)
_UNAVAILABLE(OnActionFileOpenRecentProjectTriggered)
_UNAVAILABLE(OnActionFileOpenRecentProgramTriggered)
_UNAVAILABLE(OnActionFileOpenProjectInEditorTriggered)
_UNAVAILABLE(OnActionFileLoadTriggered)
_UNAVAILABLE(OnActionFileCloseTriggered)
_UNAVAILABLE(OnActionFileCloseAllTriggered)
_UNAVAILABLE(OnActionFileCloseAllButThisTriggered)
_UNAVAILABLE(OnActionFileCloseAllUneditedTriggered)
_UNAVAILABLE(OnActionFileSelectInExplorerTriggered)
_UNAVAILABLE(OnActionFileLocateOnDiskTriggered)
_UNAVAILABLE(OnActionFileReloadTriggered)
_UNAVAILABLE(OnActionFileOpenProjectFolderTriggered)
_UNAVAILABLE(OnActionFileOpenProgramFolderTriggered)
_UNAVAILABLE(OnActionFileOpenSrcFolderTriggered)
_UNAVAILABLE(OnActionFileOpenZeltaFolderTriggered)
_UNAVAILABLE(OnActionFileSaveProjAsTriggered)
_UNAVAILABLE(OnActionFileSaveAllTriggered)
_UNAVAILABLE(OnActionFileSaveTriggered)
_UNAVAILABLE(OnActionFileSaveAsTriggered)
_UNAVAILABLE(OnActionFileSaveCopyAsTriggered)
_UNAVAILABLE(OnActionExportTraceTriggered)
_UNAVAILABLE(OnActionExportCodeProfileTriggered)
_UNAVAILABLE(OnActionExportDasmTriggered)
_UNAVAILABLE(OnActionExportPowerGraphsTriggered)
_UNAVAILABLE(OnActionExportDataGraphsTriggered)
_UNAVAILABLE(OnActionExportCodeProfileCSVTriggered)
_UNAVAILABLE(OnActionEditSelectAllTriggered)
_UNAVAILABLE(OnActionFindTextTriggered)
_UNAVAILABLE(OnActionFindSrcFileTriggered)
_UNAVAILABLE(OnActionFindFuncTriggered)
_UNAVAILABLE(OnActionFindGlobalDataTriggered)
_UNAVAILABLE(OnActionToolsDebugSettingsTriggered)
_UNAVAILABLE(OnActionToolsTraceSettingsTriggered)
_UNAVAILABLE(OnActionToolsSemihostSettingsTriggered)
_UNAVAILABLE(OnActionToolsPreferencesTriggered)
_UNAVAILABLE(OnActionToolsSysVarsTriggered)
_UNAVAILABLE(OnActionDebugConnectTriggered)
_UNAVAILABLE(OnActionDebugDisconnectTriggered)
_UNAVAILABLE(OnActionDebugContinueTriggered)
_UNAVAILABLE(OnActionDebugDownloadTriggered)
_UNAVAILABLE(OnActionDebugHaltTriggered)
_UNAVAILABLE(OnActionDebugIsHaltedTriggered)
_UNAVAILABLE(OnActionDebugLoadSnapshotTriggered)
_UNAVAILABLE(OnActionDebugSaveSnapshotTriggered)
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
_UNAVAILABLE(OnActionProjectSetBPTypeTriggered)
_UNAVAILABLE(OnActionProjectRelocateSymbolsTriggered)
_UNAVAILABLE(OnActionProjectSetConsoleLogFileTriggered)
_UNAVAILABLE(OnActionProjectSetTerminalLogFileTriggered)
_UNAVAILABLE(OnActionProjectDisableSessionSaveTriggered)
_UNAVAILABLE(OnActionProjectSetMemZoneRunningTriggered)
_UNAVAILABLE(OnActionProjectConfigDasmTriggered)
_UNAVAILABLE(OnActionProjectAddSvdFileTriggered)
_UNAVAILABLE(OnActionProjectSetTraceSourceTriggered)
_UNAVAILABLE(OnActionProjectSetTracePortWidthTriggered)
_UNAVAILABLE(OnActionProjectSetTraceTimingTriggered)
_UNAVAILABLE(OnActionProjectSetTraceFileTriggered)
_UNAVAILABLE(OnActionSnapshotSaveRegTriggered)
_UNAVAILABLE(OnActionSnapshotSaveU32Triggered)
_UNAVAILABLE(OnActionSnapshotLoadRegTriggered)
_UNAVAILABLE(OnActionSnapshotLoadU32Triggered)
_UNAVAILABLE(OnActionSnapshotReadRegTriggered)
_UNAVAILABLE(OnActionSnapshotReadU32Triggered)
_UNAVAILABLE(OnActionHelpAboutTriggered)
_UNAVAILABLE(OnActionHelpCommandsTriggered)
_UNAVAILABLE(OnActionWindowCloseAllTriggered)
_UNAVAILABLE(OnActionWindowUndockTriggered)
_UNAVAILABLE(OnActionWindowDockTriggered)
_UNAVAILABLE(OnActionToolbarShowTriggered)
_UNAVAILABLE(OnActionToolbarCloseTriggered)
_UNAVAILABLE(OnActionToolbarShowFileTriggered)
_UNAVAILABLE(OnActionToolbarShowViewsTriggered)
_UNAVAILABLE(OnActionToolbarShowDebugTriggered)
_UNAVAILABLE(OnActionToolbarShowBreakpointsTriggered)
_UNAVAILABLE(OnActionToolbarShowCustomTriggered)
_UNAVAILABLE(OnActionToolbarAddCustomButtonTriggered)
_UNAVAILABLE(OnActionToolbarRemoveCustomButtonTriggered)
_UNAVAILABLE(OnActionToolbarEnableCustomButtonTriggered)
_UNAVAILABLE(OnActionToolbarDisableCustomButtonTriggered)
_UNAVAILABLE(OnActionToolbarPressButtonTriggered)
_UNAVAILABLE(OnActionShowLineTriggered)
_UNAVAILABLE(OnActionShowInstTraceTriggered)
_UNAVAILABLE(OnActionShowNextResultTriggered)
_UNAVAILABLE(OnActionShowPrevResultTriggered)
_UNAVAILABLE(OnActionShowPCTriggered)
_UNAVAILABLE(OnActionShowPCLineTriggered)
_UNAVAILABLE(OnActionBreakClearAllTriggered)
_UNAVAILABLE(OnActionBreakClearAllOnDataTriggered)
_UNAVAILABLE(OnActionBreakEnableAllTriggered)
_UNAVAILABLE(OnActionBreakDisableAllTriggered)
_UNAVAILABLE(OnActionBreakSetVectorCatchTriggered)
_UNAVAILABLE(OnActionTraceClearAllPointsTriggered)
_UNAVAILABLE(OnActionTraceResetTriggered)
_UNAVAILABLE(OnActionTargetLoadMemoryTriggered)
_UNAVAILABLE(OnActionTargetEraseChipTriggered)
_UNAVAILABLE(OnActionElfGetBaseAddrTriggered)
_UNAVAILABLE(OnActionElfGetFileClassTriggered)
_UNAVAILABLE(OnActionElfGetEntryPointPCTriggered)
_UNAVAILABLE(OnActionElfGetEntryFuncPCTriggered)
_UNAVAILABLE(OnActionElfGetEndianessTriggered)
_UNAVAILABLE(OnActionElfSetConfigTriggered)
_UNAVAILABLE(OnActionElfPrintSectionInfoTriggered)
_UNAVAILABLE(OnActionOSAddContextSwitchSymbolTriggered)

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

void CMainWindow::OnWindowClosed(CWindow* window) { CWindow::OnWindowClosed(window); }
void CMainWindow::OnBacktraceSelectionChanged(I64 frame) { CWindow::OnBacktraceSelectionChanged(frame); }
void CMainWindow::OnSrcLocSelected(CSrcLoc loc, int flags) { CWindow::OnSrcLocSelected(loc, flags); }
void CMainWindow::OnSrcLocSelected(CSrcLoc loc) { OnSrcLocSelected(loc, 0); }
void CMainWindow::OnSymbolSelected(U64 addr) { CWindow::OnSymbolSelected(addr); }
void CMainWindow::OnFuncSelected(ELF_SYM_HANDLE func) { CWindow::OnFuncSelected(func); }
void CMainWindow::OnInstSelected(U64 addr) { CWindow::OnInstSelected(addr); }
void CMainWindow::OnDragEnter(QDragEnterEvent* event) { CWindow::OnDragEnter(event); }
void CMainWindow::OnDragDrop(QDropEvent* event) { CWindow::OnDragDrop(event); }
void CMainWindow::OnProjectFileOpened(QString path) { CWindow::OnProjectFileOpened(path); }
void CMainWindow::OnProjectFileClosed(QString path) { CWindow::OnProjectFileClosed(path); }
void CMainWindow::OnRunToSymbolDone(U64 pc) { CWindow::OnRunToSymbolDone(pc); }
void CMainWindow::OnProgramFileOpened(QString path) { CWindow::OnProgramFileOpened(path); }
void CMainWindow::OnInstCacheUpdated() { CWindow::OnInstCacheUpdated(); }
void CMainWindow::OnPluginLoaded(QString path, PLUGIN_TYPES type) { CWindow::OnPluginLoaded(path, type); }
void CMainWindow::OnPluginUnloaded(QString path, PLUGIN_TYPES type) { CWindow::OnPluginUnloaded(path, type); }
void CMainWindow::OnPluginReconfigured(QString path, PLUGIN_TYPES type) { CWindow::OnPluginReconfigured(path, type); }

// ---- device-event listener operations ---------------------------------------------------

void CMainWindow::OnDeviceDisconnectDone() {
  CWindow::OnDeviceDisconnectDone();
  SessionDisconnectDone();
}
void CMainWindow::OnDeviceConnectDone(CONNECT_MODES mode) {
  CWindow::OnDeviceConnectDone(mode);
  SessionConnectDone(mode);
}
void CMainWindow::OnDeviceConnectFailed(CONNECT_MODES mode) {
  CWindow::OnDeviceConnectFailed(mode);
  SessionConnectFailed();
}
void CMainWindow::OnDeviceConnectCanceled(CONNECT_MODES mode) {
  CWindow::OnDeviceConnectCanceled(mode);
  SessionConnectCanceled();
}
void CMainWindow::OnDeviceAboutToResume(RESUME_MODES mode) {
  CWindow::OnDeviceAboutToResume(mode);
  SessionAboutToResume(mode);
}
void CMainWindow::OnDeviceResumeDone(RESUME_MODES mode) { CWindow::OnDeviceResumeDone(mode); }
void CMainWindow::OnDeviceResetDone(U64 pc, RESET_MODES mode) {
  CWindow::OnDeviceResetDone(pc, mode);
  SessionResetDone(pc, mode);
}
void CMainWindow::AfterDeviceResetDone(U64 pc, RESET_MODES mode) {
  CWindow::AfterDeviceResetDone(pc, mode);
  SessionAfterResetDone(pc, mode);
}
void CMainWindow::OnDeviceHaltDone(U64 pc, HALT_REASONS reason) {
  CWindow::OnDeviceHaltDone(pc, reason);
  SessionHaltDone(pc, reason);
}
void CMainWindow::OnDeviceSetExecStateDone(U64 pc, U8 pcStatus, U64 sp, U8 spStatus) {
  CWindow::OnDeviceSetExecStateDone(pc, pcStatus, sp, spStatus);
}
void CMainWindow::OnDeviceEndDownloadDone(const char* path, DOWNLOAD_MODES mode) {
  CWindow::OnDeviceEndDownloadDone(path, mode);
  OnDownloadDone(mode, QString::fromUtf8(path ? path : ""));
}
void CMainWindow::OnDeviceEndDownloadFailed(const char* path, DOWNLOAD_MODES mode, int error) {
  CWindow::OnDeviceEndDownloadFailed(path, mode, error);
  OnDownloadFailed(mode, error);
}
void CMainWindow::OnDeviceReadMemDone(U64 addr, U32 count, const char* zone, U8* data, U8* status) {
  CWindow::OnDeviceReadMemDone(addr, count, zone, data, status);
}
// The main window does not react to a failed read.
void CMainWindow::OnDeviceReadMemFailed(U64, U32, const char*) {}
void CMainWindow::OnDeviceLogMsg(const char* text, U32 flags) { CWindow::OnDeviceLogMsg(text, flags); }
void CMainWindow::OnDeviceAboutToDisconnect() {
  CWindow::OnDeviceAboutToDisconnect();
  SessionAboutToDisconnect();
}
void CMainWindow::OnDeviceConnectionLost() {
  CWindow::OnDeviceConnectionLost();
  emit DeviceConnectionLostSignalled();
}
void CMainWindow::OnDeviceStepped(U64 pc) {
  CWindow::OnDeviceStepped(pc);
  SessionStepped(pc);
}
void CMainWindow::OnDeviceStartInstTraceDone() { CWindow::OnDeviceStartInstTraceDone(); }
void CMainWindow::OnDeviceConfigParamChanged(int id, int value) { CWindow::OnDeviceConfigParamChanged(id, value); }
void CMainWindow::OnDeviceStartProgress(int minimum, int maximum) { CWindow::OnDeviceStartProgress(minimum, maximum); }
void CMainWindow::OnDeviceEndProgress() { CWindow::OnDeviceEndProgress(); }
void CMainWindow::OnDeviceSetProgressValue(int value) { CWindow::OnDeviceSetProgressValue(value); }
void CMainWindow::OnDeviceSetProgressMsg(const char* text) { CWindow::OnDeviceSetProgressMsg(text); }
void CMainWindow::OnDeviceSetStatusMsg(const char* text) { CWindow::OnDeviceSetStatusMsg(text); }

// ---- slots whose work is not in this build: nothing happens -------------------------------

void CMainWindow::OnWindowStatusTextChanged() {}
void CMainWindow::OnProjectWizardFinished(void*, QStringList) {}
void CMainWindow::OnWindowMenuActionTriggered(QAction*) {}
void CMainWindow::OnOnlinePeriodicUpdateTimerTimeout() {}
void CMainWindow::OnDockLocationChanged() {}
void CMainWindow::OnSizeChanged() {}
void CMainWindow::OnProjectAboutToClose(QString) {}
void CMainWindow::OnProjectModifiedChanged(bool) {}
void CMainWindow::OnCallStackChanged() {}
void CMainWindow::OnBacktraceModeChanged(bool) {}
void CMainWindow::OnSysVarDasmFlagsChanged(int, I64) {}
void CMainWindow::OnSysVarQVTEnabledChanged(int, I64) {}
void CMainWindow::OnSysVarTIFSpeedChanged(int, I64) {}
void CMainWindow::OnSysVarBreakAtThisSymbolChanged(int, I64) {}
void CMainWindow::OnSysVarStartupCompletionPointChanged(int, I64) {}
void CMainWindow::OnSysVarMemZoneRunningChanged(int, I64) {}
void CMainWindow::OnSysVarTracePortWidthChanged(int, I64) {}
void CMainWindow::OnSysVarTracePortDelayChanged(int, I64) {}
void CMainWindow::OnSysVarTraceMaxInstCntChanged(int, I64) {}
void CMainWindow::OnSysVarTraceCoreClockChanged(int, I64) {}
void CMainWindow::OnSysVarTraceTimestampsChanged(int, I64) {}
void CMainWindow::OnSysVarTraceSourceChanged(int, I64) {}
void CMainWindow::OnSysVarBmaEmulationChanged(int, I64) {}
void CMainWindow::OnSysVarGdbServerTypeChanged(int, I64) {}
void CMainWindow::OnUserPreferenceChanged(int, I64) {}
void CMainWindow::OnPreferenceTimestampFormatChanged(int, I64) {}
// A source file of the program was found under another path: the program
// information and the source files window take the new path.
void CMainWindow::OnSrcFileLocated(QString path, QString located) {
  ELF_SetFileAlias(path, located);
  if (!path.isEmpty() && !located.isEmpty())
    if (const auto replace = MW_GetWindowCalls().sourceFileLocated) replace(path, located);
}
void CMainWindow::OnFileExported(QString) {}
void CMainWindow::OpenFile(QString) {}
void CMainWindow::OpenProjectAsync(QString) {}
void CMainWindow::OpenProgramFile(QString) {}
void CMainWindow::OpenElfProgramFile(QString) {}
void CMainWindow::OpenOtherProgramFile(QString) {}
void CMainWindow::OpenBinProgramFile(QString) {}
void CMainWindow::OnDocStateChanged(U32, bool) {}
void CMainWindow::OnDocSaved(QString) {}
void CMainWindow::OnActionNewMemoryWindowTriggered() { CMD_Execute(_CMD_WINDOW_SHOW, {QStringLiteral("Memory")}); }
void CMainWindow::OnActionNewRegisterWindowTriggered() { CMD_Execute(_CMD_WINDOW_SHOW, {QStringLiteral("Registers")}); }
void CMainWindow::OnActionNewWatchWindowTriggered() { CMD_Execute(_CMD_WINDOW_SHOW, {QStringLiteral("Watched Data")}); }
void CMainWindow::OnActionNewSmartViewWindowTriggered() { CMD_Execute(_CMD_WINDOW_SHOW, {QStringLiteral("SmartView")}); }
void CMainWindow::ShowOpenProjectDialog() {}
void CMainWindow::StoreNonElfProgramData(QString) {}
void CMainWindow::UpdateActionDebugHaltResume() {}
void CMainWindow::ConfigTargetForProgramEndianess() {}
void CMainWindow::UpdateActionTextFileSave() {}
void CMainWindow::UpdateActionTextWindowShowFullScreen() {}
void CMainWindow::OnJavaScriptLoaded(QString) {}
void CMainWindow::OnJavaScriptReloaded(QString) {}
void CMainWindow::OnJavaScriptUnloaded(QString) {}
void CMainWindow::CreateProject(QString, CORE_SCRIPT_FUNC_PARAS*, QStringList, bool) {}
bool CMainWindow::CreateProjectFromCmdLine() { return false; }
bool CMainWindow::UpdateProjectFromCmdLine() { return false; }
void CMainWindow::OnFilePathResolutionSettingsChanged() {}
void CMainWindow::OnFilePathResolutionStatsChanged() {}
void CMainWindow::NotifyCorePluginAfterTargetHalt() {}
void CMainWindow::NotifyScriptsAndPluginsAfterTargetHalt() {}
void CMainWindow::SetStartupBreakpointsIfRequired() {}
void CMainWindow::ShowTargetExceptionDialogIfRequired() {}
void CMainWindow::RemoveAllCustomButtons() {
  qDeleteAll(m_CustomButtons);
  m_CustomButtons.clear();
}
