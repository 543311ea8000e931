// search_hooks.cpp: the installed service table and its short-cuts.
#include "ui/windows/search/search_hooks.h"

#include "ui/framework/window.h"

namespace {
// Keeps the installed table's pointer without copying it, so the table must outlive its use; both
// forwarders test the table, then the slot, before calling.
const SEARCH_SERVICES* _searchServices = nullptr;
}  // namespace

void SEARCH_SetServices(const SEARCH_SERVICES* services) { _searchServices = services; }
const SEARCH_SERVICES* SEARCH_GetServices() { return _searchServices; }

void SEARCH_StatusMessage(const QString& text) {
  if (_searchServices && _searchServices->statusMessage) _searchServices->statusMessage(text);
}

void SEARCH_ShowWindow(CWindow* window) {
  if (!window) return;
  if (_searchServices && _searchServices->showWindow) {
    // An installed slot replaces the direct show, raise and focus below.
    _searchServices->showWindow(window);
    return;
  }
  window->show();
  window->raise();
  window->setFocus();
}
