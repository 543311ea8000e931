// sessioncmds.cpp: the probe commands of the Exec group and the device side
// of the session.
#include "state/sessioncmds.h"

#include "commands/cmdrun.h"
#include "device/devevt.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/filefinder.h"
#include "state/cmdframe.h"
#include "state/statecmds.h"
#include "script/vxconst.h"

namespace {

enum { _CMD_EXEC_CONNECT = 247, _CMD_EXEC_RESET = 248, _CMD_EXEC_COMMAND = 250 };
enum { _RESET_AFTER_FLAG = 1u << 2 };
enum { _MSG_DISCONNECTED = 210, _MSG_CONNECTED_TO_TARGET = 212, _MSG_DISCONNECTED_FROM_TARGET = 213, _MSG_PROBE_SERIAL = 251 };
// The interface speed that adapts to the target.
enum { _ADAPTIVE = 0xFFFF };

const char* const _connectModeNames[3] = {"CM_DOWNLOAD_RESET", "CM_ATTACH", "CM_ATTACH_HALT"};
const char* const _resetModeNames[3] = {"RM_RESET_HALT", "RM_BREAK_AT_SYMBOL", "RM_RESET_AND_RUN"};

}  // namespace

void STATE_ExecConnect(bool byScript) {
  const I32 cmd = _CMD_EXEC_CONNECT;
  if (!CMD_CheckNumArgs(cmd) || !CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_NO_CONNECTION)) return;
  if (const auto ensure = STATECMD_GetServices()->ensureSessionWindows) ensure();
  DEVICE_JOB job{};
  job.JobType = JT_CONNECT;
  job.Param0 = CM_CONNECT_ONLY;
  if (byScript) job.Flags = JF_BY_SCRIPT;
  CMDFRAME_PostJob(cmd, &job);
}

void STATE_ExecReset() {
  const I32 cmd = _CMD_EXEC_RESET;
  if (!CMD_CheckNumArgs(cmd) || !CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_CONNECTION)) return;
  DEVICE_JOB job{};
  job.JobType = JT_RESET;
  job.Param0 = RM_HARDWARE_ONLY;
  job.Flags = _RESET_AFTER_FLAG;
  CMDFRAME_PostJob(cmd, &job);
}

void STATE_ExecCmd() {
  const I32 cmd = _CMD_EXEC_COMMAND;
  QString text;
  if (!CMD_CheckNumArgs(cmd) || !CMDFRAME_SingleArg(cmd, &text)) return;
  const QByteArray command = CFileFinder::ExpandMacros(text).toUtf8();
  if (GetDevice()->ScheduleExecVexoCmd(command.constData(), 1) < 0) CMDFRAME_Error(cmd, CMDFRAME_MSG_SCHEDULING_JOB_FAILED);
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
  LOG_GuiInfo(CMDFRAME_Message(_MSG_CONNECTED_TO_TARGET));
  char buffer[256];
  LOG_GuiInfo(QString::fromUtf8(MSG_FormatText(_MSG_PROBE_SERIAL, buffer, int(sizeof buffer),
                                               (unsigned)GetDevice()->GetVexoSerialNo())));
}

void STATE_SessionAboutToDisconnect() {
  APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 0);
  APPVAR_Set(VAR_STARTUP_COMPLETE, 0);
  STATE_SessionPost(JT_STOP_SIMPLE_TRACE, 0);
}

void STATE_SessionDisconnected() {
  APPVAR_Set(VAR_CONNECTED, 0);
  LOG_GuiInfo(CMDFRAME_Message(_MSG_DISCONNECTED_FROM_TARGET));
}

QString STATE_ConnectionInfoText() {
  CDevice* device = GetDevice();
  if (!device->IsConnected()) return CMDFRAME_Message(_MSG_DISCONNECTED);
  const I32 hz = device->GetConfig().TIFSpeed == _ADAPTIVE ? (I32)_ADAPTIVE : (I32)device->GetTIFSpeed();
  return QStringLiteral("Connected @ ") + QString::fromUtf8(VXAPI::GetFrequencyText(hz, true));
}
