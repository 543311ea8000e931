// cmd_program.cpp: program download: the three download modes with their
// project-script hooks, the built-in download as device jobs chunked by the
// interface speed, its completion and failure, the after-download handling,
// and the Exec group's download and commands-on-open.
#include <QFileInfo>
#include <cstring>
#include <QMutexLocker>

#include "commands/cmdrun.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "project/project.h"
#include "proginfo/dataload.h"
#include "proginfo/proginfo.h"
#include "script/screvents.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/statusbar.h"

namespace {

enum { _CMD_EXEC_DOWNLOAD = 249, _CMD_EXEC_ADD_COMMAND_ON_OPEN = 251 };
enum { _MSG_FILE_NOT_FOUND = 42, _MSG_WRITING_MEMORY = 199 };
enum { _EVENT_TARGET_DOWNLOAD = 9, _EVENT_BEFORE_TARGET_DOWNLOAD = 10, _EVENT_AFTER_TARGET_DOWNLOAD = 11 };
enum { _WRITE_FLAGS_BMA = 33, _WRITE_FLAGS_HALTING = 41, _ADAPTIVE = 0xFFFF };

void _SetStatus(const QString& text) {
  if (CStatusBar* bar = CStatusBar::Existing()) bar->SetStatusMessage(text);
}

bool _FileExists(const QString& path) {
  return !path.isEmpty() && (VxFile::IsVirtualFile(path) || QFileInfo(path).isFile());
}

}  // namespace

// The download-failed dialog with the error code (null: none in this build).
void (*CMainWindow::DownloadFailedHook)(QWidget* parent, int error) = nullptr;

U32 CMainWindow::DownloadChunkSize(U32 hz) {
  if (hz <= 50000) return 8000;
  if (hz <= 100000) return 16000;
  if (hz <= 500000) return 32000;
  return 0xFFFFFFFFu;
}

void CMainWindow::DownloadProgram(QString path, QString zone, DOWNLOAD_MODES mode) {
  if (!GetDevice()->IsConnected() || (path.isEmpty() && mode != 0)) return;
  _SetStatus(CMDFRAME_Message(_MSG_WRITING_MEMORY));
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
        RunScriptEventFunction(_EVENT_TARGET_DOWNLOAD);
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
  CDevice* device = GetDevice();
  if (!device->IsConnected() || path.isEmpty()) return;
  const U64 base = binaryLoadAddress == -1 ? VxFile::CFileWorker::NO_BASE_ADDRESS : (U64)binaryLoadAddress;
  QMemBlocks blocks = VxFile::CFileWorker::Instance()->ReadDataFile(path, base);
  binaryLoadAddress = -1;
  for (int i = blocks.size() - 1; i >= 0; i--)
    if (blocks[i].data.isEmpty()) blocks.removeAt(i);
  DEVICE_JOB begin{};
  begin.JobType = JT_BEGIN_DOWNLOAD;
  device->ScheduleJob(&begin, 3);
  const U32 hz = device->GetConfig().TIFSpeed == _ADAPTIVE ? (U32)_ADAPTIVE : device->GetTIFSpeed();
  const U32 chunk = DownloadChunkSize(hz);
  const U32 flags = device->GetHWCapability(HW_CAP_BMA) ? _WRITE_FLAGS_BMA : _WRITE_FLAGS_HALTING;
  CDeviceDataManager::Instance()->WriteMemBlocks(blocks, chunk, flags, zone);
  DEVICE_JOB end{};
  end.JobType = JT_END_DOWNLOAD;
  end.Param0 = (U64)(I64)mode;
  const QByteArray bytes = path.toUtf8();
  if (device->AllocJobParam(&end, 0, (U32)bytes.size() + 1) == 0) {
    memcpy(end.DynParam0, bytes.constData(), (size_t)bytes.size() + 1);
    device->ScheduleJob(&end, 3);
  }
  const QByteArray z = zone.toUtf8();
  for (const CMemBlock& b : blocks)
    CDeviceDataManager::Instance()->ReadMemAsync(nullptr, b.address, (U32)b.data.size(),
                                                 z.isEmpty() ? nullptr : z.constData(), chunk, 0, 0, 3);
}

void CMainWindow::OnDownloadDone(DOWNLOAD_MODES mode, QString path) {
  if (path.isEmpty()) return;
  _SetStatus(QStringLiteral("Download Complete."));
  OnDownloadDone(mode);
}

void CMainWindow::OnDownloadFailed(DOWNLOAD_MODES mode, int error) {
  if (APPVAR_Get(VAR_VERIFY_DOWNLOAD)) {
    static const char* const reasons[5] = {"", "Vexo reports an unspecified download error", "error during compare phase",
                                           "error during program/erase phase", "error during verification phase"};
    const QString reason = QString::fromLatin1(error <= 0 && error >= -4 ? reasons[-error] : reasons[1]);
    _SetStatus(QStringLiteral("Download Failed."));
    LOG_GuiError(QStringLiteral("Download failed: ") + reason);
    if (DownloadFailedHook) DownloadFailedHook(this, error);
  }
  OnDownloadDone(mode);
}

void CMainWindow::OnDownloadDone(DOWNLOAD_MODES mode) {
  CDeviceDataManager::Instance()->InvalidateAll();
  switch (mode) {
    case 0: {
      // The core restarts from the program just written: a reset before the
      // download took its stack pointer and entry point from the old (or
      // erased) memory, and the initial program operation would run from
      // there. A hardware-only reset reaches no listener; the jobs after it
      // run in order behind it.
      if (GetDevice()->IsConnected()) {
        DEVICE_JOB reset{};
        reset.JobType = JT_RESET;
        reset.Param0 = RM_HARDWARE_ONLY;
        GetDevice()->ScheduleJob(&reset, 3);
      }
      RunScriptEventFunction(_EVENT_AFTER_TARGET_DOWNLOAD);
      const bool refreshing = RefreshExecState();
      emit ProgramFileDownloaded(CProject::Instance()->GetProgramFile());
      // The start-up rule and the initial operation take the restarted
      // core's PC, known once the refresh has finished.
      downloadStartupWaiting = refreshing;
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
  downloadStartupWaiting = false;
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

void CMainWindow::OnActionExecAddCommandOnOpenTriggered() {
  const I32 cmd = _CMD_EXEC_ADD_COMMAND_ON_OPEN;
  QStringList args;
  if (!CMDFRAME_Args(cmd, &args)) return;
  const QByteArray command = CFileFinder::ExpandMacros(args[0]).toUtf8();
  bool ok = false;
  const U8 before = (U8)args[1].trimmed().toLongLong(&ok, 10);
  // The device runs a command before or after the open; any other byte names
  // neither moment, so such a command never runs.
  if (before > 1) return;
  GetDevice()->AddCommandOnOpen(command.constData(), ok && before == 1, true);
}
