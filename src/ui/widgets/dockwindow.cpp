// dockwindow.cpp: CDockWindow.
#include "ui/widgets/dockwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionDockWidget>
#include <QTabBar>
#include <algorithm>
#include "ui/widgets/helpers.h"
#include "ui/widgets/widgets_hooks.h"

const char* const CDockWindow::NormalStyleSheet =
    "QDockWidget {titlebar-close-icon: url(:/Resources/Icons/titlebar-close-icon.png)}"
    "QDockWidget::close-button {background: transparent}"
    "QDockWidget::close-button {icon-size:10px; padding:0px; min-height:16px}"
    "QDockWidget::close-button {subcontrol-position:right}"
    "QDockWidget::float-button {padding: 0px; icon-size:0px}"
    "QDockWidget::float-button {subcontrol-position:right}"
    "QDockWidget::title {text-align: left}QDockWidget::title {padding-left: 3px}"
    "QDockWidget::title {padding-bottom: 1px}QDockWidget::title {padding-top: 1px}"
    "QDockWidget::title {border-top: 1px solid palette(midlight)}"
    "QDockWidget::title {border-bottom: 1px solid palette(dark)}";

const char* const CDockWindow::FocusedStyleSheet =
    "QDockWidget {titlebar-close-icon: url(:/Resources/Icons/titlebar-close-icon-white.png)}"
    "QDockWidget::close-button {background: transparent}"
    "QDockWidget::close-button {icon-size:10px; padding:0px; min-height:16px}"
    "QDockWidget::close-button {subcontrol-position:right}"
    "QDockWidget::float-button {padding:0px; icon-size:0px}"
    "QDockWidget::float-button {subcontrol-position:right}"
    "QDockWidget::title {text-align: left}QDockWidget::title {padding-left: 3px}"
    "QDockWidget::title {padding-bottom: 1px}QDockWidget::title {padding-top: 1px}"
    "QDockWidget::title {border-top: 1px solid transparent}"
    "QDockWidget::title {border-bottom: 1px solid transparent}"
    "QDockWidget::title {background: palette(highlight)}"
    "QDockWidget {font-weight:bold; color: palette(highlighted-text)}";

static QMainWindow* _MainWindow() { return qobject_cast<QMainWindow*>(GUI_GetMainWindow()); }

// The held debug window, when the dock holds one.
static bool _WindowInfo(QDockWidget* dock, QString* name, QString* title) {
  QWidget* w = dock ? dock->widget() : nullptr;
  return w && w->inherits("CWindow") && WIDGETS_WindowInfo(w, name, title);
}

CDockWindow::CDockWindow(QWidget* parent, Qt::WindowFlags flags) : CDockWindow(parent, flags, NormalStyleSheet) {}

CDockWindow::CDockWindow(QWidget* parent, const char* styleSheet)
    : CDockWindow(parent, Qt::WindowFlags(), styleSheet) {}

CDockWindow::CDockWindow(QWidget* parent, Qt::WindowFlags flags, const char* styleSheet)
    : QDockWidget(parent, flags), m_focused(false) {
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  setFocusPolicy(Qt::StrongFocus);
  setStyleSheet(QString::fromLatin1(styleSheet));
  connect(qGuiApp, &QGuiApplication::screenAdded, this, &CDockWindow::OnScreenCountChanged);
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, &CDockWindow::OnScreenCountChanged);
}

// Setting a style sheet re-polishes the dock and its children even when the
// text is the one already set; only a change is applied.
static void _SetStyleSheet(QWidget* w, const char* sheet) {
  const QString text = QString::fromLatin1(sheet);
  if (w->styleSheet() != text) w->setStyleSheet(text);
}

void CDockWindow::SetFocused(bool focused) {
  m_focused = focused;
  _SetStyleSheet(this, focused ? FocusedStyleSheet : NormalStyleSheet);
}

void CDockWindow::OnScreenCountChanged() {
  if (isFloating()) EnsureOnScreen(this);
}

QSize CDockWindow::sizeHint() const {
  CDockWindow* self = const_cast<CDockWindow*>(this);
  const int w = GetStoredUserSetting(self, 4), h = GetStoredUserSetting(self, 5);
  return w > 0 && h > 0 ? QSize(w, h) : QSize(300, 300);
}

void CDockWindow::showEvent(QShowEvent* event) {
  m_focused = false;
  _SetStyleSheet(this, NormalStyleSheet);
  setMinimumSize(GetTitleMinimumSize(this));
  if (isFloating()) EnsureOnScreen(this);
  QDockWidget::showEvent(event);
}

void CDockWindow::paintEvent(QPaintEvent* event) {
  if (isFloating() || !widget()) {
    QDockWidget::paintEvent(event);
    return;
  }
  QPainter p(this);
  QStyleOptionDockWidget opt;
  initStyleOption(&opt);
  QString name, title;
  if (_WindowInfo(this, &name, &title) && !title.isEmpty()) opt.title = title;
  style()->drawControl(QStyle::CE_DockWidgetTitle, &opt, &p, this);
}

void CDockWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  QString name, title;
  const QString arg = _WindowInfo(this, &name, &title) ? name : windowTitle();
  WIDGETS_ExecuteCommand(CMD_WINDOW_CLOSE, {arg});
}

void CDockWindow::keyPressEvent(QKeyEvent* event) {
  QWidget* w = widget();
  if (!w || !w->inherits("CWindow")) return;
  const QString text = GUI_GetShortcutText(event->key(), event->modifiers());
  if (text.isEmpty()) return;
  const QKeySequence seq(text);
  for (QAction* a : w->actions())
    if (!a->shortcut().isEmpty() && a->shortcut() == seq) a->trigger();
}

int CDockWindow::GetDockArea(QDockWidget* dock) {
  if (!dock) return 0;
  if (dock->isFloating()) return DOCK_AREA_FLOATING;
  QMainWindow* main = _MainWindow();
  return main ? int(main->dockWidgetArea(dock)) : 0;
}

int CDockWindow::GetTabIndex(QDockWidget* dock) {
  if (!dock || !dock->parentWidget()) return -1;
  for (QTabBar* bar : dock->parentWidget()->findChildren<QTabBar*>())
    for (int i = 0; i < bar->count(); ++i)
      if (bar->tabData(i).toULongLong() == quintptr(dock)) return i;
  return -1;
}

static QDockWidget* _VisibleTabifiedDock(QMainWindow* main, QDockWidget* dock) {
  if (!main || !dock) return nullptr;
  for (QDockWidget* d : main->tabifiedDockWidgets(dock))
    if (d->x() >= 0) return d;
  return nullptr;
}

QDockWidget* CDockWindow::FindVisibleTabifiedDock(QDockWidget* dock) { return _VisibleTabifiedDock(_MainWindow(), dock); }

QList<CDockWindow*> CDockWindow::GetVisibleDocksInArea(int area) {
  QList<CDockWindow*> out;
  QMainWindow* main = _MainWindow();
  if (!main) return out;
  // GetDockArea with the main window found once for all docks.
  for (CDockWindow* d : main->findChildren<CDockWindow*>())
    if (!d->isHidden() && (d->isFloating() ? int(DOCK_AREA_FLOATING) : int(main->dockWidgetArea(d))) == area) out << d;
  return out;
}

// A hidden page of a tab group answers with the shown page's edge.
static int _Edge(QDockWidget* dock, bool top, QMainWindow* main) {
  const int v = top ? dock->frameGeometry().top() : dock->frameGeometry().left();
  if ((top ? dock->y() : dock->x()) >= 0) return v;
  QDockWidget* shown = _VisibleTabifiedDock(main, dock);
  return shown ? (top ? shown->frameGeometry().top() : shown->frameGeometry().left()) : 0;
}
static int _Edge(QDockWidget* dock, bool top) { return _Edge(dock, top, _MainWindow()); }

static QList<int> _Positions(int area, bool top) {
  QList<int> out;
  QMainWindow* main = _MainWindow();
  for (CDockWindow* d : CDockWindow::GetVisibleDocksInArea(area)) {
    const int e = _Edge(d, top, main);
    if (!out.contains(e)) out << e;
  }
  std::sort(out.begin(), out.end());
  return out;
}

QList<int> CDockWindow::GetRowPositions(int area) { return _Positions(area, true); }
QList<int> CDockWindow::GetColumnPositions(int area) { return _Positions(area, false); }

int CDockWindow::GetRowIndex(QDockWidget* dock) {
  return dock ? int(GetRowPositions(GetDockArea(dock)).indexOf(_Edge(dock, true))) : -1;
}

int CDockWindow::GetColumnIndex(QDockWidget* dock) {
  return dock ? int(GetColumnPositions(GetDockArea(dock)).indexOf(_Edge(dock, false))) : -1;
}

int CDockWindow::GetFloatingX(QDockWidget* dock) { return dock ? _Edge(dock, false) : 0; }
int CDockWindow::GetFloatingY(QDockWidget* dock) { return dock ? _Edge(dock, true) : 0; }

int CDockWindow::GetStoredUserSetting(QDockWidget* dock, int id) {
  QWidget* w = dock ? dock->widget() : nullptr;
  if (!w || !w->inherits("CWindow")) return 0;
  return WIDGETS_WindowSetting(w, id);
}

QSize CDockWindow::GetTitleMinimumSize(QDockWidget* dock) {
  if (!dock) return QSize(0, 38);
  QFont f = dock->font();
  f.setBold(true);
  return QSize(QFontMetrics(f).horizontalAdvance(dock->windowTitle() + "----"), 38);
}

void CDockWindow::EnsureOnScreen(QWidget* dock) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!dock || !screen) return;
  const QRect avail = screen->availableGeometry();
  const QRect frame = dock->frameGeometry();
  const QRect visible = frame & avail;
  if (visible.width() >= 30 && visible.height() >= 30) return;
  dock->move((avail.left() + avail.right()) / 2 - frame.width() / 2,
             (avail.top() + avail.bottom()) / 2 - frame.height() / 2);
}
