// programcmds.cpp: the built-in download as device jobs chunked by the
// interface speed and the restart of the program written, the probe
// commands around an open, and a program file read into the program
// information or the program image.
#include "state/programcmds.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutexLocker>
#include <cstring>
#include <vector>

#include "commands/cmdrun.h"
#include "core/coremodule.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgids.h"
#include "foundation/data/image.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "project/project.h"
#include "proginfo/dataload.h"
#include "proginfo/proginfo.h"
#include "script/screvents.h"
#include "script/scrhost.h"
#include "state/cmdframe.h"
#include "state/sessioncmds.h"
#include "state/recentfiles.h"
#include "state/sessionstate.h"
#include "state/startupcmds.h"
#include "state/statecmds.h"

namespace {

enum { _EVENT_ON_PROJECT_LOAD = 0 };
enum { _EVENT_TARGET_DOWNLOAD = 9, _EVENT_BEFORE_TARGET_DOWNLOAD = 10, _EVENT_AFTER_TARGET_DOWNLOAD = 11 };
enum { _WRITE_FLAGS_BMA = 33, _WRITE_FLAGS_HALTING = 41 };
enum { _RESET_EXEC_STATE_WAIT_MS = 100 };
enum { _ADAPTIVE_SPEED = 0xFFFF };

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
// A hardware-only reset reaches no listener. The program starts again from
// its beginning, so the run to the break-at-symbol point is owed again: the
// initial program operation that follows the download sets its hidden
// breakpoint once more.
void _RestartDownloadedProgram(CDevice* device, const std::vector<_RANGE>& ranges) {
  if (!device->IsConnected() || ranges.empty()) return;
  STATE_StartupRunToSymbolOwed();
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

U64 _BaseAddress(I64 loadAddress) {
  return loadAddress == -1 ? VxFile::CFileWorker::NO_BASE_ADDRESS : (U64)loadAddress;
}

}  // namespace

U32 STATE_DownloadChunkSize(U32 hz) {
  if (hz <= 50000) return 8000;
  if (hz <= 100000) return 16000;
  if (hz <= 500000) return 32000;
  return 0xFFFFFFFFu;
}

void STATE_DownloadBuiltIn(const QString& path, const QString& zone, DOWNLOAD_MODES mode, I64 loadAddress) {
  CDevice* device = GetDevice();
  if (!device->IsConnected() || path.isEmpty()) return;
  QMemBlocks blocks = VxFile::CFileWorker::Instance()->ReadDataFile(path, _BaseAddress(loadAddress));
  for (int i = blocks.size() - 1; i >= 0; i--)
    if (blocks[i].data.isEmpty()) blocks.removeAt(i);
  DEVICE_JOB begin{};
  begin.JobType = JT_BEGIN_DOWNLOAD;
  device->ScheduleJob(&begin, 3);
  const U32 hz = device->GetConfig().TIFSpeed == _ADAPTIVE_SPEED ? (U32)_ADAPTIVE_SPEED : device->GetTIFSpeed();
  const U32 chunk = STATE_DownloadChunkSize(hz);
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

void STATE_RestartScriptedDownload() { _RestartDownloadedProgram(GetDevice(), _ImageRanges()); }

void STATE_ExecAddCommandOnOpen() {
  const I32 cmd = CMD_EXEC_ADD_COMMAND_ON_OPEN;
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

void STATE_ResetExecStateIfNotStarted() {
  if (APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) != 0) return;
  CDevice* device = GetDevice();
  DEVICE_JOB job{};
  job.JobType = JT_RESET_EXEC_STATE;
  // The wait lets no GUI event run: the device thread takes the job at
  // once, and a window painted or a click handled here would meet the
  // program's open half done.
  if (device->ScheduleJob(&job, 3) >= 0) device->WaitForJobCompletionOrTO(JT_RESET_EXEC_STATE, false, _RESET_EXEC_STATE_WAIT_MS);
}

void STATE_LoadElfProgram(const QString& path) {
  CProject::Instance()->SetProgramFile(path);
  CDeviceDataManager::Instance()->ResetAll();
  STATE_ResetExecStateIfNotStarted();
  // The device thread runs no job while the program information changes.
  QMutexLocker lock(&DEVICE_JobMutex());
  IMG_SetSegments(0, nullptr);
  ELF_Open(path);
  // The program's source files are counted from now on: a window that
  // resolves them before the program's report (a document restored from
  // the user file) adds to the count of files not found instead of logging
  // each one.
  if (ProgramInfoReady) CFileFinder::Instance()->AddTrackedSourcePaths(ELF_GetFilePaths());
}

void STATE_LoadOtherProgram(const QString& path, I64 loadAddress) {
  CProject::Instance()->SetProgramFile(path);
  {
    // The device thread analyses code with the program's tables.
    QMutexLocker lock(&DEVICE_JobMutex());
    ELF_Close();
  }
  STATE_StoreNonElfProgramData(path, loadAddress);
  STATE_ResetExecStateIfNotStarted();
}

void STATE_StoreNonElfProgramData(const QString& path, I64 loadAddress) {
  IMG_SetSegments(0, nullptr);
  if (path.isEmpty()) return;
  const U64 base = _BaseAddress(loadAddress);
  VxFile::CFileWorker* worker = VxFile::CFileWorker::Instance();
  QMemBlocks blocks = worker->ReadDataFile(path, base);
  if (blocks.isEmpty()) return;
  // A data file placed at a load address is seen there: the image places a
  // block by its virtual address, which the move leaves alone.
  if (base != VxFile::CFileWorker::NO_BASE_ADDRESS)
    for (CMemBlock& b : blocks) b.virtAddress = b.address;
  std::vector<IMG_SEGMENT> segments((size_t)blocks.size());
  const I32 n = worker->MemBlocksToSegments(blocks, (I32)segments.size(), segments.data());
  if (n > 0) IMG_SetSegments((U32)n, segments.data());
}

void STATE_ConfigTargetForProgramEndianess() {
  if (!ProgramInfoReady) return;
  // An unknown byte order counts as little-endian.
  const int order = ELF_GetByteOrder() == 1 ? 1 : 0;
  if (order == (GetDevice()->GetConfig().Endian == 1 ? 1 : 0)) return;
  LOG_GuiInfo(CMDFRAME_Message(MSG_ENDIANESS_AUTO));
  // The device thread applies the order; what follows (the load checks,
  // the download) reads it, so the change is waited for.
  if (CMD_Execute(CMD_TARGET_SET_ENDIANESS, {order}) >= 0)
    GetDevice()->WaitForJobCompletionOrTO(JT_SET_CONFIG_PARAM, false, -1);
}

// ---- the session's downloads ---------------------------------------------------------

void STATE_DownloadProgram(const QString& path, const QString& zone, DOWNLOAD_MODES mode) {
  CDevice* device = GetDevice();
  if (!device->IsConnected() || (path.isEmpty() && mode != 0)) return;
  CMDFRAME_SetStatusText(MSG_WRITING_MEMORY);
  emit STATE_Session()->ProgramFileAboutToDownload(path);
  qDebug("Downloading with mode = %d: %s", (int)mode, qPrintable(path));
  switch (mode) {
    case 1:
      STATE_RunScriptEvent(_EVENT_BEFORE_TARGET_DOWNLOAD);
      STATE_DownloadProgramBuiltIn(path, zone, mode);
      break;
    case 2: STATE_DownloadProgramBuiltIn(path, zone, mode); break;
    case 0:
      STATE_RunScriptEvent(_EVENT_BEFORE_TARGET_DOWNLOAD);
      if (SCR_HasEventFunction(_EVENT_TARGET_DOWNLOAD)) {
        // The script downloads through its own commands: their begin and
        // end jobs are not reported one by one, the outcome is below.
        device->SetJobReportingOff(JT_BEGIN_DOWNLOAD, true);
        device->SetJobReportingOff(JT_END_DOWNLOAD, true);
        STATE_RunScriptEvent(_EVENT_TARGET_DOWNLOAD);
        device->SetJobReportingOff(JT_BEGIN_DOWNLOAD, false);
        device->SetJobReportingOff(JT_END_DOWNLOAD, false);
        STATE_RestartScriptedDownload();
        const int error = GetDevice()->GetDownloadErrorCode();
        if (error < 0)
          STATE_DownloadFailed(0, error);
        else
          STATE_DownloadFinished((DOWNLOAD_MODES)0);
      } else if (!path.isEmpty()) {
        STATE_DownloadProgramBuiltIn(path, zone, mode);
      } else {
        STATE_DownloadFinished((DOWNLOAD_MODES)0);
      }
      break;
    default: LOG_GuiError(QStringLiteral("Error downloading file content: unknown download mode")); break;
  }
}

void STATE_DownloadProgramBuiltIn(const QString& path, const QString& zone, DOWNLOAD_MODES mode) {
  if (!GetDevice()->IsConnected() || path.isEmpty()) return;
  // A binary file's load address serves this download only.
  CSessionState* session = STATE_Session();
  const I64 address = session->binaryLoadAddress;
  session->binaryLoadAddress = -1;
  STATE_DownloadBuiltIn(path, zone, mode, address);
}

void STATE_DownloadDone(DOWNLOAD_MODES mode, const QString& path) {
  if (path.isEmpty()) return;
  CMDFRAME_SetStatus(QStringLiteral("Download Complete."));
  STATE_DownloadFinished(mode);
}

void STATE_DownloadFailed(DOWNLOAD_MODES mode, int error) {
  if (APPVAR_Get(VAR_VERIFY_DOWNLOAD)) {
    static const char* const reasons[5] = {"", "Vexo reports an unspecified download error", "error during compare phase",
                                           "error during program/erase phase", "error during verification phase"};
    const QString reason = QString::fromLatin1(error <= 0 && error >= -4 ? reasons[-error] : reasons[1]);
    CMDFRAME_SetStatus(QStringLiteral("Download Failed."));
    LOG_GuiError(QStringLiteral("Download failed: ") + reason);
    if (const auto show = STATECMD_GetServices()->showDownloadFailed) show(error);
  }
  STATE_DownloadFinished(mode);
}

void STATE_DownloadFinished(DOWNLOAD_MODES mode) {
  CDeviceDataManager::Instance()->InvalidateAll();
  if (const auto finished = STATECMD_GetServices()->downloadFinished) finished();
  CSessionState* session = STATE_Session();
  switch (mode) {
    case 0: {
      // The download's own jobs restarted the core from the new program.
      STATE_RunScriptEvent(_EVENT_AFTER_TARGET_DOWNLOAD);
      const bool refreshing = STATE_StartupRefreshExecState();
      STATE_ApplyInstTraceState(false);
      emit session->ProgramFileDownloaded(CProject::Instance()->GetProgramFile());
      // The start-up rule and the initial operation take the restarted
      // core's PC, known once the refresh has finished.
      session->downloadStartupWaiting = refreshing;
      if (!refreshing) STATE_ContinueAfterDownload();
      break;
    }
    case 1:
      STATE_RunScriptEvent(_EVENT_AFTER_TARGET_DOWNLOAD);
      STATE_StartupRefreshExecState();
      emit session->ProgramFileDownloaded(CProject::Instance()->GetProgramFile());
      break;
    case 2: break;
    default:
      LOG_GuiFileOnly(QStringLiteral("OnDownloadDone: unimplemented download mode ") + QString::number(mode));
      break;
  }
}

void STATE_ContinueAfterDownload() {
  STATE_Session()->downloadStartupWaiting = false;
  // A download is no reset: after an attach it completes start-up.
  STATE_StartupCheckComplete(GetDevice()->GetCurrentPC(), HALT_REASON_HALT);
  STATE_StartupInitialOperation((int)APPVAR_Get(VAR_RESET_MODE));
}

void STATE_ExecDownload() {
  const I32 cmd = CMD_EXEC_DOWNLOAD;
  if (!CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_CONNECTION | CMDFRAME_NEEDS_HALT)) return;
  const QString path = CFileFinder::Instance()->ResolvePath(CMD_GetArgs(cmd).value(0), true);
  if (path.isEmpty() || (!VxFile::IsVirtualFile(path) && !QFileInfo(path).isFile())) {
    CMDFRAME_Error(cmd, MSG_FILE_NOT_FOUND, path);
    return;
  }
  STATE_DownloadProgram(path, QString(), (DOWNLOAD_MODES)2);
  CMDFRAME_EchoArgs(cmd, {path});
}

// ---- opening the program file --------------------------------------------------------

namespace {

// Announced now, or once the project's OnProjectLoad has finished.
void _Announce(const QString& path) {
  CSessionState* session = STATE_Session();
  if (SCR_GetCallingEventId() == _EVENT_ON_PROJECT_LOAD) session->programOpenDue = true;
  else emit session->ProgramFileOpened(path);
}

QString _NoData(const QString& path) {
  return QStringLiteral("%1 is not opened: it holds no data that can be loaded").arg(path);
}

QString _OpenBinary(const QString& path) {
  CSessionState* session = STATE_Session();
  if (session->binaryLoadAddress == -1) {
    I64 address = -1;
    const auto ask = STATECMD_GetServices()->askBinaryLoadAddress;
    const int asked = ask ? ask(path, &address) : -1;
    if (asked < 0)
      return QStringLiteral("%1 is not opened: its load address is asked for, and there is no screen to ask on "
                            "(File.Load (\"%1\", address) opens it at an address)")
          .arg(path);
    if (asked != 1) {
      CMD_Abort(CMD_FILE_OPEN);
      return QString();
    }
    session->binaryLoadAddress = address;
  }
  STATE_LoadOtherProgram(path, session->binaryLoadAddress);
  _Announce(path);
  return IMG_State.segmentCount == 0 ? _NoData(path) : QString();
}

}  // namespace

QString STATE_OpenProgramFile(const QString& path) {
  const STATECMD_SERVICES* s = STATECMD_GetServices();
  if (!path.isEmpty()) STATE_NoteRecentProgram(QString(), path);
  STATE_Session()->operationStartTime = QDateTime::currentMSecsSinceEpoch();
  QString failed;
  const bool elf = !path.isEmpty() && VxFile::IsElfFile(path);
  if (elf) {
    if (s->readingProgram) s->readingProgram(true);
    CMDFRAME_SetStatusText(MSG_OPENING_FILE);
    STATE_LoadElfProgram(path);
    _Announce(path);
    if (s->readingProgram) s->readingProgram(false);
    // The reader has logged why.
    if (!ProgramInfoReady) failed = QStringLiteral("%1 is not opened: it could not be read as an ELF file").arg(path);
  } else if (QFileInfo(path).suffix().compare(QLatin1String("bin"), Qt::CaseInsensitive) == 0) {
    failed = _OpenBinary(path);
  } else {
    STATE_LoadOtherProgram(path, STATE_Session()->binaryLoadAddress);
    _Announce(path);
    if (!path.isEmpty() && IMG_State.segmentCount == 0) failed = _NoData(path);
  }
  // A program the user opened is the project's program from now on: the
  // next start of the project opens it. The project's own script names the
  // programs it opens itself.
  const bool opened = elf ? ProgramInfoReady : IMG_State.segmentCount > 0;
  if (!path.isEmpty() && opened && SCR_GetCallingEventId() == -1 && CProject::Instance()->GetProgramFile() == path)
    CProject::Instance()->SaveProgramFile();
  emit STATE_Session()->TitleChanged();
  return failed;
}
