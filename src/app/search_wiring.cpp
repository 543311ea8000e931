// search_wiring.cpp: the find dialog, the find results window and the
// quick find wired to the main window, the trace and the source windows.
#include "app/search_wiring.h"

#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/helpers.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/search/findreplacedialog.h"
#include "ui/windows/search/findresultswindow.h"
#include "ui/windows/search/quickfind.h"
#include "ui/windows/search/search_hooks.h"

namespace {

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

}  // namespace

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

const SEARCH_SERVICES* APP_SearchServices() { return &_searchServices; }
