// sessioncmds.cpp: the probe commands of the Exec group.
#include "state/sessioncmds.h"

#include "commands/cmdrun.h"
#include "device/device.h"
#include "foundation/files/filefinder.h"
#include "state/cmdframe.h"
#include "state/statecmds.h"

namespace {

enum { _CMD_EXEC_CONNECT = 247, _CMD_EXEC_RESET = 248, _CMD_EXEC_COMMAND = 250 };
enum { _RESET_AFTER_FLAG = 1u << 2 };

}  // namespace

void STATE_ExecConnect(bool byScript) {
  const I32 cmd = _CMD_EXEC_CONNECT;
  if (!CMD_CheckNumArgs(cmd) || !STATE_Guard(cmd, STATE_NEEDS_NO_CONNECTION)) return;
  if (const auto ensure = STATECMD_GetServices()->ensureSessionWindows) ensure();
  DEVICE_JOB job{};
  job.JobType = JT_CONNECT;
  job.Param0 = CM_CONNECT_ONLY;
  if (byScript) job.Flags = JF_BY_SCRIPT;
  STATE_PostJob(cmd, &job);
}

void STATE_ExecReset() {
  const I32 cmd = _CMD_EXEC_RESET;
  if (!CMD_CheckNumArgs(cmd) || !STATE_Guard(cmd, STATE_NEEDS_CONNECTION)) return;
  DEVICE_JOB job{};
  job.JobType = JT_RESET;
  job.Param0 = RM_HARDWARE_ONLY;
  job.Flags = _RESET_AFTER_FLAG;
  STATE_PostJob(cmd, &job);
}

void STATE_ExecCmd() {
  const I32 cmd = _CMD_EXEC_COMMAND;
  QString text;
  if (!CMD_CheckNumArgs(cmd) || !STATE_SingleArg(cmd, &text)) return;
  const QByteArray command = CFileFinder::ExpandMacros(text).toUtf8();
  if (GetDevice()->ScheduleExecVexoCmd(command.constData(), 1) < 0) STATE_Error(cmd, STATE_MSG_SCHEDULING_FAILED);
}
