// mainwindow_reactions.cpp: the main window's reactions to the online
// timer, to the windows' status texts and size and dock changes, to the
// project and the documents, to the call stack and the file finder, and the
// bodies of the system-variable reactions the main window's variable
// override calls.
#include <QMenu>

#include "core/corehost.h"
#include "core/instcache.h"
#include "device/device.h"
#include "device/gdb/gdbsession.h"
#include "foundation/app/appvars.h"
#include "foundation/os/ctimer.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "trace/itrace.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "ui/mainwindow/statusbar.h"
#include "windows/code/dasmwindow.h"

namespace {
// Whether the windows were last told that the backtrace mode is on.
bool _backtraceMode = false;
}  // namespace

// ---- windows and layout -----------------------------------------------------------------------

void CMainWindow::OnWindowStatusTextChanged() {
  CWindow* w = qobject_cast<CWindow*>(sender());
  if (!w) return;
  const bool active = isActiveWindow();
  if (!(active ? w->HasFocus() : w == m_LastStatusWindow.data())) return;
  m_LastStatusWindow = w;
  QString text = w->GetStatusText();
  if (text.isEmpty() && sourceWindow) text = sourceWindow->GetStatusText();
  if (CStatusBar* bar = CStatusBar::Existing()) bar->SetActiveWindowStatus(text);
}

// The layout is saved 300 ms after the last move or resize; never while a
// layout is being restored.
void CMainWindow::OnDockLocationChanged() {
  if (m_RestoringWindowState || layoutRestoring) return;
  if (windowStateSaveTimer) windowStateSaveTimer->start();
}

void CMainWindow::OnSizeChanged() { OnDockLocationChanged(); }

void CMainWindow::OnOnlinePeriodicUpdateTimerTimeout() {
  UpdateActionDebugHaltResume();
  const bool mode = backtraceSelected && APPVAR_Get(PREF_TRACE_SYNC_WITH_CODE) != 0;
  if (mode == _backtraceMode) return;
  _backtraceMode = mode;
  OnBacktraceModeChanged(mode);
}

// ---- project and documents --------------------------------------------------------------------

void CMainWindow::OnProjectWizardFinished(void* wizard, QStringList lines) {
  CreateProject(QString(), static_cast<CORE_SCRIPT_FUNC_PARAS*>(wizard), lines, true);
}

// Before the project closes its recorded instruction data goes, then its
// user file is written.
void CMainWindow::OnProjectAboutToClose(QString path) {
  INSTCACHE_Clear();
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  if (calls.resetAllTraceData) calls.resetAllTraceData();
  SaveUserFile(CProject::GetUserFilePath(path));
}

void CMainWindow::OnProjectModifiedChanged(bool) {
  UpdateWindowTitle();
  UpdateActions();
}

void CMainWindow::OnDocStateChanged(U32, bool) { UpdateActions(); }

void CMainWindow::OnCallStackChanged() {
  if (disassemblyWindow) disassemblyWindow->Repaint();
  if (sourceWindow) sourceWindow->Repaint();
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  if (calls.updateSourceSidebar && sourceWindow) calls.updateSourceSidebar(sourceWindow);
  if (CDisassemblyWindow* dasm = qobject_cast<CDisassemblyWindow*>(disassemblyWindow)) dasm->UpdateSidebar();
}

// ---- system variables and preferences -----------------------------------------------------------

void CMainWindow::OnSysVarDasmFlagsChanged(int, I64) {
  if (COREHOST_IsPluginInitialized()) COREHOST_ReconfigurePlugin();
}

void CMainWindow::OnSysVarQVTEnabledChanged(int, I64 value) {
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  if (calls.setCaptureQVT && terminalWindow) calls.setCaptureQVT(terminalWindow, value != 0);
}

// The interface speed goes to the device as its configuration parameter.
void CMainWindow::OnSysVarTIFSpeedChanged(int, I64 value) {
  DEVICE_JOB job{};
  job.JobType = JT_SET_CONFIG_PARAM;
  job.Param0 = DCP_TIF_SPEED;
  job.Param1 = (U64)value;
  GetDevice()->ScheduleJob(&job, 3);
}

void CMainWindow::OnSysVarTraceMaxInstCntChanged(int, I64 value) { ITRACE_SetLimit((U64)value); }

void CMainWindow::OnSysVarTraceCoreClockChanged(int, I64 value) { ITRACE_SetClock(value == 0 ? 1 : (U64)value); }

void CMainWindow::OnSysVarGdbServerTypeChanged(int, I64 value) { GDB_ServerType = (I32)(U32)value; }

void CMainWindow::OnUserPreferenceChanged(int id, I64 value) {
  if (id == PREF_TIMESTAMP_FORMAT) {
    OnPreferenceTimestampFormatChanged(id, value);
    value = (I64)(I32)APPVAR_Get(PREF_TIMESTAMP_FORMAT);
  }
  ApplyUserPreference(id, value);
}
