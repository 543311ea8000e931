// cmd_display.cpp: the slots of the Edit commands that change how things
// are shown, and the display format of a window's item.
#include "state/displaycmds.h"
#include "ui/framework/modelview.h"
#include "ui/framework/tablemodel.h"
#include "ui/mainwindow/mainwindow.h"

int CMainWindow::ApplyItemDisplayFormat(CWindow* window, QString item, int format) {
  CModelViewWindow* view = qobject_cast<CModelViewWindow*>(window);
  if (!view || !view->dataModel) return -1;
  const QModelIndex index = view->FindItem(item, Qt::CaseSensitive);
  if (!index.isValid()) return -1;
  view->dataModel->SetItemRoleRecursive(index, ROLE_DISPLAY_FORMAT, (uint)format, false, true);
  return 0;
}

void CMainWindow::OnActionEditDisplayFormatTriggered() { STATE_EditDisplayFormat(); }
void CMainWindow::OnActionEditColorTriggered() { STATE_EditColor(); }
void CMainWindow::OnActionEditFontTriggered() { STATE_EditFont(); }
void CMainWindow::OnActionEditMemZoneTriggered() { STATE_EditMemZone(); }
void CMainWindow::OnActionEditRefreshRateTriggered() { STATE_EditRefreshRate(); }
void CMainWindow::OnActionEditCopyTriggered() { STATE_EditCopy(); }
