// mainwindow_reactions.cpp: the main window's reactions to the online
// timer, to the windows' status texts and size and dock changes, to the
// project and the documents, to the call stack and the file finder, and the
// bodies of the system-variable reactions the main window's variable
// override calls.
#include <QMenu>
#include <QMutexLocker>

#include "commands/cmdrun.h"
#include "core/corehost.h"
#include "core/instcache.h"
#include "device/device.h"
#include "device/gdb/gdbsession.h"
#include "device/probeapi.h"
#include "expr/expression.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "proginfo/proginfo.h"
#include "foundation/app/appvars.h"
#include "foundation/os/ctimer.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "trace/itrace.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_peers.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourcewindow.h"

namespace {
// Whether the windows were last told that the backtrace mode is on.
bool _backtraceMode = false;
}  // namespace

// ---- windows and layout -----------------------------------------------------------------------

void CMainWindow::OnWindowStatusTextChanged() {
  CWindow* w = qobject_cast<CWindow*>(sender());
  if (!w) return;
  const bool active = isActiveWindow();
  // The bar speaks for the source window (whose cursor a load places on the
  // shown line) until a window has had the focus, and while the window last
  // focused has no status of its own.
  const bool forSource =
      w == sourceWindow && (!m_LastStatusWindow || m_LastStatusWindow->GetStatusText().isEmpty());
  const bool focused = active ? w->HasFocus() : w == m_LastStatusWindow.data();
  if (!forSource && !focused) return;
  if (focused) m_LastStatusWindow = w;
  QString text = w->GetStatusText();
  if (text.isEmpty() && sourceWindow) text = sourceWindow->GetStatusText();
  if (CStatusBar* bar = CStatusBar::Existing()) bar->SetActiveWindowStatus(text);
}

// The layout is saved 300 ms after the last move or resize; never while a
// layout is being restored.
void CMainWindow::OnDockLocationChanged() {
  if (m_RestoringWindowState || layoutRestoring) return;
  if (windowStateSaveTimer) windowStateSaveTimer->start();
  ScheduleUserFileSave();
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
  MW_ResetAllTraceData();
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
  if (CSourceWindow* source = qobject_cast<CSourceWindow*>(sourceWindow)) source->UpdateSidebar();
  if (CDisassemblyWindow* dasm = qobject_cast<CDisassemblyWindow*>(disassemblyWindow)) dasm->UpdateSidebar();
}

// ---- system variables and preferences -----------------------------------------------------------

void CMainWindow::OnSysVarDasmFlagsChanged(int, I64) {
  if (COREHOST_IsPluginInitialized()) COREHOST_ReconfigurePlugin();
}

void CMainWindow::OnSysVarQVTEnabledChanged(int, I64 value) {
  MW_SetCaptureQVT(terminalWindow, value != 0);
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

// ---- start-up points, memory zone and trace settings ---------------------------------------

namespace {

enum { _LAST_OLD_PORT_WIDTH_VERSION = 61401 };

// A start-up point text that names a program symbol: empty texts pass.
bool _NamesSymbol(const QString& text) {
  if (text.isEmpty()) return true;
  QMutexLocker lock(&ProgramInfoMutex);
  CExpression expression(text);
  expression.Evaluate(CSrcLoc());
  return expression.GetResult().GetAddress() != ~0ull;
}

}  // namespace

void CMainWindow::OnSysVarBreakAtThisSymbolChanged(int, I64) {
  if (!ProgramInfoReady) return;
  const QString text = APPVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL);
  if (!_NamesSymbol(text)) CMDFRAME_Error(CMD_EDIT_SYSVAR, MSG_UNKNOWN_SYMBOL);
  SetBreakAtSymbol(text);
}

void CMainWindow::OnSysVarStartupCompletionPointChanged(int, I64) {
  if (!ProgramInfoReady) return;
  const QString text = APPVAR_GetText(VAR_STARTUP_COMPLETION_POINT);
  if (!_NamesSymbol(text)) {
    char buffer[512];
    const QByteArray t = text.toUtf8();
    CMD_SetError(CMD_EDIT_SYSVAR,
                 QString::fromUtf8(MSG_Format(MSG_BAD_COMPLETION_POINT, buffer, int(sizeof buffer), t.constData())));
  }
  SetStartupCompletionPoint(text);
}

void CMainWindow::OnSysVarMemZoneRunningChanged(int, I64) {
  if (GetDevice()->IsConnected()) CheckMemZoneRunning(true);
}

void CMainWindow::OnSysVarBmaEmulationChanged(int, I64) { LOG_GuiWarning(CMDFRAME_Message(MSG_BMA_DEPRECATED)); }

void CMainWindow::OnSysVarTracePortWidthChanged(int, I64) {
  U32 version = 0;
  {
    QMutexLocker lock(&ProbeApiMutex);
    version = PROBEAPI_Backend()->VxDebug_GetDLLVersion();
  }
  if (version > _LAST_OLD_PORT_WIDTH_VERSION) return;
  LOG_GuiError(QStringLiteral("Configuration of the trace port width is not supported by this version of the Vexo "
                              "library. Please update to version 6.14b or later."));
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(VAR_TRACE_PORT_WIDTH);
  SYSVAR_SetValueRaw(row, SYSVAR_GetDefault(row), false);
  SYSVAR_MarkExplicitlySet(VAR_TRACE_PORT_WIDTH, 1);
}

void CMainWindow::OnSysVarTracePortDelayChanged(int id, I64 value) {
  const I32 delay = (I32)value;
  if (delay % _DELAY_STEP_PS) {
    SYSVAR_SetValueRaw(SYSVAR_GetByIndex(id), (U64)(I64)(delay - delay % _DELAY_STEP_PS), false);
    SYSVAR_MarkExplicitlySet(id, 1);
  }
  if (!GetDevice()->IsConnected()) return;
  U32 delays[4];
  for (int i = 0; i < 4; i++) delays[i] = (U32)APPVAR_Get(VAR_TRACE_PORT_DELAY_0 + i);
  GetDevice()->ScheduleExecVexoCmd(CDevice::BuildTraceSampleAdjustCmd(delays).c_str(), 1);
}

void CMainWindow::OnSysVarTraceSourceChanged(int, I64 value) {
  CheckTimestampFormatForTraceSource();
  (void)value;
  ApplyInstTraceState(false);
}

void CMainWindow::OnSysVarTraceTimestampsChanged(int, I64 value) {
  const I64 format = APPVAR_Get(PREF_TIMESTAMP_FORMAT);
  if (value != 0 || (format != 2 && format != 3)) return;
  char buffer[512];
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(PREF_TIMESTAMP_FORMAT);
  const QByteArray current = SYSVAR_GetValueText(row).toUtf8();
  const QByteArray first = SYSVAR_GetValueText(row, 1).toUtf8();
  LOG_GuiInfo(QString::fromUtf8(MSG_Format(MSG_TIMESTAMP_WITHOUT_STAMPS, buffer, int(sizeof buffer),
                                           current.constData(), first.constData())));
  APP_EditPreference(PREF_TIMESTAMP_FORMAT, 1, false, true);
}

void CMainWindow::OnPreferenceTimestampFormatChanged(int, I64 value) {
  CheckTimestampFormatForTraceSource();
  if (APPVAR_Get(VAR_TRACE_TIMESTAMPS_ENABLED) != 1 && (value == 2 || value == 3))
    APP_EditSysVar(VAR_TRACE_TIMESTAMPS_ENABLED, 1, true);
  CProject::Instance()->SaveSysVar(PREF_TIMESTAMP_FORMAT, (U64)APPVAR_Get(PREF_TIMESTAMP_FORMAT));
}
