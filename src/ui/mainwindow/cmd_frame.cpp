// cmd_frame.cpp: the main window's part of the command frame.
#include "ui/mainwindow/cmd_frame.h"

#include "ui/mainwindow/mainwindow.h"

CWindow* CMDFRAME_ActiveWatchWindow(const CMainWindow* mw) {
  if (mw->m_CurWatchWindowIndex < 0 || mw->watchWindows.isEmpty()) return nullptr;
  return mw->watchWindows.value(mw->m_CurWatchWindowIndex, mw->watchWindows.first());
}
