// sessioncmds.cpp: the probe commands of the Exec group and the device side
// of the session.
#include "state/sessioncmds.h"

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/devevt.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "foundation/files/filefinder.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "script/screvents.h"
#include "script/scrhost.h"
#include "script/vxconst.h"
#include "state/cmdframe.h"
#include "state/plugincmds.h"
#include "state/programcmds.h"
#include "state/projectcmds.h"
#include "state/sessionstate.h"
#include "state/statecmds.h"
#include "state/sysvarcmds.h"

namespace {

enum { _RESET_AFTER_FLAG = 1u << 2 };
enum {
  _EVENT_TARGET_RESET = 2,
  _EVENT_BEFORE_TARGET_RESET = 3,
  _EVENT_DEBUG_START = 5,
  _EVENT_TARGET_CONNECT = 6,
  _EVENT_BEFORE_TARGET_CONNECT = 7,
  _EVENT_AFTER_TARGET_CONNECT = 8,
  _EVENT_BEFORE_TARGET_DISCONNECT = 12,
  _EVENT_AFTER_TARGET_DISCONNECT = 13,
};
// The interface speed that adapts to the target.
enum { _ADAPTIVE = 0xFFFF };

const char* const _connectModeNames[3] = {"CM_DOWNLOAD_RESET", "CM_ATTACH", "CM_ATTACH_HALT"};
const char* const _resetModeNames[3] = {"RM_RESET_HALT", "RM_BREAK_AT_SYMBOL", "RM_RESET_AND_RUN"};

const STATECMD_SERVICES* _S() { return STATECMD_GetServices(); }

}  // namespace

int STATE_RunScriptEvent(int event) {
  const SCR_EVENT_INFO* info = SCR_FindEvent(event);
  const QString name = info ? CMD_GetPrototypeName(QString::fromLatin1(info->prototype)) : QString();
  if (STATECMD_ShuttingDown()) {
    qWarning("%s", qPrintable(QStringLiteral("Not executing script function: ") + name +
                              QStringLiteral(". Project is about to close")));
    return -1;
  }
  LOG_GuiFileOnly(QStringLiteral("Executing script function: ") + name);
  const int result = SCR_CallEventFunction(event);
  if (SCR_IsInErrorState()) CProject::Instance()->ReportScriptError();
  return result;
}

// ---- the session's start, stop and reset ----------------------------------------------

void STATE_DebugStart(int via) {
  const I32 cmd = CMD_DEBUG_START;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_NO_CONNECTION)) return;
  if (via == STATE_VIA_PANEL) {
    CMD_ClearArgs(cmd);
    if (const auto show = _S()->showConnectMenu) show();
    return;
  }
  if (via >= 0 && via < 3) {
    CMD_Execute(CMD_DEBUG_SET_CONNECT_MODE, {STATE_ConnectModeName(via)});
    CMD_Trigger(cmd);
    return;
  }
  // Edited sources may not be what the program was built from.
  if (const auto confirm = _S()->confirmStartWithSources; confirm && !confirm()) {
    CMD_Abort(cmd);
    emit STATE_Session()->Changed();
    STATE_SessionConnectCanceled();
    return;
  }
  if (SCR_HasEventFunction(_EVENT_DEBUG_START)) {
    STATE_RunScriptEvent(_EVENT_DEBUG_START);
    return;
  }
  STATE_SessionRequestConnect((CONNECT_MODES)APPVAR_Get(VAR_CONNECT_MODE));
}

void STATE_DebugStop(I32 refusedCmd) {
  const I32 cmd = CMD_DEBUG_STOP;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_CONNECTION)) return;
  STATE_SessionRequestDisconnect(refusedCmd);
}

void STATE_DebugReset(int via) {
  const I32 cmd = CMD_DEBUG_RESET;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_CONNECTION)) return;
  if (via == STATE_VIA_PANEL) {
    CMD_Trigger(cmd);
    return;
  }
  if (via >= 0 && via < 3) {
    CMD_Execute(CMD_DEBUG_SET_RESET_MODE, {STATE_ResetModeName(via)});
    CMD_Trigger(cmd);
    return;
  }
  STATE_SessionRequestReset((int)APPVAR_Get(VAR_RESET_MODE));
}

void STATE_SessionRequestConnect(CONNECT_MODES mode) {
  if (GetDevice()->IsConnected()) return;
  if (const auto ensure = _S()->ensureSessionWindows) ensure();
  CSessionState* session = STATE_Session();
  // The connect begins a start-up: the device may be halted at connect
  // before its report is taken here.
  session->startupUnderWay = true;
  CMDFRAME_SetStatusText(MSG_CONNECTING);
  STATE_RunScriptEvent(_EVENT_BEFORE_TARGET_CONNECT);
  if (SCR_HasEventFunction(_EVENT_TARGET_CONNECT)) {
    // The script connects through Exec.Connect; its completion arrives as a
    // connect in mode 3.
    session->connectByScript = true;
    STATE_RunScriptEvent(_EVENT_TARGET_CONNECT);
    session->connectByScript = false;
    return;
  }
  STATE_SessionPost(JT_CONNECT, (U64)(I64)mode);
}

void STATE_SessionRequestDisconnect(I32 cmd) {
  if (!GetDevice()->IsConnected()) return;
  STATE_RunScriptEvent(_EVENT_BEFORE_TARGET_DISCONNECT);
  if (const auto ending = _S()->debugEnding) ending();
  DEVEVT_NotifyAboutToDisconnect();
  if (!STATE_SessionPost(JT_DISCONNECT, 0) && cmd >= 0) CMDFRAME_Error(cmd, MSG_SCHEDULING_FAILED);
}

void STATE_SessionRequestReset(int mode) {
  if (!GetDevice()->IsConnected()) return;
  CMDFRAME_SetStatusText(MSG_RESETTING);
  STATE_SessionResetBegins();
  STATE_Session()->startupUnderWay = true;
  STATE_RunScriptEvent(_EVENT_BEFORE_TARGET_RESET);
  if (SCR_HasEventFunction(_EVENT_TARGET_RESET)) {
    STATE_RunScriptEvent(_EVENT_TARGET_RESET);
    return;
  }
  STATE_SessionPost(JT_RESET, (U64)(I64)mode, _RESET_AFTER_FLAG);
}

// ---- the device's reports -------------------------------------------------------------

void STATE_SessionShowConnectionInfo() {
  if (const auto show = _S()->setConnectionInfo) show(STATE_ConnectionInfoText());
}

void STATE_SessionDeviceSelected() {
  CSessionState* session = STATE_Session();
  const PROJECT_SERVICES* ps = PROJECT_GetServices();
  const QString previousFile =
      ps && ps->defaultCpuSvdFilePath ? ps->defaultCpuSvdFilePath(session->currentCoreId) : QString();
  session->currentCoreId = GetDevice()->GetCoreId();
  if (const auto init = PLUGINCMD_GetServices()->initCorePlugin) init(session->currentCoreId);
  if (SCR_GetCallingEventId() == SCR_EVENT_ON_PROJECT_LOAD) return;
  STATE_UpdateDefaultCpuSvdFile(previousFile, session->currentCoreId);
  // A core that became known after the project opened still gets its CPU
  // register set.
  if (const auto load = _S()->loadDefaultCpuRegisterSet) load();
}

void STATE_SessionConnectDone(CONNECT_MODES mode) {
  CSessionState* session = STATE_Session();
  STATE_SessionConnected();
  session->startupUnderWay = true;
  emit session->Changed();
  STATE_SessionConnectedLog();
  CMDFRAME_SetStatusText(MSG_CONNECTED);
  STATE_CheckMemZoneRunning(false);
  STATE_SessionShowConnectionInfo();
  if (const auto update = _S()->updateTabBars) update();
  emit session->Changed();
  STATE_RunScriptEvent(_EVENT_AFTER_TARGET_CONNECT);
  if (mode != (CONNECT_MODES)APPVAR_Get(VAR_CONNECT_MODE) && mode != CM_CONNECT_ONLY)
    LOG_GuiWarning(QStringLiteral("Changing the connection mode while the connection sequence is in progress may "
                                  "lead to undefined behaviour"));
  switch (mode) {
    case CM_DOWNLOAD_RESET: STATE_SessionRequestReset(RM_MAIN_WINDOW_ONLY); break;
    case CM_ATTACH:
      APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
      APPVAR_Set(VAR_STARTUP_COMPLETE, 1);
      CMDFRAME_SetStatusText(MSG_CPU_RUNNING);
      break;
    case CM_ATTACH_HALT: STATE_SessionPost(JT_HALT, 0); break;
    default: break;
  }
  emit session->OnlineChanged(true);
}

void STATE_SessionConnectFailed() {
  STATE_Session()->startupUnderWay = false;
  CMDFRAME_SetStatusText(MSG_ERROR_CONNECTING);
  LOG_GuiError(CMDFRAME_Message(MSG_CONNECTION_FAILED));
  emit STATE_Session()->Changed();
}

void STATE_SessionConnectCanceled() {
  STATE_Session()->startupUnderWay = false;
  CMDFRAME_SetStatusText(MSG_READY);
  LOG_GuiInfo(CMDFRAME_Message(MSG_CONNECTION_ABORTED));
  emit STATE_Session()->Changed();
}

void STATE_SessionDisconnectBegins() {
  CSessionState* session = STATE_Session();
  session->downloadStartupWaiting = false;
  session->startupUnderWay = false;
  STATE_SessionAboutToDisconnect();
  emit session->OnlineChanged(false);
}

void STATE_SessionDisconnectDone() {
  CSessionState* session = STATE_Session();
  STATE_SessionDisconnected();
  CMDFRAME_SetStatusText(MSG_READY);
  if (const auto end = _S()->endProgress) end();
  STATE_SessionShowConnectionInfo();
  emit session->Changed();
  STATE_RunScriptEvent(_EVENT_AFTER_TARGET_DISCONNECT);
  // The project whose opening had to stop the session opens now.
  if (session->afterDisconnectAction == STATE_AFTER_DISCONNECT_OPEN_PROJECT) {
    session->afterDisconnectAction = STATE_AFTER_DISCONNECT_NOTHING;
    const QString path = session->pendingProjectPath;
    session->pendingProjectPath.clear();
    STATE_OpenProject(path);
  }
  // The close that had to stop the session goes on.
  if (session->afterDisconnectAction == STATE_AFTER_DISCONNECT_CLOSE) {
    session->afterDisconnectAction = STATE_AFTER_DISCONNECT_NOTHING;
    if (const auto close = _S()->closeMainWindow) close();
  }
}

void STATE_ExecConnect(bool byScript) {
  const I32 cmd = CMD_EXEC_CONNECT;
  if (!CMD_CheckNumArgs(cmd) || !CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_NO_CONNECTION)) return;
  if (const auto ensure = STATECMD_GetServices()->ensureSessionWindows) ensure();
  DEVICE_JOB job{};
  job.JobType = JT_CONNECT;
  job.Param0 = CM_CONNECT_ONLY;
  if (byScript) job.Flags = JF_BY_SCRIPT;
  CMDFRAME_PostJob(cmd, &job);
}

void STATE_ExecReset() {
  const I32 cmd = CMD_EXEC_RESET;
  if (!CMD_CheckNumArgs(cmd) || !CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_CONNECTION)) return;
  DEVICE_JOB job{};
  job.JobType = JT_RESET;
  job.Param0 = RM_HARDWARE_ONLY;
  job.Flags = _RESET_AFTER_FLAG;
  CMDFRAME_PostJob(cmd, &job);
}

void STATE_ExecCmd() {
  const I32 cmd = CMD_EXEC_COMMAND;
  QString text;
  if (!CMD_CheckNumArgs(cmd) || !CMDFRAME_SingleArg(cmd, &text)) return;
  const QByteArray command = CFileFinder::ExpandMacros(text).toUtf8();
  if (GetDevice()->ScheduleExecVexoCmd(command.constData(), 1) < 0) CMDFRAME_Error(cmd, MSG_SCHEDULING_FAILED);
}

bool STATE_SessionPost(int type, U64 param0, U32 flags) {
  DEVICE_JOB job{};
  job.JobType = type;
  job.Param0 = param0;
  job.Flags = flags;
  return GetDevice()->ScheduleJob(&job, 3) >= 0;
}

QString STATE_ConnectModeName(int mode) {
  return (mode >= 0 && mode < 3) ? QString::fromLatin1(_connectModeNames[mode]) : QString();
}

QString STATE_ResetModeName(int mode) {
  return (mode >= 0 && mode < 3) ? QString::fromLatin1(_resetModeNames[mode]) : QString();
}

namespace {

void _SetMode(I32 cmd, int variable, QString (*name)(int)) {
  QString arg;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_SingleArg(cmd, &arg)) return;
  I64 mode = 0;
  if (!CMDFRAME_Value(cmd, arg, &mode)) return;
  if (mode >= 0 && mode <= 2) {
    SYSVAR_SetValue(SYSVAR_GetByIndex(variable), (U64)mode);
    if (const auto changed = _S()->modesChanged) changed();
  }
  CMDFRAME_EchoArgs(cmd, {name(mode >= 0 && mode <= 2 ? int(mode) : -1)});
}

}  // namespace

void STATE_DebugSetConnectMode() { _SetMode(CMD_DEBUG_SET_CONNECT_MODE, VAR_CONNECT_MODE, STATE_ConnectModeName); }
void STATE_DebugSetResetMode() { _SetMode(CMD_DEBUG_SET_RESET_MODE, VAR_RESET_MODE, STATE_ResetModeName); }

void STATE_SessionResetBegins() {
  APPVAR_Set(VAR_RUN_TO_SYMBOL_DONE, 0);
  APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 0);
  APPVAR_Set(VAR_STARTUP_COMPLETE, 0);
  APPVAR_Set(VAR_FLAG_ATTACHED, 0);
}

void STATE_SessionResume() {
  CDevice* device = GetDevice();
  if (!device->IsConnected() || !device->IsHalted()) return;
  DEVEVT_NotifyAboutToResume(0);
  STATE_SessionPost(JT_CONTINUE, 0);
}

void STATE_SessionConnected() {
  APPVAR_Set(VAR_CONNECTED, 1);
  APPVAR_Set(VAR_FLAG_ATTACHED, 1);
  APPVAR_Set(VAR_RUN_TO_SYMBOL_DONE, 0);
  APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 0);
  APPVAR_Set(VAR_STARTUP_COMPLETE, 0);
}

void STATE_SessionConnectedLog() {
  LOG_GuiInfo(CMDFRAME_Message(MSG_CONNECTED_TO_TARGET));
  char buffer[256];
  LOG_GuiInfo(QString::fromUtf8(MSG_FormatText(MSG_PROBE_SERIAL, buffer, int(sizeof buffer),
                                               (unsigned)GetDevice()->GetVexoSerialNo())));
}

void STATE_SessionAboutToDisconnect() {
  APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 0);
  APPVAR_Set(VAR_STARTUP_COMPLETE, 0);
  STATE_SessionPost(JT_STOP_SIMPLE_TRACE, 0);
}

void STATE_SessionDisconnected() {
  APPVAR_Set(VAR_CONNECTED, 0);
  LOG_GuiInfo(CMDFRAME_Message(MSG_DISCONNECTED_FROM_TARGET));
}

QString STATE_ConnectionInfoText() {
  CDevice* device = GetDevice();
  if (!device->IsConnected()) return CMDFRAME_Message(MSG_DISCONNECTED);
  const I32 hz = device->GetConfig().TIFSpeed == _ADAPTIVE ? (I32)_ADAPTIVE : (I32)device->GetTIFSpeed();
  return QStringLiteral("Connected @ ") + QString::fromUtf8(VXAPI::GetFrequencyText(hz, true));
}

// ---- run control on the device --------------------------------------------------------

void STATE_DebugConnect() {
  if (!CMD_CheckNumArgs(CMD_DEBUG_CONNECT) || !CMDFRAME_Guard(CMD_DEBUG_CONNECT, CMDFRAME_NEEDS_NO_CONNECTION)) return;
  STATE_SessionRequestConnect((CONNECT_MODES)APPVAR_Get(VAR_CONNECT_MODE));
}

void STATE_DebugDisconnect(I32 cmd) {
  if (!CMD_CheckNumArgs(CMD_DEBUG_DISCONNECT) || !CMDFRAME_Guard(CMD_DEBUG_DISCONNECT, CMDFRAME_NEEDS_CONNECTION)) return;
  STATE_SessionRequestDisconnect(cmd);
}

void STATE_DebugContinue() {
  if (!CMD_CheckNumArgs(CMD_DEBUG_CONTINUE) || !CMDFRAME_Guard(CMD_DEBUG_CONTINUE, CMDFRAME_NEEDS_CONNECTION)) return;
  if (!GetDevice()->IsHalted()) {
    CMDFRAME_Error(CMD_DEBUG_CONTINUE, MSG_PROGRAM_RUNNING);
    return;
  }
  STATE_SessionResume();
}

void STATE_DebugHalt() {
  CDevice* device = GetDevice();
  device->SetUserHaltRequested(true);
  if (!CMDFRAME_Post(CMD_DEBUG_HALT, JT_HALT)) device->SetUserHaltRequested(false);
}

void STATE_DebugIsHalted() {
  if (!CMD_CheckNumArgs(CMD_DEBUG_IS_HALTED)) return;
  // A resume posted by the command before is not carried out yet: the target
  // counts as running already, so that a script polling after
  // Debug.Continue does not take the old halt for the next one. So does a
  // target at the reset halt of a start-up that runs on (to main): it is
  // halted once the start-up ends at its own halt.
  CDevice* device = GetDevice();
  // After a loss the target's state is unknown: said, not guessed.
  if (device->IsConnectionLost()) {
    CMDFRAME_Error(CMD_DEBUG_IS_HALTED, MSG_CONNECTION_LOST);
    return;
  }
  const bool resuming = device->IsResumePending();
  const bool startingUp = STATE_Session()->startupUnderWay && APPVAR_Get(VAR_STARTUP_COMPLETE) == 0;
  // A halt still being weighed (a breakpoint condition answered false runs
  // on) is no halt yet, nor one whose report is not posted yet.
  const bool weighed = device->IsHaltHandlingInProgress() || device->IsHaltReportOwed();
  CMD_SetResult(CMD_DEBUG_IS_HALTED, !resuming && !startingUp && !weighed && device->IsHalted() ? 1 : 0);
}

void STATE_DebugDownload() {
  if (!CMD_CheckNumArgs(CMD_DEBUG_DOWNLOAD) || !CMDFRAME_Guard(CMD_DEBUG_DOWNLOAD, CMDFRAME_NEEDS_CONNECTION)) return;
  STATE_DownloadProgram(CProject::Instance()->GetProgramFile(), QString(), 0);
}

void STATE_TargetEraseChip() {
  if (!CMD_CheckNumArgs(CMD_TARGET_ERASE_CHIP)) return;
  CMDFRAME_Post(CMD_TARGET_ERASE_CHIP, JT_ERASE_CHIP);
}
