// dockwindow.cpp: CDockWindow.
#include "ui/widgets/dockwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleOptionDockWidget>
#include <QTabBar>
#include <algorithm>
#include "ui/widgets/helpers.h"
#include "ui/widgets/samplestyle.h"
#include "ui/widgets/widgets_hooks.h"

// The title bar, normal and focused (the "focused" property), as one sheet.
// A widget that carries the sheet styles the docks below it. Any other dock
// draws its title bar through _TitleStyle, which hands each question about
// the dock or its title buttons to hidden sample docks that carry the sheet:
// the title is drawn by the style-sheet engine with the sheet's rules, while
// the window the dock holds is drawn by the application's style directly.
// Below a sheet, every widget of the held window would pass through the
// style-sheet engine on each polish, size and paint.
const char* const CDockWindow::TitleStyleSheet =
    "CDockWindow {titlebar-close-icon: url(:/Resources/Icons/titlebar-close-icon.png)}\n"
    "CDockWindow::close-button {background: transparent; border: none}\n"
    "CDockWindow::close-button {icon-size:10px; padding:0px; min-height:16px}\n"
    "CDockWindow::close-button {subcontrol-position:right}\n"
    "CDockWindow::float-button {padding: 0px; icon-size:0px}\n"
    "CDockWindow::float-button {subcontrol-position:right}\n"
    "CDockWindow::title {text-align: left; padding-left: 3px; padding-bottom: 1px; padding-top: 1px}\n"
    "CDockWindow::title {border-top: 1px solid palette(midlight)}\n"
    "CDockWindow::title {border-bottom: 1px solid palette(dark)}\n"
    "CDockWindow[focused=\"true\"] {titlebar-close-icon: url(:/Resources/Icons/titlebar-close-icon-white.png)}\n"
    "CDockWindow[focused=\"true\"]::title {border-top: 1px solid transparent}\n"
    "CDockWindow[focused=\"true\"]::title {border-bottom: 1px solid transparent}\n"
    "CDockWindow[focused=\"true\"]::title {background: palette(highlight)}\n"
    "CDockWindow[focused=\"true\"] {font-weight:bold; color: palette(highlighted-text)}\n";

static QMainWindow* _MainWindow() { return qobject_cast<QMainWindow*>(GUI_GetMainWindow()); }

// The held debug window, when the dock holds one.
static bool _WindowInfo(QDockWidget* dock, QString* name, QString* title) {
  QWidget* w = dock ? dock->widget() : nullptr;
  return w && w->inherits("CWindow") && WIDGETS_WindowInfo(w, name, title);
}

// Whether a widget or one of its ancestors carries the title bar's sheet.
static bool _TitleSheetCarried(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (w->styleSheet().contains(QLatin1String(CDockWindow::TitleStyleSheet))) return true;
  return false;
}

namespace {

const char _CLOSE_BUTTON[] = "qt_dockwidget_closebutton";
const char _FLOAT_BUTTON[] = "qt_dockwidget_floatbutton";

// The samples: docks that carry the title sheet, normal and focused, docked
// in the hidden window of samples. They hold no window, so only they and
// their title buttons pass through the style-sheet engine. A floating dock
// is answered by them too: the sheet draws its title the same way, and a
// floating sample, a window of its own, would take part in the activation
// of windows.
class _TitleStyle : public CSampleStyle {
 public:
  // The sample that answers for a dock that draws through this style, or for
  // one of its title buttons.
  const QWidget* SampleFor(const QWidget* w) const override {
    if (!w) return nullptr;
    if (const CDockWindow* dock = qobject_cast<const CDockWindow*>(w)) return Sample(dock->IsFocused());
    const CDockWindow* dock = qobject_cast<const CDockWindow*>(w->parentWidget());
    if (!dock) return nullptr;
    static const QString closeName = QString::fromLatin1(_CLOSE_BUTTON);
    static const QString floatName = QString::fromLatin1(_FLOAT_BUTTON);
    const QString name = w->objectName();
    if (name != closeName && name != floatName) return nullptr;
    return Sample(dock->IsFocused())->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
  }

  void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
    const QStyleOptionDockWidget* title = qstyleoption_cast<const QStyleOptionDockWidget*>(opt);
    const QWidget* s = ce == CE_DockWidgetTitle && title ? SampleFor(w) : nullptr;
    if (!s) return CSampleStyle::drawControl(ce, opt, p, w);
    // The sheet's font and text colour are the sample's own, which its polish
    // gave it: the title is drawn with them.
    QStyleOptionDockWidget o(*title);
    const QPalette& from = s->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        o.palette.setBrush(group, role, from.brush(group, role));
    QFont font = p->font();
    font.setWeight(s->font().weight());
    p->save();
    p->setFont(font);
    o.fontMetrics = QFontMetrics(font);
    s->style()->drawControl(ce, &o, p, s);
    p->restore();
  }

 private:
  // Each sample is made when first asked for.
  CDockWindow* Sample(bool focused) const {
    QPointer<CDockWindow>& d = samples[focused ? 1 : 0];
    if (d) return d;
    QMainWindow* host = SampleHost();
    d = new CDockWindow(host, CDockWindow::TITLE_SAMPLE);
    d->SetFocused(focused);
    host->addDockWidget(Qt::LeftDockWidgetArea, d);
    d->hide();
    const_cast<_TitleStyle*>(this)->AdoptSample(d);
    return d;
  }
  mutable QPointer<CDockWindow> samples[2];  // [focused]
};

// One style for every dock without a carrier of the sheet; it lives as long
// as the process, as the docks that point to it may.
_TitleStyle* _TheTitleStyle() {
  static _TitleStyle* style = new _TitleStyle;
  return style;
}

}  // namespace

CDockWindow::CDockWindow(QWidget* parent, Qt::WindowFlags flags) : QDockWidget(parent, flags) {
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  setFocusPolicy(Qt::StrongFocus);
  setProperty("focused", false);
  // A dock below a carrier of the title bar's sheet is styled by it; any
  // other draws its title bar, and only that, through the samples.
  if (!_TitleSheetCarried(parent)) {
    _TitleStyle* style = _TheTitleStyle();
    setStyle(style);
    for (const char* name : {_CLOSE_BUTTON, _FLOAT_BUTTON})
      if (QWidget* b = findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly)) b->setStyle(style);
  }
  connect(qGuiApp, &QGuiApplication::screenAdded, this, &CDockWindow::OnScreenCountChanged);
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, &CDockWindow::OnScreenCountChanged);
}

CDockWindow::CDockWindow(QWidget* parent, TITLE_SAMPLE_TAG) : QDockWidget(parent) {
  setStyleSheet(QString::fromLatin1(TitleStyleSheet));
}

// The title bar drawn normal or focused: below a carrier of the sheet the
// dock is polished again for the property (the sheet's rules are matched once
// per polish); either way it is told of the change of style, which gives its
// close button the icon of the new state.
void CDockWindow::SetFocused(bool focused) {
  if (focusedTitle == focused) return;
  focusedTitle = focused;
  setProperty("focused", focused);
  if (!testAttribute(Qt::WA_WState_Polished)) return;  // the first polish takes it
  // Below a carrier of the sheet, the dock's rules change with the property;
  // the title style answers from the other sample at once.
  if (style() != _TheTitleStyle()) {
    style()->unpolish(this);
    style()->polish(this);
  }
  QEvent change(QEvent::StyleChange);
  QCoreApplication::sendEvent(this, &change);
  update();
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
  SetFocused(false);
  setMinimumSize(GetTitleMinimumSize(this));
  if (isFloating()) EnsureOnScreen(this);
  QDockWidget::showEvent(event);
}

// The title buttons' icons were chosen while the dock was still being made,
// before its sheet's rules could name it; they are chosen again once it is
// polished. A new font gives the title bar a new height: the dock's layout,
// which places the title and the held window, is made again (below a sheet,
// the new polish does that).
bool CDockWindow::event(QEvent* event) {
  const bool done = QDockWidget::event(event);
  if (event->type() == QEvent::Polish) {
    QEvent change(QEvent::StyleChange);
    QDockWidget::event(&change);
  }
  if (event->type() == QEvent::FontChange && layout()) {
    layout()->invalidate();
    layout()->activate();
  }
  return done;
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
