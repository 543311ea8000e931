// mainwindow_cmds_debug.cpp: the main window's session, run and probe
// commands that act on the device directly: Debug.Connect, Disconnect,
// Download, Continue, Halt and IsHalted, Exec.Command, Exec.Connect,
// Exec.Reset and Target.EraseChip.
#include <QAction>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/filefinder.h"
#include "project/project.h"
#include "foundation/app/appvars.h"
#include "ui/mainwindow/cmd_ids.h"
#include "state/programcmds.h"
#include "state/sessioncmds.h"
#include "state/startupcmds.h"
#include "ui/mainwindow/mainwindow.h"

namespace {

enum { _MSG_CONNECTION_LOST = 24, _MSG_ALREADY_CONNECTED = 28, _MSG_PROGRAM_RUNNING = 31 };

void _Fail(I32 id, int msgId) { CMD_SetError(id, QString::fromUtf8(MSG_Format(msgId, nullptr, 0))); }

// Posts a job at its type's default priority; a refusal is the command's
// error.
bool _Post(I32 id, int type, U64 param0, U32 flags) {
  DEVICE_JOB job{};
  job.JobType = type;
  job.Param0 = param0;
  job.Flags = flags;
  if (GetDevice()->ScheduleJob(&job, 3) >= 0) return true;
  _Fail(id, _MSG_SCHEDULING_FAILED);
  return false;
}

}  // namespace

void CMainWindow::OnActionDebugConnectTriggered() {
  if (!CMD_CheckNumArgs(CMD_DEBUG_CONNECT)) return;
  if (GetDevice()->IsConnected()) {
    _Fail(CMD_DEBUG_CONNECT, _MSG_ALREADY_CONNECTED);
    return;
  }
  STATE_SessionRequestConnect((CONNECT_MODES)APPVAR_Get(VAR_CONNECT_MODE));
}

void CMainWindow::OnActionDebugDisconnectTriggered() {
  if (!CMD_CheckNumArgs(CMD_DEBUG_DISCONNECT)) return;
  if (!GetDevice()->IsConnected()) {
    _Fail(CMD_DEBUG_DISCONNECT, _MSG_NOT_CONNECTED);
    return;
  }
  RequestDisconnect();
}

void CMainWindow::OnActionDebugContinueTriggered() {
  if (!CMD_CheckNumArgs(CMD_DEBUG_CONTINUE)) return;
  CDevice* device = GetDevice();
  if (!device->IsConnected()) {
    _Fail(CMD_DEBUG_CONTINUE, _MSG_NOT_CONNECTED);
    return;
  }
  if (!device->IsHalted()) {
    _Fail(CMD_DEBUG_CONTINUE, _MSG_PROGRAM_RUNNING);
    return;
  }
  STATE_SessionResume();
}

// Takes any arguments and does not test the connection: the device refuses
// or ignores a halt it cannot do. A refused post takes the request back, so
// that the next breakpoint halt evaluates its condition.
void CMainWindow::OnActionDebugHaltTriggered() {
  CDevice* device = GetDevice();
  device->SetUserHaltRequested(true);
  DEVICE_JOB job{};
  job.JobType = JT_HALT;
  if (device->ScheduleJob(&job, 3) < 0) {
    device->SetUserHaltRequested(false);
    _Fail(CMD_DEBUG_HALT, _MSG_SCHEDULING_FAILED);
  }
}

void CMainWindow::OnActionDebugIsHaltedTriggered() {
  if (!CMD_CheckNumArgs(CMD_DEBUG_IS_HALTED)) return;
  // A resume posted by the command before is not carried out yet: the target
  // counts as running already, so that a script polling after
  // Debug.Continue does not take the old halt for the next one. So does a
  // target at the reset halt of a start-up that runs on (to main): it is
  // halted once the start-up ends at its own halt.
  CDevice* device = GetDevice();
  // After a loss the target's state is unknown: said, not guessed.
  if (device->IsConnectionLost()) {
    _Fail(CMD_DEBUG_IS_HALTED, _MSG_CONNECTION_LOST);
    return;
  }
  const bool resuming = device->IsResumePending();
  const bool startingUp = STATE_Session()->startupUnderWay && APPVAR_Get(VAR_STARTUP_COMPLETE) == 0;
  // A halt still being weighed (a breakpoint condition answered false runs
  // on) is no halt yet.
  const bool weighed = device->IsHaltHandlingInProgress();
  CMD_SetResult(CMD_DEBUG_IS_HALTED, !resuming && !startingUp && !weighed && device->IsHalted() ? 1 : 0);
}

void CMainWindow::OnActionDebugDownloadTriggered() {
  if (!CMD_CheckNumArgs(CMD_DEBUG_DOWNLOAD)) return;
  if (!GetDevice()->IsConnected()) {
    _Fail(CMD_DEBUG_DOWNLOAD, _MSG_NOT_CONNECTED);
    return;
  }
  STATE_DownloadProgram(CProject::Instance()->GetProgramFile(), QString(), 0);
}

// No connection test: the device refuses the erase itself. A refused post is
// reported, so that a script does not take it for success.
void CMainWindow::OnActionTargetEraseChipTriggered() {
  if (!CMD_CheckNumArgs(CMD_TARGET_ERASE_CHIP)) return;
  _Post(CMD_TARGET_ERASE_CHIP, JT_ERASE_CHIP, 0, 0);
}
