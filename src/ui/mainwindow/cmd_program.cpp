// cmd_program.cpp: program download as the main window runs it: the three
// download modes with their project-script hooks, its completion and
// failure, the after-download handling, and the Exec group's slots. The
// download's device jobs are the session library's.
#include <QFileInfo>

#include "commands/cmdrun.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "project/project.h"
#include "script/screvents.h"
#include "state/programcmds.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"

namespace {

enum { _CMD_EXEC_DOWNLOAD = 249 };
enum { _MSG_WRITING_MEMORY = 199 };
enum { _EVENT_TARGET_DOWNLOAD = 9, _EVENT_BEFORE_TARGET_DOWNLOAD = 10, _EVENT_AFTER_TARGET_DOWNLOAD = 11 };

bool _FileExists(const QString& path) {
  return !path.isEmpty() && (VxFile::IsVirtualFile(path) || QFileInfo(path).isFile());
}

}  // namespace

void CMainWindow::DownloadProgram(QString path, QString zone, DOWNLOAD_MODES mode) {
  if (!GetDevice()->IsConnected() || (path.isEmpty() && mode != 0)) return;
  CMDFRAME_SetStatusText(_MSG_WRITING_MEMORY);
  emit ProgramFileAboutToDownload(path);
  qDebug("Downloading with mode = %d: %s", (int)mode, qPrintable(path));
  switch (mode) {
    case 1:
      RunScriptEventFunction(_EVENT_BEFORE_TARGET_DOWNLOAD);
      DownloadProgramBuiltIn(path, zone, mode);
      break;
    case 2: DownloadProgramBuiltIn(path, zone, mode); break;
    case 0:
      RunScriptEventFunction(_EVENT_BEFORE_TARGET_DOWNLOAD);
      if (SCR_HasEventFunction(_EVENT_TARGET_DOWNLOAD)) {
        // The script downloads through its own commands: their begin and
        // end jobs are not reported one by one, the outcome is below.
        CDevice* device = GetDevice();
        device->SetJobReportingOff(JT_BEGIN_DOWNLOAD, true);
        device->SetJobReportingOff(JT_END_DOWNLOAD, true);
        RunScriptEventFunction(_EVENT_TARGET_DOWNLOAD);
        device->SetJobReportingOff(JT_BEGIN_DOWNLOAD, false);
        device->SetJobReportingOff(JT_END_DOWNLOAD, false);
        STATE_RestartScriptedDownload();
        const int error = GetDevice()->GetDownloadErrorCode();
        if (error < 0)
          OnDownloadFailed(0, error);
        else
          OnDownloadDone((DOWNLOAD_MODES)0);
      } else if (!path.isEmpty()) {
        DownloadProgramBuiltIn(path, zone, mode);
      } else {
        OnDownloadDone((DOWNLOAD_MODES)0);
      }
      break;
    default: LOG_GuiError(QStringLiteral("Error downloading file content: unknown download mode")); break;
  }
}

void CMainWindow::DownloadProgramBuiltIn(QString path, QString zone, DOWNLOAD_MODES mode) {
  if (!GetDevice()->IsConnected() || path.isEmpty()) return;
  // A binary file's load address serves this download only.
  const I64 address = binaryLoadAddress;
  binaryLoadAddress = -1;
  STATE_DownloadBuiltIn(path, zone, mode, address);
}

void CMainWindow::OnDownloadDone(DOWNLOAD_MODES mode, QString path) {
  if (path.isEmpty()) return;
  CMDFRAME_SetStatus(QStringLiteral("Download Complete."));
  OnDownloadDone(mode);
}

void CMainWindow::OnDownloadFailed(DOWNLOAD_MODES mode, int error) {
  if (APPVAR_Get(VAR_VERIFY_DOWNLOAD)) {
    static const char* const reasons[5] = {"", "Vexo reports an unspecified download error", "error during compare phase",
                                           "error during program/erase phase", "error during verification phase"};
    const QString reason = QString::fromLatin1(error <= 0 && error >= -4 ? reasons[-error] : reasons[1]);
    CMDFRAME_SetStatus(QStringLiteral("Download Failed."));
    LOG_GuiError(QStringLiteral("Download failed: ") + reason);
    ShowDownloadFailedDialog(this, error);
  }
  OnDownloadDone(mode);
}

void CMainWindow::OnDownloadDone(DOWNLOAD_MODES mode) {
  CDeviceDataManager::Instance()->InvalidateAll();
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  if (calls.osPluginClearSessionStarted) calls.osPluginClearSessionStarted();
  switch (mode) {
    case 0: {
      // The download's own jobs restarted the core from the new program.
      RunScriptEventFunction(_EVENT_AFTER_TARGET_DOWNLOAD);
      const bool refreshing = RefreshExecState();
      ApplyInstTraceState(false);
      emit ProgramFileDownloaded(CProject::Instance()->GetProgramFile());
      // The start-up rule and the initial operation take the restarted
      // core's PC, known once the refresh has finished.
      STATE_Session()->downloadStartupWaiting = refreshing;
      if (!refreshing) ContinueAfterDownload();
      break;
    }
    case 1:
      RunScriptEventFunction(_EVENT_AFTER_TARGET_DOWNLOAD);
      RefreshExecState();
      emit ProgramFileDownloaded(CProject::Instance()->GetProgramFile());
      break;
    case 2: break;
    default:
      LOG_GuiFileOnly(QStringLiteral("OnDownloadDone: unimplemented download mode ") + QString::number(mode));
      break;
  }
}

void CMainWindow::ContinueAfterDownload() {
  STATE_Session()->downloadStartupWaiting = false;
  // A download is no reset: after an attach it completes start-up.
  UpdateStartupComplete(GetDevice()->GetCurrentPC(), HALT_REASON_HALT);
  PerformInitialProgramOperation((int)APPVAR_Get(VAR_RESET_MODE));
}

// ---- Exec group ----------------------------------------------------------------------

void CMainWindow::OnActionExecDownloadTriggered() {
  const I32 cmd = _CMD_EXEC_DOWNLOAD;
  if (!CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_CONNECTION | CMDFRAME_NEEDS_HALT)) return;
  const QString path = CFileFinder::Instance()->ResolvePath(CMD_GetArgs(cmd).value(0), true);
  if (!_FileExists(path)) {
    CMDFRAME_Error(cmd, _MSG_FILE_NOT_FOUND, path);
    return;
  }
  DownloadProgram(path, QString(), (DOWNLOAD_MODES)2);
  CMDFRAME_EchoArgs(cmd, {path});
}

void CMainWindow::OnActionExecAddCommandOnOpenTriggered() { STATE_ExecAddCommandOnOpen(); }
