// wincmds_windows.cpp: the commands on the debug windows and their docks:
// Window.CloseAll, Window.Undock, Window.Dock, the View menu's window
// entries, Edit.SelectAll, Help.Commands and File.Exit.
#include <QAction>
#include <QApplication>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "state/windowcmds.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/wincmds.h"
#include "ui/widgets/dockwindow.h"
#include "ui/windows/console/consolewindow.h"

// Commands on the debug windows, which work through the main window's own lists and focus
// tracking. Docking and undocking act on the dock found for the focused window. Showing a window
// from a View entry or by name is passed on as a CMD_WINDOW_SHOW command, while the console is
// shown directly. Commands that check their argument count do so before touching any widget.
void MWCMD_WindowCloseAll(CMainWindow* w) {
  if (!CMD_CheckNumArgs(CMD_WINDOW_CLOSE_ALL, 0)) return;
  w->CloseAllDebugWindows();
}

void MWCMD_WindowUndock(CMainWindow* w) {
  if (!CMD_CheckNumArgs(CMD_WINDOW_UNDOCK, 0)) return;
  CWindow* focused = w->GetFocusedWindow();
  if (CDockWindow* dock = focused ? CWindow::FindDockWindow(focused) : nullptr) dock->setFloating(true);
}

void MWCMD_WindowDock(CMainWindow* w) {
  if (!CMD_CheckNumArgs(CMD_WINDOW_DOCK, 0)) return;
  CWindow* focused = w->GetFocusedWindow();
  // The loop only finds out whether some window floats; the dock put back is the focused window's.
  // With A floating and B focused, B's dock is the one set to not floating and A stays as it is.
  for (CWindow* window : w->windows) {
    if (!window || !window->IsFloating()) continue;
    if (CDockWindow* dock = focused ? CWindow::FindDockWindow(focused) : nullptr) {
      dock->setFloating(false);
      return;
    }
  }
}

void MWCMD_ViewWindow(CMainWindow* w, QObject* sender) {
  QAction* action = qobject_cast<QAction*>(sender);
  if (!action) return;
  action->setData(QVariant());
  // Menu texts can carry '&' as the mnemonic marker, so "&Name" has to become "Name" before it is
  // compared or used as a window name.
  const QString text = action->text().remove('&');
  if (text == QLatin1String(WINCMD_PROBE_PANEL_NAME)) {
    CMD_Execute(CMD_WINDOW_SHOW, {text});
    return;
  }
  CWindow* window = w->viewActions.value(action);
  // The contains() test matters: value() on an unknown action would yield a default window kind,
  // and EnsureWindow would be asked for that.
  if (!window && w->deferredViews.contains(action)) window = w->EnsureWindow(w->deferredViews.value(action));
  if (window) CMD_Execute(CMD_WINDOW_SHOW, {window->GetName()});
}

void MWCMD_ShowWindowNamed(const QString& name) { CMD_Execute(CMD_WINDOW_SHOW, {name}); }

void MWCMD_EditSelectAll() {
  // Climbs from the focused child widget, such as a view inside a window, to the nearest enclosing
  // CWindow. Without a focus widget the loop never starts.
  for (QWidget* w = QApplication::focusWidget(); w && !w->isWindow(); w = w->parentWidget()) {
    if (CWindow* window = qobject_cast<CWindow*>(w)) {
      window->SelectAll();
      return;
    }
  }
}

void MWCMD_HelpCommands(CMainWindow* w) {
  if (!w->consoleWindow) return;
  w->ShowDebugWindow(w->consoleWindow, true);
  if (CConsoleWindow* console = qobject_cast<CConsoleWindow*>(w->consoleWindow)) console->PrintCommandHelp();
}

void MWCMD_FileExit(CMainWindow* w) {
  if (!CMD_CheckNumArgs(CMD_FindByName(QStringLiteral("File.Exit")), 0)) return;
  w->close();
}
