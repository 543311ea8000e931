// tlplot_hooks.h: what the timeline's code pane needs from the subsystems
// above it, as one service table that src/app installs at start-up. A null
// table or slot gives the answer named beside it. GUI thread only.
#pragma once

struct TLPLOT_SERVICES {
  // Whether the main window holds a backtrace (trace instruction)
  // selection. Null: never.
  bool (*backtraceSelectionActive)();
};
void TLPLOT_SetServices(const TLPLOT_SERVICES* services);
const TLPLOT_SERVICES* TLPLOT_GetServices();

// Short-cut with the answer above.
bool TLPLOT_BacktraceSelectionActive();
