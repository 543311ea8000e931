// mainwindow_calls.cpp: the installed table of the main window's narrow
// calls on the plug-in managers, and the reading of the source window's
// state.
#include "ui/mainwindow/mainwindow_calls.h"

#include <QTabBar>

#include "ui/windows/code/sourcewindow.h"

namespace {
const MW_PEER_CALLS _noPeerCalls = {};
const MW_PEER_CALLS* _peerCalls = &_noPeerCalls;
}  // namespace

void MW_SetPeerCalls(const MW_PEER_CALLS* calls) { _peerCalls = calls ? calls : &_noPeerCalls; }
const MW_PEER_CALLS& MW_GetPeerCalls() { return *_peerCalls; }

bool MW_ReadSourceState(CWindow* source, MW_SOURCE_STATE* out) {
  const CSourceWindow* w = qobject_cast<CSourceWindow*>(source);
  if (!w || !out) return false;
  const CSourceFile f = w->GetActiveFile();
  out->documents = w->GetOpenDocs().size();
  out->anyModified = w->HasDocumentWithUnsavedChanges();
  out->pcLineValid = w->GetPcLoc().IsValid();
  if (f.tabIndex == -1) return true;
  out->currentModified = f.unsavedEdits;
  out->currentFileNo = (int)f.fileNo;
  out->currentLineCount = f.lineCount;
  out->currentName = w->GetTabBar() ? w->GetTabBar()->tabText(f.tabIndex) : f.fileName;
  out->currentPath = f.path;
  return true;
}
