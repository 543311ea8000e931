// cmd_watch.cpp: the Watch commands: expressions into the active watch
// window through the generic window commands, the input dialog for one, and
// the quick-watch dialog.
#include <QAction>
#include <QGroupBox>
#include <memory>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "ui/mainwindow/cmd_calls.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_util.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/inputdialog.h"

namespace {

// Runs a window command on the active watch window in place of the Watch
// command, so that the console echoes the window command alone.
void _Forward(const CMainWindow* mw, I32 id, I32 windowCommand, const QStringList& args) {
  CWindow* window = CMDFRAME_ActiveWatchWindow(mw);
  if (!window) return;
  CMD_Abort(id);
  CMD_VALUES values{window->GetName()};
  for (const QString& a : args) values.append(a);
  CMD_Execute(windowCommand, values);
}

}  // namespace

void CMainWindow::OnActionWatchAddTriggered() {
  if (!CMD_CheckNumArgs(CMD_WATCH_ADD, -1)) return;
  _Forward(this, CMD_WATCH_ADD, CMD_WINDOW_ADD, {CMD_GetSingleArg(CMD_WATCH_ADD)});
}

void CMainWindow::OnActionWatchInsertTriggered() {
  if (!CMD_CheckNumArgs(CMD_WATCH_INSERT, -1)) return;
  const QStringList args = CMD_GetArgs(CMD_WATCH_INSERT);
  _Forward(this, CMD_WATCH_INSERT, CMD_WINDOW_INSERT, {args.value(0), args.value(1)});
}

void CMainWindow::OnActionWatchRemoveTriggered() {
  if (!CMD_CheckNumArgs(CMD_WATCH_REMOVE, -1)) return;
  _Forward(this, CMD_WATCH_REMOVE, CMD_WINDOW_REMOVE, {CMD_GetSingleArg(CMD_WATCH_REMOVE)});
}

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
