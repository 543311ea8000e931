// mainwindow_windowcalls.cpp: the command handlers' calls on the windows and
// dialogs below the main window.
#include "ui/mainwindow/mainwindow_windowcalls.h"

#include "state/regnames.h"
#include "state/regtree.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/srcfileswindow.h"
#include "ui/windows/core/callgraphwindow.h"
#include "ui/windows/memory/hexeditor.h"
#include "ui/windows/memory/memusage.h"
#include "ui/windows/memory/memwindow.h"
#include "ui/windows/registers/regmodel.h"
#include "ui/windows/registers/regwindow.h"
#include "ui/windows/search/findreplacedialog.h"
#include "ui/windows/symbols/quickwatch.h"
#include "ui/windows/symbols/watchwindow.h"
#include "ui/windows/trace/tracefind.h"

bool MW_HasRegister(const QString& name) { return STATE_HasRegister(name); }
int MW_ReadRegister(const QString& name, U64* value) { return STATE_ReadRegister(name, value); }
int MW_WriteRegister(const QString& name, U64 value) { return STATE_WriteRegister(name, value); }
QAddrRanges MW_RegisterAddrRanges(const QString& name) { return STATE_RegisterAddrRanges(name); }

bool MW_SetRegisterRole(CWindow* registers, const QString& name, int role, const QVariant& value) {
  CRegisterWindow* w = qobject_cast<CRegisterWindow*>(registers);
  if (!w) w = CRegisterWindow::GetRegisterWindow(0);
  CRegister* r = STATE_FindRegister(name);
  if (!w || !r) return false;
  CRegistersDataModel* m = w->Model();
  const QModelIndex i = m->FindModelIndex(QModelIndex(), r, 0);
  if (!i.isValid()) return false;
  if (role == ROLE_DISPLAY_FORMAT) m->SetItemStateRecursive(i, role, value.toUInt(), false, true);
  else m->setData(i, value, role);
  w->Repaint();
  return true;
}

bool MW_SetWatchItemRefreshRate(CWindow* watch, const QString& name, int rate) {
  CWatchWindow* w = qobject_cast<CWatchWindow*>(watch);
  if (!w) return false;
  const QModelIndex item = w->FindItem(name, Qt::CaseSensitive);
  if (!item.isValid()) return false;
  w->SetItemRefreshRate(item, rate);
  return true;
}

void MW_RunQuickWatch(QWidget* parent, const QString& expression) { CQuickWatchDialog::Run(parent, expression); }

QString MW_SourceLineText(CWindow* source, const CSrcLoc& loc) {
  CSourceWindow* w = qobject_cast<CSourceWindow*>(source);
  return w ? w->GetFileTextLine(loc) : QString();
}

void MW_SelectSrcLoc(CWindow* source, const CSrcLoc& loc, int length) {
  if (CSourceWindow* w = qobject_cast<CSourceWindow*>(source)) w->SelectSrcLoc(loc, length, false);
}

void MW_ExpandCallGraphTo(CWindow* callGraph, const QString& function) {
  CCallGraphWindow* w = qobject_cast<CCallGraphWindow*>(callGraph);
  if (!w) return;
  w->ProcessPendingInit();
  w->ExpandPath(w->FindPathToFunction(function), true);
}

// Find in files searches the source window's open documents, the project's
// files (each once) and starts in the active document.
void MW_ShowFindDialog(QWidget*, int dialog, const QString& text) {
  if (dialog == MW_FIND_IN_TRACE) {
    CFindInTraceDialog::Instance()->ShowWithText(text);
    return;
  }
  CFindReplaceDialog* d = CFindReplaceDialog::Instance();
  CSourceWindow* source = CSourceWindow::Instance();
  d->openDocuments = source->GetFilePaths();
  QStringList projectFiles = CSourceFilesWindow::FilePaths();
  projectFiles.removeDuplicates();
  d->projectDocuments = projectFiles;
  d->SetCurrentDocument(source->GetActiveFile().path);
  d->ShowWithText(text);
}

void MW_ShowMemory(CWindow* memory, U64 address, U64 size) {
  CMemoryWindow* w = qobject_cast<CMemoryWindow*>(memory);
  if (!w) return;
  w->GetEditor()->GotoAddress(address, true, true);
  w->GetEditor()->ClearDataRange();
  if (size) w->GetEditor()->SetDataRange(address, size);
}

bool MW_MemoryUsageExtent(CWindow* memoryUsage, U64* low, U64* high) {
  CMemoryUsageWindow* w = qobject_cast<CMemoryUsageWindow*>(memoryUsage);
  return w && w->GetLaidOutRange(low, high);
}
void MW_MemoryUsageScaleToFit(CWindow* memoryUsage, U64 start, U64 size) {
  if (CMemoryUsageWindow* w = qobject_cast<CMemoryUsageWindow*>(memoryUsage)) w->ScaleToFit(start, size);
}
void MW_MemoryUsageSelectRegion(CWindow* memoryUsage, const MEMMAP_REGION* region) {
  if (CMemoryUsageWindow* w = qobject_cast<CMemoryUsageWindow*>(memoryUsage)) w->SetSelectedRegion(region);
}
void MW_UpdateMemoryUsage(CWindow* memoryUsage) {
  if (CMemoryUsageWindow* w = qobject_cast<CMemoryUsageWindow*>(memoryUsage)) w->Update();
}
