// tlplot_hooks.cpp: the code pane's service table.
#include "ui/windows/timeline/tlplot_hooks.h"

namespace {
// Keeps the installed table by pointer, not by copy, so it must outlive its use; without a table
// or slot the backtrace query answers false.
const TLPLOT_SERVICES* _tlplotServices = nullptr;
}  // namespace

void TLPLOT_SetServices(const TLPLOT_SERVICES* services) { _tlplotServices = services; }

const TLPLOT_SERVICES* TLPLOT_GetServices() { return _tlplotServices; }

bool TLPLOT_BacktraceSelectionActive() {
  return _tlplotServices && _tlplotServices->backtraceSelectionActive && _tlplotServices->backtraceSelectionActive();
}
