// search_wiring.cpp: the find dialog, the find results window and the
// quick find wired to the main window, the trace and the source windows.
#include "app/search_wiring.h"

#include <QLineEdit>

#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/helpers.h"
#include "ui/windows/code/sourceeditor.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/srcfileswindow.h"
#include "ui/windows/search/findreplacedialog.h"
#include "ui/windows/search/findresultswindow.h"
#include "ui/windows/search/quickfind.h"
#include "ui/windows/search/search_hooks.h"

namespace {

QStringList _DistinctPaths(QStringList paths) {
  paths.removeDuplicates();
  return paths;
}

void _SearchStatusMessage(const QString& text) { CStatusBar::Instance()->showMessage(text, 0); }

// Producers show the window's dock, raised, with the focus on the window.
void _SearchShowWindow(CWindow* w) {
  if (CMainWindow* main = qobject_cast<CMainWindow*>(GUI_GetMainWindow())) {
    main->ShowDebugWindow(w, true);
    return;
  }
  w->show();
  w->setFocus();
}

const SEARCH_SERVICES _searchServices = {
    _SearchStatusMessage,  // statusMessage: the main window's status bar
    _SearchShowWindow,     // showWindow: the main window's docks
};

void _PeerCloseTraceResultTabs(CWindow* window) {
  if (auto* w = qobject_cast<CFindResultsWindow*>(window)) w->CloseTraceResultTabs();
}

void _PeerShowNextResult(CWindow* window, int direction) {
  if (auto* w = qobject_cast<CFindResultsWindow*>(window)) w->ShowNextResult(direction);
}

// A quick find popup over the editor (over the source window without a
// document), from the editor's cursor, with the text. One popup at a time:
// an open one takes the new search (a second would hold the keyboard
// behind the first, and closing the first would take the activation from
// the second).
bool _PeerShowQuickFind(QWidget*, int mode, const QString& text) {
  CSourceWindow* source = CSourceWindow::Instance();
  CSourceEditor* editor = source->GetTextEditor();
  QWidget* owner = editor && !source->GetActiveFile().path.isEmpty() ? static_cast<QWidget*>(editor) : source;
  CQuickFindWidget* popup = CQuickFindWidget::instance;
  if (popup && popup->isVisible() && popup->parentWidget() == owner) {
    popup->SetMode(mode);
  } else {
    if (popup) popup->close();
    popup = new CQuickFindWidget(owner, mode);
  }
  popup->SetSourceFiles(CSourceFilesWindow::FilePaths());
  if (editor) popup->referencePos = editor->GetCursor();
  popup->lineEdit->setText(text);
  popup->show();
  return true;
}

}  // namespace

void APP_SetFindProjectFiles() {
  CFindReplaceDialog::Instance()->projectDocuments = _DistinctPaths(CSourceFilesWindow::FilePaths());
}

void APP_ShowFindInFiles(QWidget*, const QString& text) {
  CFindReplaceDialog* d = CFindReplaceDialog::Instance();
  CSourceWindow* source = CSourceWindow::Instance();
  d->openDocuments = source->GetFilePaths();
  APP_SetFindProjectFiles();
  d->SetCurrentDocument(source->GetActiveFile().path);
  d->ShowWithText(text);
}

void APP_FindFromEditor(int how, const QString& path, QPoint position, const QString& text) {
  // An open quick find takes F3 and Shift+F3.
  if (CQuickFindWidget* popup = CQuickFindWidget::instance; popup && how != 2) {
    if (how == 0) popup->OnButtonFindNextPressed();
    else popup->OnButtonFindPrevPressed();
    return;
  }
  CFindReplaceDialog::FindFromEditor(how, path, position, text);
}

void APP_AddTraceResultsTab(const QString& text, const QString& summary, bool source) {
  CFindResultsWindow* w = CFindResultsWindow::Instance();
  w->AddResultsTab(text, summary, source);
  _SearchShowWindow(w);
}

void APP_AddTraceResult(const QString& rowText, I32 section, I32 row, I32 column, I32 length, const QString& label,
                        I32 instColumn, I32 srcColumn) {
  CFindResultsWindow::Instance()->AddTraceResult(rowText, TRIPLE{section, row, column}, static_cast<U32>(length),
                                                 label, instColumn, srcColumn);
}

void APP_AddTraceResultNoLabel(const QString& rowText, I32 section, I32 row, I32 column, I32 length, I32 instColumn,
                               I32 srcColumn) {
  CFindResultsWindow::Instance()->AddTraceResultNoLabel(rowText, TRIPLE{section, row, column},
                                                        static_cast<U32>(length), instColumn, srcColumn);
}

void APP_FinishTraceResults() { CFindResultsWindow::Instance()->FinishResults(); }

void APP_CloseTraceResultTabs() {
  if (CFindResultsWindow* w = CFindResultsWindow::Existing()) w->CloseTraceResultTabs();
}

void APP_FillSearchPeerCalls(MW_PEER_CALLS* calls) {
  calls->closeTraceResultTabs = _PeerCloseTraceResultTabs;
  calls->showNextResult = _PeerShowNextResult;
  calls->showQuickFind = _PeerShowQuickFind;
}

const SEARCH_SERVICES* APP_SearchServices() { return &_searchServices; }
