/* vexo_exports.cpp - the exported entry points of the simulated probe
 * library: argument checks, connection state and the mapping onto the
 * simulated target (sim_machine) and the capture streams (sim_capture). */
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "sim_lib.h"
#include "sim_regs.h"
#include "vexo_api.h"

// This serial is reported by VEXOARM_EMU_GetList and VEXO_GetSN and is the one
// VEXOARM_EMU_SelectByUSBSN accepts, so a caller can list the probe and then select it by what it
// read. It must stay below 2147483648, because VEXO_GetSN hands it out as a signed int.
static const uint32_t SIM_SERIAL_NO = 801000001u;
static const char* const SIM_FIRMWARE = "Vexo SIM V1 compiled Dec 14 2026 08:00:00";

// The library state is a function-local static, built on the first call from any thread, so it
// exists before any entry point or log call needs it. Callers get a reference to the one instance
// and never own it.
SIM_LIB& SIMLIB_Get() {
  static SIM_LIB lib;
  return lib;
}

// This mutex guards the three log handlers, the log file and its path. It is not recursive and is
// held while a handler runs, so a handler must not call anything that logs or that swaps handlers.
static std::mutex& _LogMu() {
  static std::mutex mu;
  return mu;
}

// Log output must not take the library lock: the runner thread logs while
// an entry point may hold that lock and wait for the machine.
void SIMLIB_Log(int level, const char* fmt, ...) {
  // The text is formatted on the stack before the mutex is taken, which keeps the locked part
  // short. A message longer than 1023 characters is cut there and stays terminated.
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  SIM_LIB& L = SIMLIB_Get();
  std::lock_guard<std::mutex> g(_LogMu());
  // Level 0 goes to the info handler, 1 to the warning handler and 2 to the error handler. The log
  // file below gets the line whether or not a handler is set.
  VEXO_LOG_FUNC* fn = level == 0 ? L.LogFn : level == 1 ? L.WarnFn : L.ErrorFn;
  if (fn) fn(text);
  if (L.LogFile) {
    static const char* const tags[] = {"Info", "Warning", "Error"};
    fprintf(L.LogFile, "%s: %s\n", tags[level < 0 || level > 2 ? 0 : level], text);
    // Flushing after each line keeps the file current even if the host process ends abruptly.
    fflush(L.LogFile);
  }
}

// The test is on Connected and not just on the pointer, because VEXO_Close leaves the machine in
// place. The result is a borrowed pointer: SIM_LIB owns the machine, and VEXO_Connect destroys it
// when another device is chosen.
static SimMachine* _M() {
  SIM_LIB& L = SIMLIB_Get();
  return L.Connected ? L.Machine.get() : nullptr;
}

// Memory may be touched while the core is halted, or at any time when
// background memory access is on.
static SimMachine* _MemTarget() {
  SimMachine* m = _M();
  if (!m) return nullptr;
  if (!m->IsHalted() && !SIMLIB_Get().Bma) return nullptr;
  return m;
}

// Null stands for both "not connected" and "core running", so entry points built on this report
// the two cases with the same code.
static SimMachine* _HaltedTarget() {
  SimMachine* m = _M();
  return (m && m->IsHalted()) ? m : nullptr;
}

// A null or empty zone name means the single address space. Any other name is refused, in line
// with VEXO_GetMemZones reporting no zones.
static bool _ZoneOk(const char* zone) { return !zone || !zone[0]; }

// Only a 64-bit RISC-V device accepts addresses above 0xFFFFFFFF. For example, 0x100000000 is
// refused on an Arm device and passed on to the machine on an RV64 one.
static bool _AddrOk(SimMachine* m, uint64_t addr) {
  return m->Device()->Arch == SIM_ARCH_RV64 || addr <= 0xFFFFFFFFull;
}

// Declared ahead of its definition because VEXO_Connect installs it as the machine's halt hook.
static void _NotifyHalt();

// ---- Probe selection and connection ------------------------------------------
// (C linkage comes from the declarations in vexo_api.h.)

const char* VEXO_Open(void) {
  // Null means success, otherwise the result points to a message. The message is kept in the
  // library state so that the pointer outlives this call; it must not be freed by the caller.
  SIM_LIB& L = SIMLIB_Get();
  std::lock_guard<std::recursive_mutex> g(L.Mu);
  if (!L.UsbSelected) {
    L.OpenError = "No probe selected";
    return L.OpenError.c_str();
  }
  // Opening an open probe succeeds without touching anything. A fresh open clears ForceAttach, so
  // a setting left from an earlier session does not make the next VEXO_Connect skip its halt.
  if (!L.Open) {
    L.Open = true;
    L.ForceAttach = false;
    SIMLIB_Log(0, "Vexo SIM probe opened (S/N %u)", SIM_SERIAL_NO);
  }
  return nullptr;
}

void VEXO_Close(void) {
  SIM_LIB& L = SIMLIB_Get();
  std::lock_guard<std::recursive_mutex> g(L.Mu);
  // A second close does nothing. Otherwise the capture streams let go of the machine first and
  // tracing is stopped next, both before Connected is cleared.
  if (!L.Open) return;
  L.Capture.Attach(nullptr);
  if (L.Machine && L.Machine->Tracing()) L.Machine->TraceStop();
  // The target keeps its state and keeps running, as a board does when the
  // probe lets go of it.
  L.Connected = false;
  L.Open = false;
  SIMLIB_Log(0, "Vexo SIM probe closed");
}

const char* VEXOARM_Open(void) { return VEXO_Open(); }
void VEXOARM_Close(void) { VEXO_Close(); }

// Open and connected are separate states: VEXO_Open sets the first, VEXO_Connect needs it and sets
// the second, and VEXO_Close clears both.
int VEXO_IsOpen(void) { return SIMLIB_Get().Open ? 1 : 0; }
int VEXO_IsConnected(void) { return SIMLIB_Get().Connected ? 1 : 0; }

int VEXO_Connect(void) {
  // The order is device choice, interface check, machine creation or reuse, halt, and then
  // Connected. Each failure returns -1 before Connected is set, so a failed connect leaves the
  // run, memory and register calls refusing as before.
  SIM_LIB& L = SIMLIB_Get();
  std::lock_guard<std::recursive_mutex> g(L.Mu);
  if (!L.Open) {
    SIMLIB_Log(2, "Connect: probe not open");
    return -1;
  }
  if (L.Connected) return 0;
  int idx = L.DeviceIndex;
  // A negative index means no device was chosen. Entry 0 of the database is used for this
  // connection, and L.DeviceIndex keeps its negative value, so the fallback and its warning repeat
  // on the next connect.
  if (idx < 0) {
    idx = 0;
    SIMLIB_Log(1, "No device selected, connecting to %s", DEVDB_Get(0)->Name);
  }
  const SIM_DEVICE* dev = DEVDB_Get(idx);
  bool arm = dev->Arch == SIM_ARCH_ARM_M;
  // Arm devices accept JTAG and SWD, the others JTAG and cJTAG. VEXO_TIF_Select also stores
  // VEXO_TIF_FINE, which ends here with an error for either kind.
  bool tifOk = arm ? (L.TargetIF == VEXO_TIF_JTAG || L.TargetIF == VEXO_TIF_SWD)
                   : (L.TargetIF == VEXO_TIF_JTAG || L.TargetIF == VEXO_TIF_CJTAG);
  if (!tifOk) {
    SIMLIB_Log(2, "Could not connect to %s: target interface %d is not supported by this device", dev->Name,
               L.TargetIF);
    return -1;
  }
  // The device is compared by its database pointer. Reconnecting to the same device reuses the
  // machine with the state it had after VEXO_Close; for a different device the old machine is
  // destroyed before the new one is built, so two never exist side by side.
  if (!L.Machine || L.Machine->Device() != dev) {
    L.Machine.reset();
    // Machine messages go through a fixed "%s" format, so a percent sign in the text is printed
    // and not taken as a conversion.
    std::unique_ptr<SimMachine> m(new SimMachine(dev, [](int level, const std::string& t) {
      SIMLIB_Log(level, "%s", t.c_str());
    }));
    // The hook is in place before Init and before the machine becomes reachable through SIM_LIB,
    // so there is no moment when other calls can use a machine without it.
    m->SetHaltHook(&_NotifyHalt);
    std::string err;
    // On failure the local unique_ptr destroys the new machine and L.Machine stays empty, so the
    // next connect builds one from the start.
    if (!m->Init(err)) {
      SIMLIB_Log(2, "Could not connect to %s: %s", dev->Name, err.c_str());
      return -1;
    }
    L.Machine = std::move(m);
  }
  // Connecting halts the core by default. With ForceAttach set, the core is left in whatever state
  // it is in, which matters when attaching to a reused machine that is still running.
  if (!L.ForceAttach) L.Machine->Halt();
  CMD_CheckLoaderSelections(dev);
  // Setting this opens the gate in _M, so it comes after the machine is stored and the halt is
  // done.
  L.Connected = true;
  L.Capture.Attach(L.Machine.get());
  // The supply setting is kept in SIM_LIB and handed to the capture streams again on every new
  // connection.
  L.Capture.SetSupplyPower(L.SupplyPower);
  SIMLIB_Log(0, "Connected to %s (%s) via %s", dev->Name, DEVDB_CoreName(dev->Core),
             L.TargetIF == VEXO_TIF_SWD ? "SWD" : L.TargetIF == VEXO_TIF_CJTAG ? "cJTAG" : "JTAG");
  return 0;
}

int VEXO_SelectIP(const char* sHost, int Port) {
  (void)Port;
  // There is never a network probe, so this returns 1 and drops the USB selection. A VEXO_Open
  // after it reports "No probe selected" until a USB selection succeeds.
  SIM_LIB& L = SIMLIB_Get();
  std::lock_guard<std::recursive_mutex> g(L.Mu);
  L.UsbSelected = false;
  SIMLIB_Log(2, "No Vexo SIM probe on the network at \"%s\"", sHost ? sHost : "");
  return 1;
}

int VEXOARM_SelectUSB(int Port) {
  SIM_LIB& L = SIMLIB_Get();
  std::lock_guard<std::recursive_mutex> g(L.Mu);
  // The simulated probe answers on port 0. Asking for another port also clears an earlier
  // selection, as a wrong serial number does in VEXOARM_EMU_SelectByUSBSN.
  L.UsbSelected = Port == 0;
  return Port == 0 ? 0 : -1;  // bit 7 set: no probe there
}

int VEXOARM_EMU_SelectByUSBSN(uint32_t SerialNo) {
  SIM_LIB& L = SIMLIB_Get();
  std::lock_guard<std::recursive_mutex> g(L.Mu);
  L.UsbSelected = SerialNo == SIM_SERIAL_NO;
  return L.UsbSelected ? 0 : -1;
}

int VEXOARM_EMU_GetList(int HostIFs, VEXOARM_EMU_CONNECT_INFO* paInfo, int MaxInfos) {
  if (!(HostIFs & VEXO_HOSTIF_USB)) return 0;  // the simulated probe sits on USB only
  // The result is the number of probes found, whether or not an array was passed. A caller can
  // therefore ask with a null array first, get 1, and then call again with room for one entry.
  if (paInfo && MaxInfos > 0) {
    VEXOARM_EMU_CONNECT_INFO& r = paInfo[0];
    // Clearing the entry first makes the fields that are not filled below read as zero.
    memset(&r, 0, sizeof(r));
    r.SerialNumber = SIM_SERIAL_NO;
    r.Connection = VEXO_HOSTIF_USB;
    r.USBAddr = 0;
    r.HWVersion = 10000;
    snprintf(r.acProduct, sizeof(r.acProduct), "Vexo SIM");
    snprintf(r.acNickName, sizeof(r.acNickName), "Simulator");
    snprintf(r.acFWString, sizeof(r.acFWString), "%s", SIM_FIRMWARE);
  }
  return 1;
}

int VEXO_TIF_Select(int Interface) {
  // Only the value itself is checked here; whether the device supports the interface is decided in
  // VEXO_Connect. A change made while connected does not reconnect, but VEXOARM_SWO_EnableTarget
  // reads the stored value.
  if (Interface != VEXO_TIF_JTAG && Interface != VEXO_TIF_SWD && Interface != VEXO_TIF_FINE &&
      Interface != VEXO_TIF_CJTAG) {
    return -1;
  }
  SIM_LIB& L = SIMLIB_Get();
  std::lock_guard<std::recursive_mutex> g(L.Mu);
  L.TargetIF = Interface;
  return 0;
}

void VEXO_SetSpeed(uint32_t Speed) {
  SIM_LIB& L = SIMLIB_Get();
  std::lock_guard<std::recursive_mutex> g(L.Mu);
  // Speeds are capped at 65535 kHz, so 100000 is stored as 65535. Zero is stored as it is and
  // stands for automatic, which VEXO_GetSpeed reports as 50000.
  L.SpeedKHz = Speed > 0xFFFF ? 0xFFFF : Speed;
}

uint32_t VEXO_GetSpeed(void) {
  uint32_t s = SIMLIB_Get().SpeedKHz;
  return s == 0 ? 50000 : s;  // automatic: the fastest the simulated wire does
}

// The scan chain values are checked for sign and then dropped, as nothing in the simulation needs
// them.
int VEXO_ConfigJTAG(int IRPre, int DRPre) { return (IRPre < 0 || DRPre < 0) ? -1 : 0; }

int VEXO_SetEndian(int BigEndian) {
  if (BigEndian) {
    SIMLIB_Log(1, "Big-endian targets are not simulated");
    return -1;
  }
  return 0;
}

void VEXOARM_SetCoreIndex(uint32_t CoreIndex) {
  if (CoreIndex != 0) SIMLIB_Log(1, "The simulated devices have a single core; core index %u ignored", CoreIndex);
}

// Shared body of the two command entry points. The command's own result is returned unchanged, and
// the error text is copied separately, so a caller may pass a null buffer and still see the
// result.
static int _Exec(const char* sIn, char* sError, int BufferSize) {
  std::string err;
  int r = CMD_Exec(sIn, err);
  if (sError && BufferSize > 0) {
    // BufferSize is at least 1 here, so subtracting one cannot wrap. A 20-character error in an
    // 8-byte buffer becomes 7 characters and the terminator, and an empty error yields an empty
    // string.
    size_t n = std::min<size_t>(err.size(), (size_t)BufferSize - 1);
    memcpy(sError, err.data(), n);
    sError[n] = 0;
  }
  return r;
}

int VEXO_ExecCommand(const char* sIn, char* sError, int BufferSize) { return _Exec(sIn, sError, BufferSize); }
int VEXOARM_ExecCommand(const char* sIn, char* sError, int BufferSize) { return _Exec(sIn, sError, BufferSize); }

// ---- Probe information ----------------------------------------------------------

static int _GetBmaCapability(void) { return SIMLIB_Get().Bma ? 1 : 0; }
// Zero means little-endian, matching VEXO_SetEndian, which refuses big-endian.
static int _GetEndian(void) { return 0; }

// The halt notification: one registration, called without any lock of the
// machine; removing it waits for a call in progress.
static std::mutex _haltNotifyMu;
static VEXO_HALT_NOTIFY_FUNC* _haltNotifyFn = nullptr;
// The context is handed to the handler and also serves as the key for removal in _SetHaltNotify.
static void* _haltNotifyCtx = nullptr;

static void _NotifyHalt() {
  // The handler runs with this mutex held, on the thread that calls VEXO_GoEx or on the thread
  // from which the machine calls its hook. The mutex is not recursive, so a handler must not
  // register or remove a notification itself.
  std::lock_guard<std::mutex> g(_haltNotifyMu);
  if (_haltNotifyFn) _haltNotifyFn(_haltNotifyCtx);
}

static int _SetHaltNotify(VEXO_HALT_NOTIFY_FUNC* fn, void* context) {
  std::lock_guard<std::mutex> g(_haltNotifyMu);
  // A non-null function replaces whatever was registered. A null function removes the registration
  // only if the context matches: if A registers, then B with another context, a late removal by A
  // leaves B in place. Both cases return 0.
  if (fn) {
    _haltNotifyFn = fn;
    _haltNotifyCtx = context;
  } else if (_haltNotifyCtx == context) {
    _haltNotifyFn = nullptr;
    _haltNotifyCtx = nullptr;
  }
  return 0;
}

// The caller must cast the result to the matching signature: the first two functions take no
// arguments and return int, the third takes the handler and its context. An unknown index gives
// null, which lets a caller probe for a feature.
void* VEXO_GetpFunc(int FuncIndex) {
  switch (FuncIndex) {
    case VEXO_FUNC_GET_BMA_CAPABILITY: return (void*)&_GetBmaCapability;
    case VEXO_FUNC_GET_ENDIAN: return (void*)&_GetEndian;
    case VEXO_FUNC_SET_HALT_NOTIFY: return (void*)&_SetHaltNotify;
    default: return nullptr;
  }
}

uint32_t VEXO_GetDLLVersion(void) { return VEXO_SIM_DLL_VERSION; }

void VEXO_GetFirmwareString(char* s, int BufferSize) {
  if (!s || BufferSize <= 0) return;
  snprintf(s, (size_t)BufferSize, "%s", SIM_FIRMWARE);
}

uint32_t VEXO_GetHardwareVersion(void) { return 10000; }
int VEXO_GetSN(void) { return (int)SIM_SERIAL_NO; }
int VEXO_EMU_HasCapEx(int CapEx) { return CapEx == VEXO_EMU_CAP_EX_SWO ? 1 : 0; }

int VEXO_GetDebugInfo(uint32_t Index, uint32_t* pValue) {
  SimMachine* m = _M();
  // A connection is enough here; the core may be running.
  if (!pValue || !m) return -1;
  switch (Index) {
    case VEXO_DEBUG_INFO_HALT_REASON: *pValue = m->HaltReason(); return 0;
    // The output is 32 bits wide, so the halt address and the instruction count are reduced to
    // their low 32 bits. The count therefore starts again at 0 after 4294967295.
    case VEXO_DEBUG_INFO_HALT_ADDR: *pValue = (uint32_t)m->HaltAddr(); return 0;
    case VEXO_DEBUG_INFO_INST_COUNT: *pValue = (uint32_t)m->InstCount(); return 0;
    case VEXO_DEBUG_INFO_HW_BP_UNITS:
      *pValue = m->Device()->Arch == SIM_ARCH_ARM_M ? VEXO_SIM_HW_BP_UNITS_CM : VEXO_SIM_HW_BP_UNITS_RV;
      return 0;
    case VEXO_DEBUG_INFO_HW_WP_UNITS: *pValue = VEXO_SIM_HW_WP_UNITS; return 0;
    default: return -1;
  }
}

int VEXO_MeasureCPUSpeedEx(uint32_t RAMAddr, int PreserveMem, int AllowFail) {
  (void)PreserveMem;
  (void)AllowFail;
  // Nothing is measured: the result is the clock rate from the device database. The core must be
  // halted and the work address must lie in RAM, as for a real measurement.
  SimMachine* m = _HaltedTarget();
  if (!m) return -1;
  // Areas of size zero are skipped. Comparing the offset with the size avoids computing an end
  // address, which could wrap for an area at the top of the address space. For an area at
  // 0x20000000 of size 0x10000, 0x2000FFFF is accepted and 0x20010000 is not.
  for (const SIM_AREA& a : m->Device()->Ram) {
    // The measurement runs a short loop in work RAM, which must exist.
    if (a.Size && RAMAddr >= a.Addr && RAMAddr - a.Addr < a.Size) return (int)m->Device()->ClockHz;
  }
  return -1;
}

void VEXOARM_Core2CoreName(uint32_t Core, char* sBuffer, uint32_t BufferSize) {
  if (!sBuffer || BufferSize == 0) return;
  const char* n = DEVDB_CoreName(Core);
  // A core without a name in the database gives "Unknown", and the copy is cut to the buffer and
  // terminated.
  snprintf(sBuffer, BufferSize, "%s", n ? n : "Unknown");
}

// ---- Logging -------------------------------------------------------------------------

void VEXO_EnableLog(VEXO_LOG_FUNC* pfLog) {
  // SIMLIB_Log calls handlers under the same mutex. When this returns, no other thread is still
  // inside the old handler, so the caller may release what that handler used. A null pointer
  // switches the output off. The two setters below work the same way.
  std::lock_guard<std::mutex> g(_LogMu());
  SIMLIB_Get().LogFn = pfLog;
}
void VEXO_SetErrorOutHandler(VEXO_LOG_FUNC* pfErrorOut) {
  std::lock_guard<std::mutex> g(_LogMu());
  SIMLIB_Get().ErrorFn = pfErrorOut;
}
void VEXO_SetWarnOutHandler(VEXO_LOG_FUNC* pfWarnOut) {
  std::lock_guard<std::mutex> g(_LogMu());
  SIMLIB_Get().WarnFn = pfWarnOut;
}

void VEXO_SetLogFile(const char* sFilename) {
  SIM_LIB& L = SIMLIB_Get();
  std::lock_guard<std::mutex> g(_LogMu());
  std::string path = sFilename ? sFilename : "";
  // Naming the file that is already open keeps it open and changes nothing.
  if (path == L.LogPath && L.LogFile) return;
  if (L.LogFile) fclose(L.LogFile);
  // A null or empty name just closes the current log. Append mode keeps what an existing file
  // already holds.
  L.LogFile = path.empty() ? nullptr : fopen(path.c_str(), "a");
  // The path is remembered only while a file is open, so a failed fopen leaves both fields empty.
  L.LogPath = L.LogFile ? path : std::string();
}

// ---- Device database ---------------------------------------------------------------

int VEXO_DEVICE_GetIndex(const char* sDeviceName) { return DEVDB_Find(sDeviceName); }

int VEXO_DEVICE_GetInfo(int DeviceIndex, VEXOARM_DEVICE_INFO* pDeviceInfo) {
  // Index -1 asks for the number of devices and needs no structure; other indexes go to the
  // database lookup.
  if (DeviceIndex == -1) return DEVDB_GetCount();
  return DEVDB_FillInfo(DeviceIndex, pDeviceInfo);
}

const char* VEXO_DEVICE_GetLoaderName(int DeviceIndex, uint32_t BankAddr, int LoaderIndex) {
  return DEVDB_GetLoaderName(DeviceIndex, BankAddr, LoaderIndex);
}

// ---- Run control ---------------------------------------------------------------------

int VEXO_Halt(void) {
  SimMachine* m = _M();
  // Without a connection the result is 1, not -1 as in most entry points; VEXO_Step does the same
  // and also returns 1 while the core runs.
  return m ? m->Halt() : 1;
}

int VEXO_IsHalted(void) {
  SimMachine* m = _M();
  // There are three answers: 1 halted, 0 running, -1 not connected. Callers must compare with 1,
  // because -1 also counts as true.
  if (!m) return -1;
  return m->IsHalted() ? 1 : 0;
}

void VEXO_GoEx(uint32_t MaxEmulInsts, uint32_t Flags) {
  SimMachine* m = _M();
  if (!m) return;
  // A halt within the call is told here; one after it, by the runner. Asking
  // the state after the call instead could tell a runner's halt twice.
  if (m->Go(MaxEmulInsts, Flags)) _NotifyHalt();
}

int VEXO_Step(void) {
  SimMachine* m = _HaltedTarget();
  return m ? m->Step() : 1;
}

int VEXO_Reset(void) {
  SimMachine* m = _M();
  return m ? m->Reset() : -1;
}

// ---- Breakpoints and data events ----------------------------------------------------

int VEXO_SetBPEx_64(uint64_t Addr, uint32_t Type) {
  SimMachine* m = _M();
  // Handle 0 stands for "no breakpoint", here and in VEXO_FindBP, so it is also the answer without
  // a connection.
  if (!m) return 0;
  // With software breakpoints switched off, bits 4 to 7 of the type are cleared before the machine
  // sees it, so 0x12 arrives as 0x02. The switch is read at this moment; breakpoints already set
  // are not touched by VEXO_EnableSoftBPs.
  if (!SIMLIB_Get().SoftBPs) Type &= ~0xF0u;
  return (int)m->SetBreakpoint(Addr, Type);
}

int VEXO_ClrBPEx(uint32_t Handle) {
  SimMachine* m = _M();
  return m ? m->ClearBreakpoint(Handle) : -1;
}

int VEXO_FindBP(uint32_t Addr) {
  SimMachine* m = _M();
  return m ? (int)m->FindBreakpoint(Addr) : 0;
}

int VEXO_GetBPInfoEx(int Index, VEXO_BP_INFO* pInfo) {
  SimMachine* m = _M();
  if (!m) return -1;
  // A size of 0 is let through, as is a null pointer, while sizes 1 to 23 are refused.
  if (pInfo && pInfo->SizeOfStruct != 0 && pInfo->SizeOfStruct < 24) return -1;  // cannot hold the flags
  return m->GetBreakpointInfo(Index, pInfo);
}

void VEXO_EnableSoftBPs(char Enable) {
  SIM_LIB& L = SIMLIB_Get();
  std::lock_guard<std::recursive_mutex> g(L.Mu);
  L.SoftBPs = Enable != 0;
}

int VEXO_SetDataEvent(VEXO_DATA_EVENT* pEvent, uint32_t* pHandle) {
  SimMachine* m = _M();
  // The caller's structure states its own size, and at least 26 bytes are required.
  if (!m || !pEvent || pEvent->SizeOfStruct < 26) return -1;
  VEXO_DATA_EVENT ev;
  // Working on a cleared copy lets callers with a shorter or longer structure use the same call.
  // Fields beyond the caller's size read as zero, and bytes beyond the size known here are
  // ignored.
  memset(&ev, 0, sizeof(ev));
  memcpy(&ev, pEvent, pEvent->SizeOfStruct < sizeof(ev) ? pEvent->SizeOfStruct : sizeof(ev));
  return m->SetDataEvent(ev, pHandle);
}

int VEXO_ClrDataEvent(uint32_t Handle) {
  SimMachine* m = _M();
  return m ? m->ClearDataEvent(Handle) : -1;
}

int VEXO_GetWPInfoEx(int Index, VEXO_WP_INFO* pInfo) {
  SimMachine* m = _M();
  if (!m) return -1;
  // Index -1 passes without a structure; every other index needs one of at least 32 bytes to be
  // filled.
  if (Index != -1 && (!pInfo || pInfo->SizeOfStruct < 32)) return -1;
  return m->GetDataEventInfo(Index, pInfo);
}

int VEXO_WriteVectorCatch(uint32_t Mask) {
  SimMachine* m = _M();
  // Vector catch belongs to the Cortex-M debug logic, so RISC-V devices refuse it.
  if (!m || m->Device()->Arch != SIM_ARCH_ARM_M) return -1;
  m->SetVectorCatch(Mask);
  return 0;
}

// ---- Registers ------------------------------------------------------------------------

template <typename T>
static int _ReadRegs(const uint32_t* idx, T* data, uint8_t* status, uint32_t n) {
  // T is the caller's value width, 32 or 64 bits. The core must be halted, and an empty request is
  // an error.
  SimMachine* m = _HaltedTarget();
  if (!m || !idx || !data || n == 0) return -1;
  int result = 0;
  // The loop goes on after a failed register, so the others are still delivered. With three
  // registers and the second one unknown, the data is a, 0, c. If a status array is given it holds
  // 0, 1, 0 and the result is 0; without one the result is -1. Callers that pass a status array
  // must therefore check it.
  for (uint32_t i = 0; i < n; i++) {
    uint64_t v = 0;
    bool ok = m->ReadReg(idx[i], v);
    // With the 32-bit entry points the upper half of a 64-bit register is dropped.
    data[i] = ok ? (T)v : (T)0;
    if (status) status[i] = ok ? 0 : 1;
    if (!ok && !status) result = -1;  // only the result can tell then
  }
  return result;
}

template <typename T>
static int _WriteRegs(const uint32_t* idx, const T* data, uint8_t* status, uint32_t n) {
  SimMachine* m = _HaltedTarget();
  if (!m || !idx || !data || n == 0) return -1;
  int result = 0;
  // Results are reported as in _ReadRegs. Registers written before or after a refused one keep
  // their new values, since nothing is rolled back.
  for (uint32_t i = 0; i < n; i++) {
    bool ok = m->WriteReg(idx[i], (uint64_t)data[i]);
    if (status) status[i] = ok ? 0 : 1;
    if (!ok && !status) result = -1;
  }
  return result;
}

uint32_t VEXO_ReadReg(uint32_t RegIndex) {
  uint32_t v;
  // Status starts as failed, and v is looked at only when both the call and the status report
  // success. The failure value 0xFFFFFFFF is also a possible register content, so a caller that
  // must tell them apart needs VEXO_ReadRegs with a status array.
  uint8_t st = 1;
  return (_ReadRegs(&RegIndex, &v, &st, 1) == 0 && st == 0) ? v : 0xFFFFFFFFu;
}

int VEXO_ReadRegs(const uint32_t* paRegIndex, uint32_t* paData, uint8_t* paStatus, uint32_t NumRegs) {
  return _ReadRegs(paRegIndex, paData, paStatus, NumRegs);
}
int VEXO_ReadRegs_64(const uint32_t* paRegIndex, uint64_t* paData, uint8_t* paStatus, uint32_t NumRegs) {
  return _ReadRegs(paRegIndex, paData, paStatus, NumRegs);
}
int VEXO_WriteRegs(const uint32_t* paRegIndex, const uint32_t* paData, uint8_t* paStatus, uint32_t NumRegs) {
  return _WriteRegs(paRegIndex, paData, paStatus, NumRegs);
}
int VEXO_WriteRegs_64(const uint32_t* paRegIndex, const uint64_t* paData, uint8_t* paStatus, uint32_t NumRegs) {
  return _WriteRegs(paRegIndex, paData, paStatus, NumRegs);
}

// On Arm the id already is the machine's register index and only needs a range check. On RISC-V it
// is the CSR address, which is translated to the machine's index: 0x341 becomes SIM_RV_MEPC. Ids
// outside the table give -1, which both callers turn into an error.
static int _SysRegIndex(SimMachine* m, uint32_t id) {
  if (m->Device()->Arch == SIM_ARCH_ARM_M) return id < SIM_CM_REG_COUNT ? (int)id : -1;
  switch (id) {
    case 0x300: return SIM_RV_MSTATUS;
    case 0x301: return SIM_RV_MISA;
    case 0x304: return SIM_RV_MIE;
    case 0x305: return SIM_RV_MTVEC;
    case 0x340: return SIM_RV_MSCRATCH;
    case 0x341: return SIM_RV_MEPC;
    case 0x342: return SIM_RV_MCAUSE;
    case 0x343: return SIM_RV_MTVAL;
    case 0x344: return SIM_RV_MIP;
    case 0xB00: return SIM_RV_MCYCLE;
    case 0xB02: return SIM_RV_MINSTRET;
    case 0xF14: return SIM_RV_MHARTID;
    default: return -1;
  }
}

int VEXO_ReadSystemReg(uint32_t RegId, uint64_t* pValue) {
  SimMachine* m = _HaltedTarget();
  if (!m || !pValue) return -1;
  int idx = _SysRegIndex(m, RegId);
  if (idx < 0) return -1;
  return m->ReadReg((uint32_t)idx, *pValue) ? 0 : -1;
}

int VEXO_WriteSystemReg(uint32_t RegId, uint64_t Value) {
  SimMachine* m = _HaltedTarget();
  if (!m) return -1;
  int idx = _SysRegIndex(m, RegId);
  if (idx < 0) return -1;
  return m->WriteReg((uint32_t)idx, Value) ? 0 : -1;
}

uint32_t VEXO_ReadICEReg(int RegIndex) {
  SimMachine* m = _M();
  // Debug registers can be read while the core runs. The 0 returned without a connection looks the
  // same as a register that holds 0.
  return m ? m->ReadDebugReg(RegIndex) : 0;
}

void VEXO_WriteICEReg(int RegIndex, uint32_t Value, int AllowDelay) {
  (void)AllowDelay;
  SimMachine* m = _M();
  if (m) m->WriteDebugReg(RegIndex, Value);
}

int VEXO_CP15_ReadEx(uint8_t, uint8_t, uint8_t, uint8_t, uint32_t* pData) {
  // The output is set even though the call fails, so a caller that ignores the result reads 0 and
  // not an uninitialised value.
  if (pData) *pData = 0;
  return -1;  // no Cortex-A/R cores are simulated
}
int VEXO_CP15_WriteEx(uint8_t, uint8_t, uint8_t, uint8_t, uint32_t) { return -1; }

// ---- Memory -----------------------------------------------------------------------------

int VEXO_GetMemZones(VEXO_MEM_ZONE_INFO* paZoneInfo, int MaxNumZones) {
  (void)paZoneInfo;
  (void)MaxNumZones;
  return 0;  // the simulated devices have one address space
}

static int _ReadBytes(uint64_t addr, uint32_t n, void* data) {
  // Returns the number of bytes read, or -1 if there were none. The target is checked before the
  // length, so a zero-length read succeeds only when memory is accessible.
  SimMachine* m = _MemTarget();
  if (!m || !data) return -1;
  if (n == 0) return 0;
  if (!_AddrOk(m, addr)) {
    memset(data, 0, n);
    return -1;
  }
  uint32_t got = m->ReadMem(addr, n, (uint8_t*)data);
  // The part that could not be read is filled with zeros. If 12 of 16 bytes are readable, the last
  // 4 become zero and the result is 12, so callers must compare the result with the length they
  // asked for.
  if (got < n) memset((uint8_t*)data + got, 0, n - got);
  return got ? (int)got : -1;
}

template <typename T>
static int _ReadItems(uint64_t addr, uint32_t items, T* data, uint8_t* status) {
  // A missing target is not refused at once: unlike in _ReadBytes, the data is still zeroed and
  // each status entry marked as failed before -1 is returned.
  SimMachine* m = _MemTarget();
  // The limit of 0x10000000 bytes keeps the multiplication below within 32 bits. For 4-byte items
  // that allows 0x4000000 of them; without the limit a large count could wrap to a small byte
  // length.
  if (!data || items == 0 || items > 0x10000000u / sizeof(T)) return -1;
  uint32_t n = items * (uint32_t)sizeof(T);
  uint32_t got = 0;
  if (m && _AddrOk(m, addr)) got = m->ReadMem(addr, n, (uint8_t*)data);
  if (got < n) memset((uint8_t*)data + got, 0, n - got);
  // An item counts only if all its bytes arrived. With 4-byte items and 10 bytes read, two items
  // are good and the third is marked as failed, although its first two bytes hold target data.
  uint32_t okItems = got / (uint32_t)sizeof(T);
  if (status) {
    for (uint32_t i = 0; i < items; i++) status[i] = i < okItems ? 0 : 1;
  }
  // With a target but nothing readable the result is 0 items, where _ReadBytes would give -1. The
  // value -1 here means no accessible target or bad arguments.
  if (!m) return -1;
  return (int)okItems;
}

static int _WriteBytes(uint64_t addr, uint32_t n, const void* data) {
  SimMachine* m = _MemTarget();
  if (!m || !data) return -1;
  if (n == 0) return 0;
  if (!_AddrOk(m, addr)) return -1;
  // The result may be less than the requested length, and the bytes already written stay written.
  // Writing nothing at all counts as failure.
  uint32_t done = m->WriteMem(addr, n, (const uint8_t*)data);
  return done ? (int)done : -1;
}

template <typename T>
static int _WriteValue(uint64_t addr, T v) {
  // Turns the byte count into 0 or -1: a 4-byte value of which only 2 bytes were accepted is a
  // failure. The bytes go out in host order.
  return _WriteBytes(addr, sizeof(T), &v) == (int)sizeof(T) ? 0 : -1;
}

int VEXO_ReadMemEx(uint32_t Addr, uint32_t NumBytes, void* pData, uint32_t Flags) {
  (void)Flags;
  // The 32-bit address is widened, so it passes _AddrOk on every device; the upper-range check
  // matters for the _64 variants.
  return _ReadBytes(Addr, NumBytes, pData);
}
int VEXO_ReadMemEx_64(uint64_t Addr, uint32_t NumBytes, void* pData, uint32_t Flags) {
  (void)Flags;
  return _ReadBytes(Addr, NumBytes, pData);
}
int VEXO_ReadMemU8(uint32_t Addr, uint32_t NumItems, uint8_t* pData, uint8_t* pStatus) {
  // The item size follows from the pointer type of pData, here one byte. Changing that type would
  // change how many bytes are read and how the status entries are counted.
  return _ReadItems(Addr, NumItems, pData, pStatus);
}
int VEXO_ReadMemU8_64(uint64_t Addr, uint32_t NumItems, uint8_t* pData, uint8_t* pStatus) {
  return _ReadItems(Addr, NumItems, pData, pStatus);
}
int VEXO_ReadMemU16(uint32_t Addr, uint32_t NumItems, uint16_t* pData, uint8_t* pStatus) {
  return _ReadItems(Addr, NumItems, pData, pStatus);
}
int VEXO_ReadMemU16_64(uint64_t Addr, uint32_t NumItems, uint16_t* pData, uint8_t* pStatus) {
  return _ReadItems(Addr, NumItems, pData, pStatus);
}
int VEXO_ReadMemU32(uint32_t Addr, uint32_t NumItems, uint32_t* pData, uint8_t* pStatus) {
  return _ReadItems(Addr, NumItems, pData, pStatus);
}
int VEXO_ReadMemU32_64(uint64_t Addr, uint32_t NumItems, uint32_t* pData, uint8_t* pStatus) {
  return _ReadItems(Addr, NumItems, pData, pStatus);
}
int VEXO_ReadMemU64(uint32_t Addr, uint32_t NumItems, uint64_t* pData, uint8_t* pStatus) {
  return _ReadItems(Addr, NumItems, pData, pStatus);
}
int VEXO_ReadMemU64_64(uint64_t Addr, uint32_t NumItems, uint64_t* pData, uint8_t* pStatus) {
  return _ReadItems(Addr, NumItems, pData, pStatus);
}
int VEXO_ReadMemZonedEx(uint32_t Addr, uint32_t NumBytes, void* pData, uint32_t Flags, const char* sZone) {
  // An unknown zone is refused before any memory is touched, so the caller's buffer keeps its old
  // content.
  return _ZoneOk(sZone) ? VEXO_ReadMemEx(Addr, NumBytes, pData, Flags) : -1;
}
int VEXO_ReadMemZonedEx_64(uint64_t Addr, uint32_t NumBytes, void* pData, uint32_t Flags, const char* sZone) {
  return _ZoneOk(sZone) ? VEXO_ReadMemEx_64(Addr, NumBytes, pData, Flags) : -1;
}
int VEXO_ReadMemZonedU16(uint32_t Addr, uint32_t NumItems, uint16_t* pData, uint8_t* pStatus, const char* sZone) {
  return _ZoneOk(sZone) ? _ReadItems(Addr, NumItems, pData, pStatus) : -1;
}
int VEXO_ReadMemZonedU16_64(uint64_t Addr, uint32_t NumItems, uint16_t* pData, uint8_t* pStatus, const char* sZone) {
  return _ZoneOk(sZone) ? _ReadItems(Addr, NumItems, pData, pStatus) : -1;
}
int VEXO_ReadMemZonedU32(uint32_t Addr, uint32_t NumItems, uint32_t* pData, uint8_t* pStatus, const char* sZone) {
  return _ZoneOk(sZone) ? _ReadItems(Addr, NumItems, pData, pStatus) : -1;
}
int VEXO_ReadMemZonedU32_64(uint64_t Addr, uint32_t NumItems, uint32_t* pData, uint8_t* pStatus, const char* sZone) {
  return _ZoneOk(sZone) ? _ReadItems(Addr, NumItems, pData, pStatus) : -1;
}
int VEXO_WriteMemEx(uint32_t Addr, uint32_t NumBytes, const void* pData, uint32_t Flags) {
  (void)Flags;
  return _WriteBytes(Addr, NumBytes, pData);
}
int VEXO_WriteMemEx_64(uint64_t Addr, uint32_t NumBytes, const void* pData, uint32_t Flags) {
  (void)Flags;
  return _WriteBytes(Addr, NumBytes, pData);
}
int VEXO_WriteMemZonedEx(uint32_t Addr, uint32_t NumBytes, const void* pData, uint32_t Flags, const char* sZone) {
  return _ZoneOk(sZone) ? VEXO_WriteMemEx(Addr, NumBytes, pData, Flags) : -1;
}
int VEXO_WriteMemZonedEx_64(uint64_t Addr, uint32_t NumBytes, const void* pData, uint32_t Flags, const char* sZone) {
  return _ZoneOk(sZone) ? VEXO_WriteMemEx_64(Addr, NumBytes, pData, Flags) : -1;
}
// The width written follows from the type of Data, so this sends one byte and VEXO_WriteU32 four.
// Passing a value of another type to _WriteValue would change the write size.
int VEXO_WriteU8(uint32_t Addr, uint8_t Data) { return _WriteValue(Addr, Data); }
int VEXO_WriteU8_64(uint64_t Addr, uint8_t Data) { return _WriteValue(Addr, Data); }
int VEXO_WriteU16(uint32_t Addr, uint16_t Data) { return _WriteValue(Addr, Data); }
int VEXO_WriteU16_64(uint64_t Addr, uint16_t Data) { return _WriteValue(Addr, Data); }
int VEXO_WriteU32(uint32_t Addr, uint32_t Data) { return _WriteValue(Addr, Data); }
int VEXO_WriteU32_64(uint64_t Addr, uint32_t Data) { return _WriteValue(Addr, Data); }
int VEXO_WriteU64(uint32_t Addr, uint64_t Data) { return _WriteValue(Addr, Data); }
int VEXO_WriteU64_64(uint64_t Addr, uint64_t Data) { return _WriteValue(Addr, Data); }
int VEXO_WriteZonedU16(uint32_t Addr, uint16_t Data, const char* sZone) {
  return _ZoneOk(sZone) ? _WriteValue(Addr, Data) : -1;
}
int VEXO_WriteZonedU16_64(uint64_t Addr, uint16_t Data, const char* sZone) {
  return _ZoneOk(sZone) ? _WriteValue(Addr, Data) : -1;
}
int VEXO_WriteZonedU32(uint32_t Addr, uint32_t Data, const char* sZone) {
  return _ZoneOk(sZone) ? _WriteValue(Addr, Data) : -1;
}
int VEXO_WriteZonedU32_64(uint64_t Addr, uint32_t Data, const char* sZone) {
  return _ZoneOk(sZone) ? _WriteValue(Addr, Data) : -1;
}

// ---- Flash ------------------------------------------------------------------------------------

int VEXO_BeginDownload(uint32_t Flags) {
  (void)Flags;
  // A connection is all that is checked at this level; VEXO_EraseChip, by contrast, also needs a
  // halted core.
  SimMachine* m = _M();
  return m ? m->BeginDownload() : -1;
}

int VEXO_EndDownload(void) {
  SimMachine* m = _M();
  if (!m) return -1;
  // Name the loader of every bank the download programs.
  std::vector<std::string> used;
  // The touched banks are collected before EndDownload runs, while the download is still pending.
  // Banks without a name are left out of the messages.
  for (const SIM_BANK& b : m->Device()->Banks) {
    if (b.Name && m->DownloadTouches(b.Addr, b.Size)) {
      used.push_back(std::string(b.Name) + ": loader \"" + CMD_LoaderOfBank(b.Addr) + "\"");
    }
  }
  int r = m->EndDownload();
  // The loaders are logged only after success, so a failed download does not claim that any flash
  // was programmed.
  for (const std::string& u : used) {
    if (r == 0) SIMLIB_Log(0, "Flash programmed, %s", u.c_str());
  }
  return r;
}

int VEXO_EraseChip(void) {
  SimMachine* m = _HaltedTarget();
  return m ? m->EraseChip() : -1;
}

// ---- Trace ------------------------------------------------------------------------------------

int VEXO_STRACE_Config(const char* sConfig) {
  // The trace configuration string goes to the same command interpreter as VEXO_ExecCommand. Its
  // error text is dropped, and every nonzero result becomes -1.
  std::string err;
  return CMD_Exec(sConfig, err) == 0 ? 0 : -1;
}

int VEXO_STRACE_Control(uint32_t Cmd, void* pData) {
  SimMachine* m = _M();
  if (!m) return -1;
  // The meaning of pData depends on the command: an event structure for setting, a pointer to a
  // 32-bit handle for clearing one event, and unused for clearing all of them.
  switch (Cmd) {
    case VEXO_STRACE_CMD_SET_TRC_EVENT: {
      if (!pData) return -1;
      const VEXO_STRACE_EVENT_INFO* ev = (const VEXO_STRACE_EVENT_INFO*)pData;
      // The size field is checked before the machine gets the structure, so shorter ones are
      // refused.
      if (ev->SizeOfStruct < 16) return -1;
      return m->TraceEventSet(*ev);
    }
    case VEXO_STRACE_CMD_CLR_TRC_EVENT:
      if (!pData) return -1;
      return m->TraceEventClear(*(const uint32_t*)pData);
    case VEXO_STRACE_CMD_CLR_ALL_TRC_EVENTS: return m->TraceEventClearAll();
    default: return -1;
  }
}

int VEXO_STRACE_Start(void) {
  SimMachine* m = _M();
  return m ? m->TraceStart() : -1;
}

int VEXO_STRACE_Stop(void) {
  SimMachine* m = _M();
  return m ? m->TraceStop() : -1;
}

int VEXO_STRACE_Read(uint32_t* paItem, uint32_t NumItems) {
  SimMachine* m = _M();
  if (!m || !paItem) return -1;
  return m->TraceRead(paItem, NumItems, nullptr, nullptr);
}

int VEXO_STRACE_ReadEx(uint32_t* paItem, uint32_t NumItems, VEXO_STRACE_TIMESTAMP_INFO* paTimeStamp,
                       int* pNumTimeStamps, uint32_t Flags) {
  (void)Flags;
  SimMachine* m = _M();
  // The count is cleared before the other checks, so it is defined even when the call fails.
  if (pNumTimeStamps) *pNumTimeStamps = 0;
  if (!m || !paItem) return -1;
  return m->TraceRead(paItem, NumItems, paTimeStamp, pNumTimeStamps);
}

int VEXO_STRACE_GetInstStats(void* paItem, uint32_t Addr, uint32_t NumItems, uint32_t SizeOfStruct, uint32_t Type) {
  SimMachine* m = _M();
  // The structure size must match exactly, because the buffer is passed on as an array of 64-bit
  // values and another layout would shift the entries. At least two items must be requested.
  if (!m || !paItem || NumItems < 2 || SizeOfStruct != sizeof(VEXO_STRACE_INST_STAT)) return -1;
  if ((Type & 1) == 0) return -1;  // only execution counts are kept
  return m->TraceInstStats((uint64_t*)paItem, Addr, NumItems);
}

int VEXO_RAWTRACE_Control(uint32_t Cmd, void* pData) {
  // The capability query needs neither an open probe nor a connection, so it can be asked at any
  // time.
  if (!pData) return -1;
  if (Cmd != VEXO_RAWTRACE_CMD_GET_CAPS) {
    *(uint32_t*)pData = 0;
    return -1;  // no trace pins: only the statistics of the simulated trace
  }
  *(uint32_t*)pData = VEXO_RAWTRACE_CAP_INST_STATS;
  return 0;
}

// ---- SWO ---------------------------------------------------------------------------------------

int VEXOARM_SWO_GetCompatibleSpeeds(uint32_t CPUSpeed, uint32_t MaxSWOSpeed, uint32_t* paSpeed, uint32_t NumEntries) {
  if (CPUSpeed == 0 || !paSpeed || NumEntries == 0) return -1;
  // A MaxSWOSpeed of 0 means no limit from the caller. Otherwise the smaller of the caller's and
  // the probe's limits applies.
  uint32_t limit = (MaxSWOSpeed && MaxSWOSpeed < VEXO_SIM_SWO_MAX_HZ) ? MaxSWOSpeed : VEXO_SIM_SWO_MAX_HZ;
  uint32_t n = 0;
  // The target's SWO prescaler divides the core clock by 1..8192; the probe
  // takes every exact quotient up to its own limit, fastest first.
  for (uint32_t div = 1; div <= 8192 && n < NumEntries; div++) {
    // Only exact quotients are kept. With a 16000000 Hz clock and a limit of 4000000, divisors 1
    // and 2 are too fast, 3 leaves a remainder, 4 gives 4000000 and 5 gives 3200000. Growing
    // divisors yield the fastest first, so a short array receives the highest speeds.
    if (CPUSpeed % div) continue;
    uint32_t s = CPUSpeed / div;
    if (s <= limit && s >= 1200) paSpeed[n++] = s;
  }
  // Zero is a valid result and means that no speed between 1200 Hz and the limit divides the clock
  // exactly.
  return (int)n;
}

int VEXOARM_SWO_EnableTarget(uint32_t CPUSpeed, uint32_t SWOSpeed, int Mode, uint32_t PortMask) {
  SimMachine* m = _M();
  if (!m || m->Device()->Arch != SIM_ARCH_ARM_M) return -1;
  if (SIMLIB_Get().TargetIF != VEXO_TIF_SWD) {
    SIMLIB_Log(2, "SWO needs the SWD target interface");
    return -1;
  }
  // The same divider rule as in VEXOARM_SWO_GetCompatibleSpeeds. The zero tests must stand before
  // the modulo and the division, which would otherwise divide by zero. With a 16000000 Hz clock,
  // 2000000 passes with divisor 8, while 3000000 leaves a remainder and is refused.
  if (Mode != 0 || CPUSpeed == 0 || SWOSpeed == 0 || SWOSpeed > VEXO_SIM_SWO_MAX_HZ || CPUSpeed % SWOSpeed ||
      CPUSpeed / SWOSpeed > 8192) {
    SIMLIB_Log(2, "SWO speed %u Hz cannot be derived from a core clock of %u Hz", SWOSpeed, CPUSpeed);
    return -1;
  }
  return m->SwoEnable(PortMask);
}

int VEXOARM_SWO_DisableTarget(uint32_t PortMask) {
  SimMachine* m = _M();
  return m ? m->SwoDisable(PortMask) : -1;
}

int VEXOARM_SWO_ReadStimulus(int Port, uint8_t* pData, uint32_t NumBytes) {
  SimMachine* m = _M();
  if (!m || !pData) return -1;
  // This test follows the connection check, so reading zero bytes returns 0 when connected and -1
  // when not.
  if (NumBytes == 0) return 0;
  return m->SwoRead(Port, pData, NumBytes);
}

int VEXO_SWO_Control(uint32_t Cmd, void* pData) {
  SimMachine* m = _M();
  if (!m) return -1;
  if (Cmd != VEXO_SWO_CMD_FLUSH) return -1;
  m->SwoDrop((const uint32_t*)pData);
  return 0;
}

// ---- HSS, power -------------------------------------------------------------------------------

int VEXO_HSS_Start(VEXO_HSS_MEM_BLOCK_DESC* paDesc, int NumBlocks, int Period_us, int Flags) {
  (void)Flags;
  SIM_LIB& L = SIMLIB_Get();
  // The connection is tested first, so -4 tells a connected caller specifically that background
  // access is off.
  if (!_M()) return -1;
  if (!L.Bma) return -4;  // sampling needs background memory access
  return L.Capture.HssStart(paDesc, NumBlocks, Period_us);
}

int VEXO_HSS_Stop(void) { return _M() ? SIMLIB_Get().Capture.HssStop() : -1; }

int VEXO_HSS_Read(void* pBuffer, uint32_t BufferSize) {
  if (!_M() || !pBuffer) return -1;
  return SIMLIB_Get().Capture.HssRead(pBuffer, BufferSize);
}

int VEXO_POWERTRACE_Control(uint32_t Cmd, void* pIn, void* pOut) {
  SIM_LIB& L = SIMLIB_Get();
  if (!L.Open) return -1;
  // The capability query needs just an open probe; every other power command also needs a
  // connected target.
  if (Cmd != VEXO_POWER_CMD_GET_CAPS && !_M()) return -1;
  return L.Capture.PowerControl(Cmd, pIn, pOut);
}

int VEXO_POWERTRACE_Read(void* paData, uint32_t NumItems) {
  // The buffer is treated as an array of 64-bit items, so NumItems counts those and not bytes.
  if (!paData) return -1;
  return SIMLIB_Get().Capture.PowerRead((uint64_t*)paData, NumItems);
}

// ---- QVT --------------------------------------------------------------------------------------------

int VEXO_QVTERMINAL_Control(uint32_t Cmd, void* p) {
  (void)p;
  SIM_LIB& L = SIMLIB_Get();
  // Stop is handled before the other conditions, so the terminal can be shut down after the
  // connection is gone or background access was switched off. Start needs both.
  if (Cmd == VEXO_QVT_CMD_STOP) return L.Capture.QvtStop();
  if (Cmd != VEXO_QVT_CMD_START || !_M() || !L.Bma) return -1;
  return L.Capture.QvtStart();
}

int VEXO_QVTERMINAL_Read(uint32_t BufferIndex, char* sBuffer, uint32_t BufferSize) {
  if (!_M() || !sBuffer) return -1;
  // As in VEXOARM_SWO_ReadStimulus, an empty transfer returns 0 without reaching the capture
  // streams, but only after the connection and the buffer were checked. VEXO_QVTERMINAL_Write
  // keeps the same order.
  if (BufferSize == 0) return 0;
  return SIMLIB_Get().Capture.QvtRead(BufferIndex, sBuffer, BufferSize);
}

int VEXO_QVTERMINAL_Write(uint32_t BufferIndex, const char* sBuffer, uint32_t BufferSize) {
  if (!_M() || !sBuffer) return -1;
  if (BufferSize == 0) return 0;
  return SIMLIB_Get().Capture.QvtWrite(BufferIndex, sBuffer, BufferSize);
}

