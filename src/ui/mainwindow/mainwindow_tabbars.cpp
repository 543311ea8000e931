// mainwindow_tabbars.cpp: the tab bars Qt makes for docks stacked in one
// place: every one made movable, and after a tab was dragged the docks of
// its group re-stacked in the order shown, so that the saved layout follows
// the tabs. A press on a tab gives its dock the keyboard focus.
// GUI thread only.
#include <QTabBar>

#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/dockwindow.h"

void CMainWindow::UpdateTabBars() {
  // A layout being rebuilt sets up its tab bars when it is done.
  if (layoutRestoring) return;
  for (QTabBar* bar : findChildren<QTabBar*>()) {
    if (bar->isMovable()) continue;
    bar->setMovable(true);
    connect(bar, &QTabBar::tabMoved, this, &CMainWindow::OnTabMoved);
    bar->installEventFilter(this);
    bar->setElideMode(Qt::ElideNone);
  }
  if (!m_PressedTabDock) return;
  QList<QDockWidget*> group = tabifiedDockWidgets(m_PressedTabDock);
  m_TabFromIndex = qBound(0, m_TabFromIndex, int(group.size()));
  group.insert(m_TabFromIndex, m_PressedTabDock);
  const int size = int(group.size());
  if (m_TabPressIndex == m_TabFromIndex || m_TabPressIndex >= size || m_TabFromIndex >= size) return;
  for (int i = 1; i < size; i++) tabifyDockWidget(group[i - 1], group[i]);
  group[m_TabFromIndex]->raise();
  m_PressedTabDock = nullptr;
  m_TabPressIndex = m_TabFromIndex;
}

void CMainWindow::OnTabBarClicked(QTabBar* tabBar, QPoint point, int) {
  m_PressedTabDock = nullptr;
  if (!tabBar) return;
  const int index = tabBar->tabAt(point);
  if (index < 0) return;
  m_TabPressIndex = index;
  m_TabFromIndex = index;
  const QString text = tabBar->tabText(index);
  for (CDockWindow* d : docks) {
    if (!d || d->windowTitle() != text) continue;
    m_PressedTabDock = d;
    d->setFocus();
  }
}

// While a tab is dragged, each step reports the neighbour moving onto the
// dragged tab's place: its first index is where the dragged tab now stands.
void CMainWindow::OnTabMoved(int from, int) { m_TabFromIndex = from; }

void CMainWindow::OnWindowClicked(QObject* object, QPoint point, int button) {
  if (QTabBar* bar = qobject_cast<QTabBar*>(object))
    OnTabBarClicked(bar, point, button);
  else if (button == Qt::RightButton)
    UpdateTabBars();
}

void CMainWindow::OnTabBarUpdateTimerTimeout() { UpdateTabBars(); }
void CMainWindow::OnWindowFloatingStateChanged() {
  UpdateTabBars();
  if (!m_RestoringWindowState && !layoutRestoring) ScheduleUserFileSave();
}
