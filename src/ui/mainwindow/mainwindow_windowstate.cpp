// mainwindow_windowstate.cpp: the main window's three window modes (normal,
// maximized, full screen), each with its own dock and toolbar layout:
// switching between them, capturing the layout of the current mode, and
// keeping the window's frame on the screen. GUI thread only.
#include <QGuiApplication>
#include <QScreen>

#include "foundation/app/log.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/toolbar.h"

namespace {

enum { _MODE_NORMAL = 0, _MODE_MINIMIZED = 1, _MODE_MAXIMIZED = 2, _MODE_FULL_SCREEN = 4, _MODE_FRAME_MAXIMIZED = 32 };

constexpr Qt::WindowStates _SIZE_BITS = Qt::WindowMaximized | Qt::WindowFullScreen;

// The mode the window system reports, without the kept maximized layout.
int _ModeOf(Qt::WindowStates s) {
  if (s & Qt::WindowFullScreen) return _MODE_FULL_SCREEN;
  if (s & Qt::WindowMaximized) return _MODE_MAXIMIZED;
  if (s & Qt::WindowMinimized) return _MODE_MINIMIZED;
  return _MODE_NORMAL;
}

// The screen that holds the window's centre, else the nearest one by the
// distance of the centres, else the primary screen.
QScreen* _ScreenOf(const QRect& frame) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* best = QGuiApplication::primaryScreen();
  qint64 bestDistance = -1;
  const QPoint c = frame.center();
  for (QScreen* s : screens) {
    const QRect g = s->availableGeometry();
    if (g.contains(c)) return s;
    const QPoint d = g.center() - c;
    const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = s;
    }
  }
  return best;
}

}  // namespace

int CMainWindow::windowState() const {
  const int mode = _ModeOf(QMainWindow::windowState());
  if (mode == _MODE_NORMAL && m_LastWindowState == _MODE_FRAME_MAXIMIZED) return _MODE_FRAME_MAXIMIZED;
  return mode;
}

void CMainWindow::SaveWindowState() {
  const int mode = _ModeOf(QMainWindow::windowState());
  if (mode == _MODE_NORMAL && m_LastWindowState == _MODE_FRAME_MAXIMIZED) {
    maximizedLayout = saveState(0);
    return;
  }
  if (mode != m_LastWindowState) {
    if ((m_LastWindowState == _MODE_FRAME_MAXIMIZED && mode == _MODE_MAXIMIZED) ||
        (m_LastWindowState == _MODE_MAXIMIZED && mode == _MODE_NORMAL)) {
      m_LastWindowState = mode == _MODE_MAXIMIZED ? _MODE_MAXIMIZED : _MODE_FRAME_MAXIMIZED;
      RestoreWindowState(false, true, false);
      maximizedLayout = saveState(0);
      return;
    }
    LOG_GuiFileOnly(QStringLiteral("CMainWindow::SaveWindowState(): Unhandled RiduzOda state: m_LastWindowState=0x%1, "
                                   "WindowState=0x%2")
                        .arg(QString::number(U32(m_LastWindowState), 16), QString::number(mode, 16)));
    m_LastWindowState = mode;
  }
  switch (mode) {
    case _MODE_FULL_SCREEN: fullScreenLayout = saveState(0); break;
    case _MODE_MAXIMIZED: maximizedLayout = saveState(0); break;
    case _MODE_NORMAL:
      normalLayout = saveState(0);
      normalGeometry = saveGeometry();
      break;
    default: break;
  }
}

void CMainWindow::RestoreWindowState(bool fullScreen, bool maximized, bool restoreGeometry) {
  m_RestoringWindowState = 1;
  layoutRestoring = 1;
  const Qt::WindowStates state = QMainWindow::windowState();
  if (fullScreen) {
    const Qt::WindowStates want = (state & ~_SIZE_BITS) | Qt::WindowFullScreen;
    if (want != state) setWindowState(want);
    m_LastWindowState = _MODE_FULL_SCREEN;
    // A hidden window has no full-screen geometry to lay the docks out in;
    // the first show applies the layout.
    if (!fullScreenLayout.isEmpty() && isVisible()) restoreState(fullScreenLayout, 0);
  } else if (maximized) {
    // A request for the maximized mode is never ignored, also while the
    // maximized layout is kept for a frame the window system reports
    // normal: a frame that left the maximized state without a request (a
    // window manager drops it when docks going back ask for another size)
    // is as large as the screen or larger, with its status bar below the
    // screen, and comes back to the screen's free area maximized.
    const Qt::WindowStates want = (state & ~_SIZE_BITS) | Qt::WindowMaximized;
    if (want != state) setWindowState(want);
    if (m_LastWindowState != _MODE_FRAME_MAXIMIZED) m_LastWindowState = _MODE_MAXIMIZED;
    if (!maximizedLayout.isEmpty()) restoreState(maximizedLayout, 0);
  } else {
    const int mode = _ModeOf(state);
    const Qt::WindowStates want = state & ~_SIZE_BITS;
    if (want != state) setWindowState(want);
    if (mode == _MODE_MINIMIZED) {
      m_LastWindowState = _MODE_MINIMIZED;
    } else {
      if (m_LastWindowState != _MODE_MINIMIZED) {
        if (restoreGeometry && !normalGeometry.isEmpty() && QMainWindow::restoreGeometry(normalGeometry)) {
          // A geometry captured while maximized carries the maximized state
          // with it; the normal mode keeps only its frame.
          const Qt::WindowStates after = QMainWindow::windowState();
          if (after & _SIZE_BITS) setWindowState(after & ~_SIZE_BITS);
          // A frame saved on a larger or another screen comes back within
          // the screen's free area, so that leaving the maximized mode later
          // gives a window whose edges and status bar are in reach.
          EnsureFullyVisible();
        }
        if (!normalLayout.isEmpty()) restoreState(normalLayout, 0);
      }
      m_LastWindowState = _MODE_NORMAL;
    }
  }
  if (ui.toolBarCustom && ui.toolBarCustom->actions().isEmpty()) ui.toolBarCustom->hide();
  m_RestoringWindowState = 0;
  layoutRestoring = 0;
}

void CMainWindow::RestoreWindowState(bool fullScreen, bool maximized) { RestoreWindowState(fullScreen, maximized, true); }

void CMainWindow::EnsureFullyVisible() {
  if (isMinimized() || isMaximized() || isFullScreen()) return;
  const QRect frame = frameGeometry();
  QScreen* screen = _ScreenOf(frame);
  if (!screen) return;
  const QRect avail = screen->availableGeometry();
  const int w = qMin(frame.width(), avail.width());
  const int h = qMin(frame.height(), avail.height());
  if ((frame & avail).size() == frame.size()) return;
  if (w != frame.width() || h != frame.height())
    resize(qMax(0, width() - (frame.width() - w)), qMax(0, height() - (frame.height() - h)));
  const int x = avail.left() + qMin(avail.width() - w, qMax(0, frame.x() - avail.left()));
  const int y = avail.top() + qMin(avail.height() - h, qMax(0, frame.y() - avail.top()));
  move(x, y);
}

void CMainWindow::OnScreenCountChanged() { EnsureFullyVisible(); }
void CMainWindow::OnWindowStateSaveTimeout() { SaveWindowState(); }

// The layout of the mode the window has just entered.
void CMainWindow::OnWindowStateRestoreTimeout() {
  const Qt::WindowStates s = QMainWindow::windowState();
  RestoreWindowState(s.testFlag(Qt::WindowFullScreen), s.testFlag(Qt::WindowMaximized), false);
}
