// project.cpp: CProject: open through the deferred timer, close, the
// project-level state and its signals.
#include "project/project.h"

#include <QDir>
#include <QFileInfo>

#include "commands/cmdrun.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/data/ranges.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "project/prjservices.h"
#include "project/settings.h"
#include "script/scrhost.h"

// Carries the single project object through opening, use and closing. OpenAsync queues a path, and
// OnOpenTimeout picks it up from the event loop once no script function or load is active, closes
// the old project, loads the script and emits the signals. While those signals are handled,
// m_loading is set and HoldOpenWhileLoading keeps or refuses further requests. Close resets the
// project state, and changes to the SVD list are passed on to the windows through the installed
// service table.
static const PROJECT_SERVICES* _services = nullptr;

void PROJECT_SetServices(const PROJECT_SERVICES* services) { _services = services; }
const PROJECT_SERVICES* PROJECT_GetServices() { return _services; }

// Created on the first call and never deleted, so no destructor runs for it at program exit.
CProject* CProject::Instance() {
  static CProject* project = new CProject;
  return project;
}

// How long a deferred open waits for a running script function or load to
// end before it looks again.
static const int _OPEN_RETRY_MS = 10;

// Both timers are single shot: a slot that finds it too early has to start its timer again itself.
CProject::CProject() : m_openTimer(new CTimer(this)), m_pendingTimer(new CTimer(this)) {
  m_openTimer->setSingleShot(true);
  m_openTimer->setInterval(_OPEN_RETRY_MS);
  connect(m_openTimer, &QTimer::timeout, this, &CProject::OnOpenTimeout);
  m_pendingTimer->setSingleShot(true);
  m_pendingTimer->setInterval(10);
  connect(m_pendingTimer, &QTimer::timeout, this, &CProject::OnPendingScriptTimeout);
}

void CProject::SchedulePendingScriptLoad() { m_pendingTimer->start(); }

// A false result means the text could not be dealt with yet, so another 10 ms wait begins. Close
// ends this cycle by stopping the timer.
void CProject::OnPendingScriptTimeout() {
  if (!PROJECT_LoadPendingScriptText()) m_pendingTimer->start();
}

void CProject::OpenAsync(const QString& path) {
  SCR_SetClosing(true);
  // Listeners receive this signal here and again in OnOpenTimeout just before Opened, so their
  // handlers must tolerate two calls for one open.
  emit AboutToOpen(path);
  m_pendingOpens.append(path);
  // The request returns to the event loop first and the open follows at
  // once: nothing is gained by waiting longer.
  m_openTimer->start(0);
}

// True tells the caller that the request has been dealt with and must not be opened now. Outside
// script functions the path is held, a later one replacing an earlier; from inside a script
// function it is refused with an error.
bool CProject::HoldOpenWhileLoading(const QString& path) {
  if (!m_loading) return false;
  if (SCR_GetCallLevel() == 0) {
    m_openAfterLoad = path;
    return true;
  }
  LOG_GuiError(QStringLiteral("The project file %1 is not opened: the project %2 is still loading")
                   .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(m_loadingPath)));
  return true;
}

void CProject::OnOpenTimeout() {
  if (m_pendingOpens.isEmpty()) return;
  if (m_loading || SCR_GetCallingEventId() != -1 || SCR_GetCallLevel() != 0) {
    // A script function runs, or a load is under way (a dialog of it runs
    // the event loop): try again once it may have ended, so the request
    // neither nests inside it nor waits for another open to wake it.
    m_openTimer->start(_OPEN_RETRY_MS);
    return;
  }
  m_openTimer->stop();
  // The newest request goes first: after A and then B, B is opened.
  const QString path = m_pendingOpens.takeLast();
  bool loaded = false;
  // Tested before Close, so a path that does not exist leaves the old project's script path and
  // file lists in place.
  if (VxFile::FileExists(path)) {
    Close();
    if (SCR_OpenProjectScript(path) < 0) ReportScriptError();
    else loaded = true;
  } else {
    LOG_GuiError(QString::fromUtf8(MSG_Format(42, nullptr, 0)));
  }
  // Has to follow Close, which sets this flag to true; set any earlier, a failed load would look
  // successful.
  m_loadSucceeded = loaded;
  m_hasProject = true;
  SetModified(false);
  {
    // The destructor resets the loading state however the block is left, and does so before the
    // held path is opened below. Otherwise that open would find a load still under way.
    struct _Loading {
      CProject* project;
      ~_Loading() {
        project->m_loading = false;
        project->m_loadingPath.clear();
      }
    } loading{this};
    m_loading = true;
    m_loadingPath = path;
    m_openAfterLoad.clear();
    emit AboutToOpen(path);
    emit Opened(path);
  }
  if (m_openAfterLoad.isEmpty()) return;
  // Copied and cleared first, because the command may start another load that uses the member
  // again.
  const QString next = m_openAfterLoad;
  m_openAfterLoad.clear();
  CMD_Execute(CMD_FILE_OPEN, {next});
}

void CProject::Close() {
  PROJECT_DropPendingScriptText();
  m_pendingTimer->stop();
  m_diagIds.clear();
  m_diagTexts.clear();
  m_reported.clear();
  // Read before SCR_SetProjectFilePath clears it, since both signals need it. AboutToClose goes
  // out while the program and SVD files are still set, Closed after the reset. Without a path
  // neither signal is sent, yet the state is still reset.
  const QString path = SCR_GetProjectFilePath();
  if (!path.isEmpty()) emit AboutToClose(path);
  SCR_SetClosing(true);
  SCR_SetProjectFilePath(QString());
  CFileFinder::Instance()->Reset();
  SetProgramFile(QString());
  m_corePluginFile.clear();
  ClearSvdFiles();
  SetModified(false);
  m_loadSucceeded = true;
  if (!path.isEmpty()) emit Closed(path);
}

void CProject::SetProgramFile(const QString& path) {
  m_programFile = path;
  // The time is taken once, when the path is set; a missing file leaves it invalid.
  m_programFileTime = VxFile::FileExists(path) ? QFileInfo(path).lastModified() : QDateTime();
}

void CProject::AddSvdFile(const QString& path) {
  if (path.isEmpty()) return;
  m_svdFiles.append(path);
  // Called after the append so that the windows find the new file in the list.
  if (_services && _services->initWindows) _services->initWindows();
}

void CProject::ClearSvdFiles() {
  m_svdFiles.clear();
  if (_services && _services->clearWindows) _services->clearWindows();
}

// An empty path removes the entry, which moves later entries down by one index. An index out of
// range changes nothing.
void CProject::ReplaceSvdFile(int index, const QString& path) {
  if (index < 0 || index >= m_svdFiles.size()) return;
  if (path.isEmpty())
    m_svdFiles.removeAt(index);
  else
    m_svdFiles[index] = path;
  if (_services && _services->initWindows) _services->initWindows();
}

// The extension is passed without its dot. "/a.b/proj.vxdebug" with "vexo" gives "/a.b/proj.vexo",
// while "/a.b/proj" gives a null string because its last dot belongs to the folder.
QString PROJECT_ReplaceExtension(const QString& path, const QString& extension) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot <= slash) return QString();
  return path.left(dot + 1) + extension;
}

// "/a/demo.vxdebug" becomes "/a/demo.vxdebug.user".
QString CProject::GetUserFilePath(const QString& projectPath) {
  return PROJECT_ReplaceExtension(projectPath, QStringLiteral("vxdebug.user"));
}

// Returns a path only when there is something to load: a virtual file as it is, a disk file only
// if it exists as a regular file.
QString CProject::GetProbeFilePath() const {
  const QString project = SCR_GetProjectFilePath();
  if (!project.endsWith(QLatin1String(".vxdebug"))) return QString();
  const QString path = PROJECT_ReplaceExtension(project, QStringLiteral("vexo"));
  if (path.isEmpty()) return QString();
  if (VxFile::IsVirtualFile(path)) return path;
  const QFileInfo fi(path);
  return fi.exists() && fi.isFile() ? path : QString();
}

bool CProject::ReportScriptError() {
  const QString text =
      QString::fromUtf8(MSG_Format(86, nullptr, 0, SCR_GetLastError().toUtf8().constData()));
  // The same message and key as for the script error in LogLoadDiagnostics, so an error logged
  // here is not logged again there.
  const U32 key = UTIL_HashString(text.toLower());
  if (m_reported.contains(key)) return false;
  LOG_GuiError(text);
  m_reported.insert(key);
  return true;
}
