// cmd_session.cpp: the debug session's and run-control commands, whose
// work is the state library's (sessioncmds.h): the slots tell which entry fired them; the
// main window's reactions to the session state's announcements; and the
// question when the connection is lost.
#include <QAction>

#include "commands/cmdtable.h"
#include "device/device.h"
#include "foundation/app/log.h"
#include "foundation/app/msgids.h"
#include "foundation/os/ctimer.h"
#include "state/sessioncmds.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

// The command of the action that ran the calling slot; -1 for none.
I32 _SenderCmd(QObject* from) { return CMD_GetActionId(qobject_cast<const QAction*>(from)); }

// The entry among three mode entries, the panel's button, or the command.
int _Via(QObject* from, QObject* panel, QAction* const (&modes)[3]) {
  if (from && from == panel) return STATE_VIA_PANEL;
  for (int m = 0; m < 3; m++)
    if (from && from == modes[m]) return m;
  return STATE_VIA_COMMAND;
}

// Debug.Start's and Debug.Reset's entries: the mode entries of the Connect
// and the Reset menu, and the panels' buttons.
int _ConnectVia(const CMainWindow* w, QObject* from) {
  QAction* const modes[3] = {w->ui.actionDebugDownloadReset, w->ui.actionDebugAttach, w->ui.actionDebugAttachHalt};
  return _Via(from, w->connectPanel.buttonConnect, modes);
}

int _ResetVia(const CMainWindow* w, QObject* from) {
  QAction* const modes[3] = {w->ui.actionDebugResetHalt, w->ui.actionDebugResetBreakAtSymbol, w->ui.actionDebugResetRun};
  return _Via(from, w->resetPanel.buttonReset, modes);
}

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
  connect(s, &CSessionState::TitleChanged, this, &CMainWindow::UpdateWindowTitle);
  connect(s, &CSessionState::OnlineChanged, this, [this](bool on) {
    if (!onlinePeriodicUpdateTimer) return;
    if (on) onlinePeriodicUpdateTimer->start();
    else onlinePeriodicUpdateTimer->stop();
  });
  connect(s, &CSessionState::HaltToSettle, this, [this] {
    if (targetHaltedTimer) targetHaltedTimer->start();
  });
  connect(s, &CSessionState::ProgramFileOpened, this, &CMainWindow::ProgramFileOpened);
  // After the relay: every window has taken the announcement by then.
  connect(s, &CSessionState::ProgramFileOpened, this, &CMainWindow::RunDueNopExclusion);
  connect(s, &CSessionState::ProgramFileAboutToDownload, this, &CMainWindow::ProgramFileAboutToDownload);
  connect(s, &CSessionState::ProgramFileDownloaded, this, &CMainWindow::ProgramFileDownloaded);
  connect(s, &CSessionState::StartupComplete, this, &CMainWindow::StartupComplete);
  connect(s, &CSessionState::RunToSymbolDone, this, &CMainWindow::RunToSymbolDone);
  connect(s, &CSessionState::RecentProjectsChanged, this, &CMainWindow::ShowRecentProjects);
  connect(s, &CSessionState::RecentProgramsChanged, this, &CMainWindow::ShowRecentPrograms);
  connect(s, &CSessionState::ProgramOpenDropped, this, [](const QList<QPointer<QObject>>& waiting) {
    for (const QPointer<QObject>& o : waiting)
      if (CWindow* w = qobject_cast<CWindow*>(o.data())) w->Init();
  });
}

void CMainWindow::OnActionDebugConnectTriggered() { STATE_DebugConnect(); }
void CMainWindow::OnActionDebugDisconnectTriggered() { STATE_DebugDisconnect(_SenderCmd(sender())); }
void CMainWindow::OnActionDebugContinueTriggered() { STATE_DebugContinue(); }
void CMainWindow::OnActionDebugHaltTriggered() { STATE_DebugHalt(); }
void CMainWindow::OnActionDebugIsHaltedTriggered() { STATE_DebugIsHalted(); }
void CMainWindow::OnActionDebugDownloadTriggered() { STATE_DebugDownload(); }
void CMainWindow::OnActionTargetEraseChipTriggered() { STATE_TargetEraseChip(); }

// A refused disconnect job is recorded for the command that asked for it
// (the action that ran the calling slot), so that its caller sees -1.
void CMainWindow::RequestDisconnect() { STATE_SessionRequestDisconnect(_SenderCmd(sender())); }

void CMainWindow::OnActionDebugStartTriggered() { STATE_DebugStart(_ConnectVia(this, sender())); }

void CMainWindow::OnActionDebugStopTriggered() { STATE_DebugStop(_SenderCmd(sender())); }

void CMainWindow::OnActionDebugResetTriggered() { STATE_DebugReset(_ResetVia(this, sender())); }

void CMainWindow::OnActionExecConnectTriggered() { STATE_ExecConnect(STATE_Session()->connectByScript); }
void CMainWindow::OnActionExecResetTriggered() { STATE_ExecReset(); }
void CMainWindow::OnActionExecCmdTriggered() { STATE_ExecCmd(); }

void CMainWindow::OnDeviceConnectionLostSignalled() {
  LOG_GuiError(CMDFRAME_Message(MSG_CONNECTION_LOST));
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
