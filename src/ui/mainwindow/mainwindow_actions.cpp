// mainwindow_actions.cpp: the enabled and visible state of the main
// window's command actions.
#include "ui/mainwindow/mainwindow.h"

void CMainWindow::UpdateActions() {
  if (GUI_ShuttingDown) return;
  CWindow::UpdateActions();
}
