// cmd_frame.cpp: the main window's part of the command frame.
#include "ui/mainwindow/cmd_frame.h"

#include "ui/mainwindow/mainwindow.h"

// The first watch window is made when first addressed: a watch command
// before it was ever shown reaches it as it reaches one made at start.
CWindow* CMDFRAME_ActiveWatchWindow(const CMainWindow* mw) { return mw->GetActiveWatchWindow(); }
