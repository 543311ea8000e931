// devbp.cpp: the device breakpoint list (user breakpoints on or disabled,
// hidden breakpoints of run control), mirrored into the probe while
// connected; the flash-download save and restore and the vector catch.
// Thread rule: device thread only (the list takes no lock).
#include <QMutexLocker>
#include <cstdio>
#include <cstring>
#include <string>

#include "device/device.h"
#include "device/probeapi.h"

namespace {

#define PROBE_CALL(expr)                             \
  [&] {                                              \
    QMutexLocker<QMutex> _probeLock(&ProbeApiMutex); \
    return PROBEAPI_Backend()->expr;                 \
  }()

U32 _KindWord(BP_TYPES type) {
  if (type == BP_TYPE_ANY) return 0xFFFFFFF0u;
  if (type == BP_TYPE_HARD) return 0xFFFFFF00u;
  return 0x000000F0u;
}

// The probe answers a refused breakpoint with no handle and no reason of
// its own: the line names the address and what was asked for.
std::string _RefusedText(U64 address, BP_TYPES type, bool clearing) {
  char text[160];
  const char* what = clearing               ? "the breakpoint already there could not be removed"
                     : type == BP_TYPE_HARD ? "the probe refused a hardware breakpoint (every unit may be taken)"
                     : type == BP_TYPE_ANY  ? "the probe refused the breakpoint"
                                            : "the probe refused a software breakpoint";
  snprintf(text, sizeof text, "SetBreakpoint: VEXO API call failed @ 0x%llX: %s", (unsigned long long)address, what);
  return text;
}

}  // namespace

// ---- List primitives ---------------------------------------------------------------

int CDevice::BpListGetInsertPos() const {
  for (int i = 0; i < DEVICE_BP_MAX; i++)
    if (!m_bps[i].InUse) return i;
  return -1;
}

int CDevice::BpListFind(U64 address) const {
  for (int i = 0; i < DEVICE_BP_MAX && m_bps[i].InUse; i++)
    if (m_bps[i].Addr == address) return i;
  return -1;
}

bool CDevice::BpListOccupied(int index) const {
  return index >= 0 && index < DEVICE_BP_MAX && m_bps[index].InUse;
}

BP CDevice::BpListGet(U64 address) const {
  const int i = BpListFind(address);
  return i >= 0 ? m_bps[i] : BP{};
}

int CDevice::BpListInsert(U64 address, BP_STATES state, BP_TYPES type) {
  int i = BpListFind(address);
  if (i < 0) {
    i = BpListGetInsertPos();
    if (i < 0) {
      LogErrorMsg("breakpoint list full.");
      return -1;
    }
    std::lock_guard<std::mutex> g(m_bpListMu);
    m_bps[i] = BP{};
    m_bpCount = std::min(m_bpCount + 1, (I32)DEVICE_BP_MAX);
  }
  std::lock_guard<std::mutex> g(m_bpListMu);
  m_bps[i].Addr = address;
  m_bps[i].State = state;
  m_bps[i].Type = type;
  m_bps[i].ImplType = 0;
  m_bps[i].InUse = 1;
  return i;
}

int CDevice::BpListRemove(int index) {
  if (!BpListOccupied(index)) return -1;
  std::lock_guard<std::mutex> g(m_bpListMu);
  for (int i = index; i < DEVICE_BP_MAX - 1; i++) m_bps[i] = m_bps[i + 1];
  m_bps[DEVICE_BP_MAX - 1] = BP{};
  if (m_bpCount > 0) m_bpCount--;
  return 0;
}

// ---- Set and clear ---------------------------------------------------------------------

U32 CDevice::GetProbeBPHandle(U64 address) { return (U32)PROBE_CALL(VxDebug_FindBP((U32)address)); }

int CDevice::SetBreakpoint(U64 address, BP_STATES state, BP_TYPES type) {
  if (state == BP_STATE_OFF) return ClearBreakpoint(address);
  const int existing = BpListFind(address);
  if (state == BP_STATE_ON_HIDDEN && existing >= 0) {
    if (m_bps[existing].State == BP_STATE_ON) return 0;
    if (m_bps[existing].State == BP_STATE_DISABLED) {
      for (U64& a : m_reenabledBPs)
        if (a == ~0ull) {
          a = address;
          break;
        }
      state = BP_STATE_ON;
    }
  }
  // A full list refuses the address before the probe hears of it.
  if (existing < 0 && BpListGetInsertPos() < 0) {
    LogErrorMsg("breakpoint list full.");
    return -1;
  }
  if (!IsConnected()) return BpListInsert(address, state, type) < 0 ? -1 : 0;
  bool removed = false;
  if (GetProbeBPHandle(address)) {
    if (state != BP_STATE_DISABLED && existing >= 0 && m_bps[existing].Type == (U32)type)
      return BpListInsert(address, state, type) < 0 ? -1 : 0;
    if (ClearBreakpoint(address) != 0) {
      LogErrorMsg(_RefusedText(address, type, true).c_str());
      return -1;
    }
    removed = true;
  }
  if (state == BP_STATE_ON || state == BP_STATE_ON_HIDDEN) {
    U32 kind = _KindWord(type);
    const DEVCORE_SERVICES& core = DEVCORE_Get();
    if (core.bpImplFlags) {
      const I32 f = core.bpImplFlags(address);
      if (f != -1) kind |= (U32)f;
    }
    if (PROBE_CALL(VxDebug_SetBPEx_64(address, kind)) == 0) {
      LogErrorMsg(_RefusedText(address, type, false).c_str());
      if (!removed) return -1;
      state = BP_STATE_DISABLED;
    }
  }
  return BpListInsert(address, state, type) < 0 ? -1 : 0;
}

int CDevice::SetBreakpoints(U32 count, const U64* addresses, BP_STATES state, BP_TYPES type) {
  if (!addresses) return 0;
  int n = 0;
  for (U32 i = 0; i < count; i++)
    if (SetBreakpoint(addresses[i], state, type) == 0) n++;
  return n;
}

int CDevice::SetBreakpoint(const BP& bp) {
  SetBreakpoint(bp.Addr, (BP_STATES)bp.State, (BP_TYPES)bp.Type);
  const int i = BpListFind(bp.Addr);
  if (i >= 0) {
    std::lock_guard<std::mutex> g(m_bpListMu);
    m_bps[i] = bp;
    m_bps[i].InUse = 1;
  }
  return 0;
}

int CDevice::ClearBreakpoint(U64 address) {
  if (IsConnected()) {
    const U32 h = GetProbeBPHandle(address);
    if (h && PROBE_CALL(VxDebug_ClrBPEx(h)) != 0) {
      LogWarnMsg("ClearBreakpoint: VEXO API call failed");
      return -1;
    }
  }
  const int i = BpListFind(address);
  if (i >= 0) BpListRemove(i);
  return 0;
}

int CDevice::ClearBreakpoints(U32 count, const U64* addresses) {
  if (!addresses) return 0;
  int n = 0;
  for (U32 i = 0; i < count; i++)
    if (ClearBreakpoint(addresses[i]) == 0) n++;
  return n;
}

int CDevice::ClearAllBreakpoints() {
  if (IsConnected() && PROBE_CALL(VxDebug_ClrBPEx(~0u)) != 0) {
    LogWarnMsg("ClearAllBreakpoints: VEXO API call failed");
    return -1;
  }
  std::lock_guard<std::mutex> g(m_bpListMu);
  m_bpCount = 0;
  for (BP& b : m_bps) b = BP{};
  return 0;
}

int CDevice::ClearAllBreakpoints(BP_STATES state) {
  bool failed = false;
  int i = 0;
  while (i < DEVICE_BP_MAX && m_bps[i].InUse) {
    if (m_bps[i].State == (U32)state) {
      if (ClearBreakpoint(m_bps[i].Addr) == 0) {
        i = 0;
        continue;
      }
      failed = true;
    }
    i++;
  }
  if (state == BP_STATE_ON_HIDDEN) {
    for (U64& a : m_reenabledBPs) {
      if (a == ~0ull) continue;
      const int k = BpListFind(a);
      if (k >= 0 && m_bps[k].State == BP_STATE_ON) SetBreakpoint(a, BP_STATE_DISABLED, (BP_TYPES)m_bps[k].Type);
    }
    for (U64& a : m_reenabledBPs) a = ~0ull;
  }
  return failed ? -1 : 0;
}

int CDevice::ResetBreakpoints() {
  std::lock_guard<std::mutex> g(m_bpListMu);
  for (BP& b : m_bps) b.HitCnt = 0;
  return 0;
}

bool CDevice::IsHiddenBPSet(U64 address) const {
  const int i = BpListFind(address);
  if (i < 0) return false;
  if (m_bps[i].State == BP_STATE_ON_HIDDEN) return true;
  if (m_bps[i].State != BP_STATE_ON) return false;
  for (U64 a : m_reenabledBPs) {
    if (a == ~0ull) break;
    if (a == address) return true;
  }
  return false;
}

int CDevice::SetSemihostingBP() {
  const U64 trap = GetConfig().SemihostingTrapAddr;
  if (trap == ~0ull) return 0;
  return SetBreakpoint(trap, BP_STATE_ON_HIDDEN, (BP_TYPES)DEVICE_GetSysVar(DSV_BREAKPOINT_TYPE));
}

// ---- Flash download ---------------------------------------------------------------------

int CDevice::ClearBreakpointsBeforeFlashDL() {
  m_flashSavedBPCnt = m_bpCount;
  if (m_flashSavedBPCnt > 0) {
    memcpy(m_flashSavedBPs, m_bps, sizeof(BP) * (size_t)m_flashSavedBPCnt);
    ClearAllBreakpoints();
    std::lock_guard<std::mutex> g(m_bpListMu);
    memcpy(m_bps, m_flashSavedBPs, sizeof(BP) * (size_t)m_flashSavedBPCnt);
    m_bpCount = m_flashSavedBPCnt;
  }
  return 0;
}

int CDevice::RestoreBreakpointsAfterFlashDL() {
  if (m_flashSavedBPCnt > 0) {
    BP saved[DEVICE_BP_MAX];
    const int n = m_flashSavedBPCnt;
    memcpy(saved, m_flashSavedBPs, sizeof(BP) * (size_t)n);
    for (int i = 0; i < n; i++)
      if (SetBreakpoint(saved[i].Addr, (BP_STATES)saved[i].State, (BP_TYPES)saved[i].Type) < 0)
        _Warn("Failed to restore breakpoint following flash download at address %llX",
              (unsigned long long)saved[i].Addr);
  }
  m_flashSavedBPCnt = 0;
  return 0;
}

int CDevice::UpdateBPImplTypes() {
  {
    std::lock_guard<std::mutex> g(m_bpListMu);
    for (int i = 0; i < m_bpCount; i++) m_bps[i].ImplType = BP_TYPE_HARD;
  }
  if (!IsConnected()) return 0;
  for (int i = 0; i < m_bpCount; i++) {
    const U32 h = GetProbeBPHandle(m_bps[i].Addr);
    if (!h) continue;
    VEXO_BP_INFO info;
    memset(&info, 0, sizeof info);
    info.SizeOfStruct = sizeof info;
    info.Handle = h;
    PROBE_CALL(VxDebug_GetBPInfoEx(-1, &info));
    const U32 f = info.ImpFlags;
    std::lock_guard<std::mutex> g(m_bpListMu);
    m_bps[i].ImplType = (f & 0x10)  ? BP_TYPE_FLASH
                        : (f & 0x2) ? BP_TYPE_RAM
                        : (f & 0x1) ? BP_TYPE_HARD
                        : (f & 0x4) ? BP_TYPE_PENDING
                                    : BP_TYPE_HARD;
  }
  return 0;
}

int CDevice::WriteVectorCatch(U32 mask) {
  // Without a target there is nothing to write (a project load sets the
  // mask); every reset of a session writes the breakpoint window's mask.
  if (!IsConnected()) return 0;
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  if (!core.setVectorCatch || core.setVectorCatch(mask) != 0) {
    LogWarnMsg("SetVectorCatch: CORE API call failed");
    return -1;
  }
  return 0;
}

int CDevice::ScheduleSetBreakpoint(U64 address, BP_STATES state, BP_TYPES type) {
  DEVICE_JOB job{};
  job.JobType = JT_SET_BP;
  job.Param0 = address;
  job.Param1 = state;
  job.Param2 = type;
  return ScheduleJob(&job, GetDefaultJobPrio(JT_SET_BP));
}

// ---- The lists as the GUI reads them ----------------------------------------------------

void CDevice::CopyBreakpointList(BP* out) const {
  std::lock_guard<std::mutex> g(m_bpListMu);
  memcpy(out, m_bps, sizeof m_bps);
}

bool CDevice::SetBreakpointEvalCond(U64 address, U8 on) {
  std::lock_guard<std::mutex> g(m_bpListMu);
  for (int i = 0; i < DEVICE_BP_MAX && m_bps[i].InUse; i++)
    if (m_bps[i].Addr == address) {
      m_bps[i].EvalCond = on;
      return true;
    }
  return false;
}
