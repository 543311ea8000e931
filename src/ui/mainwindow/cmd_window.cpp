// cmd_window.cpp: finding, showing and closing debug windows by name, the
// Window.Show command and the View menu's window entries, and handing fonts
// and preferences to every window.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QSet>
#include <QUrl>

#include "commands/cmdrun.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/numparse.h"
#include "foundation/text/str.h"
#include "project/sysvar.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"

namespace {

enum { _CMD_WINDOW_SHOW = 107 };
enum { _MSG_WRONG_PARAM_COUNT = 34, _MSG_UNKNOWN_WINDOW = 53 };
enum { _FONT_SLOTS = 11, _FIRST_PREFERENCE = 49, _LAST_PREFERENCE = 124 };

const char _probePanelName[] = "Vexo Control Panel";

QString _Message(int id) {
  char text[256];
  return QString::fromUtf8(MSG_Format(id, text, int(sizeof text)));
}

}  // namespace

CWindow* CMainWindow::FindWindow(const QString& text, bool onlyVisible) const {
  const QString name = STR_UnquoteString(text);
  QList<CWindow*> candidates = findChildren<CWindow*>();
  for (CWindow* w : windows)
    if (w && !candidates.contains(w)) candidates.append(w);
  QList<CWindow*> found;
  for (CWindow* w : candidates) {
    const bool visible = w->IsVisible();
    if (onlyVisible && !visible) continue;
    if (!w->IsMatched(name)) continue;
    if (visible == onlyVisible) found.prepend(w);
    else found.append(w);
  }
  return found.value(0);
}

CWindow* CMainWindow::GetFocusedWindow() const {
  for (QWidget* w = QApplication::focusWidget(); w && !w->isWindow(); w = w->parentWidget())
    if (CWindow* window = qobject_cast<CWindow*>(w)) return window;
  return nullptr;
}

void CMainWindow::ShowDebugWindow(CWindow* window, bool activate) {
  if (!window) return;
  CDockWindow* dock = CWindow::FindDockWindow(window);
  if (dock && dock->isHidden()) {
    dock->show();
    emit WindowOpened(window);
  }
  if (dock) dock->raise();
  if (activate) {
    window->setFocus();
    if (window->IsFloating())
      window->activateWindow();
    else if (!isActiveWindow())
      activateWindow();
  }
  UpdateTabBars();
}

void CMainWindow::CloseDebugWindow(CWindow* window, bool moveFocus) {
  if (!window) return;
  if (moveFocus && window->HasFocus()) {
    if (m_LastFocusWindow && m_LastFocusWindow != window)
      m_LastFocusWindow->setFocus();
    else
      FocusNextWindow(true);
  }
  CDockWindow* dock = CWindow::FindDockWindow(window);
  if (!dock) {
    UpdateTabBars();
    return;
  }
  if (dock->isHidden()) return;
  dock->hide();
  emit WindowClosed(window);
  UpdateTabBars();
}

void CMainWindow::CloseAllDebugWindows() {
  const QList<CWindow*> all = windows;
  for (CWindow* w : all)
    if (w && w != this && w != sourceWindow && windows.contains(w) && w->IsOpen()) CloseDebugWindow(w, false);
}

void CMainWindow::OnActionWindowShowTriggered() {
  const int id = _CMD_WINDOW_SHOW;
  const QStringList args = CMD_GetArgs(id);
  if (args.size() > 2) {
    CMD_SetError(id, _Message(_MSG_WRONG_PARAM_COUNT), QString());
    return;
  }
  const QString name = args.value(0);
  const bool editFocus = args.size() > 1 && STR_ParseBool(args[1]);
  CWindow* window = nullptr;
  static const int kinds[] = {MWK_MEMORY, MWK_REGISTERS, MWK_WATCH, MWK_SMARTVIEW};
  static const char* const kindNames[] = {"Memory", "Registers", "Watched Data", "SmartView"};
  for (int i = 0; i < 4 && !window; i++) {
    if (name != QLatin1String(kindNames[i])) continue;
    QList<CWindow*>* list = GetKindList(kinds[i]);
    for (CWindow* w : *list)
      if (!w->IsOpen()) {
        window = w;
        break;
      }
    if (!window && AddWindowOfKind(kinds[i]) > 0) window = list->last();
    if (!window) return;
  }
  if (!window && name == QLatin1String(_probePanelName)) {
    const CDevice* device = CDevice::Instance();
    const QString url = device ? QString::fromStdString(device->GetVexoWebserverURL()) : QString();
    if (!url.isEmpty()) QDesktopServices::openUrl(QUrl(url));
    return;
  }
  if (!window) window = FindWindow(name, false);
  if (!window) {
    CMD_SetError(id, _Message(_MSG_UNKNOWN_WINDOW), STR_QuoteIfSpaces(name));
    return;
  }
  CMD_SetArgsFromVariants(id, {window->GetName()});
  ShowDebugWindow(window, true);
  if (editFocus) window->ApplyEditFocus();
}

void CMainWindow::OnActionViewWindowTriggered() {
  QAction* action = qobject_cast<QAction*>(sender());
  if (!action) return;
  action->setData(QVariant());
  const QString text = action->text().remove('&');
  if (text == QLatin1String(_probePanelName)) {
    CMD_Execute(_CMD_WINDOW_SHOW, {text});
    return;
  }
  CWindow* window = viewActions.value(action);
  if (window) CMD_Execute(_CMD_WINDOW_SHOW, {window->GetName()});
}

void CMainWindow::ApplyGUIFontsToDebugWindow(CWindow* window) {
  if (!window) return;
  for (int slot = 0; slot < _FONT_SLOTS; slot++) {
    QFont font = GUI_GetFont(slot);
    window->SetFont(slot, font);
  }
}

void CMainWindow::ApplyGUIFontsToDebugWindows() {
  for (CWindow* w : windows) ApplyGUIFontsToDebugWindow(w);
}

void CMainWindow::ApplyUserPreferencesToDebugWindows() {
  for (CWindow* w : windows) {
    if (!w) continue;
    for (int id = _FIRST_PREFERENCE; id <= _LAST_PREFERENCE; id++) w->SetPreference(id, SYSVAR_GetValueByIndex(id));
  }
}

void CMainWindow::ApplyUserPreference(int id, I64 value) {
  // Setting the preference is the user's request to forget every stored
  // "do not show again" answer.
  if (id == PREF_RESET_DIALOG_DNSA && value != 0) CMessageBox::ResetAllTimeouts();
  SetPreference(id, value);
  for (CWindow* w : windows) {
    if (!w || w == this) continue;
    w->SetPreference(id, value);
    w->Repaint();
  }
}

