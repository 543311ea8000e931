// runctl.cpp: connection and run control (connect in four modes, disconnect,
// reset, halt, continue, run to, probe commands) and the halt handling the
// device thread runs between jobs (halt poll, the four halt steps, the
// notification inbox, connection loss).
// Thread rule: device thread, except the status queries noted in device.h.
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "device/devevt.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "device/probelib.h"
#include "foundation/app/msgcatalog.h"

namespace {

DEVCORE_SERVICES _core{};
std::mutex _coreMu;

#define PROBE_CALL(expr)                                \
  [&] {                                                 \
    QMutexLocker<QMutex> _probeLock(&ProbeApiMutex);    \
    return PROBEAPI_Backend()->expr;                    \
  }()
#define PROBE_DO(expr)                                  \
  do {                                                  \
    QMutexLocker<QMutex> _probeLock(&ProbeApiMutex);    \
    PROBEAPI_Backend()->expr;                           \
  } while (0)

std::string _Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

std::vector<std::string> _Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    parts.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return parts;
    start = p + 1;
  }
}

// An unsigned integer, decimal or 0x hexadecimal, with an optional K/M/G suffix.
bool _IsUnsigned(const std::string& s) {
  if (s.empty()) return false;
  size_t i = 0;
  bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  if (hex) i = 2;
  size_t digits = 0;
  for (; i < s.size(); i++) {
    const char c = s[i];
    if (hex ? isxdigit((unsigned char)c) : isdigit((unsigned char)c)) {
      digits++;
      continue;
    }
    break;
  }
  if (!digits) return false;
  if (i == s.size()) return true;
  return i + 1 == s.size() && strchr("kKmMgG", s[i]) != nullptr;
}

// The instruction at the address is a semihosting trap the host serves
// (not one the settings pass over or halt at).
bool _SemihostingTrapAt(U64 pc) {
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  if (!core.semihostingActive || !core.semihostingActive() || !core.checkSemihostingHalt) return false;
  U64 op = 0, arg = 0;
  return core.checkSemihostingHalt(pc, &op, &arg) == 1;
}

}  // namespace

// ---- Core support services -------------------------------------------------------

void DEVCORE_SetServices(const DEVCORE_SERVICES* services) {
  std::lock_guard<std::mutex> g(_coreMu);
  _core = services ? *services : DEVCORE_SERVICES{};
}

const DEVCORE_SERVICES& DEVCORE_Get() { return _core; }

U32 DEVCORE_InstAlign() {
  const U32 a = _core.instAlign ? _core.instAlign() : 0;
  return a ? a : 2;
}

U32 DEVCORE_AddrSize() {
  const U32 a = _core.addrSize ? _core.addrSize() : 0;
  return a ? a : 4;
}

// ---- Log helpers ----------------------------------------------------------------------

#define DEVICE_LOG_FORMAT(method)         \
  char buf[1024];                         \
  va_list ap;                             \
  va_start(ap, fmt);                      \
  vsnprintf(buf, sizeof buf, fmt, ap);    \
  va_end(ap);                             \
  method(buf)

void CDevice::_Dbg(const char* fmt, ...) { DEVICE_LOG_FORMAT(LogDebugMsg); }
void CDevice::_Warn(const char* fmt, ...) { DEVICE_LOG_FORMAT(LogWarnMsg); }
void CDevice::_Info(const char* fmt, ...) { DEVICE_LOG_FORMAT(LogInfoMsg); }
void CDevice::_Err(const char* fmt, ...) { DEVICE_LOG_FORMAT(LogErrorMsg); }

// ---- Connect -------------------------------------------------------------------------

void CDevice::AddCommandOnOpen(const char* command, bool beforeOpen, bool logIt) {
  if (!command) return;
  std::lock_guard<std::mutex> g(m_textMu);
  m_cmdsOnOpen.push_back(CmdOnOpen{command, (U8)(beforeOpen ? 1 : 0), (U8)(logIt ? 1 : 0)});
}

int CDevice::Connect(CONNECT_MODES mode) {
  m_resetPending.store(mode == CM_DOWNLOAD_RESET ? 1 : 0);
  if (mode == CM_CONNECT_ONLY) return ConnectSimple(mode);
  Disconnect();
  const int r = ConnectSimple(mode);
  if (r < 0) return r;
  FinishConnect(mode);
  return 0;
}

int CDevice::SelectHostIF() {
  const PROBEAPI_SERVICES* none = nullptr;
  (void)none;
  if (PROBEAPI_Backend() != &VexoProbeBackend) {
    LogInfoMsg("Connect: host interface is GDB");
    return 0;
  }
  const DEV_CONFIG c = GetConfig();
  switch (c.HostIF) {
    case HOST_IF_IP:
      if (VexoLib::VEXO_SelectIP(c.HostName, 0) == 1) {
        LogWarnMsg("Connect: error during configuration of IP interface");
        return -1;
      }
      return 0;
    case HOST_IF_USB: {
      int r;
      if (c.UseSerialNo && (I32)c.USBSerialNo > 0)
        r = VexoLib::VEXOARM_EMU_SelectByUSBSN(c.USBSerialNo);
      else
        r = VexoLib::VEXOARM_SelectUSB(0);
      if (r < 0) {
        LogWarnMsg("Connect: serial number not found on usb");
        return -1;
      }
      return 0;
    }
    case HOST_IF_GDB_SERVER:
      LogInfoMsg("Connect: host interface is GDB");
      return 0;
    default:
      LogWarnMsg("Connect: unknown host interface");
      return -1;
  }
}

int CDevice::_ExecCmdLogged(const char* command) {
  char cmd[1024];
  snprintf(cmd, sizeof cmd, "%s", command);
  char answer[1025] = {};
  const int r = PROBE_CALL(VxDebug_ExecCommand(cmd, answer, sizeof answer));
  answer[sizeof answer - 1] = 0;
  if (answer[0]) {
    _Err("Error executing Vexo command \"%s\": %s", cmd, answer);
    return r;
  }
  _Info("Executed Vexo command \"%s\"", cmd);
  return 0;
}

int CDevice::ExecVexoCmd(const char* command, U32 answerSize, char* answer, U8 logIt) {
  if (!command || !answer || !answerSize) return -1;
  memset(answer, 0, answerSize);
  char cmd[1024];
  snprintf(cmd, sizeof cmd, "%s", command);
  const int r = PROBE_CALL(VxDebug_ExecCommand(cmd, answer, answerSize));
  answer[answerSize - 1] = 0;
  if (answer[0]) {
    _Err("Error executing Vexo command \"%s\": %s", command, answer);
    return r;
  }
  if (logIt) _Info("Executed Vexo command \"%s\"", command);
  return 0;
}

int CDevice::ScheduleExecVexoCmd(const char* command, U8 logIt) {
  DEVICE_JOB job{};
  job.JobType = JT_EXEC_VEXO_CMD;
  job.Param0 = logIt;
  const U32 n = command ? (U32)strlen(command) : 0;
  if (AllocJobParam(&job, 0, n) < 0 || AllocJobParam(&job, 1, 512) < 0) {
    JOB_FreeDynParams(&job);
    return -1;
  }
  memcpy(job.DynParam0, command, n);
  return ScheduleJob(&job, GetDefaultJobPrio(JT_EXEC_VEXO_CMD));
}

int CDevice::ExecVexoScript(const char* path) {
  char msg[256];
  LogDebugMsg(MSG_Format(233, msg, sizeof msg));
  char cmd[1024];
  snprintf(cmd, sizeof cmd, "%s=%s", "ScriptFile", path ? path : "");
  return _ExecCmdLogged(cmd);
}

int CDevice::SetSuppressDeviceSelectionDialog(bool suppress) {
  char cmd[1024];
  snprintf(cmd, sizeof cmd, "%s=%s", "HideDeviceSelection", suppress ? "1" : "0");
  return _ExecCmdLogged(cmd);
}

int CDevice::ParseLoaderSelection(const char* text, std::vector<std::string>* commands) {
  if (commands) commands->clear();
  if (!text || !text[0]) return -3;
  int result = 0;
  std::vector<std::string> good;
  for (const std::string& part : _Split(text, ';')) {
    std::vector<std::string> pieces = _Split(part, '=');
    if (pieces.size() != 2) {
      result = -1;
      continue;
    }
    const std::string addr = _Trim(pieces[0]);
    if (!_IsUnsigned(addr)) {
      result = -2;
      continue;
    }
    good.push_back("DEVICE_SelectLoader BankAddr=" + addr + " Loader=" + _Trim(pieces[1]));
  }
  if (commands) *commands = good;
  return result;
}

int CDevice::ConfigureProbe() {
  const DEV_CONFIG c = GetConfig();
  if (c.FlashLoader[0]) {
    std::vector<std::string> cmds;
    if (ParseLoaderSelection(c.FlashLoader, &cmds) != 0) return -1;
    for (const std::string& cmd : cmds) {
      char buf[1024];
      snprintf(buf, sizeof buf, "%s", cmd.c_str());
      char answer[128] = {};
      PROBE_CALL(VxDebug_ExecCommand(buf, answer, sizeof answer));
    }
  }
  {
    char cmd[1024];
    snprintf(cmd, sizeof cmd, "%s=%s", "device", c.DeviceName);
    char answer[2049] = {};
    PROBE_CALL(VxDebug_ExecCommand(cmd, answer, sizeof answer));
    answer[sizeof answer - 1] = 0;
    if (answer[0]) return -1;
  }
  PROBE_CALL(VxDebug_SetEndian((U32)c.Endian));
  PROBE_DO(VxDebug_SetCoreIndex((U32)c.CoreIndex));
  PROBE_CALL(VxDebug_TIF_Select((U32)c.TargetIF));
  if (c.MultipleTargets) PROBE_CALL(VxDebug_ConfigJTAG((U32)c.IRPre, (U32)c.DRPre));
  const U32 kHz = c.UseMaxSpeed ? 0 : c.UseAdaptive ? 0xFFFF : (U32)c.TIFSpeed / 1000;
  PROBE_DO(VxDebug_SetSpeed(kHz));
  return 0;
}

int CDevice::ConnectSimple(CONNECT_MODES mode) {
  ResetConnectionState();
  if (SelectHostIF() != 0) return -1;
  PROBE_DO(VxDebug_EnableLog(_VexoLogOutHandler));
  PROBE_DO(VxDebug_SetErrorOutHandler(_VexoErrorOutHandler));
  PROBE_DO(VxDebug_SetWarnOutHandler(_VexoWarnOutHandler));
  const DEV_CONFIG c = GetConfig();
  if (c.VexoScriptFile[0]) ExecVexoScript(c.VexoScriptFile);
  LogDebugMsg("Opening connection to Vexo...");
  std::vector<CmdOnOpen> cmds;
  {
    std::lock_guard<std::mutex> g(m_textMu);
    cmds = m_cmdsOnOpen;
  }
  char answer[1025];
  for (const CmdOnOpen& e : cmds) {
    if (e.BeforeOpen != 1) continue;
    _Dbg("Executing Command %s before open", e.Text.c_str());
    ExecVexoCmd(e.Text.c_str(), sizeof answer, answer, e.LogIt);
  }
  const char* err = PROBE_CALL(VxDebug_Open());
  LogDebugMsg("Executing VxDebug_Open()");
  if (err) {
    _Warn("Open: VEXO API call failed with error message: %s", err);
    return -1;
  }
  if (mode == CM_ATTACH || mode == CM_ATTACH_HALT) {
    char cmd[1024];
    snprintf(cmd, sizeof cmd, "%s=%d", "SetSkipInitECCRAMOnConnect", 1);
    _ExecCmdLogged(cmd);
    snprintf(cmd, sizeof cmd, "%s=%d", "ForceAttachTarget", 1);
    _ExecCmdLogged(cmd);
  }
  for (const CmdOnOpen& e : cmds) {
    if (e.BeforeOpen != 0) continue;
    _Dbg("Executing Command %s after open", e.Text.c_str());
    ExecVexoCmd(e.Text.c_str(), sizeof answer, answer, e.LogIt);
  }
  if (c.DeviceIndex == -1) SetSuppressDeviceSelectionDialog(true);
  if (DEVICE_GetSysVar(DSV_TARGET_POWER_ON)) {
    TurnOnTargetPower();
    QThread::msleep(500);
  }
  UpdateVexoSerialNo();
  {
    char fw[256] = {};
    PROBE_DO(VxDebug_GetFirmwareString(fw, sizeof fw));
    fw[sizeof fw - 1] = 0;
    if (char* p = strstr(fw, "compiled")) *p = 0;
    std::lock_guard<std::mutex> g(m_textMu);
    m_firmwareStr = fw;
  }
  UpdateVexoWebserverURL();
  LogDebugMsg("Configuring hardware...");
  if (ConfigureProbe() != 0) {
    LogWarnMsg("Connect: could not configure Vexo");
    PROBE_DO(VxDebug_Close());
    return -1;
  }
  bool ok = PROBE_CALL(VxDebug_Connect()) == 0 && PROBE_CALL(VxDebug_IsConnected()) == 1;
  if (!ok) {
    m_connected.store(0);
    LogDebugMsg("Connecting to target...");
    ok = PROBE_CALL(VxDebug_Connect()) == 0 && PROBE_CALL(VxDebug_IsConnected()) == 1;
  }
  m_connected.store(ok ? 1 : 0);
  if (!ok) {
    LogWarnMsg("Connect: VEXO API call failed");
    PROBE_DO(VxDebug_Close());
    return -1;
  }
  UpdateTIFSpeed();
  UpdateHWCapabilityFlags();
  UpdateEndianess();
  UpdateMemZones();
  _SetHaltNotify(true);
  m_running.store(1);
  return 0;
}

void CDevice::_OnProbeHalted(void* device) {
  CDevice* self = static_cast<CDevice*>(device);
  self->m_haltNotified.store(1);
  self->m_event.Set();
}

// A halt that a query other than the halt detection's found (a poll before a
// register or memory access, the connection test after a job) is the
// detection's news too: the backend tells of a stop once, to whoever asks
// first, and the detection's own poll would wait out the interval that query
// began.
void CDevice::_HaltFound() {
  if (!m_running.load()) return;
  m_haltNotified.store(1);
  m_event.Set();
}

namespace {

std::mutex _notifySourceMu;
const PROBE_BACKEND* _notifyBackend = nullptr;
VEXO_FUNC_SET_HALT_NOTIFY_T* _notifySet = nullptr;
VEXO_FUNC_SET_HALT_NOTIFY_T* _notifyRegistered = nullptr;  // the setter the device is registered with

// The halt-notification setter of the backend in use; null where polls
// alone find the halt. Call under ProbeApiMutex.
VEXO_FUNC_SET_HALT_NOTIFY_T* _HaltNotifySetter() {
  if (PROBEAPI_Backend() == &VexoProbeBackend)
    return reinterpret_cast<VEXO_FUNC_SET_HALT_NOTIFY_T*>(VexoLib::VEXO_GetpFunc(VEXO_FUNC_SET_HALT_NOTIFY));
  std::lock_guard<std::mutex> g(_notifySourceMu);
  return PROBEAPI_Backend() == _notifyBackend ? _notifySet : nullptr;
}

}  // namespace

void DEVICE_SetHaltNotifySource(const PROBE_BACKEND* backend, VEXO_FUNC_SET_HALT_NOTIFY_T* set) {
  std::lock_guard<std::mutex> g(_notifySourceMu);
  _notifyBackend = backend;
  _notifySet = set;
}

void CDevice::_SetHaltNotify(bool on) {
  m_haltNotified.store(0);
  if (!on) {
    // Removed from whoever took it, whatever backend is chosen by now; an
    // unloaded library took the registration with it.
    if (!m_haltNotifyOn.exchange(0)) return;
    QMutexLocker<QMutex> lock(&ProbeApiMutex);
    VEXO_FUNC_SET_HALT_NOTIFY_T* set = _notifyRegistered;
    _notifyRegistered = nullptr;
    bool backendOwn;
    {
      std::lock_guard<std::mutex> g(_notifySourceMu);
      backendOwn = set && set == _notifySet;
    }
    if (backendOwn) {
      set(nullptr, this);
    } else if (PROBELIB_GetHandle()) {
      if (auto fn = reinterpret_cast<VEXO_FUNC_SET_HALT_NOTIFY_T*>(VexoLib::VEXO_GetpFunc(VEXO_FUNC_SET_HALT_NOTIFY)))
        fn(nullptr, this);
    }
    return;
  }
  QMutexLocker<QMutex> lock(&ProbeApiMutex);
  VEXO_FUNC_SET_HALT_NOTIFY_T* fn = _HaltNotifySetter();
  const bool ok = fn && fn(&_OnProbeHalted, this) == 0;
  _notifyRegistered = ok ? fn : nullptr;
  m_haltNotifyOn.store(ok ? 1 : 0);
}

int CDevice::FinishConnect(CONNECT_MODES) {
  m_connectionLost.store(0);
  m_srcStepInProgress.store(0);
  m_connected.store(0);
  if (PROBE_CALL(VxDebug_IsOpen()) == 0) return 0;
  m_connected.store(PROBE_CALL(VxDebug_IsConnected()) != 0 ? 1 : 0);
  PROBE_DO(VxDebug_EnableSoftBPs(1));
  if (IsConnected()) PROBE_CALL(VxDebug_SetEndian((U32)GetConfig().Endian));
  UpdateEndianess();
  return 0;
}

void CDevice::UpdateTIFSpeed() {
  if (!IsConnected()) return;
  const U16 s = PROBE_CALL(VxDebug_GetSpeed());
  m_tifSpeed.store(s == 0xFFFF ? 0xFFFFu : (U32)s * 1000u);
}

void CDevice::UpdateVexoSerialNo() { m_serialNo.store((U32)PROBE_CALL(VxDebug_GetSN())); }

int CDevice::Disconnect() {
  if (!IsConnected()) return 0;
  StopQVT();
  StopHSS();
  StopSWOTrace(~0u);
  StopSimpleInstTrace();
  if (!m_connectionLost.load()) {
    PROBE_CALL(VxDebug_ClrBPEx(~0u));
    PROBE_CALL(VxDebug_ClrDataEvent(~0u));
  }
  ResetConnectionState();
  _SetHaltNotify(false);
  PROBE_DO(VxDebug_Close());
  return 0;
}

// ---- Reset, halt, continue, run to ---------------------------------------------------------

int CDevice::ResetHardware() {
  if (!IsConnected()) {
    LogDebugMsg("Reset: not connected");
    return -1;
  }
  PROBE_CALL(VxDebug_Halt());
  m_resetPending.store(1);
  if (PROBE_CALL(VxDebug_Reset()) != 0) {
    LogWarnMsg("Reset: VEXO API call failed");
    return -1;
  }
  if (PROBE_CALL(VxDebug_IsHalted()) < 1) {
    LogWarnMsg("Reset: target did not halt following reset");
    PROBE_CALL(VxDebug_Halt());
  }
  return 0;
}

int CDevice::Reset(RESET_MODES mode) {
  if (!IsConnected()) {
    LogDebugMsg("Reset: not connected");
    return -1;
  }
  if (mode == RM_HARDWARE_ONLY) return ResetHardware();
  m_resetMode.store(mode);
  LogDebugMsg("Resetting target...");
  if (ResetHardware() != 0) return -1;
  FinishReset(mode);
  return 0;
}

int CDevice::FinishReset(RESET_MODES) {
  if (ClearAllBreakpoints(BP_STATE_ON_HIDDEN) != 0) LogWarnMsg("Reset: could not clear hidden breakpoints");
  m_halted.store(1);
  m_haltHandled.store(1);
  m_running.store(0);
  if (m_semihostingPending.exchange(0) == 2) m_pendingStepKind.store(0);
  RefreshExecState();
  return 0;
}

int CDevice::Halt() {
  if (!IsConnected()) {
    LogDebugMsg("Halt: not connected");
    return -1;
  }
  if (PROBE_CALL(VxDebug_Halt()) == 0) {
    m_userHaltRequested.store(1);
    return 0;
  }
  LogWarnMsg("Halt: VEXO API call failed");
  TestConnectionLost();
  return -1;
}

int CDevice::Continue(RESUME_MODES mode) {
  if (!IsConnected()) {
    LogDebugMsg("Continue: not connected");
    return -1;
  }
  if (m_connectionLost.load()) {
    LogDebugMsg("Continue: connection lost");
    return -1;
  }
  if (!m_halted.load() && PollTargetHaltStatus(50) != 1) {
    LogDebugMsg("Continue: not halted");
    return 0;
  }
  if (m_userHaltRequested.load() && !m_haltHandled.load()) {
    // The halt handling queued this resume (a run-to reached in another
    // call context, a request the core support served) and the user asked
    // for a halt meanwhile: the target stays halted and the halt is reported.
    RefreshExecState();
    HandleHalt_Step4_Halted();
    return 0;
  }
  LogDebugMsg("Resuming target...");
  const U64 pc = GetCurrentPC();
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  if (pc != ~0ull && core.analyzeInst) {
    DEVCORE_INST inst{};
    if (core.analyzeInst(pc, &inst) == 0 && inst.Length && (inst.Flags & DEVCORE_INST_SKIP) &&
        !_SemihostingTrapAt(pc)) {
      const I32 pcIndex = core.pcProbeIndex ? core.pcProbeIndex() : -1;
      U64 next = pc + inst.Length;
      U32 idx = (U32)pcIndex;
      if (pcIndex >= 0 && core.writeRegs) core.writeRegs(1, &idx, 8, &next, nullptr);
    }
  }
  const U64 trap = GetConfig().SemihostingTrapAddr;
  if (trap != ~0ull) SetBreakpoint(trap, BP_STATE_ON_HIDDEN, (BP_TYPES)DEVICE_GetSysVar(DSV_BREAKPOINT_TYPE));
  m_halted.store(0);
  m_resetPending.store(0);
  m_haltHandled.store(0);
  PROBE_DO(VxDebug_GoEx(~0u, 1));
  m_running.store(1);
  m_resumeMode.store(mode);
  // A step that waited for a trap's answer is given up by the resume.
  if (m_semihostingPending.exchange(0) == 2) m_pendingStepKind.store(0);
  m_haltHandlingInProgress.store(0);
  return 0;
}

int CDevice::ScheduleContinue(RESUME_MODES mode) {
  DEVEVT_NotifyAboutToResume(mode);
  DEVICE_JOB job{};
  job.JobType = JT_CONTINUE;
  job.Param0 = (U64)(I64)mode;
  return ScheduleJob(&job, GetDefaultJobPrio(JT_CONTINUE));
}

int CDevice::RunTo(U64 address, U64 sp) {
  if (!CheckStepPreconditions()) {
    LogDebugMsg("run to: target not ready");
    return -1;
  }
  if (SetBreakpoint(address, BP_STATE_ON_HIDDEN, (BP_TYPES)DEVICE_GetSysVar(DSV_BREAKPOINT_TYPE)) != 0) {
    const U32 w = DEVCORE_Get().addrSize ? DEVCORE_Get().addrSize() : 0;
    if (w)
      _Warn("RunTo: could not set breakpoint on address 0x%0*llX", (int)(w * 2), (unsigned long long)address);
    else
      _Warn("RunTo: could not set breakpoint on address 0x%llX", (unsigned long long)address);
    return -1;
  }
  m_runToAddr.store(address);
  m_runToSP.store(sp);
  m_runToAboveSP.store(~0ull);
  if (m_pendingStepKind.load() == 0) m_pendingStepKind.store(JT_RUN_TO);
  DEVEVT_NotifyAboutToResume(1);
  DEVICE_JOB job{};
  job.JobType = JT_CONTINUE;
  job.Param0 = 1;
  ScheduleJob(&job, GetDefaultJobPrio(JT_CONTINUE));
  return 1;
}

// ---- Halt handling ---------------------------------------------------------------------------

int CDevice::PollTargetHaltStatus(U32 minIntervalMs) {
  if (!IsConnected()) return 0;
  const U64 now = DEVICE_NowMs();
  const U64 last = m_lastHaltPollMs.load();
  if (last && now - last <= minIntervalMs) return -2;
  m_lastHaltPollMs.store(now);
  const I8 r = PROBE_CALL(VxDebug_IsHalted());
  if (r > 0) _HaltFound();
  return r > 0 ? 1 : r;
}

bool CDevice::IsTargetHalted() { return IsConnected() && (m_halted.load() || PollTargetHaltStatus(50) == 1); }

bool CDevice::CanAccessMemory(U32 flags) {
  if (!IsConnected()) return false;
  if (DEVICE_GetSysVar(DSV_INITIAL_PROGRAM_OP_COMPLETE) == 0 && !(flags & 1)) return false;
  // An access posted behind a queued or running resume runs with the target
  // running: the halt it may still see is over by then. A GDB server that
  // takes no packet while the target runs is reached by stopping the
  // target, so such an access, and one the GUI thread makes before it has
  // been told of the resume (the windows' reads for the halt before), is
  // refused there: only what reads in the background by the user's choice,
  // once the target is known to run, stops it.
  if (!_IsDeviceThread() && PROBEAPI_Backend() != &VexoProbeBackend && !PROBEAPI_IsVexoGdbServer() &&
      (_IsRunPending() || (!m_halted.load() && DEVEVT_ResumeOnItsWay())))
    return false;
  if (!_IsDeviceThread() && _IsRunPending()) return GetHWCapability(HW_CAP_BMA) == 1;
  if (m_halted.load()) return true;
  if (_IsDeviceThread()) {
    if (IsConnected() && (m_halted.load() || PollTargetHaltStatus(50) == 1)) return true;
  } else if (m_haltHandled.load()) {
    return true;
  }
  return GetHWCapability(HW_CAP_BMA) == 1;
}

bool CDevice::_IsReadForAnEarlierState(const DEVICE_JOB* job) {
  const int t = job->JobType;
  if (t != JT_READ_MEM && t != JT_READ_BYTE && t != JT_READ_REGS && t != JT_READ_SYS_REG) return false;
  if (job->ExecGeneration == m_execGeneration.load() || !IsConnected() || m_halted.load()) return false;
  if (PROBEAPI_Backend() == &VexoProbeBackend || PROBEAPI_IsVexoGdbServer()) return false;
  char buf[160];
  snprintf(buf, sizeof buf, "Job %s dropped: it reads for a halt that is over, and the target runs.",
           GetJobTypeName(job->JobType));
  LogDebugMsg(buf);
  return true;
}

int CDevice::TestConnectionLost() {
  if (!IsConnected()) return 0;
  const I8 r = PROBE_CALL(VxDebug_IsHalted());
  if (r < 0) {
    OnInvalidHaltStatus();
    return 1;
  }
  if (r == 0 && !m_running.load() && !m_haltHandlingInProgress.load()) {
    m_running.store(1);
    m_halted.store(0);
    m_haltHandled.store(0);
    PostDeviceJob(JT_CONTINUE, 0, 0, 0, 0);
  }
  return 0;
}

void CDevice::OnInvalidHaltStatus() {
  if (!IsConnected()) return;
  // Told once: the polls that follow a loss find the same and say nothing new.
  if (m_connectionLost.exchange(1)) return;
  LogWarnMsg("Invalid connection status received");
  m_haltHandled.store(0);
  {
    std::lock_guard<std::mutex> g(m_queueMu);
    for (int r = 0; r < DEVICE_RINGS; r++)
      for (int i = 0; i < DEVICE_RING_SIZE; i++) {
        DEVICE_JOB* j = &m_rings[r][i];
        if (JOB_LoadType(j) && !(JOB_LoadFlags(j) & JF_KEEP)) JOB_ClearFlags(j, JF_PENDING);
      }
  }
  DEVEVT_PostConnectionLost();
}

void CDevice::CheckHandleHalt() {
  if (!IsConnected() || m_connectionLost.load()) return;
  if (!m_running.load()) {
    // Told of something while halted: the only news a halted target's
    // connection has is its loss.
    if (m_haltNotified.exchange(0) && PROBE_CALL(VxDebug_IsHalted()) == -1) OnInvalidHaltStatus();
    return;
  }
  if (m_haltHandlingInProgress.load() && !m_userHaltRequested.load()) return;
  // A halt the probe library told of is asked for at once; otherwise the
  // polls keep their interval.
  int r;
  if (m_haltNotified.exchange(0)) {
    m_lastHaltPollMs.store(DEVICE_NowMs());
    const I8 h = PROBE_CALL(VxDebug_IsHalted());
    r = h > 0 ? 1 : h;
  } else {
    r = PollTargetHaltStatus(50);
  }
  if (r == -1) {
    OnInvalidHaltStatus();
    m_haltHandlingInProgress.store(0);
    return;
  }
  if (r < 1) return;
  m_haltNotified.store(0);  // this poll's own news
  // Halted around another thread's memory access, which resumes it (or
  // leaves it halted on a breakpoint hit for a later pass to report).
  if (m_memIoHalts.load() > 0) return;
  m_running.store(0);
  // Counted before any of the halt's events is posted: a window that reads
  // at the halt's event (the call stack's unwind, before the target-data
  // cache hears of the halt) never takes what the cache kept from the run.
  m_execGeneration.fetch_add(1);
  m_haltHandlingInProgress.store(1);
  m_halted.store(1);
  RefreshExecState();
  const U64 pc = GetCurrentPC();
  _Dbg("Target has halted at %llX. Evaluating halt conditions...", (unsigned long long)pc);
  if (m_userHaltRequested.load())
    HandleHalt_Step3_SemihostingIRQ(pc, true);
  else
    HandleHalt_Step1_EvalBP(pc, GetCurrentSP());
}

void CDevice::HandleHalt_Step1_EvalBP(U64 pc, U64 sp) {
  const int idx = BpListFind(pc);
  const U64 runTo = m_runToAddr.load();
  if (pc == runTo) {
    const U64 runToSP = m_runToSP.load();
    // A source step's own run ends only in the frame it steps in (gdb's
    // rule); the system variable makes every run to an address with a
    // recorded stack pointer do the same.
    const I32 kind = m_pendingStepKind.load();
    const bool stepFrame = kind == JT_STEP_INTO || kind == JT_STEP_OVER || kind == JT_STEP_OUT;
    const U64 above = m_runToAboveSP.load();
    const bool deeper = stepFrame && above != ~0ull && sp != ~0ull && sp < above;
    if (!deeper &&
        (runToSP == ~0ull || runToSP == sp || (!stepFrame && DEVICE_GetSysVar(DSV_CONTEXT_AWARE_STEPPING) == 0))) {
      HandleHalt_Step2_CompleteSrcStep(pc);
    } else {
      // Reached in another call context (a deeper recursion): run on; the
      // continue job ends this handling.
      RunTo(runTo, runToSP);
      m_runToAboveSP.store(above);
    }
    return;
  }
  if (idx >= 0 && m_bps[idx].State == BP_STATE_ON) {
    U8 evalCond = 0;
    {
      std::lock_guard<std::mutex> g(m_bpListMu);
      m_bps[idx].HitCnt++;
      evalCond = m_bps[idx].EvalCond;
    }
    if (evalCond) {
      DEVEVT_PostEvalBPCondition(pc);
      return;
    }
    HandleHalt_Step4_Halted();
    return;
  }
  HandleHalt_Step3_SemihostingIRQ(pc, true);
}

void CDevice::HandleHalt_Step2_CompleteSrcStep(U64 pc) {
  const I32 kind = m_pendingStepKind.load();
  if (m_haltHandlingInProgress.load() && pc == m_runToAddr.load() && kind >= JT_STEP_INST && kind <= JT_STEP_OUT) {
    CompleteSrcStepFollowingRunTo(pc);
    return;
  }
  HandleHalt_Step3_SemihostingIRQ(pc, true);
}

void CDevice::HandleHalt_Step3_SemihostingIRQ(U64 pc, bool wasRunning) {
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  const bool active = core.semihostingActive && core.semihostingActive();
  if (!active || pc == ~0ull) {
    HandleHalt_Step4_Halted();
    return;
  }
  U64 op = 0, arg = 0;
  I32 code = 0;
  if (core.checkSemihostingHalt) code = core.checkSemihostingHalt(pc == GetConfig().SemihostingTrapAddr ? ~0ull : pc, &op, &arg);
  switch (code) {
    case 1:
      // The halt's handling ends before the trap is told: the GUI thread
      // takes the report at once and may answer (a result, a halt or a
      // stop) before this thread would come back to it.
      m_semihostingPending.store(wasRunning ? 1 : 0);
      m_haltHandlingInProgress.store(0);
      DEVEVT_PostSemihostingTrap(op, arg);
      return;
    case 3:
      if (wasRunning) {
        ScheduleContinue(m_resumeMode.load());
        m_haltHandlingInProgress.store(0);
        return;
      }
      HandleHalt_Step4_Halted();
      return;
    case 4:
      m_semihostingPending.store(wasRunning ? 1 : 0);
      DEVEVT_PostSemihostingTrap(~0ull, 0);
      QThread::yieldCurrentThread();
      HandleHalt_Step4_Halted();
      return;
    default:
      HandleHalt_Step4_Halted();
      return;
  }
}

void CDevice::_PostHalt(int type, I64 result, U64 reason) {
  if (IsJobReportingOff(type)) return;
  PostDeviceJob(type, 0, 0, result, reason);
}

void CDevice::HandleHalt_Step4_Halted() {
  const U64 pc = GetCurrentPC();
  const bool hidden = IsHiddenBPSet(pc);
  const int idx = BpListFind(pc);
  // A user halt is no breakpoint hit, even where one is set (its condition
  // may have been answered false).
  const bool user = !hidden && idx >= 0 && m_bps[idx].State == BP_STATE_ON && !m_userHaltRequested.load();
  m_haltReportOwed.store(1);
  m_haltHandled.store(1);
  m_halted.store(1);
  m_stepped.store(1);
  LogDebugMsg("Target has halted and all halt conditions were passed");
  ClearAllBreakpoints(BP_STATE_ON_HIDDEN);
  const I32 kind = m_pendingStepKind.exchange(0);
  int type = JT_HALT;
  U64 reason = HALT_REASON_HALT;
  if (m_semihostingPending.load()) {
    reason = HALT_REASON_SEMIHOSTING;
  } else if (kind >= JT_STEP_INST && kind <= JT_STEP_OUT) {
    type = kind;
    reason = 0;
  } else if (pc == m_runToAddr.load()) {
    reason = HALT_REASON_RUN_TO;
  } else if (user) {
    reason = HALT_REASON_BP;
  } else if (hidden) {
    reason = HALT_REASON_HIDDEN_BP;
  } else if (m_resetPending.load()) {
    reason = HALT_REASON_RESET;
  }
  m_lastExecKind.store(type == JT_HALT ? (I32)reason : kind - 1);
  // The halt is over for the device before it is told: the GUI thread takes
  // the report at once and weighs it against this state (a report that
  // comes while a source step is in progress is taken for an earlier step's
  // and dropped, and a step asked for in answer would be refused).
  m_resetPending.store(0);
  m_haltHandlingInProgress.store(0);
  m_srcStepInProgress.store(0);
  m_userHaltRequested.store(0);
  // The run-to address is reached and reported: a later halt there is no
  // arrival of that run.
  m_runToAddr.store(~0ull);
  _PostHalt(type, (I64)pc, reason);
  m_haltReportOwed.store(0);
}

void CDevice::OnDeviceBPConditionEvaluated(U64 pc, bool met) {
  if (!m_haltHandlingInProgress.load() || !IsConnected()) return;
  if (!m_halted.load() && PollTargetHaltStatus(50) != 1) return;
  if (met || m_userHaltRequested.load()) {
    // A halt asked for while the condition was decided stops here too.
    const I32 kind = m_pendingStepKind.load();
    if (met && pc == m_runToAddr.load() && kind >= JT_STEP_INST && kind <= JT_STEP_OUT)
      CompleteSrcStepFollowingRunTo(pc);
    else
      HandleHalt_Step3_SemihostingIRQ(pc, true);
    return;
  }
  Continue(m_resumeMode.load());
  m_haltHandlingInProgress.store(0);
}

void CDevice::OnSemihostingOperationCompleted(U64 result) {
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  if (core.onSemihostingDone) core.onSemihostingDone(result);
  if (!m_semihostingPending.load()) return;
  if (m_userHaltRequested.load()) {
    RefreshExecState();
    HandleHalt_Step4_Halted();
    return;
  }
  if (m_semihostingPending.load() == 2) {
    // A step met the trap: it goes on past it.
    m_semihostingPending.store(0);
    ResumeStepAfterSemihosting();
    return;
  }
  // The trap returns to an instruction with a breakpoint (or the address a
  // run goes to): the program arrives there as after any instruction and
  // halts before it runs, which a resume from there would pass over.
  RefreshExecState();
  const U64 pc = GetCurrentPC();
  const int idx = BpListFind(pc);
  if (pc != ~0ull && (pc == m_runToAddr.load() || (idx >= 0 && m_bps[idx].State == BP_STATE_ON))) {
    m_semihostingPending.store(0);
    m_haltHandlingInProgress.store(1);
    HandleHalt_Step1_EvalBP(pc, GetCurrentSP());
    return;
  }
  DEVEVT_NotifyAboutToResume(0);
  DEVICE_JOB job{};
  job.JobType = JT_CONTINUE;
  job.Param0 = 0;
  ScheduleJob(&job, GetDefaultJobPrio(JT_CONTINUE));
}

void CDevice::CheckHandleNotifications() {
  U64 v = m_inbox[0].exchange(~0ull);
  if (v != ~0ull) {
    FinishConnect((CONNECT_MODES)(I64)v);
    PostDeviceJob(JT_CONNECT, IsConnected() ? 0 : 1, v, (I64)GetCurrentPC(), 0);
  }
  v = m_inbox[1].exchange(~0ull);
  if (v != ~0ull) {
    FinishReset((RESET_MODES)(I64)v);
    PostDeviceJob(JT_RESET, 0, v, (I64)GetCurrentPC(), 0);
  }
  v = m_inbox[2].exchange(~0ull);
  if (v != ~0ull) OnDeviceBPConditionEvaluated(v & ~1ull, (v & 1) != 0);
  v = m_inbox[3].exchange(DEVICE_SEMIHOSTING_NO_RESULT);
  if (v != DEVICE_SEMIHOSTING_NO_RESULT) OnSemihostingOperationCompleted(v);
}

void CDevice::CheckHandleResume(int haltState) {
  if (m_running.load() || !IsConnected() || m_haltHandlingInProgress.load()) return;
  int s = haltState;
  if (s == -1) {
    s = PollTargetHaltStatus(5000);
    if (s == -1) {
      OnInvalidHaltStatus();
      return;
    }
  }
  if (s != 0) return;
  m_running.store(1);
  m_halted.store(0);
  m_haltHandled.store(0);
  PostDeviceJob(JT_CONTINUE, 0, 0, 0, 0);
}
