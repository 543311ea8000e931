// mainwindow_events.cpp: the main window sees every event of the GUI
// thread first (it is the application's event filter): the alternative
// shortcut keys, Escape, F6, the context menus of floating debug windows,
// the dock tab bars, tooltip hiding, the first paint and window-state
// changes. Beside it, the reaction to every change of the keyboard focus.
// GUI thread only.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDockWidget>
#include <QToolBar>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "commands/automation.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/os/ctimer.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/tooltip.h"

namespace {

I64 _backtraceSelection = -1;     // the call-stack frame last selected

// The window mode with the kept maximized layout taken as maximized.
int _Comparable(int mode) { return mode == 32 ? 2 : mode; }

// The debug window of a focus widget: the window inside it when it holds
// one (a dock that took the focus), else the nearest enclosing one.
CWindow* _WindowOfFocus(QWidget* widget) {
  if (!widget) return nullptr;
  if (CWindow* inner = CWindow::FindChildWindow(widget)) return inner;
  return CWindow::FindParentWindow(widget);
}

// A window of its own (a floating dock, a dialog) that holds a debug window.
bool _HoldsDebugWindow(QWidget* w) {
  return w->isWindow() && (qobject_cast<QDockWidget*>(w) || qobject_cast<QDialog*>(w)) && CWindow::FindChildWindow(w);
}

// Repaints of the main window are paced in two cases, and a request in
// between is held and posted again once the pace allows it:
// - while automation lines come back to back: every line's console output
//   would repaint the window before the next line is taken, and the client
//   waits for that paint. Then a request waits _PAINT_PACE_MS, the first of
//   a run of lines too (a client sends its next line as soon as it has the
//   answer of the one before), and the window paints at most once per
//   _PAINT_PACE_MS; without automation lines nothing waits.
// - while a file opens (SetOpeningFile: the old project closed, its windows
//   emptied) and while a project loads. The load lets events run only where
//   it waits (a device job, a script's sleep), and a paint there shows the
//   windows half cleared or half filled, to be painted again with the
//   project a moment later. Then the window paints at most once per
//   _LOAD_PAINT_PACE_MS, so that a long load (a script that waits, a target
//   that connects) still shows how it goes; while the program is read
//   (SetReadingProgram) only the first pace holds, so that a large
//   program's read shows as it begins.
// A held request is also posted once nothing paces paints any more and the
// GUI thread is about to wait.
enum { _PAINT_PACE_MS = 25, _PAINT_PACE_AFTER_LINE_MS = 200, _LOAD_PAINT_PACE_MS = 100 };
I64 _paintPaceLast = 0;               // steady milliseconds of the last paint let through
bool _readingProgram = false;         // the program is read: the load does not hold paints
QPointer<QWidget> _paintHeldBy;       // the window whose request is held
bool _paintReleased = false;          // the held request was posted again: it paints
QMetaObject::Connection _paintIdle;   // posts the held request once nothing paces it
int _fileOpens = 0;                   // File.Open commands under way

bool _Loading() {
  const CProject* project = CProject::Instance();
  return _fileOpens > 0 || project->IsLoading() || project->PendingOpenCount() > 0;
}

// The pace of the main window's paints now, 0 when none holds them.
int _PaintPaceMs(I64 now) {
  if (!_readingProgram && _Loading()) return _LOAD_PAINT_PACE_MS;
  const I64 line = AUTOMATION_LastLineMs();
  return line != 0 && now - line <= _PAINT_PACE_AFTER_LINE_MS ? _PAINT_PACE_MS : 0;
}

void _PostHeldPaint() {
  QWidget* window = _paintHeldBy.data();
  if (!window) return;
  _paintHeldBy.clear();
  _paintReleased = true;
  QObject::disconnect(_paintIdle);
  QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool _PaintHolds(QWidget* window) {
  const I64 now = AUTOMATION_NowMs();
  const int pace = _PaintPaceMs(now);
  const bool paced = now - _paintPaceLast < pace;
  const bool released = std::exchange(_paintReleased, false);
  if (pace == 0 || (pace == _PAINT_PACE_MS ? released : !paced)) {
    _paintPaceLast = now;
    return false;
  }
  if (!_paintHeldBy) {
    _paintHeldBy = window;
    QTimer::singleShot(paced ? int(pace - (now - _paintPaceLast)) : pace, window, &_PostHeldPaint);
    _paintIdle = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                  window, [] {
                                    if (_PaintPaceMs(AUTOMATION_NowMs()) == 0) _PostHeldPaint();
                                  });
  }
  return true;
}

}  // namespace

void CMainWindow::SetOpeningFile(bool opening) { _fileOpens = std::max(0, _fileOpens + (opening ? 1 : -1)); }

void CMainWindow::SetReadingProgram(bool reading) {
  _readingProgram = reading;
  if (reading) _PostHeldPaint();
}

bool CMainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the program passes here: decide by type first and build
  // nothing for the events that need no work.
  switch (event->type()) {
    case QEvent::UpdateRequest:
      if (watched == this && _PaintHolds(this)) return true;
      break;
    case QEvent::MouseButtonPress: {
      const QMouseEvent* e = static_cast<QMouseEvent*>(event);
      if (watched == this) {
        if (e->button() == Qt::RightButton) UpdateTabBars();
      } else if (QTabBar* bar = qobject_cast<QTabBar*>(watched)) {
        OnTabBarClicked(bar, e->position().toPoint(), int(e->button()));
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      if (m_TabPressIndex != m_TabFromIndex && tabBarUpdateTimer) tabBarUpdateTimer->start();
      break;
    case QEvent::KeyPress: return OnKeyPressed(watched, static_cast<QKeyEvent*>(event));
    case QEvent::Leave: CToolTip::Instance()->HideText(); break;
    case QEvent::ShowToParent:
      // A dock shown in any way (View entry, layout, command, script) gets
      // its window now, if it has none yet.
      if (!deferredDocks.isEmpty())
        if (auto it = deferredDocks.constFind(watched); it != deferredDocks.cend()) EnsureWindow(it.value());
      break;
    case QEvent::Paint:
      if (watched == this && !shownTimerStarted && windowShownTimer) {
        shownTimerStarted = true;
        windowShownTimer->start();
      }
      if (QTabBar* bar = qobject_cast<QTabBar*>(watched)) {
        if (bar->currentIndex() == -1 && bar->count() > 0) {
          bar->setCurrentIndex(0);
          bar->updateGeometry();
        }
      }
      break;
    case QEvent::DragEnter:
      if (watched == this) OnDragEnter(static_cast<QDragEnterEvent*>(event));
      break;
    case QEvent::Drop:
      if (watched == this) OnDragDrop(static_cast<QDropEvent*>(event));
      break;
    case QEvent::ContextMenu: {
      // The event goes from the widget under the mouse up through its
      // parents to their window, and passes here at every step. A debug
      // window's menu opens once, at the window the event ends in: the main
      // window for a docked one, the floating dock or the dialog that holds
      // it otherwise. Every step below passes the event on.
      QWidget* w = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
      if (w && (w == this || _HoldsDebugWindow(w))) {
        OnContextMenuEvent(w, static_cast<QContextMenuEvent*>(event));
        event->accept();
        return true;
      }
      event->setAccepted(false);
      break;
    }
    case QEvent::WindowStateChange:
      if (watched == this && !m_RestoringWindowState) {
        if (_Comparable(m_LastWindowState) != _Comparable(windowState())) {
          // Leaving the normal mode: its frame and layout are what the next
          // return to it and the next start restore.
          const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
          if (!(old & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) && continuationDone) {
            normalLayout = saveState(0);
            normalGeometry = saveGeometry();
          }
          UpdateTabBars();
          if (windowStateRestoreTimer) windowStateRestoreTimer->start();
        }
      }
      break;
    default: break;
  }
  return false;
}

bool CMainWindow::OnKeyPressed(QObject*, QKeyEvent* event) {
  if (!event) return false;
  CToolTip::Instance()->HideText();
  const int key = event->key();
  if (key == Qt::Key_Escape) return OnEscapeKeyPressed();
  if (key == Qt::Key_F6 && QApplication::activeWindow() == this) {
    FocusNextWindow(!(event->modifiers() & Qt::ShiftModifier));
    return true;
  }
  // Only "=" and Insert have an alternative key text; other keys pass
  // without a text being built.
  if (key != Qt::Key_Equal && key != Qt::Key_Insert) return false;
  const QString text = QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText);
  if (text.isEmpty()) return false;
  for (const CMD_INFO& info : CMD_FindByAlternateShortcut(text)) {
    QAction* action = info.Action;
    if (!action) continue;
    CWindow* owner = CWindow::FindParentWindow(qobject_cast<QWidget*>(action->parent()));
    if (owner && !owner->HasFocus() && owner != this && owner != sourceWindow) continue;
    CMD_Trigger(info.Id);
    return CMD_GetResult(info.Id) >= 0;
  }
  return false;
}

bool CMainWindow::OnEscapeKeyPressed() {
  CToolTip::Instance()->hide();
  if (ComboPopupClosed) {
    ComboPopupClosed = false;
    return true;
  }
  if (QWidget* focus = QApplication::focusWidget()) {
    const QVariant max = focus->inputMethodQuery(Qt::ImMaximumTextLength);
    if (max.isValid() && max.toInt() > 0) return false;
  }
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // Floating docks and toolbars are parts of this window, not dialogs.
    if (!top->isVisible() || qobject_cast<QDockWidget*>(top) || qobject_cast<QToolBar*>(top)) continue;
    const Qt::WindowFlags type = top->windowFlags() & Qt::WindowType_Mask;
    if ((type & Qt::Popup) == Qt::Popup || (type & Qt::Dialog) == Qt::Dialog) return false;
  }
  for (CWindow* w : windows)
    if (w && w->HasFocus() && w->IsEscapeKeyOpActive()) {
      w->CancelOperation();
      return true;
    }
  if (!isActiveWindow()) activateWindow();
  if (disassemblyWindow) disassemblyWindow->SetActive(false);
  if (sourceWindow) {
    sourceWindow->SetActive(true);
    sourceWindow->setFocus();
  }
  return true;
}

// The event reached the window it ends in with its place in that window's
// coordinates, as the window system gave it with the click: the debug window
// is the one that holds the widget at that place. The click's screen position
// is not looked up again: a window just floated or moved may not have been
// told its new place yet, and the lookup would find another widget.
void CMainWindow::OnContextMenuEvent(QWidget* top, QContextMenuEvent* event) {
  if (!top || !event) return;
  QWidget* under = top->childAt(event->pos());
  for (QWidget* w = under; w && w != top; w = w->parentWidget()) {
    if (CWindow* window = qobject_cast<CWindow*>(w)) {
      QContextMenuEvent local(event->reason(), window->mapFrom(top, event->pos()), event->globalPos(),
                              event->modifiers());
      const QPoint at = window->GetContextMenuPos(&local);
      if (!at.isNull()) window->ShowContextMenu(at);
      return;
    }
  }
}

void CMainWindow::OnFocusChanged(QWidget* old, QWidget* now) {
  // The main window's own focus mark, as every window keeps it.
  CWindow::OnFocusChanged(old, now);
  CToolTip::Instance()->HideText();
  CWindow* to = _WindowOfFocus(now);
  CWindow* from = _WindowOfFocus(old);
  if (from != this) {
    m_LastFocusWidget = old;
    m_LastFocusWindow = from;
  }
  if (!old && now) OnFocusChanged(true);
  if (to && to == sourceWindow) {
    sourceWindow->SetActive(true);
    if (disassemblyWindow) disassemblyWindow->SetActive(false);
  } else if (to && to == disassemblyWindow) {
    if (sourceWindow) sourceWindow->SetActive(false);
    disassemblyWindow->SetActive(true);
  }
  const MW_WINDOW_CALLS& calls = MW_GetWindowCalls();
  struct {
    QList<CWindow*>* list;
    I32* index;
  } kinds[] = {{&memoryWindows, &m_CurMemoryWindowIndex}, {&watchWindows, &m_CurWatchWindowIndex}, {&smartViewWindows, nullptr}};
  for (const auto& k : kinds) {
    if (k.index && to && k.list->contains(to)) *k.index = 0;
    for (int i = 0; i < k.list->size(); i++) {
      CWindow* w = k.list->at(i);
      if (w == to) {
        if (k.index) *k.index = i;
        if (consoleWindow && calls.addCommandListener) calls.addCommandListener(consoleWindow, w);
      } else if (consoleWindow && calls.removeCommandListener) {
        calls.removeCommandListener(consoleWindow, w);
      }
    }
  }
  auto inTraceGroup = [this](const CWindow* w) {
    return w && (w == instTraceWindow || w == codeProfileWindow || w == timelineWindow);
  };
  if (inTraceGroup(to)) {
    if (!inTraceGroup(from)) emit BacktraceSelected(_backtraceSelection);
  } else {
    emit BacktraceSelected(-1);
  }
}

void CMainWindow::OnFocusChanged(bool focused) {
  CWindow::OnFocusChanged(focused);
  if (!focused) return;
  // Each project-script error is reported once more after the script changed.
  if (SCR_ReloadIfChanged()) CProject::Instance()->ReportedDiagnostics().clear();
  CheckProgramFileModified();
  UpdateActions();
}

// The main window hears its own re-emissions too (the selection mesh joins
// every window with itself); they must not overwrite the kept selection.
I64 CMainWindow::GetBacktraceSelection() { return _backtraceSelection; }

void CMainWindow::OnBacktraceSelected(I64 frame) {
  if (sender() != this) _backtraceSelection = frame;
  CWindow::OnBacktraceSelected(frame);
}
