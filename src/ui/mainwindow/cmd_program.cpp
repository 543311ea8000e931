// cmd_program.cpp: program download: the three download modes with their
// project-script hooks, the built-in download as device jobs chunked by the
// interface speed, its completion and failure, the after-download handling,
// and the Exec group's download and commands-on-open.
#include <QFileInfo>
#include <cstring>
#include <vector>
#include <QMutexLocker>

#include "commands/cmdrun.h"
#include "core/coremodule.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/data/image.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "project/project.h"
#include "proginfo/dataload.h"
#include "proginfo/proginfo.h"
#include "script/screvents.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/statusbar.h"

namespace {

enum { _CMD_EXEC_DOWNLOAD = 249, _CMD_EXEC_ADD_COMMAND_ON_OPEN = 251 };
enum { _MSG_WRITING_MEMORY = 199 };
enum { _EVENT_TARGET_DOWNLOAD = 9, _EVENT_BEFORE_TARGET_DOWNLOAD = 10, _EVENT_AFTER_TARGET_DOWNLOAD = 11 };
enum { _WRITE_FLAGS_BMA = 33, _WRITE_FLAGS_HALTING = 41 };

void _SetStatus(const QString& text) {
  if (CStatusBar* bar = CStatusBar::Existing()) bar->SetStatusMessage(text);
}

bool _FileExists(const QString& path) {
  return !path.isEmpty() && (VxFile::IsVirtualFile(path) || QFileInfo(path).isFile());
}

// A target address range [start, start + size).
struct _RANGE {
  U64 start;
  U64 size;
};

bool _Inside(const _RANGE& r, const std::vector<DEV_ADDR_RANGE>& areas) {
  for (const DEV_ADDR_RANGE& a : areas)
    if (r.start >= a.Start && r.size <= a.Size && r.start - a.Start <= a.Size - r.size) return true;
  return false;
}

// The ranges a download wrote: the blocks at the address the block writer
// chose (load or run address).
std::vector<_RANGE> _BlockRanges(const QMemBlocks& blocks) {
  const bool virt = APPVAR_Get(VAR_DOWNLOAD_ADDR) == 1;
  std::vector<_RANGE> ranges;
  for (const CMemBlock& b : blocks) ranges.push_back({virt ? b.virtAddress : b.address, (U64)b.data.size()});
  return ranges;
}

// The ranges of the program image: what a scripted download of the program
// file wrote.
std::vector<_RANGE> _ImageRanges() {
  std::vector<_RANGE> ranges;
  for (U32 i = 0; i < IMG_State.segmentCount; i++) {
    const IMG_SEGMENT& s = IMG_State.segments[i];
    if (s.dataSize) ranges.push_back({s.address, s.dataSize});
  }
  return ranges;
}

// After a default download the core must start the program just written,
// not what the reset before the download took from the old (or erased)
// memory. The jobs go right behind the download's own, so nothing posted
// meanwhile (a resume the user asks for at once) comes between the two.
// A program wholly in RAM is not restarted through a reset, which would
// fetch the vectors from flash: its entry point goes into the PC instead.
// A hardware-only reset reaches no listener.
void _RestartDownloadedProgram(CDevice* device, const std::vector<_RANGE>& ranges) {
  if (!device->IsConnected() || ranges.empty()) return;
  const std::vector<DEV_ADDR_RANGE> ram = device->GetRamAreas();
  bool inRam = !ram.empty();
  for (const _RANGE& r : ranges) inRam = inRam && _Inside(r, ram);
  if (!inRam) {
    DEVICE_JOB reset{};
    reset.JobType = JT_RESET;
    reset.Param0 = RM_HARDWARE_ONLY;
    device->ScheduleJob(&reset, 3);
    return;
  }
  U64 entry = ELF_GetEntryPoint();
  const I32 pcIndex = Core::GetPCIndex();
  bool written = false;
  for (const _RANGE& r : ranges) written = written || (entry >= r.start && entry - r.start < r.size);
  if (!written || pcIndex < 0) return;
  const U32 index = (U32)pcIndex;
  CDeviceDataManager::Instance()->WriteRegs(1, &index, &entry);
}

}  // namespace

// The download-failed dialog with the error code (null: none in this build).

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
        // The script downloads through its own commands: their begin and
        // end jobs are not reported one by one, the outcome is below.
        CDevice* device = GetDevice();
        device->SetJobReportingOff(JT_BEGIN_DOWNLOAD, true);
        device->SetJobReportingOff(JT_END_DOWNLOAD, true);
        RunScriptEventFunction(_EVENT_TARGET_DOWNLOAD);
        device->SetJobReportingOff(JT_BEGIN_DOWNLOAD, false);
        device->SetJobReportingOff(JT_END_DOWNLOAD, false);
        _RestartDownloadedProgram(GetDevice(), _ImageRanges());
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
  if (mode == 0) _RestartDownloadedProgram(device, _BlockRanges(blocks));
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
