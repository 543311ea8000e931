// cmd_window.cpp: finding, showing and closing debug windows by name, the
// Window commands and the View menu's window entries, and handing fonts and
// preferences to every window.
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFontMetrics>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "commands/cmdrun.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numparse.h"
#include "foundation/text/str.h"
#include "project/sysvar.h"
#include "script/vxconst.h"
#include "ui/framework/modelview.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/cmd_util.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/powerrecorder.h"

namespace {

enum {
  _MSG_UNKNOWN_WINDOW = 53,
};
enum { _FONT_SLOTS = 11, _FIRST_PREFERENCE = 49, _LAST_PREFERENCE = 124 };
// Window.Show adds a window of a multi-instance kind when all are open, up
// to this many of the kind; a client repeating it gets an error after that.
enum { _MAX_WINDOWS_OF_KIND = 16 };

const char _probePanelName[] = "Vexo Control Panel";

}  // namespace

CWindow* CMainWindow::FindWindow(const QString& text, bool onlyVisible) const {
  const QString name = STR_UnquoteString(text);
  // A window not made yet is made when something names it; a hidden one is
  // never visible.
  if (!onlyVisible && !deferredDocks.isEmpty()) {
    const QString known = CWindow::CurrentName(name);
    const QList<int> kinds = deferredDocks.values();
    for (int kind : kinds)
      if (known == QString::fromUtf8(MW_GetWindowKind(kind).name)) const_cast<CMainWindow*>(this)->EnsureWindow(kind);
  }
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
  const int id = CMD_WINDOW_SHOW;
  const QStringList args = CMD_GetArgs(id);
  if (args.size() > 2) {
    CMD_SetError(id, CMDFRAME_Message(_MSG_WRONG_PARAM_COUNT), QString());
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
    if (!window && list->size() >= _MAX_WINDOWS_OF_KIND) {
      CMD_SetError(id, QStringLiteral("%1 %2 windows are open; no more are added").arg(list->size()).arg(name));
      return;
    }
    if (!window && AddWindowOfKind(kinds[i]) > 0) window = list->last();
    if (!window) return;
  }
  if (!window && name == QLatin1String(_probePanelName)) {
    const CDevice* device = CDevice::Instance();
    const QString url = device ? QString::fromStdString(device->GetVexoWebserverURL()) : QString();
    if (url.isEmpty())
      CMD_SetError(id, QStringLiteral("The %1 is not available: the probe library offers no web control panel")
                           .arg(QLatin1String(_probePanelName)));
    else
      CMDUTIL_OpenWithDesktop(id, QUrl(url), QStringLiteral("the ") + QLatin1String(_probePanelName));
    return;
  }
  if (!window) window = FindWindow(name, false);
  if (!window) {
    CMD_SetError(id, CMDFRAME_Message(_MSG_UNKNOWN_WINDOW), STR_QuoteIfSpaces(name));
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
    CMD_Execute(CMD_WINDOW_SHOW, {text});
    return;
  }
  CWindow* window = viewActions.value(action);
  if (!window && deferredViews.contains(action)) window = EnsureWindow(deferredViews.value(action));
  if (window) CMD_Execute(CMD_WINDOW_SHOW, {window->GetName()});
}

void CMainWindow::ApplyGUIFontsToDebugWindow(CWindow* window) {
  if (!window) return;
  CDockWindow* dock = CWindow::FindDockWindow(window);
  for (int slot = 0; slot < _FONT_SLOTS; slot++) {
    QFont font = GUI_GetFont(slot);
    if (dock && slot == 0) {
      // The dock keeps room for its title in the application font.
      dock->setFont(font);
      QFont bold = font;
      bold.setBold(true);
      dock->setMinimumSize(QFontMetrics(bold).horizontalAdvance(dock->windowTitle() + QStringLiteral("----")), 38);
    }
    window->SetFont(slot, font);
  }
}

void CMainWindow::ApplyGUIFontsToDebugWindows() {
  ApplyGUIFontsToDebugWindow(this);
  for (CWindow* w : windows)
    if (w != this) ApplyGUIFontsToDebugWindow(w);
}

void CMainWindow::ApplyUserPreferencesToDebugWindows() {
  for (int id = _FIRST_PREFERENCE; id <= _LAST_PREFERENCE; id++) ApplyUserPreference(id, SYSVAR_GetValueByIndex(id));
}

void CMainWindow::ApplyUserPreferencesToDebugWindow(CWindow* window) {
  for (int id = _FIRST_PREFERENCE; id <= _LAST_PREFERENCE; id++) window->SetPreference(id, SYSVAR_GetValueByIndex(id));
}

void CMainWindow::ApplyUserPreference(int id, I64 value) {
  // Setting the preference is the user's request to forget every stored
  // "do not show again" answer.
  if (id == PREF_RESET_DIALOG_DNSA && value != 0) CMessageBox::ResetAllTimeouts();
  SetPreference(id, value);
  // The power store's size is the recorder's while no window passes it on.
  if (id == PREF_MAX_POWER_SAMPLES && !powerSamplingWindow) CPowerRecorder::Instance()->SetMaxSamples(value);
  // The data store's size is the sampler's.
  if (id == PREF_DATA_SAMPLING_DATA_LIMIT) CDataSampler::Instance()->SetDataLimit(value);
  for (CWindow* w : windows) {
    if (!w || w == this) continue;
    w->SetPreference(id, value);
    w->Repaint();
  }
}

// ---- Window commands ----------------------------------------------------------------

namespace {

// The window a command names (hidden ones included); null with message 53
// recorded.
CWindow* _FindNamed(const CMainWindow* mw, I32 id, const QString& name) {
  CWindow* window = mw->FindWindowByName(name, false);
  if (!window) CMDFRAME_Error(id, _MSG_UNKNOWN_WINDOW, STR_QuoteIfSpaces(name));
  return window;
}

// A model-view window whose items the user may change; null with the
// failing message recorded.
CModelViewWindow* _FindItemWindow(const CMainWindow* mw, I32 id, const QString& name) {
  CWindow* window = _FindNamed(mw, id, name);
  if (!window) return nullptr;
  CModelViewWindow* view = qobject_cast<CModelViewWindow*>(window);
  if (!view || !view->IsContentsModifiable()) {
    CMDFRAME_Error(id, _MSG_INVALID_PARAMETER, STR_QuoteIfSpaces(name));
    return nullptr;
  }
  return view;
}

}  // namespace

void CMainWindow::OnActionWindowCloseTriggered() {
  const I32 id = CMD_WINDOW_CLOSE;
  if (!CMD_CheckNumArgs(id, 0)) return;
  const QString name = CMD_GetSingleArg(id);
  CWindow* window = name.isEmpty() ? GetFocusedWindow() : FindWindowByName(name, true);
  if (window && (window == this || window == sourceWindow)) {
    CMD_Abort(id);
    return;
  }
  if (!window) return CMDFRAME_Error(id, _MSG_UNKNOWN_WINDOW, name.isEmpty() ? QString() : STR_QuoteIfSpaces(name));
  CMD_SetArgsFromVariants(id, {window->GetName()});
  CloseDebugWindow(window, true);
}

void CMainWindow::OnActionWindowClearTriggered() {
  const I32 id = CMD_WINDOW_CLEAR;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QString name = CMD_GetSingleArg(id);
  CWindow* window = _FindNamed(this, id, name);
  if (!window) return;
  if (!window->IsContentsModifiable()) return CMDFRAME_Error(id, _MSG_INVALID_PARAMETER, STR_QuoteIfSpaces(name));
  window->Clear();
}

void CMainWindow::OnActionWindowExpandAllTriggered() {
  const I32 id = CMD_WINDOW_EXPAND_ALL;
  if (!CMD_CheckNumArgs(id, -1)) return;
  if (CWindow* window = _FindNamed(this, id, CMD_GetSingleArg(id))) window->ExpandAll();
}

void CMainWindow::OnActionWindowCollapseAllTriggered() {
  const I32 id = CMD_WINDOW_COLLAPSE_ALL;
  if (!CMD_CheckNumArgs(id, -1)) return;
  if (CWindow* window = _FindNamed(this, id, CMD_GetSingleArg(id))) window->CollapseAll();
}

void CMainWindow::OnActionWindowSetDisplayFormatTriggered() {
  const I32 id = CMD_WINDOW_SET_DISPLAY_FORMAT;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QStringList args = CMD_GetArgs(id);
  CWindow* window = _FindNamed(this, id, args.value(0));
  if (!window) return;
  const I64 format = VXAPI::ParseValue(args.value(1));
  if (!CMDFRAME_IsDisplayFormat(format)) return CMDFRAME_Error(id, _MSG_INVALID_PARAMETER, STR_QuoteIfSpaces(args.value(1)));
  window->SetDisplayFormat((int)format);
}

void CMainWindow::OnActionWindowAddTriggered() {
  const I32 id = CMD_WINDOW_ADD;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QStringList args = CMD_GetArgs(id);
  CModelViewWindow* view = _FindItemWindow(this, id, args.value(0));
  if (!view) return;
  if (args.value(1).isEmpty()) return CMDFRAME_Error(id, _MSG_UNKNOWN_SYMBOL);
  view->AddItem(args.value(1));
  if (!view->IsOpen()) ShowDebugWindow(view, false);
}

void CMainWindow::OnActionWindowInsertTriggered() {
  const I32 id = CMD_WINDOW_INSERT;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QStringList args = CMD_GetArgs(id);
  CModelViewWindow* view = _FindItemWindow(this, id, args.value(0));
  if (!view) return;
  if (args.value(1).isEmpty()) return CMDFRAME_Error(id, _MSG_UNKNOWN_SYMBOL);
  bool ok = false;
  I32 row = args.value(2).trimmed().toInt(&ok, 10);
  if (!ok || row < 0) row = 0;
  view->InsertItem(args.value(1), row);
  if (!view->IsOpen()) ShowDebugWindow(view, false);
}

void CMainWindow::OnActionWindowRemoveTriggered() {
  const I32 id = CMD_WINDOW_REMOVE;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QStringList args = CMD_GetArgs(id);
  CModelViewWindow* view = _FindItemWindow(this, id, args.value(0));
  if (!view) return;
  if (args.value(1).isEmpty()) return CMDFRAME_Error(id, _MSG_UNKNOWN_SYMBOL);
  view->RemoveItem(args.value(1));
}

void CMainWindow::OnActionWindowWaitForUpdateTriggered() {
  const I32 id = CMD_WINDOW_WAIT_FOR_UPDATE_COMPLETE;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QString text = CMD_GetSingleArg(id);
  bool ok = false;
  I64 limit = text.trimmed().toLongLong(&ok, 0);
  if (!ok || limit < 0) limit = 0;
  const I64 start = QDateTime::currentMSecsSinceEpoch();
  LOG_GuiFileOnly(QStringLiteral("Entering Window.WaitForUpdateComplete loop, Timeout=%1").arg(limit));
  // The wait sleeps in the event loop; a short timer wakes it to look at
  // the windows again when no event comes, so it costs next to no CPU.
  QTimer wake;
  wake.setInterval(20);
  wake.start();
  for (;;) {
    bool updating = false;
    for (CWindow* w : windows)
      if (w && w->IsUpdating()) {
        updating = true;
        break;
      }
    if (!updating) break;
    if (limit != 0 && QDateTime::currentMSecsSinceEpoch() - start >= limit) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  LOG_GuiFileOnly(QStringLiteral("Leaving Window.WaitForUpdateComplete loop, Timeout=%1").arg(limit));
}

void CMainWindow::OnActionWindowExportTriggered() {
  const I32 id = CMD_WINDOW_EXPORT;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QStringList args = CMD_GetArgs(id);
  QString path = args.value(1);
  if (!path.isEmpty()) path = QDir::cleanPath(VxFile::NormalizePath(CFileFinder::ExpandMacros(path)));
  CWindow* window = _FindNamed(this, id, args.value(0));
  if (!window) return;
  if (!path.isEmpty() && !VxFile::IsValidFilePath(path)) return CMDFRAME_Error(id, _MSG_INVALID_FILENAME, path);
  QString error;
  if (!window->Export(path, error)) CMD_SetError(id, error.isEmpty() ? CMDFRAME_Message(_MSG_EXPORT_FAILED) : error);
}

// ---- presentation ---------------------------------------------------------------------

bool CMainWindow::IsBackgrMemAccRequired() const {
  for (CWindow* w : windows)
    if (w && w != this && w->IsOpen() && w->IsBackgrMemAccRequired()) return true;
  return false;
}

void CMainWindow::OnActionWindowShowFullScreenTriggered() {
  const I32 id = CMD_WINDOW_SHOW_FULL_SCREEN;
  const QStringList args = CMD_GetArgs(id);
  if (args.size() > 1) {
    CMD_SetError(id, CMDFRAME_Message(_MSG_WRONG_PARAM_COUNT));
    return;
  }
  bool on = !isFullScreen();
  if (!args.isEmpty()) {
    bool recognised = false;
    on = STR_ParseBool(args[0], &recognised);
    if (!recognised) {
      CMD_SetError(id, CMDFRAME_Message(_MSG_INVALID_PARAMETER));
      UpdateActions();
      return;
    }
  }
  SaveWindowState();
  RestoreWindowState(on, false, true);
  CMD_SetArgsFromVariants(id, {on ? QStringLiteral("1") : QStringLiteral("0")});
  UpdateActions();
}
