// cmd_watch.cpp: the Watch commands: expressions into the active watch
// window's list (src/state/watchlists.h), the input dialog for one, and the
// quick-watch dialog (wincmds_dialogs.cpp).
#include "foundation/app/cmdids.h"
#include "state/watchlists.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/mainwindow/wincmds.h"

namespace {

// The active watch window: the one made, else the name its list goes by.
// The first watch window is made when a command addresses it, so that the
// command runs and echoes as the window's own.
STATE_WATCH_TARGET _Target(CMainWindow* mw) {
  if (mw->m_CurWatchWindowIndex <= 0) mw->EnsureWindow(MWK_WATCH);
  STATE_WATCH_TARGET target;
  if (CWindow* window = CMDFRAME_ActiveWatchWindow(mw)) {
    target.window = window->GetName();
    target.made = true;
  } else {
    target.window = QStringLiteral("Watched Data %1").arg(qMax(0, mw->m_CurWatchWindowIndex) + 1);
  }
  return target;
}

}  // namespace

void CMainWindow::OnActionWatchAddTriggered() { STATE_WatchAdd(CMD_WATCH_ADD, _Target(this)); }
void CMainWindow::OnActionWatchInsertTriggered() { STATE_WatchInsert(CMD_WATCH_INSERT, _Target(this)); }
void CMainWindow::OnActionWatchRemoveTriggered() { STATE_WatchRemove(CMD_WATCH_REMOVE, _Target(this)); }

void CMainWindow::OnActionWatchDialogTriggered() { MWCMD_WatchDialog(this, sender()); }

void CMainWindow::OnActionWatchQuickTriggered() { MWCMD_WatchQuick(this); }
