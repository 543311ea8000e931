// customtoolbar.cpp: the main window's toolbars: their set-up, the Toolbar
// commands (wincmds.h) with their slots, and the custom buttons of the
// project script.
#include "ui/mainwindow/customtoolbar.h"

#include <QAbstractButton>
#include <QAction>
#include <QToolBar>
#include <QWidgetAction>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "foundation/text/str.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/wincmds.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/toolbar.h"

namespace {

// A number argument: decimal, 0 for a text that is no number.
int _Number(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok, 10);
  // Button numbers start at 1, so the 0 for "abc" or "2x" fails the callers' range checks and
  // needs no error path of its own.
  return ok ? n : 0;
}

// A missing argument reads as an empty text, not as an access out of range.
QString _Arg(const QStringList& args, int i) { return args.value(i); }

// The breakpoint dialogs and their clear-all commands.
const I32 _breakpointToolbarCommands[] = {380, 381, 387, 388, 397, 398};

}  // namespace

// ---- custom buttons ---------------------------------------------------------------------------

CCustomButton::CCustomButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, &CCustomButton::OnClicked);
}

QStringList CCustomButton::ParseCommand(const QString& command) {
  const int open = command.indexOf(QLatin1Char('('));
  if (open < 0 || !command.endsWith(QLatin1Char(')'))) return {};
  const int close = command.size() - 1;
  if (close < open) return {};
  // For "Foo(a, b)" open is 3 and close is 8, so mid(4, 4) takes "a, b" and the list becomes Foo,
  // a, b. "Foo()" gives Foo and one empty argument. Brackets and quotes inside the arguments do
  // not protect a comma or a blank.
  QString args = command.mid(open + 1, close - open - 1);
  args.remove(QLatin1Char(' '));
  QStringList out;
  out << command.left(open);
  out << args.split(QLatin1Char(','), Qt::KeepEmptyParts);
  return out;
}

void CCustomButton::OnClicked() {
  if (callList.isEmpty()) return;
  // CMD_Trigger takes only the command's id, so the call list has to be in place as its arguments
  // before the trigger.
  CMD_SetArgs(CMD_SCRIPT_EXEC, callList);
  CMD_Trigger(CMD_SCRIPT_EXEC);
}

// ---- CMainWindow -----------------------------------------------------------------------------

void CMainWindow::SetupToolbars() {
  for (QToolBar* t : findChildren<QToolBar*>()) GUI_InitToolBar(t);
  if (ui.toolBarBreakpoints) {
    // The form's entries give way to the commands of the table above, in its order; an id without
    // an action is left out.
    ui.toolBarBreakpoints->clear();
    for (I32 id : _breakpointToolbarCommands)
      if (QAction* a = CMD_GetAction(id)) ui.toolBarBreakpoints->addAction(a);
  }
  if (ui.toolBarCustom && ui.toolBarCustom->actions().isEmpty()) {
    ui.toolBarCustom->hide();
    // setChecked does not emit triggered, so clearing the mark here runs no Toolbar.Close.
    if (ui.actionToolbarShowCustom) ui.actionToolbarShowCustom->setChecked(false);
  }
}

CToolBar* CMainWindow::FindToolbar(const QString& name) const {
  const QString title = STR_UnquoteString(name);
  // The title must match exactly, case included, and the first toolbar that has it wins.
  for (CToolBar* t : toolBars)
    if (t && t->windowTitle() == title) return t;
  return nullptr;
}

int CMainWindow::AddCustomButton(const QString& text, const QString& command) {
  const QStringList calls = CCustomButton::ParseCommand(command);
  // Both checks come before the button is made, so a refused call leaves nothing behind. The code
  // tells the caller which argument to name in its error: -1 the text, -2 the command.
  if (text.isEmpty()) return -1;
  if (calls.isEmpty()) return -2;
  CCustomButton* button = new CCustomButton(text, ui.toolBarCustom);
  button->callList = calls;
  // The button list and the toolbar's entries grow in step; RemoveCustomButton uses one number for
  // both.
  m_CustomButtons.append(button);
  ui.toolBarCustom->addWidget(button);
  ui.toolBarCustom->show();
  return 0;
}

int CMainWindow::RemoveCustomButton(int n) {
  const QList<QAction*> entries = ui.toolBarCustom->actions();
  // Numbers count from 1. After button 2 of 3 is removed, the former button 3 answers to 2.
  if (n < 1 || n > entries.size()) return -1;
  ui.toolBarCustom->removeAction(entries.at(n - 1));
  // The toolbar may hold more entries than there are buttons made here; for those only the entry
  // goes.
  if (n <= m_CustomButtons.size()) delete m_CustomButtons.takeAt(n - 1);
  // Visibility follows the content: the last removal hides the toolbar, and an earlier one shows
  // it even if it was closed before.
  ui.toolBarCustom->setVisible(!ui.toolBarCustom->actions().isEmpty());
  return 0;
}

void CMainWindow::RemoveAllCustomButtons() {
  if (ui.toolBarCustom) ui.toolBarCustom->clear();
  while (!m_CustomButtons.isEmpty()) delete m_CustomButtons.takeFirst();
  // The main window's destructor comes through here too. During shutdown the buttons are still
  // deleted, but the actions and the toolbar are left alone.
  if (GUI_ShuttingDown || !ui.toolBarCustom) return;
  UpdateActions();
  ui.toolBarCustom->hide();
}

// ---- the Toolbar commands -----------------------------------------------------------------------

void MWCMD_ToolbarShow(CMainWindow* w) {
  const I32 id = CMD_TOOLBAR_SHOW;
  if (!CMD_CheckNumArgs(id)) return;
  CToolBar* t = w->FindToolbar(_Arg(CMD_GetArgs(id), 0));
  if (!t) {
    CMD_SetError(id, CMDFRAME_Message(MSG_UNKNOWN_TOOLBAR));
    return;
  }
  // An empty toolbar is no error: it is kept hidden and the command ends quietly.
  if (t->actions().isEmpty()) {
    t->hide();
    return;
  }
  t->show();
  w->UpdateTabBars();
}

void MWCMD_ToolbarClose(CMainWindow* w) {
  const I32 id = CMD_TOOLBAR_CLOSE;
  if (!CMD_CheckNumArgs(id)) return;
  CToolBar* t = w->FindToolbar(_Arg(CMD_GetArgs(id), 0));
  if (!t) {
    CMD_SetError(id, CMDFRAME_Message(MSG_UNKNOWN_TOOLBAR));
    return;
  }
  t->hide();
  w->UpdateTabBars();
}

void MWCMD_ToolbarAddCustomButton(CMainWindow* w) {
  const I32 id = CMD_TOOLBAR_ADD_CUSTOM_BUTTON;
  if (!CMD_CheckNumArgs(id)) return;
  const QStringList args = CMD_GetArgs(id);
  const QString name = _Arg(args, 0), command = _Arg(args, 1);
  const int rc = w->AddCustomButton(name, command);
  if (rc == -1) {
    CMD_SetError(id, CMDFRAME_Message(MSG_INVALID_PARAMETER), name);
    return;
  }
  if (rc == -2) {
    CMD_SetError(id, CMDFRAME_Message(MSG_INVALID_PARAMETER), command);
    return;
  }
  // AddCustomButton has shown the toolbar, so the menu entry's mark follows.
  if (w->ui.actionToolbarShowCustom) w->ui.actionToolbarShowCustom->setChecked(true);
  w->UpdateActions();
}

void MWCMD_ToolbarRemoveCustomButton(CMainWindow* w) {
  const I32 id = CMD_TOOLBAR_REMOVE_CUSTOM_BUTTON;
  if (!CMD_CheckNumArgs(id)) return;
  // A text that is no number arrives as 0 and is refused like any number out of range.
  if (w->RemoveCustomButton(_Number(_Arg(CMD_GetArgs(id), 0))) < 0) {
    CMD_SetError(id, CMDFRAME_Message(MSG_INVALID_PARAMETER));
    return;
  }
  // The mark follows the same test by which RemoveCustomButton shows or hides the toolbar.
  if (w->ui.actionToolbarShowCustom)
    w->ui.actionToolbarShowCustom->setChecked(!w->ui.toolBarCustom->actions().isEmpty());
  w->UpdateActions();
}

void MWCMD_ToolbarEnableCustomButton(CMainWindow* w, bool enable) {
  // The two commands share this body, so the id must be chosen first: arguments are read from it
  // and errors are reported on it.
  const I32 id = enable ? CMD_TOOLBAR_ENABLE_CUSTOM_BUTTON : CMD_TOOLBAR_DISABLE_CUSTOM_BUTTON;
  if (!CMD_CheckNumArgs(id)) return;
  const int n = _Number(_Arg(CMD_GetArgs(id), 0));
  const QList<QAction*> entries = w->ui.toolBarCustom->actions();
  if (n < 1 || n > entries.size()) {
    CMD_SetError(id, CMDFRAME_Message(MSG_INVALID_PARAMETER));
    return;
  }
  // The widget is switched, not the entry, so the entry keeps its place and the numbers of the
  // others stay valid.
  if (QWidget* widget = w->ui.toolBarCustom->widgetForAction(entries.at(n - 1))) widget->setEnabled(enable);
  if (w->ui.actionToolbarShowCustom) w->ui.actionToolbarShowCustom->setChecked(true);
  w->UpdateActions();
}

void MWCMD_ToolbarPressButton(CMainWindow* w) {
  const I32 id = CMD_TOOLBAR_PRESS_BUTTON;
  if (!CMD_CheckNumArgs(id)) return;
  const QStringList args = CMD_GetArgs(id);
  const QString name = _Arg(args, 0), number = _Arg(args, 1);
  CToolBar* t = w->FindToolbar(name);
  if (!t) {
    CMD_SetError(id, CMDFRAME_Message(MSG_INVALID_PARAMETER), name);
    return;
  }
  // A malformed number names the text given, not the 0 it reads as.
  bool isNumber = false;
  const int n = number.trimmed().toInt(&isNumber, 10);
  // Separators take a number as well: in a toolbar of A, a separator and B, B is number 3.
  const QList<QAction*> entries = t->actions();
  if (!isNumber || n < 1 || n > entries.size()) {
    CMD_SetError(id, CMDFRAME_Message(MSG_INVALID_PARAMETER), isNumber ? QString::number(n) : number);
    return;
  }
  QAction* entry = entries.at(n - 1);
  // An entry that stands for a command runs through the command table. Any other must hold a
  // button widget, which is clicked; a custom button then runs Script.Exec through its OnClicked.
  const I32 command = CMD_GetActionId(entry);
  if (command >= 0) {
    CMD_Trigger(command);
  } else {
    QAbstractButton* button = qobject_cast<QAbstractButton*>(t->widgetForAction(entry));
    if (!button || entry->isSeparator()) {
      CMD_SetError(id, CMDFRAME_Message(MSG_INVALID_PARAMETER), QString::number(n));
      return;
    }
    button->click();
  }
  if (w->ui.actionToolbarShowCustom) w->ui.actionToolbarShowCustom->setChecked(true);
  w->UpdateActions();
  // Only the path without an error gets here; the 0 says that the button was pressed, not how the
  // command behind it ended.
  CMD_SetResult(id, 0);
}

// ---- the Toolbar commands' slots ------------------------------------------------------------------

// The View menu's toolbar entries run Toolbar.Show or Toolbar.Close with
// their toolbar's title.
static void _ToggleToolbar(QAction* action) {
  if (!action) return;
  // The menu text may carry a mnemonic mark, "&File" for instance, while FindToolbar compares with
  // the plain title "File".
  const QString title = QString(action->text()).remove(QLatin1Char('&'));
  // Qt flips a checkable action before it emits triggered, so isChecked already tells the state
  // the user wants.
  CMD_Execute(action->isChecked() ? CMD_TOOLBAR_SHOW : CMD_TOOLBAR_CLOSE, {title});
}

void CMainWindow::OnActionToolbarShowTriggered() { MWCMD_ToolbarShow(this); }
void CMainWindow::OnActionToolbarCloseTriggered() { MWCMD_ToolbarClose(this); }

// Each slot passes its own action, since both the title and the wanted state are read from it.
void CMainWindow::OnActionToolbarShowFileTriggered() { _ToggleToolbar(ui.actionToolbarShowFile); }
void CMainWindow::OnActionToolbarShowViewsTriggered() { _ToggleToolbar(ui.actionToolbarShowViews); }
void CMainWindow::OnActionToolbarShowDebugTriggered() { _ToggleToolbar(ui.actionToolbarShowDebug); }
void CMainWindow::OnActionToolbarShowBreakpointsTriggered() { _ToggleToolbar(ui.actionToolbarShowBreakpoints); }
void CMainWindow::OnActionToolbarShowCustomTriggered() { _ToggleToolbar(ui.actionToolbarShowCustom); }

void CMainWindow::OnActionToolbarAddCustomButtonTriggered() { MWCMD_ToolbarAddCustomButton(this); }
void CMainWindow::OnActionToolbarRemoveCustomButtonTriggered() { MWCMD_ToolbarRemoveCustomButton(this); }
void CMainWindow::OnActionToolbarEnableCustomButtonTriggered() { MWCMD_ToolbarEnableCustomButton(this, true); }
void CMainWindow::OnActionToolbarDisableCustomButtonTriggered() { MWCMD_ToolbarEnableCustomButton(this, false); }
void CMainWindow::OnActionToolbarPressButtonTriggered() { MWCMD_ToolbarPressButton(this); }
