// cmd_session.cpp: the debug session: the commands that start, stop, connect
// and reset, and the requests the main window makes with the project-script
// hooks around them; the jobs, the session variables and the probe
// commands of the Exec group are the state library's (sessioncmds.h).
#include <QAction>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/devevt.h"
#include "device/device.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "script/screvents.h"
#include "state/sessioncmds.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "foundation/os/ctimer.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

enum {
  _CMD_DEBUG_START = 39,
  _CMD_DEBUG_STOP = 40,
  _CMD_DEBUG_RESET = 46,
};
enum {
  _MSG_CONNECTION_FAILED = 23,
  _MSG_CONNECTION_LOST = 24,
  _MSG_ERROR_CONNECTING = 49,
  _MSG_RESETTING = 201,
  _MSG_CONNECTING = 203,
  _MSG_CONNECTED = 209,
  _MSG_CONNECTION_ABORTED = 211,
};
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
enum { _RESET_AFTER_FLAG = 1u << 2 };

}  // namespace

// The session's state starts over with the main window, whose signals
// carry its announcements to the windows.
void CMainWindow::ConnectSessionState() {
  CSessionState* s = STATE_Session();
  s->Reset();
  connect(s, &CSessionState::Changed, this, [this] {
    UpdateActions();
    UpdateWindowTitle();
  });
  connect(s, &CSessionState::OnlineChanged, this, [this](bool on) {
    if (!onlinePeriodicUpdateTimer) return;
    if (on) onlinePeriodicUpdateTimer->start();
    else onlinePeriodicUpdateTimer->stop();
  });
  connect(s, &CSessionState::HaltToSettle, this, [this] {
    if (targetHaltedTimer) targetHaltedTimer->start();
  });
  connect(s, &CSessionState::ProgramFileOpened, this, &CMainWindow::ProgramFileOpened);
  connect(s, &CSessionState::ProgramFileAboutToDownload, this, &CMainWindow::ProgramFileAboutToDownload);
  connect(s, &CSessionState::ProgramFileDownloaded, this, &CMainWindow::ProgramFileDownloaded);
  connect(s, &CSessionState::StartupComplete, this, &CMainWindow::StartupComplete);
  connect(s, &CSessionState::RunToSymbolDone, this, &CMainWindow::RunToSymbolDone);
}

// ---- requests -------------------------------------------------------------------------

void CMainWindow::RequestConnect(CONNECT_MODES mode) {
  if (GetDevice()->IsConnected()) return;
  EnsureSessionWindows();
  // The connect begins a start-up: the device may be halted at connect
  // before its report is taken here.
  STATE_Session()->startupUnderWay = true;
  CMDFRAME_SetStatusText(_MSG_CONNECTING);
  RunScriptEventFunction(_EVENT_BEFORE_TARGET_CONNECT);
  if (SCR_HasEventFunction(_EVENT_TARGET_CONNECT)) {
    // The script connects through Exec.Connect; its completion arrives as a
    // connect in mode 3.
    STATE_Session()->connectByScript = true;
    RunScriptEventFunction(_EVENT_TARGET_CONNECT);
    STATE_Session()->connectByScript = false;
    return;
  }
  STATE_SessionPost(JT_CONNECT, (U64)(I64)mode);
}

// A refused disconnect job is recorded for the command that asked for it
// (the action that ran the calling slot), so that its caller sees -1.
void CMainWindow::RequestDisconnect() {
  if (!GetDevice()->IsConnected()) return;
  const I32 cmd = CMD_GetActionId(qobject_cast<const QAction*>(sender()));
  RunScriptEventFunction(_EVENT_BEFORE_TARGET_DISCONNECT);
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  if (calls.osPluginCallOnDebugEnd) calls.osPluginCallOnDebugEnd();
  DEVEVT_NotifyAboutToDisconnect();
  if (!STATE_SessionPost(JT_DISCONNECT, 0) && cmd >= 0) CMDFRAME_Error(cmd, CMDFRAME_MSG_SCHEDULING_JOB_FAILED);
}

void CMainWindow::RequestReset(int mode) {
  if (!GetDevice()->IsConnected()) return;
  CMDFRAME_SetStatusText(_MSG_RESETTING);
  STATE_SessionResetBegins();
  STATE_Session()->startupUnderWay = true;
  RunScriptEventFunction(_EVENT_BEFORE_TARGET_RESET);
  if (SCR_HasEventFunction(_EVENT_TARGET_RESET)) {
    RunScriptEventFunction(_EVENT_TARGET_RESET);
    return;
  }
  STATE_SessionPost(JT_RESET, (U64)(I64)mode, _RESET_AFTER_FLAG);
}

void CMainWindow::RequestResume() { STATE_SessionResume(); }

// ---- commands -------------------------------------------------------------------------

void CMainWindow::OnActionDebugStartTriggered() {
  const I32 cmd = _CMD_DEBUG_START;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_NO_CONNECTION)) return;
  QObject* from = sender();
  if (from == connectPanel.buttonConnect) {
    CMD_ClearArgs(cmd);
    ui.menuConnect->menuAction()->trigger();
    return;
  }
  const QAction* modes[3] = {ui.actionDebugDownloadReset, ui.actionDebugAttach, ui.actionDebugAttachHalt};
  for (int m = 0; m < 3; m++) {
    if (from != modes[m]) continue;
    CMD_Execute(_CMD_SET_CONNECT_MODE, {STATE_ConnectModeName(m)});
    CMD_Trigger(cmd);
    return;
  }
  // Edited sources may not be what the program was built from.
  if (CSourceWindow* source = qobject_cast<CSourceWindow*>(sourceWindow)) {
    const bool modified = source->HasModifiedDocument() || source->HasDocumentWithUnsavedChanges();
    source->documentsMatch = !modified;
    if (modified &&
        CMessageBox::AskYesNoDontShowAgain(APP_GetTitle(false, false, true),
                                           QStringLiteral("Source files have been modified and might not match the "
                                                          "files used to build the application.\nStart debugging?"),
                                           0, QStringLiteral("question-48.png"),
                                           QDialogButtonBox::Yes | QDialogButtonBox::No, QString(), QString()) != 1) {
      CMD_Abort(cmd);
      UpdateActions();
      OnDeviceConnectCanceled((CONNECT_MODES)APPVAR_Get(VAR_CONNECT_MODE));
      return;
    }
  }
  if (SCR_HasEventFunction(_EVENT_DEBUG_START)) {
    RunScriptEventFunction(_EVENT_DEBUG_START);
    return;
  }
  RequestConnect((CONNECT_MODES)APPVAR_Get(VAR_CONNECT_MODE));
}

void CMainWindow::OnActionDebugStopTriggered() {
  const I32 cmd = _CMD_DEBUG_STOP;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_CONNECTION)) return;
  RequestDisconnect();
}

void CMainWindow::OnActionDebugResetTriggered() {
  const I32 cmd = _CMD_DEBUG_RESET;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_CONNECTION)) return;
  QObject* from = sender();
  if (from == resetPanel.buttonReset) {
    CMD_Trigger(cmd);
    return;
  }
  const QAction* modes[3] = {ui.actionDebugResetHalt, ui.actionDebugResetBreakAtSymbol, ui.actionDebugResetRun};
  for (int m = 0; m < 3; m++) {
    if (from != modes[m]) continue;
    CMD_Execute(_CMD_SET_RESET_MODE, {STATE_ResetModeName(m)});
    CMD_Trigger(cmd);
    return;
  }
  RequestReset((int)APPVAR_Get(VAR_RESET_MODE));
}

void CMainWindow::OnActionExecConnectTriggered() { STATE_ExecConnect(STATE_Session()->connectByScript); }
void CMainWindow::OnActionExecResetTriggered() { STATE_ExecReset(); }
void CMainWindow::OnActionExecCmdTriggered() { STATE_ExecCmd(); }

void CMainWindow::UpdateConnectionInfo() {
  if (CStatusBar* bar = CStatusBar::Existing()) bar->SetConnectionInfo(STATE_ConnectionInfoText());
}

// ---- device reactions -------------------------------------------------------------------

void CMainWindow::SessionConnectDone(CONNECT_MODES mode) {
  STATE_SessionConnected();
  STATE_Session()->startupUnderWay = true;
  UpdateActions();
  STATE_SessionConnectedLog();
  CMDFRAME_SetStatusText(_MSG_CONNECTED);
  CheckMemZoneRunning(false);
  UpdateConnectionInfo();
  UpdateActions();
  UpdateTabBars();
  UpdateWindowTitle();
  RunScriptEventFunction(_EVENT_AFTER_TARGET_CONNECT);
  if (mode != (CONNECT_MODES)APPVAR_Get(VAR_CONNECT_MODE) && mode != CM_CONNECT_ONLY)
    LOG_GuiWarning(QStringLiteral("Changing the connection mode while the connection sequence is in progress may "
                                  "lead to undefined behaviour"));
  switch (mode) {
    case CM_DOWNLOAD_RESET: RequestReset(RM_MAIN_WINDOW_ONLY); break;
    case CM_ATTACH:
      APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
      APPVAR_Set(VAR_STARTUP_COMPLETE, 1);
      CMDFRAME_SetStatusText(_MSG_CPU_RUNNING);
      break;
    case CM_ATTACH_HALT: STATE_SessionPost(JT_HALT, 0); break;
    default: break;
  }
  if (onlinePeriodicUpdateTimer) onlinePeriodicUpdateTimer->start();
}

void CMainWindow::SessionConnectFailed() {
  STATE_Session()->startupUnderWay = false;
  CMDFRAME_SetStatusText(_MSG_ERROR_CONNECTING);
  LOG_GuiError(CMDFRAME_Message(_MSG_CONNECTION_FAILED));
  UpdateActions();
  UpdateWindowTitle();
}

void CMainWindow::SessionConnectCanceled() {
  STATE_Session()->startupUnderWay = false;
  CMDFRAME_SetStatusText(_MSG_READY);
  LOG_GuiInfo(CMDFRAME_Message(_MSG_CONNECTION_ABORTED));
  UpdateActions();
  UpdateWindowTitle();
}

void CMainWindow::SessionAboutToDisconnect() {
  STATE_Session()->downloadStartupWaiting = false;
  STATE_Session()->startupUnderWay = false;
  STATE_SessionAboutToDisconnect();
  if (onlinePeriodicUpdateTimer) onlinePeriodicUpdateTimer->stop();
}

void CMainWindow::SessionDisconnectDone() {
  STATE_SessionDisconnected();
  CMDFRAME_SetStatusText(_MSG_READY);
  if (CStatusBar* bar = CStatusBar::Existing()) bar->EndProgress();
  UpdateConnectionInfo();
  UpdateActions();
  UpdateWindowTitle();
  RunScriptEventFunction(_EVENT_AFTER_TARGET_DISCONNECT);
  // The project whose opening had to stop the session opens now.
  if (afterDisconnectAction == 2) {
    afterDisconnectAction = 0;
    const QString path = STATE_Session()->pendingProjectPath;
    STATE_Session()->pendingProjectPath.clear();
    OpenProjectAsync(path);
  }
  // The close that had to stop the session goes on.
  if (afterDisconnectAction == 3) {
    afterDisconnectAction = 0;
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
  }
}

void CMainWindow::OnDeviceConnectionLostSignalled() {
  LOG_GuiError(CMDFRAME_Message(_MSG_CONNECTION_LOST));
  if (GetDevice()->IsConnected()) {
    if (CMessageBox::BoxOpen) {
      CMessageBox::DeferNotification(this, _POPUP_CONNECTION_LOST);
    } else {
      const int answer = CMessageBox::Show(QStringLiteral("Target Connection Lost"),
                                           QStringLiteral("Failed to read target status. Abort Debug Session?"), 0,
                                           QStringLiteral("control-power-red.png"),
                                           QDialogButtonBox::Yes | QDialogButtonBox::No, 1, nullptr);
      if (answer == 1) RequestDisconnect();
    }
  }
  UpdateActions();
  UpdateWindowTitle();
}
