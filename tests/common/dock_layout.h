// dock_layout.h: waits until a main window has laid its docks out, for the
// tests that read dock places and sizes after they add, move or restore
// docks (the layout runs from a posted request, a floating dock's place
// from the window system).
#pragma once

#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QList>
#include <QMainWindow>
#include <QTest>
#include <QWindow>

// Every shown floating dock is exposed, and the shown docked docks lie
// side by side: no two that show overlap, and one that does not show is
// a tab page behind one that does. False when that did not come
// within timeoutMs.
inline bool TEST_WaitDocksLaidOut(const QMainWindow* window, int timeoutMs = 5000) {
  auto laidOut = [window] {
    QList<QRect> shown;
    for (const QDockWidget* dock : window->findChildren<QDockWidget*>()) {
      if (dock->isHidden()) {
        // A dock added to a shown window is shown by a posted call.
        if (!dock->testAttribute(Qt::WA_WState_ExplicitShowHide)) return false;
        continue;
      }
      if (dock->isFloating()) {
        if (!dock->windowHandle() || !dock->windowHandle()->isExposed()) return false;
        continue;
      }
      if (dock->parentWidget() != window) continue;
      if (dock->visibleRegion().isEmpty()) {
        // Behind a page of its tab group, or not yet placed.
        bool behind = false;
        for (const QDockWidget* page : window->tabifiedDockWidgets(const_cast<QDockWidget*>(dock)))
          behind = behind || (!page->isHidden() && !page->visibleRegion().isEmpty());
        if (!behind) return false;
        continue;
      }
      const QRect place = dock->geometry();
      for (const QRect& other : shown)
        if (other.intersects(place)) return false;
      shown << place;
    }
    return true;
  };
  // The layout requests already posted (docks shown, their contents sized)
  // run first, and again once the docks stand, for what they posted.
  QCoreApplication::sendPostedEvents();
  if (!QTest::qWaitFor(laidOut, timeoutMs)) return false;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  return QTest::qWaitFor(laidOut, timeoutMs);
}
