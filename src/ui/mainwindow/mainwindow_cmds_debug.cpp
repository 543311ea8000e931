// mainwindow_cmds_debug.cpp: the main window's session and run commands
// that act on the device directly: Debug.Connect, Debug.Disconnect,
// Debug.Continue, Debug.Halt and Debug.IsHalted.
#include <QAction>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/appvars.h"
#include "ui/mainwindow/mainwindow.h"

namespace {

enum {
  _CMD_DEBUG_CONNECT = 41,
  _CMD_DEBUG_DISCONNECT = 42,
  _CMD_DEBUG_CONTINUE = 44,
  _CMD_DEBUG_HALT = 45,
  _CMD_DEBUG_IS_HALTED = 56,
};

enum { _MSG_ALREADY_CONNECTED = 28, _MSG_NOT_CONNECTED = 29, _MSG_PROGRAM_RUNNING = 31, _MSG_SCHEDULING_FAILED = 175 };

void _Fail(I32 id, int msgId) { CMD_SetError(id, QString::fromUtf8(MSG_Format(msgId, nullptr, 0))); }

}  // namespace

void CMainWindow::OnActionDebugConnectTriggered() {
  if (!CMD_CheckNumArgs(_CMD_DEBUG_CONNECT)) return;
  if (GetDevice()->IsConnected()) {
    _Fail(_CMD_DEBUG_CONNECT, _MSG_ALREADY_CONNECTED);
    return;
  }
  RequestConnect((CONNECT_MODES)APPVAR_Get(VAR_CONNECT_MODE));
}

void CMainWindow::OnActionDebugDisconnectTriggered() {
  if (!CMD_CheckNumArgs(_CMD_DEBUG_DISCONNECT)) return;
  if (!GetDevice()->IsConnected()) {
    _Fail(_CMD_DEBUG_DISCONNECT, _MSG_NOT_CONNECTED);
    return;
  }
  RequestDisconnect();
}

void CMainWindow::OnActionDebugContinueTriggered() {
  if (!CMD_CheckNumArgs(_CMD_DEBUG_CONTINUE)) return;
  CDevice* device = GetDevice();
  if (!device->IsConnected()) {
    _Fail(_CMD_DEBUG_CONTINUE, _MSG_NOT_CONNECTED);
    return;
  }
  if (!device->IsHalted()) {
    _Fail(_CMD_DEBUG_CONTINUE, _MSG_PROGRAM_RUNNING);
    return;
  }
  RequestResume();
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
    _Fail(_CMD_DEBUG_HALT, _MSG_SCHEDULING_FAILED);
  }
}

void CMainWindow::OnActionDebugIsHaltedTriggered() {
  if (!CMD_CheckNumArgs(_CMD_DEBUG_IS_HALTED)) return;
  CMD_SetResult(_CMD_DEBUG_IS_HALTED, GetDevice()->IsHalted() ? 1 : 0);
}
