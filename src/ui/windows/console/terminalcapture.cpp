// terminalcapture.cpp: the device half of the terminal window: keeps the
// SWO and QVT captures and semihosting in line with the settings and the
// target's state, polls the captures and shows what arrives.
#include <QTimer>

#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "ui/windows/console/semihost.h"
#include "ui/windows/console/terminalwindow.h"

namespace {

// Empty polls after a halt, program-wide.
int _idlePolls = 0;

// The halt handling has finished.
bool _Halted(const CDevice* d) { return d && d->IsHalted() && d->IsHaltHandled(); }
bool _Connected(const CDevice* d) { return d && d->IsConnected(); }
bool _CapturesMayRun() { return APPVAR_Get(VAR_STARTUP_COMPLETE) != 0; }

}  // namespace

// Does nothing without a device. Data longer than bufferSize is cut to it, and the bytes are
// copied into the job's own buffer, so the caller's array may go as soon as this returns.
void CTerminalWindow::PostJob(int type, U64 p0, U64 p1, U64 p2, U32 bufferSize, const QByteArray& data) {
  CDevice* d = CDevice::Instance();
  if (!d) return;
  DEVICE_JOB job{};
  job.JobType = type;
  job.Param0 = p0;
  job.Param1 = p1;
  job.Param2 = p2;
  if (bufferSize > 0 && d->AllocJobParam(&job, 0, bufferSize) >= 0 && !data.isEmpty())
    memcpy(job.DynParam0, data.constData(), std::min<size_t>((size_t)data.size(), bufferSize));
  // A negative result means the job was not queued, so its buffer has to be released here.
  if (d->ScheduleJob(&job, CDevice::GetDefaultJobPrio(type)) < 0) JOB_FreeDynParams(&job);
}

// ---- polling --------------------------------------------------------------------------------

void CTerminalWindow::KeepPolling() {
  // A count of 1 makes the next timeout in a halt reset the idle count instead of adding to it. A
  // timer already running is left alone, because start() would put its timeout off again.
  swoByteCount = 1;
  if (!updateTimer->isActive()) updateTimer->start();
}

// The timer is single-shot, so a timeout has to start it again for polling to go on. In a halt the
// byte counts of the previous reads decide: output sets the idle count to 0, and the timeout that
// brings it to TERMINAL_IDLE_POLLS stops the timer and posts no reads.
void CTerminalWindow::OnUpdateTimerTimeout() {
  CDevice* d = CDevice::Instance();
  if (_Halted(d)) {
    if (swoByteCount > 0 || qvtByteCount > 0) {
      _idlePolls = 0;
      updateTimer->start();
    } else if (++_idlePolls >= TERMINAL_IDLE_POLLS) {
      _idlePolls = 0;
      updateTimer->stop();
    } else {
      updateTimer->start();
    }
  } else {
    updateTimer->start();
  }
  if (!updateTimer->isActive()) return;
  // Cleared before the reads are posted, since their done handlers write the counts that the next
  // timeout looks at.
  swoByteCount = 0;
  qvtByteCount = 0;
  if (!IsOpen()) return;
  if (actionTerminalEnableSWO->isChecked() && d && d->GetHWCapability(HW_CAP_SWO))
    PostJob(JT_READ_SWO_TRACE, 0, TERMINAL_SWO_READ_SIZE, 0, TERMINAL_SWO_READ_SIZE);
  if (actionTerminalEnableQVT->isChecked())
    PostJob(JT_READ_QVT, 0, TERMINAL_QVT_READ_SIZE, 0, TERMINAL_QVT_READ_SIZE + 1);
}

// Shown only while it can be the target's present output: a target that is
// running, or halted somewhere other than at the reset PC, when Clear On
// Reset is checked (what is read at the reset PC came before the reset the
// window was cleared for).
static bool _StaleAfterReset(const CDevice* d, bool clearOnReset, U32 resetPC) {
  // With a reset PC of 0x100 and the option on, a target halted at 0x100 gives true; halted at
  // 0x104, or still running, it gives false and its output is shown.
  return clearOnReset && _Halted(d) && d->GetCurrentPC() == (U64)resetPC;
}

void CTerminalWindow::OnDeviceReadSWOTraceDone(U32, U32 maximum, U32 bytesRead, U8* data) {
  const U32 n = std::min(bytesRead, maximum);
  CDevice* d = CDevice::Instance();
  // SWO is filtered as QVT is: the execution-state PC moves at every step
  // and is invalid after an attach, so comparing it with the reset PC while
  // the target runs would drop a running target's output.
  if (_StaleAfterReset(d, actionTerminalClearOnReset->isChecked(), resetPC)) return;
  // The timer looks at the count only in a halt. Output dropped above never gets here, so it does
  // not keep the polling alive.
  if (_Halted(d)) swoByteCount = n;
  // Latin-1 makes one character of each byte, so a read may end anywhere without splitting a
  // character.
  if (n > 0 && data) AddText(QString::fromLatin1(reinterpret_cast<const char*>(data), (int)n));
}

void CTerminalWindow::OnDeviceReadQVTDone(U32, U32 size, U32 bytesRead, U8* data) {
  const U32 n = std::min(bytesRead, size);
  CDevice* d = CDevice::Instance();
  // Set before the stale check, unlike the SWO count: QVT output that is dropped still counts, so
  // reading goes on until the reads come back empty.
  if (_Halted(d)) qvtByteCount = n;
  if (_StaleAfterReset(d, actionTerminalClearOnReset->isChecked(), resetPC)) return;
  if (n == 0 || !data) return;
  // The text ends at the first zero byte: 'o', 'k', 0, 'x' with n = 4 gives end = 2 and "ok".
  // Without a zero byte, n ends the scan.
  U32 end = 0;
  while (end < n && data[end]) end++;
  AddText(QString::fromLatin1(reinterpret_cast<const char*>(data), (int)end));
}

// ---- SWO ------------------------------------------------------------------------------------

void CTerminalWindow::StartSWO() {
  // The cast through U32 keeps a 32-bit setting from being sign-extended: -1 is passed as
  // 0xFFFFFFFF, not as 64 set bits.
  PostJob(JT_START_SWO_TRACE, (U64)(U32)APPVAR_Get(VAR_SWO_CPU_SPEED), (U64)(U32)APPVAR_Get(VAR_SWO_SPEED),
          (U64)(U32)APPVAR_Get(VAR_SWO_PORTMASK));
}

void CTerminalWindow::StopSWO() {
  CDevice* d = CDevice::Instance();
  if (d && d->GetHWCapability(HW_CAP_SWO)) PostJob(JT_STOP_SWO_TRACE, 0xFFFFFFFFu);
}

// Never posts a speed measurement, so OnDeviceMeasureCoreSpeedDone can call it without setting off
// another one.
void CTerminalWindow::RestartSWO() {
  if (!_Connected(CDevice::Instance())) return;
  StopSWO();
  if (APPVAR_Get(VAR_TRACE_SOURCE) == 3 && _CapturesMayRun()) StartSWO();
}

void CTerminalWindow::UpdateSWOCapture() {
  CDevice* d = CDevice::Instance();
  if (!_Connected(d)) return;
  if (APPVAR_Get(VAR_TRACE_SOURCE) != 3 || !_CapturesMayRun()) {
    StopSWO();
    return;
  }
  // A CPU speed of 0 means none is set. In a halt it is measured first, and SWO is started by the
  // measurement's done handler.
  if (_Halted(d) && APPVAR_Get(VAR_SWO_CPU_SPEED) == 0) PostJob(JT_MEASURE_CORE_SPEED);
  else StartSWO();
  UpdateActions();
}

void CTerminalWindow::SetCaptureSWO(bool on) {
  // Read before the variable changes. Switching off resets the trace source only if it was SWO
  // (3), so another source stays selected.
  const bool was = APPVAR_Get(VAR_TRACE_SOURCE) == 3;
  if (was != on) LOG_GuiInfo(on ? QStringLiteral("SWO active") : QStringLiteral("SWO inactive"));
  if (on) {
    APPVAR_Set(VAR_TRACE_SOURCE, 3);
    PostJob(JT_STOP_SIMPLE_TRACE);
  } else if (was) {
    APPVAR_Set(VAR_TRACE_SOURCE, 0);
  }
  UpdateSWOCapture();
  UpdateActions();
}

void CTerminalWindow::OnDeviceStartSWOTraceFailed(U32, U32, U32) {
  CDevice* d = CDevice::Instance();
  const QString error = d ? QString::fromStdString(d->GetErrorMsg(DEVICE_ERR_MSG_SWO)) : QString();
  LOG_GuiError(QStringLiteral("failed to activate SWO data capture: ") + error);
  // The source has to be 0 before UpdateSWOCapture runs, which then stops the capture. Left at 3,
  // it would post another start, and a repeated failure would lead back here.
  if (APPVAR_Get(VAR_TRACE_SOURCE) == 3) {
    LOG_GuiInfo(QStringLiteral("SWO inactive"));
    APPVAR_Set(VAR_TRACE_SOURCE, 0);
  }
  UpdateSWOCapture();
  UpdateActions();
}

void CTerminalWindow::OnDeviceMeasureCoreSpeedDone(U64) { RestartSWO(); }

void CTerminalWindow::OnDeviceMeasureCoreSpeedFailed() {
  CDevice* d = CDevice::Instance();
  LOG_GuiError(d ? QString::fromStdString(d->GetErrorMsg(DEVICE_ERR_MSG_SWO)) : QString());
}

// ---- QVT ------------------------------------------------------------------------------------

U64 CTerminalWindow::FindQVTControlBlock() const {
  // Symbols without an address (~0) are passed over, and the first one with an address wins. The
  // result is ~0 if there is none.
  for (ELF_SYM_HANDLE s : ELF_FindSymbolsByName(QStringLiteral("_MARVEK_QVT"), true, false, true, true, true)) {
    const U64 address = ELF_GetSymAddr(s);
    if (address != ~0ull) return address;
  }
  return ~0ull;
}

void CTerminalWindow::StartQVT() {
  PostJob(JT_SET_CONFIG_PARAM, DCP_QVT_CB_ADDR, FindQVTControlBlock());
  PostJob(JT_START_QVT);
}

void CTerminalWindow::StopQVT() { PostJob(JT_STOP_QVT); }

// Unlike UpdateQVTCapture, this also stops a capture that is already running, so that StartQVT
// looks the control block up again, for instance after a download has moved it.
void CTerminalWindow::RestartQVT() {
  if (!_Connected(CDevice::Instance())) return;
  if (APPVAR_Get(VAR_QVT_ENABLED) && _CapturesMayRun()) {
    StopQVT();
    StartQVT();
  } else {
    StopQVT();
  }
}

void CTerminalWindow::UpdateQVTCapture() {
  CDevice* d = CDevice::Instance();
  if (!_Connected(d)) return;
  if (APPVAR_Get(VAR_QVT_ENABLED) && _CapturesMayRun()) {
    if (!d->IsQVTStarted()) StartQVT();
  } else {
    StopQVT();
  }
}

void CTerminalWindow::SetCaptureQVT(bool on) {
  CDevice* d = CDevice::Instance();
  if (on && !(d && d->GetHWCapability(HW_CAP_BMA)))
    LOG_GuiInfo(QStringLiteral("QVT has been activated, however the hardware does not support background memory access"));
  if ((APPVAR_Get(VAR_QVT_ENABLED) != 0) != on) LOG_GuiInfo(on ? QStringLiteral("QVT active") : QStringLiteral("QVT inactive"));
  APPVAR_Set(VAR_QVT_ENABLED, on ? 1 : 0);
  UpdateQVTCapture();
  UpdateActions();
}

void CTerminalWindow::OnDeviceStartQVTFailed() {
  LOG_GuiError(TERMINAL_Catalog(78));
  if (APPVAR_Get(VAR_QVT_ENABLED)) LOG_GuiInfo(QStringLiteral("QVT inactive"));
  // Cleared before UpdateQVTCapture, which would otherwise try to start QVT again.
  APPVAR_Set(VAR_QVT_ENABLED, 0);
  UpdateQVTCapture();
  UpdateActions();
}

void CTerminalWindow::OnProgramFileOpened(QString path) {
  // QVT follows the presence of the control block in the program, unless the variable was set
  // explicitly. Switching on also needs background memory access; without it a message is logged
  // and QVT stays off.
  if (!path.isEmpty() && !ExplicitlySetVars.value(VAR_QVT_ENABLED, 0)) {
    const bool found = FindQVTControlBlock() != ~0ull;
    if (found != (APPVAR_Get(VAR_QVT_ENABLED) != 0)) {
      CDevice* d = CDevice::Instance();
      if (!found || (d && d->GetHWCapability(HW_CAP_BMA))) SetCaptureQVT(found);
      else LOG_GuiInfo(TERMINAL_Catalog(232));
    }
  }
  CWindow::OnProgramFileOpened(path);
}

// ---- semihosting ------------------------------------------------------------------------------

void CTerminalWindow::RestartSemihosting() {
  if (!COREHOST_IsPluginInitialized()) return;
  CSemiHost::Instance()->Stop();
  if (COREHOST_IsPluginInitialized() && !CSemiHost::IsActive() && _Connected(CDevice::Instance()))
    CSemiHost::Instance()->Start();
}

void CTerminalWindow::StartSemihostingIfIdle() {
  if (COREHOST_IsPluginInitialized() && !CSemiHost::IsActive() && _Connected(CDevice::Instance()))
    CSemiHost::Instance()->Start();
}

// ---- device, program, project and snapshot events ------------------------------------------

void CTerminalWindow::OnDeviceConnectDone(CONNECT_MODES mode) {
  if (actionTerminalClearOnReset->isChecked()) Clear();
  UpdateQVTCapture();
  // An attached target may already be running with no resume to report it, so the resume handling
  // is run here to start the polling.
  if (mode == CM_ATTACH) OnDeviceResumeDone((RESUME_MODES)0);
  Repaint();
  UpdateActions();
}

void CTerminalWindow::OnDeviceDisconnectDone() {
  updateTimer->stop();
  if (COREHOST_IsPluginInitialized()) CSemiHost::Instance()->Stop();
  // The stops are posted directly, because the Update methods return early once the connection is
  // gone.
  StopQVT();
  StopSWO();
  UpdateActions();
  CWindow::OnDeviceDisconnectDone();
}

void CTerminalWindow::OnDeviceResumeDone(RESUME_MODES mode) {
  KeepPolling();
  CWindow::OnDeviceResumeDone(mode);
}

void CTerminalWindow::OnDeviceHaltDone(U64 pc, HALT_REASONS reason) {
  KeepPolling();
  const I64 connectMode = APPVAR_Get(VAR_CONNECT_MODE);
  // Connect modes 1 and 2 get semihosting at a halt; mode 0 gets it after the initial download, in
  // OnProgramFileDownloaded.
  if (connectMode == 1 || connectMode == 2) StartSemihostingIfIdle();
  CWindow::OnDeviceHaltDone(pc, reason);
}

void CTerminalWindow::OnDeviceStepped(U64 pc) {
  KeepPolling();
  CWindow::OnDeviceStepped(pc);
}

// Runs ahead of the disconnect so that a semihosting read still waiting for a line is completed
// first.
void CTerminalWindow::OnDeviceAboutToDisconnect() { CancelWaitForInput(); }

void CTerminalWindow::OnDeviceClearAllBPsDone() { RestartSemihosting(); }

void CTerminalWindow::OnProjectFileAboutToOpen(QString) {
  ConfigSemihosting(QString());
  UpdateActions();
}

void CTerminalWindow::OnProgramFileAboutToDownload(QString) {
  if (!APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE)) return;
  StopQVT();
  if (COREHOST_IsPluginInitialized()) CSemiHost::Instance()->Stop();
  StopSWO();
}

void CTerminalWindow::OnProgramFileDownloaded(QString) {
  if (APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE)) {
    RestartQVT();
    RestartSemihosting();
    RestartSWO();
  } else if (APPVAR_Get(VAR_CONNECT_MODE) == 0) {
    StartSemihostingIfIdle();
  }
}

void CTerminalWindow::OnStartupComplete(U64) {
  // Both captures are held back by _CapturesMayRun during startup, so the settings are applied
  // again here.
  UpdateQVTCapture();
  UpdateSWOCapture();
}

void CTerminalWindow::OnDebugSnapshotLoaded() {
  RestartSemihosting();
  RestartSWO();
  RestartQVT();
}

void CTerminalWindow::OnSysVarChanged(int id, I64) {
  if (id == VAR_QVT_ENABLED) UpdateActions();
  // A trace source set through the variable reaches the capture as
  // SetCaptureSWO's does.
  if (id == VAR_TRACE_SOURCE) {
    UpdateSWOCapture();
    UpdateActions();
  }
}
