// mainwindow_focus.cpp: F6 and Shift+F6: the keyboard focus moves from one
// open debug window to the next in a fixed tour of the screen: down the
// left dock area, along the bottom, up the right area, then the floating
// windows from left to right. GUI thread only.
#include <algorithm>

#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/dockwindow.h"

namespace {

struct _CANDIDATE {
  int key;         // the dock's frame position along its area
  CWindow* window;
};

enum { _GROUP_LEFT, _GROUP_RIGHT, _GROUP_BOTTOM, _GROUP_OTHER, _GROUP_COUNT };

// A hidden page of a tab group lies at a negative position; all pages of a
// group take the shown page's position.
int _Key(QDockWidget* dock, bool vertical) {
  const int own = vertical ? dock->y() : dock->x();
  QDockWidget* d = dock;
  if (own < 0) d = CDockWindow::FindVisibleTabifiedDock(dock);
  if (!d) return 0;
  return vertical ? d->frameGeometry().top() : d->frameGeometry().left();
}

}  // namespace

void CMainWindow::FocusNextWindow(bool forward) {
  QList<_CANDIDATE> groups[_GROUP_COUNT];
  // Reverse list order, so that the stable sort leaves equal keys reversed.
  for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
    CWindow* w = *it;
    if (!w || w == this || w == sourceWindow || !w->IsOpen()) continue;
    CDockWindow* dock = CWindow::FindDockWindow(w);
    int group = _GROUP_OTHER;
    if (dock && !dock->isFloating()) {
      switch (dockWidgetArea(dock)) {
        case Qt::LeftDockWidgetArea: group = _GROUP_LEFT; break;
        case Qt::RightDockWidgetArea: group = _GROUP_RIGHT; break;
        case Qt::BottomDockWidgetArea: group = _GROUP_BOTTOM; break;
        default: break;
      }
    }
    const bool vertical = group == _GROUP_LEFT || group == _GROUP_RIGHT;
    const int key = dock ? _Key(dock, vertical) : w->mapToGlobal(QPoint(0, 0)).x();
    groups[group].append({key, w});
  }
  for (QList<_CANDIDATE>& g : groups)
    std::stable_sort(g.begin(), g.end(), [](const _CANDIDATE& a, const _CANDIDATE& b) { return a.key < b.key; });

  QList<CWindow*> tour;
  auto append = [&tour](const QList<_CANDIDATE>& g, bool ascending) {
    if (ascending)
      for (const _CANDIDATE& c : g) tour << c.window;
    else
      for (auto it = g.crbegin(); it != g.crend(); ++it) tour << it->window;
  };
  if (forward) {
    append(groups[_GROUP_LEFT], true);
    append(groups[_GROUP_BOTTOM], true);
    append(groups[_GROUP_RIGHT], false);
    append(groups[_GROUP_OTHER], true);
  } else {
    append(groups[_GROUP_RIGHT], true);
    append(groups[_GROUP_BOTTOM], false);
    append(groups[_GROUP_LEFT], false);
    append(groups[_GROUP_OTHER], false);
  }
  if (tour.isEmpty()) return;
  int next = 0;
  for (int i = 0; i < tour.size(); i++)
    if (tour[i]->HasFocus()) {
      next = (i + 1) % int(tour.size());
      break;
    }
  ShowDebugWindow(tour[next], true);
}
