// bpservices.cpp: the services table of the breakpoint subsystem and the least
// answers used while a slot is empty.
#include "state/bpservices.h"

#include "foundation/app/log.h"

// Keeps one file-level copy of the installed function table and sends each request through it.
// Each wrapper tests its own slot and otherwise falls back to the program information, the log,
// nothing or a plain no, so callers need no checks of their own.
static BP_SERVICES _services = {};

// The table is copied, so the caller's structure need not outlive the call; null empties all slots
// and brings the fallbacks back.
void BP_SetServices(const BP_SERVICES* services) { _services = services ? *services : BP_SERVICES{}; }
const BP_SERVICES& BP_Services() { return _services; }

QString BP_SrcLineText(const CSrcLoc& loc) {
  if (_services.srcLineText) return _services.srcLineText(loc);
  if (!loc.IsValid()) return QString();
  // Line n of the document text, without its line end.
  const QString& text = loc.GetDocumentText(false);
  int start = 0;
  for (U32 i = 1; i < loc.line; i++) {
    const int hit = text.indexOf(QLatin1Char('\n'), start);
    if (hit < 0) return QString();
    start = hit + 1;
  }
  int end = text.indexOf(QLatin1Char('\n'), start);
  if (end < 0) end = text.size();
  if (start >= text.size() && loc.line > 1) return QString();
  return text.mid(start, end - start);
}

void BP_RefreshSideBars() {
  if (_services.refreshSideBars) _services.refreshSideBars();
}

bool BP_FindSymbolById(U64 id, CSymbol* out) { return _services.findSymbolById && _services.findSymbolById(id, out); }

void BP_ConsolePrint(const QString& text, int msgClass) {
  if (_services.consolePrint) {
    _services.consolePrint(text, msgClass);
    return;
  }
  LOG_GuiInfo(text);
}

void BP_ShowMessage(const QString& title, const QString& text) {
  if (_services.showMessage) {
    _services.showMessage(title, text);
    return;
  }
  LOG_GuiInfo(title + QStringLiteral(": ") + text);
}

bool BP_GetRtosTasks(QList<BP_RTOS_TASK>* tasks, int* currentRow) {
  tasks->clear();
  *currentRow = -1;
  // Both outputs are already reset here, so an empty slot leaves an empty list and row -1.
  return _services.rtosTasks && _services.rtosTasks(tasks, currentRow);
}

bool BP_IsDocumentModified(U32 fileNo) { return _services.isDocumentModified && _services.isDocumentModified(fileNo); }

bool BP_IsAppClosing() { return _services.appClosing && _services.appClosing(); }
