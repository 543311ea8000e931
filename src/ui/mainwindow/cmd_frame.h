// cmd_frame.h: the command frame as the main window's slots use it, and the
// one part of it that needs the main window: its active watch window.
// Thread rule: GUI thread only.
#pragma once

#include "state/cmdframe.h"

class CMainWindow;
class CWindow;

// The watch window that last had the focus; the first when the remembered
// index lies beyond the list; none for a negative index.
CWindow* CMDFRAME_ActiveWatchWindow(const CMainWindow* mw);
