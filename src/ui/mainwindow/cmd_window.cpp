// cmd_window.cpp: finding, showing and closing debug windows by name, the
// slots of the Window commands, the View menu's window entries, and handing
// fonts and preferences to every window.
#include <QAction>
#include <QApplication>
#include <QFontMetrics>

#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "foundation/text/str.h"
#include "project/sysvar.h"
#include "state/windowcmds.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/wincmds.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/powerrecorder.h"

namespace {

// Finds debug windows by name or by keyboard focus, shows and hides them through their docks, and
// hands fonts and preferences on to them. Closing a window here means hiding its dock, and the
// opened and closed signals go out only when the dock's hidden state changes. The Window commands
// pass straight through their slots to the state library. A preference goes first to the main
// window, then where its id calls for it to the power recorder or the data sampler, and last to
// the other windows.
enum { _FONT_SLOTS = 11, _FIRST_PREFERENCE = 49, _LAST_PREFERENCE = 124 };

}  // namespace

CWindow* CMainWindow::FindWindow(const QString& text, bool onlyVisible) const {
  const QString name = STR_UnquoteString(text);
  // A window not made yet is made when something names it; a hidden one is
  // never visible.
  if (!onlyVisible && !deferredDocks.isEmpty()) {
    const QString known = CWindow::CurrentName(name);
    // The kinds are copied out first, so the loop does not walk deferredDocks while EnsureWindow
    // makes windows.
    const QList<int> kinds = deferredDocks.values();
    for (int kind : kinds) {
      // A multi-instance kind's first window goes by its own name and by the
      // kind's.
      const QString base = QString::fromUtf8(MW_GetWindowKind(kind).name);
      if (known == base || (kind >= MWK_SINGLE_COUNT && known == GetKindName(kind, 1)))
        const_cast<CMainWindow*>(this)->EnsureWindow(kind);
    }
  }
  // findChildren yields what lies below the main window, never the main window itself. Entries of
  // the window list that it missed are appended, so no window is a candidate twice.
  QList<CWindow*> candidates = findChildren<CWindow*>();
  for (CWindow* w : windows)
    if (w && !candidates.contains(w)) candidates.append(w);
  QList<CWindow*> found;
  for (CWindow* w : candidates) {
    const bool visible = w->IsVisible();
    if (onlyVisible && !visible) continue;
    if (!w->IsMatched(name)) continue;
    // The wanted visibility goes to the front, so the last such match wins. Without onlyVisible
    // that favours hidden windows: matches A (visible), B and C (both hidden) end as C, B, A, and
    // C is returned. With no match value(0) gives null.
    if (visible == onlyVisible) found.prepend(w);
    else found.append(w);
  }
  return found.value(0);
}

CWindow* CMainWindow::GetFocusedWindow() const {
  // The walk stops at the first top-level widget without testing it, so a focus that belongs to
  // the main window alone gives null.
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
  // Focus is set within the window first, then the top-level window that holds it is activated:
  // the floating window itself, or the main window if it is not active yet.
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
  // Focus moves away before the dock is hidden, because Qt picks a next widget by itself when the
  // focused one disappears.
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
  // A dock that is hidden already sends no second WindowClosed.
  if (dock->isHidden()) return;
  dock->hide();
  emit WindowClosed(window);
  UpdateTabBars();
}

void CMainWindow::CloseAllDebugWindows() {
  // Closing emits WindowClosed, whose receivers may change the list. The loop therefore walks a
  // copy and looks each window up in the live list before it calls IsOpen on it.
  const QList<CWindow*> all = windows;
  for (CWindow* w : all)
    if (w && w != this && w != sourceWindow && windows.contains(w) && w->IsOpen()) CloseDebugWindow(w, false);
}

CWindow* CMainWindow::AddWindowForCommand(int kind) {
  return AddWindowOfKind(kind) > 0 ? GetKindList(kind)->last() : nullptr;
}

void CMainWindow::OnActionWindowShowTriggered() { STATE_WindowShow(); }

void CMainWindow::OnActionViewWindowTriggered() { MWCMD_ViewWindow(this, sender()); }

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
      // The width is measured in bold, with four dashes as a margin, on the title as it stands at
      // this call.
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
  // Both ends count, so 124 - 49 + 1 = 76 values are applied, each with the side effects of
  // ApplyUserPreference.
  for (int id = _FIRST_PREFERENCE; id <= _LAST_PREFERENCE; id++) ApplyUserPreference(id, SYSVAR_GetValueByIndex(id));
}

void CMainWindow::ApplyUserPreferencesToDebugWindow(CWindow* window) {
  // Only this window gets the values: no repaint, no sampler and no stored answer is touched. The
  // window must not be null.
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

void CMainWindow::OnActionWindowCloseTriggered() { STATE_WindowClose(); }
void CMainWindow::OnActionWindowClearTriggered() { STATE_WindowClear(); }
void CMainWindow::OnActionWindowExpandAllTriggered() { STATE_WindowExpandAll(); }
void CMainWindow::OnActionWindowCollapseAllTriggered() { STATE_WindowCollapseAll(); }
void CMainWindow::OnActionWindowSetDisplayFormatTriggered() { STATE_WindowSetDisplayFormat(); }
void CMainWindow::OnActionWindowAddTriggered() { STATE_WindowAdd(); }
void CMainWindow::OnActionWindowInsertTriggered() { STATE_WindowInsert(); }
void CMainWindow::OnActionWindowRemoveTriggered() { STATE_WindowRemove(); }
void CMainWindow::OnActionWindowWaitForUpdateTriggered() { STATE_WindowWaitForUpdate(); }
void CMainWindow::OnActionWindowExportTriggered() { STATE_WindowExport(); }
void CMainWindow::OnActionWindowShowFullScreenTriggered() { STATE_WindowShowFullScreen(); }

// ---- presentation ---------------------------------------------------------------------

bool CMainWindow::IsBackgrMemAccRequired() const {
  // The main window is skipped because its own answer is what is worked out here; a closed window
  // does not count.
  for (CWindow* w : windows)
    if (w && w != this && w->IsOpen() && w->IsBackgrMemAccRequired()) return true;
  return false;
}
