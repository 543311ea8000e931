// search_hooks.h: what the search windows need from the main window above
// them (its status bar, its docks), as one service table that src/app installs at
// start-up. A null table or slot gives the least answer named beside it.
// GUI thread only.
#pragma once

#include <QString>

class CWindow;

struct SEARCH_SERVICES {
  // The status bar's message without time-out; an empty text clears it.
  // Null: nothing shown.
  void (*statusMessage)(const QString& text);
  // The window's dock shown and raised, the window given the focus. Null:
  // the window itself is shown.
  void (*showWindow)(CWindow* window);
};
void SEARCH_SetServices(const SEARCH_SERVICES* services);
const SEARCH_SERVICES* SEARCH_GetServices();

void SEARCH_StatusMessage(const QString& text);
void SEARCH_ShowWindow(CWindow* window);
