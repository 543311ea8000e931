// cmd_watch.cpp: the Watch commands: expressions into the active watch
// window's list (src/state/watchlists.h), the input dialog for one, and the
// quick-watch dialog.
#include <QAction>
#include <QGroupBox>
#include <memory>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "state/watchlists.h"
#include "ui/mainwindow/cmd_calls.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_util.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/inputdialog.h"

namespace {

// The active watch window: the one made, else the name its list goes by.
STATE_WATCH_TARGET _Target(const CMainWindow* mw) {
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

void CMainWindow::OnActionWatchDialogTriggered() {
  QAction* action = qobject_cast<QAction*>(sender());
  const I32 id = action ? CMD_GetActionId(action) : -1;
  if (id >= 0 && !CMD_CheckNumArgs(id, 0)) return;
  CWindow* window = CMDFRAME_ActiveWatchWindow(this);
  if (!window) return;
  std::unique_ptr<CInputDialog> dialog(new CInputDialog(this));
  dialog->setWindowTitle(window->HasFocus() ? QStringLiteral("Add") : QStringLiteral("Watch"));
  dialog->groupBox->setTitle(QStringLiteral("Expression"));
  dialog->groupBox->setVisible(true);
  dialog->setWindowIcon(GUI_GetIcon(QStringLiteral("eye--plus.png")));
  const QString text = dialog->GetText();
  dialog.reset();
  if (!text.isEmpty()) CMD_Execute(CMD_WINDOW_ADD, {window->GetName(), text});
}

void CMainWindow::OnActionWatchQuickTriggered() {
  const I32 id = CMD_WATCH_QUICK;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QString expression = CMD_GetSingleArg(id);
  const MWCMD_SERVICES* s = MWCMD_GetServices();
  if (!s->runQuickWatch) {
    CMDUTIL_PeerMissing(id, QStringLiteral("The quick watch dialog"));
    return;
  }
  s->runQuickWatch(this, expression);
}
