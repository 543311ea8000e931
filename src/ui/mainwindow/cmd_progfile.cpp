// cmd_progfile.cpp: opening a program file as the main window does it (ELF
// files into the program information, raw binary, HEX and S-record files
// into the program image, read by the session library), and the reaction
// once a program file is open, which may reset and download a connected
// target. Dropped files open here too.
#include <QApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMutexLocker>
#include <QUrl>
#include <vector>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/instcache.h"
#include "core/instwalk.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/data/image.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "project/project.h"
#include "proginfo/dataload.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "state/progfilecmds.h"
#include "state/programcmds.h"
#include "ui/windows/code/srcfileswindow.h"
#include "ui/windows/profile/cpwindow.h"
#include "ui/windows/search/findreplacedialog.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "ui/mainwindow/statusbar.h"

namespace {

enum { _MSG_OPENING_FILE = 197 };
enum { _DOWNLOAD_BUILTIN_HOOKED = 1 };

// While OnProjectLoad runs, the project's opening announces the program
// file once the script has finished.
bool _InProjectLoad() { return SCR_GetCallingEventId() == _EVENT_ON_PROJECT_LOAD; }

}  // namespace

QString CMainWindow::OpenProgramFile(QString path) {
  if (!path.isEmpty()) UpdateRecentPrograms(QString(), path);
  STATE_Session()->operationStartTime = QDateTime::currentMSecsSinceEpoch();
  QString failed;
  if (!path.isEmpty() && VxFile::IsElfFile(path)) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CMDFRAME_SetStatusText(_MSG_OPENING_FILE);
    // The download-and-reset entry waits for the file; the action state
    // brings it back.
    if (QAction* a = ui.actionDebugDownloadReset) {
      const I32 id = CMD_GetActionId(a);
      if (id >= 0) CMD_SetEnabled(id, false);
      a->setEnabled(false);
    }
    OpenElfProgramFile(path);
    QApplication::restoreOverrideCursor();
    // The reader has logged why.
    if (!ProgramInfoReady) failed = QStringLiteral("%1 is not opened: it could not be read as an ELF file").arg(path);
  } else if (QFileInfo(path).suffix().compare(QLatin1String("bin"), Qt::CaseInsensitive) == 0) {
    failed = OpenBinProgramFile(path);
  } else {
    OpenOtherProgramFile(path);
    if (!path.isEmpty() && IMG_State.segmentCount == 0)
      failed = QStringLiteral("%1 is not opened: it holds no data that can be loaded").arg(path);
  }
  // A program the user opened is the project's program from now on: the
  // next start of the project opens it. The project's own script names the
  // programs it opens itself.
  const bool opened = VxFile::IsElfFile(path) ? ProgramInfoReady : IMG_State.segmentCount > 0;
  if (!path.isEmpty() && opened && SCR_GetCallingEventId() == -1 &&
      CProject::Instance()->GetProgramFile() == path)
    CProject::Instance()->SaveProgramFile();
  UpdateWindowTitle();
  return failed;
}

void CMainWindow::OpenElfProgramFile(QString path) {
  STATE_LoadElfProgram(path);
  if (_InProjectLoad()) STATE_Session()->programOpenDue = true;
  else emit ProgramFileOpened(path);
}

QString CMainWindow::OpenBinProgramFile(QString path) {
  if (binaryLoadAddress == -1) {
    I64 address = -1;
    const int asked = AskBinProgramLoadAddress(path, this, &address);
    if (asked < 0)
      return QStringLiteral("%1 is not opened: its load address is asked for, and there is no screen to ask on "
                            "(File.Load (\"%1\", address) opens it at an address)")
          .arg(path);
    if (asked != 1) {
      CMD_Abort(CMD_FILE_OPEN);
      return QString();
    }
    binaryLoadAddress = address;
  }
  OpenOtherProgramFile(path);
  if (IMG_State.segmentCount == 0)
    return QStringLiteral("%1 is not opened: it holds no data that can be loaded").arg(path);
  return QString();
}

void CMainWindow::OpenOtherProgramFile(QString path) {
  STATE_LoadOtherProgram(path, binaryLoadAddress);
  if (_InProjectLoad()) STATE_Session()->programOpenDue = true;
  else emit ProgramFileOpened(path);
}

// Leaves the trailing NOPs of the program last opened out of the coverage
// once the background analysis of its code is over.
static QMetaObject::Connection _nopExclusion;

void CMainWindow::OnProgramFileOpened(QString path) {
  CWindow::OnProgramFileOpened(path);
  const bool elf = !path.isEmpty() && VxFile::IsElfFile(path);
  // A file the reader refused is no program: its error is the command's.
  if (elf && ProgramInfoReady) {
    const QString text = QStringLiteral("File.Open: completed in ") +
                         QString::number(QDateTime::currentMSecsSinceEpoch() - STATE_Session()->operationStartTime) +
                         QStringLiteral(" ms");
    LOG_GuiInfo(text);
    qDebug().noquote() << text;
    PrintProgramSegments();
  }
  CFileFinder::Instance()->AddTrackedSourcePaths(ELF_GetFilePaths());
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
  const bool opened = !path.isEmpty() && (elf ? ProgramInfoReady : IMG_State.segmentCount > 0);
  switch (STATE_ProgramOpened(path, elf, opened, GetDevice()->IsConnected())) {
    case STATE_AFTER_OPEN_READY: CMDFRAME_SetStatusText(_MSG_READY); break;
    case STATE_AFTER_OPEN_DOWNLOAD:
      DownloadProgram(path, QString(), (DOWNLOAD_MODES)_DOWNLOAD_BUILTIN_HOOKED);
      break;
    case STATE_AFTER_OPEN_RESET: RequestReset(RM_MAIN_WINDOW_ONLY); break;
    case STATE_AFTER_OPEN_NOTHING: break;
  }
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  if (calls.resetAllTraceData) calls.resetAllTraceData();
  INSTWALK_ClearCaches();
  INSTCACHE_Update(1);
  // Each program opened leaves its trailing NOPs (the instruction
  // information just read tells them) out of the coverage, in the session's
  // filters, whether or not the profile window was made. Where the analysis
  // of the new code goes on in the background, they are known once it is
  // over: the window shows and answers meanwhile.
  QObject::disconnect(_nopExclusion);
  if (elf && ProgramInfoReady) {
    if (INSTCACHE_AnalysisDue()) {
      _nopExclusion = connect(this, &CMainWindow::InstCacheUpdated, this, [] {
        if (INSTCACHE_AnalysisDue()) return;
        QObject::disconnect(_nopExclusion);
        if (ProgramInfoReady) CP_RunCoverageExcludeNops();
      });
    } else {
      CP_RunCoverageExcludeNops();
    }
  }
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
