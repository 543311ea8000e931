// cmd_progfile.cpp: the main window's reaction once a program file is open
// (its windows and the code profile follow; the opening itself and the
// reset or download of a connected target are the state library's), and
// dropped files, opened by their kind.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "core/instcache.h"
#include "core/instwalk.h"
#include "foundation/app/appvars.h"
#include "foundation/files/vxfile.h"
#include "proginfo/proginfo.h"
#include "state/progfilecmds.h"
#include "state/programcmds.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_peers.h"
#include "ui/windows/code/srcfileswindow.h"
#include "ui/windows/profile/cpwindow.h"
#include "ui/windows/search/findreplacedialog.h"

QString CMainWindow::OpenProgramFile(QString path) { return STATE_OpenProgramFile(path); }

// Leaves the trailing NOPs of the program last opened out of the coverage
// once the background analysis of its code is over.
static QMetaObject::Connection _nopExclusion;
// The exclusion of a program whose analysis is over waits until every
// window has taken the program's announcement: the filter walk lets events
// run, and a paint then would show windows that do not show the program yet.
static bool _nopExclusionDue = false;

void CMainWindow::OnProgramFileOpened(QString path) {
  CWindow::OnProgramFileOpened(path);
  const bool elf = !path.isEmpty() && VxFile::IsElfFile(path);
  STATE_ProgramFileReport(path);
  // The find dialog's Current Project scope: the program's source files.
  CSourceFilesWindow::ProgramFileOpened();
  QStringList sources = CSourceFilesWindow::FilePaths();
  sources.removeDuplicates();
  CFindReplaceDialog::SetProjectDocuments(sources);
  if (!path.isEmpty()) {
    STATE_ConfigTargetForProgramEndianess();
    SetSrcLanguage((ELF_SRC_LANG)ProgramSrcLanguage);
  }
  SetBreakAtSymbol(APPVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL));
  SetStartupCompletionPoint(APPVAR_GetText(VAR_STARTUP_COMPLETION_POINT));
  UpdateActions();
  UpdateWindowTitle();
  STATE_ProgramFileNextStep(path);
  MW_ResetAllTraceData();
  INSTWALK_ClearCaches();
  INSTCACHE_Update(1);
  // Each program opened leaves its trailing NOPs (the instruction
  // information just read tells them) out of the coverage, in the session's
  // filters, whether or not the profile window was made. Where the analysis
  // of the new code goes on in the background, they are known once it is
  // over: the window shows and answers meanwhile.
  QObject::disconnect(_nopExclusion);
  _nopExclusionDue = false;
  if (elf && ProgramInfoReady) {
    if (INSTCACHE_AnalysisDue()) {
      _nopExclusion = connect(this, &CMainWindow::InstCacheUpdated, this, [] {
        if (INSTCACHE_AnalysisDue()) return;
        QObject::disconnect(_nopExclusion);
        if (ProgramInfoReady) CP_RunCoverageExcludeNops();
      });
    } else {
      _nopExclusionDue = true;
    }
  }
}

void CMainWindow::RunDueNopExclusion() {
  if (!_nopExclusionDue) return;
  _nopExclusionDue = false;
  if (ProgramInfoReady) CP_RunCoverageExcludeNops();
}

void CMainWindow::OnInstCacheUpdated() {
  CWindow::OnInstCacheUpdated();
  INSTWALK_ClearCaches();
}

void CMainWindow::OnDragEnter(QDragEnterEvent* event) {
  CWindow::OnDragEnter(event);
  if (event && acceptDrops() && event->mimeData() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainWindow::OnDragDrop(QDropEvent* event) {
  CWindow::OnDragDrop(event);
  if (!event || !event->mimeData() || !event->mimeData()->hasUrls()) return;
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!urls.isEmpty()) STATE_OpenFile(urls.first().toLocalFile());
}
