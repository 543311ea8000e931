// The context menus of the real debug windows in the real main window: a
// right click in a window's list, or the menu key on it, opens one menu,
// docked and floating. The event climbs from the widget under the mouse to
// the window that holds the dock, and a window whose list answered the
// click on its own as well opened the same menu again once the first closed
// (with Escape, say).
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDockWidget>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QScreen>

#include "device/device.h"
#include "handlers_env.h"
#include "ui/framework/modelview.h"
#include "ui/framework/window.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"

namespace {

// Counts the menus that open, keeps where they stood, and closes each one as
// soon as its own event loop runs, as Escape would.
class MenuCounter : public QObject {
 public:
  MenuCounter() { qApp->installEventFilter(this); }
  ~MenuCounter() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show)
      if (QMenu* menu = qobject_cast<QMenu*>(o); menu && menu->isWindow()) {
        places << menu->geometry();
        QMetaObject::invokeMethod(menu, "close", Qt::QueuedConnection);
      }
    return false;
  }
  QList<QRect> places;
};

struct MENUS {
  int shown = 0;
  // The first menu stands at the clicked point, where a menu of its size
  // fits there on the screen (else the screen's edge moves it).
  bool atClick = true;
  QString where;  // the point and the menu, for a failure
};

// The menus one right click (or the menu key) in the middle of a window's
// list opens; the event sent to the widget under that point, as the window
// system delivers it.
MENUS MenusForOneRequest(CWindow* w, QContextMenuEvent::Reason reason) {
  CModelViewWindow* list = qobject_cast<CModelViewWindow*>(w);
  const QRect area = list ? list->GetViewportRect() : w->rect();
  const QPoint at = area.center();
  QWidget* target = w->childAt(at);
  if (!target) target = w;
  if (reason == QContextMenuEvent::Keyboard && list && list->view) target = list->view;
  const QPoint local = target->mapFrom(w, at);
  const QPoint global = target->mapToGlobal(local);
  if (reason == QContextMenuEvent::Mouse) {
    // The right button's press and release come first, with the pointer
    // there, in the window the user works in.
    w->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(w->window())) return MENUS();
    QCursor::setPos(global);
    QTest::mousePress(target, Qt::RightButton, Qt::NoModifier, local);
    QTest::mouseRelease(target, Qt::RightButton, Qt::NoModifier, local);
  }
  MenuCounter counter;
  QContextMenuEvent event(reason, local, global);
  QApplication::sendEvent(target, &event);
  // A second menu of the same request would follow the first at once.
  QApplication::processEvents();
  QApplication::processEvents();
  MENUS out;
  out.shown = int(counter.places.size());
  if (out.shown > 0) {
    const QRect menu = counter.places[0];
    const QPoint click = event.globalPos();
    if (w->screen()->geometry().contains(QRect(click, menu.size()))) out.atClick = menu.topLeft() == click;
    out.where = QStringLiteral("%1,%2, the menu at %3,%4")
                    .arg(click.x()).arg(click.y()).arg(menu.x()).arg(menu.y());
  }
  return out;
}

class WindowMenus : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    for (QDockWidget* d : handlers::Window()->findChildren<QDockWidget*>())
      if (d->isVisible()) shown_ << d;
    layout_ = handlers::Window()->saveState();
  }
  void TearDown() override {
    // The docks this test showed go again, also those of windows it made:
    // the next test meets the main window as it was.
    for (QDockWidget* d : handlers::Window()->findChildren<QDockWidget*>())
      if (!shown_.contains(d)) {
        if (d->isFloating()) d->setFloating(false);
        d->hide();
      }
    handlers::Window()->restoreState(layout_);
    handlers::Console("Break.ClearAll ()");
    handlers::Console("Project.SetTraceSource (\"None\")");
    SimSession::TearDown();
  }
  QByteArray layout_;
  QList<QPointer<QDockWidget>> shown_;
};

TEST_F(WindowMenus, OneMenuPerRequestInEveryWindowDockedAndFloating) {
  CMainWindow* mw = handlers::Window();
  mw->resize(1600, 1000);
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  // A run through the demo's loop, so that the code profile and the call
  // graph have rows to click.
  EXPECT_EQ(handlers::Console("Project.SetTraceSource (\"Trace Buffer\")").result, 0);
  const U64 step = Nm("demo_loop_step") & ~1ull;
  ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(step, 0, 16)).result, 0);
  ASSERT_TRUE(handlers::RunToReportedHalt("Debug.Continue ()",
                                          [step] { return (CDevice::Instance()->GetCurrentPC() & ~1ull) == step; }));
  // The breakpoint stays for the breakpoint window's list to show.
  for (int kind = 0; kind < MWK_COUNT; kind++)
    if (CMainWindow::IsDeferredKind(kind))
      handlers::Console(QStringLiteral("Window.Show (\"%1\")")
                            .arg(kind < MWK_SINGLE_COUNT ? QString::fromUtf8(MW_GetWindowKind(kind).name)
                                                         : mw->GetKindName(kind, 1)));

  QStringList withMenu;
  for (CWindow* w : QList<CWindow*>(mw->windows)) {
    if (!w || w == static_cast<CWindow*>(mw)) continue;
    const QString name = w->GetName();
    // Each window alone in the layout the test began with, so that its
    // list has room (every window at once leaves each dock a sliver).
    mw->restoreState(layout_);
    handlers::Console(QStringLiteral("Window.Show (\"%1\")").arg(name));
    if (!handlers::WaitFor([w] { return w->isVisible() && !w->IsUpdating(); }, 30000)) continue;
    QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget());
    // Room for its list whatever sizes the docks around it were left with.
    if (dock && !dock->isFloating()) {
      mw->resizeDocks({dock}, {400}, Qt::Vertical);
      QApplication::processEvents();
    }
    for (bool floating : {false, true}) {
      if (floating) {
        if (!dock) break;
        dock->setFloating(true);
        dock->resize(500, 400);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dock)) << name.toStdString();
        QApplication::processEvents();
      }
      const char* place = floating ? "floating" : "docked";
      const MENUS mouse = MenusForOneRequest(w, QContextMenuEvent::Mouse);
      EXPECT_LE(mouse.shown, 1) << name.toStdString() << ", " << place << ": menus for one right click";
      EXPECT_TRUE(mouse.atClick) << name.toStdString() << ", " << place << ": clicked at "
                                 << mouse.where.toStdString();
      EXPECT_LE(MenusForOneRequest(w, QContextMenuEvent::Keyboard).shown, 1)
          << name.toStdString() << ", " << place << ": menus for one menu key";
      if (mouse.shown == 1 && !floating) withMenu << name;
    }
    if (dock && dock->isFloating()) dock->setFloating(false);
  }
  // The windows with a menu over their list open it, once.
  for (const char* name : {"Code Profile", "Call Graph", "Source Files", "Functions", "Call Stack", "Global Data",
                           "Break & Tracepoints", "Registers 1"})
    EXPECT_TRUE(withMenu.contains(QLatin1String(name))) << name << " among " << withMenu.join(", ").toStdString();
}

}  // namespace
