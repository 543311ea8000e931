// wincmds_dialogs.cpp: the commands that run a dialog: Watch.Dialog (an
// expression for the active watch window), Watch.Quick, Tools.DebugSettings
// and Help.About.
#include <QAction>
#include <QGroupBox>
#include <QPushButton>
#include <memory>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_util.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_peers.h"
#include "ui/mainwindow/mainwindow_windowcalls.h"
#include "ui/mainwindow/wincmds.h"
#include "ui/widgets/aboutdialog.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/inputdialog.h"

// Four commands that open modal dialogs, each working only until its dialog has closed. The two
// watch commands obtain an expression: one asks for it and passes it on as a CMD_WINDOW_ADD
// command, the other takes it from its command's argument. The settings and about commands just
// run their dialog. Apart from the about box, each checks its argument count first and returns
// without opening anything if that fails.
void MWCMD_WatchDialog(CMainWindow* w, QObject* sender) {
  QAction* action = qobject_cast<QAction*>(sender);
  const I32 id = action ? CMD_GetActionId(action) : -1;
  if (id >= 0 && !CMD_CheckNumArgs(id, 0)) return;
  CWindow* window = CMDFRAME_ActiveWatchWindow(w);
  if (!window) return;
  std::unique_ptr<CInputDialog> dialog(new CInputDialog(w));
  dialog->setWindowTitle(window->HasFocus() ? QStringLiteral("Add") : QStringLiteral("Watch"));
  dialog->groupBox->setTitle(QStringLiteral("Expression"));
  dialog->groupBox->setVisible(true);
  dialog->setWindowIcon(GUI_GetIcon(QStringLiteral("eye--plus.png")));
  const QString text = dialog->GetText();
  dialog.reset();
  if (!text.isEmpty()) CMD_Execute(CMD_WINDOW_ADD, {window->GetName(), text});
}

void MWCMD_WatchQuick(CMainWindow* w) {
  const I32 id = CMD_WATCH_QUICK;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QString expression = CMD_GetSingleArg(id);
  MW_RunQuickWatch(w, expression);
}

void MWCMD_ToolsDebugSettings(CMainWindow* w) {
  const I32 id = CMD_TOOLS_DEBUG_SETTINGS;
  if (!CMD_CheckNumArgs(id)) return;
  if (MW_RunDebugSettings(w) == 0) CMD_Abort(id);
}

void MWCMD_HelpAbout(CMainWindow* w) {
  // The constructor builds the form; a second build would add a second
  // button outside the layout.
  CAboutDialog* dialog = new CAboutDialog(w);
  // Closing the dialog ends the exec() below. The dialog is also the connection's context object,
  // so the connection goes away with it.
  if (dialog->buttonClose)
    QObject::connect(dialog->buttonClose, &QAbstractButton::released, dialog, [dialog] { dialog->close(); });
  dialog->exec();
  // Being a child of w, the dialog would otherwise live as long as the main window, and each use
  // of the command would leave another one behind.
  delete dialog;
}
