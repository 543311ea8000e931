// mainwindow_peers.cpp: the main window's calls on the dialogs and windows
// below it.
#include "ui/mainwindow/mainwindow_peers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <memory>

#include "ui/dialogs/debugsettingsdialog.h"
#include "ui/dialogs/exceptiondialog.h"
#include "ui/windows/code/sourceeditor.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/srcfileswindow.h"
#include "ui/windows/console/semihost.h"
#include "ui/windows/console/terminalwindow.h"
#include "ui/windows/search/findresultswindow.h"
#include "ui/windows/search/quickfind.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/tlkeeper.h"
#include "ui/windows/timeline/tltime.h"
#include "ui/windows/timeline/tlwindow.h"
#include "ui/windows/trace/tracesettings.h"
#include "ui/windows/trace/tracewindow.h"

int MW_RunDebugSettings(QWidget* parent) {
  std::unique_ptr<CDebugSettingsDialog> d(new CDebugSettingsDialog(parent));
  d->exec();
  return d->GetResult();
}

int MW_RunTraceSettings(QWidget* parent) {
  CTraceSettingsDialog dialog(parent);
  return dialog.exec();
}

int MW_RunSemihostSettings() {
  CSemiHost::Instance()->ShowSettingsDialog();
  return 1;
}

bool MW_ExceptionDialogSuppressed() { return CTargetExceptionDialog::Instance()->checkBoxDoNotShowAgain->isChecked(); }

// The dialog shows first, so that it reads the new selection's values once
// visible.
void MW_ShowException(const QByteArray& record) {
  CTargetExceptionDialog* d = CTargetExceptionDialog::Instance();
  d->show();
  d->ShowException(record);
}

// Over the editor (over the source window without a document), from the
// editor's cursor. One popup at a time: an open one takes the new search (a
// second would hold the keyboard behind the first, and closing the first
// would take the activation from the second).
void MW_ShowQuickFind(int mode, const QString& text) {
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
}

void MW_CloseTraceResultTabs(CWindow* findResults) {
  if (auto* w = qobject_cast<CFindResultsWindow*>(findResults)) w->CloseTraceResultTabs();
}

void MW_ShowNextResult(CWindow* findResults, int direction) {
  if (auto* w = qobject_cast<CFindResultsWindow*>(findResults)) w->ShowNextResult(direction);
}

void MW_ClearTimeReferences() {
  TL_ClearTimeRefs();
  if (CTimelineWindow* t = CTimelineWindow::Existing()) t->Repaint();
  if (CInstTraceWindow* w = CInstTraceWindow::Existing()) {
    emit w->TimeReferencesChanged();
    w->Repaint();
  }
}

// Through the timeline window where there is one (it also clears the trace
// and the code profile); a timeline window not made yet: its keeper clears
// as the window would; a program without windows empties the sample stores.
void MW_ResetAllTraceData() {
  if (CTimelineWindow* t = CTimelineWindow::Existing()) {
    t->ResetAllData();
    return;
  }
  if (CTimelineKeeper::Existing()) {
    CTimelineKeeper::ResetAllData();
    return;
  }
  DSAMP_Reset();
  POWER_Clear();
}

void MW_SetCaptureQVT(CWindow* terminal, bool on) {
  if (auto* t = qobject_cast<CTerminalWindow*>(terminal)) t->SetCaptureQVT(on);
}
