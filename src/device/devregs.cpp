// devregs.cpp: core and system registers of the halted target, read and
// written through the core support's register entries, and the cached
// execution state (PC, SP, return address, source line and function).
// Thread rule: device thread; the register reads are also called by the
// target-data cache on its thread (each a plain call into the plug-in).
#include <QMutexLocker>
#include <QString>
#include <algorithm>
#include <cstring>

#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/log.h"
#include "proginfo/proginfo.h"

namespace {

#define PROBE_CALL(expr)                             \
  [&] {                                              \
    QMutexLocker<QMutex> _probeLock(&ProbeApiMutex); \
    return PROBEAPI_Backend()->expr;                 \
  }()

const char* const INVALID_INDEX_TEXT = "Attemping to read invalid Vexo register index 0xFFFFFFFF";

U64 _AlignPC(U64 v) {
  if (v == ~0ull) return v;
  const U64 a = DEVCORE_InstAlign();
  return v - v % a;
}

bool _IsPcIndex(U32 index) {
  const DEVCORE_SERVICES& c = DEVCORE_Get();
  const I32 pc = c.pcProbeIndex ? c.pcProbeIndex() : -1;
  return pc >= 0 && (U32)pc == index;
}

}  // namespace

int CDevice::ReadRegs(U32 count, U32* indices, U64* values, U8* statuses) {
  if (!count || !indices || !values) return -1;
  if (!IsConnected()) {
    LogDebugMsg("ReadRegs: not connected");
    return -1;
  }
  for (U32 i = 0; i < count; i++)
    if (indices[i] == ~0u) {
      LogWarnMsg("ReadRegs: Invalid register index");
      return -1;
    }
  const I8 h = PROBE_CALL(VxDebug_IsHalted());
  if (h < 0) {
    LogWarnMsg("ReadRegs: invalid halt status");
    return -1;
  }
  if (h != 1) {
    LogDebugMsg("ReadRegs: not halted");
    return -1;
  }
  if (statuses) memset(statuses, 0xFF, count);
  memset(values, 0, (size_t)count * 8);
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  if (!core.readRegs || core.readRegs(count, indices, count * 8, values, statuses) != 0) {
    LogWarnMsg("ReadRegs: VEXO API call failed");
    return -1;
  }
  for (U32 i = 0; i < count; i++) {
    if (statuses && statuses[i] != 0) {
      statuses[i] = 1;
      values[i] = ~0ull;
      continue;
    }
    if (_IsPcIndex(indices[i])) values[i] = _AlignPC(values[i]);
  }
  return 0;
}

int CDevice::ReadReg(U32 index, U64* value) {
  if (!value) return -1;
  *value = 0;
  if (!IsConnected()) {
    LogDebugMsg("ReadReg: not connected");
    return -1;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("ReadReg: not halted");
    return -1;
  }
  if (index == ~0u) {
    LogDebugMsg("ReadReg: invalid register index: -1");
    return -1;
  }
  U64 v = 0;
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  if (!core.readRegs || core.readRegs(1, &index, 8, &v, nullptr) != 0) {
    LogWarnMsg("ReadReg: VEXO API call failed");
    return -1;
  }
  if (_IsPcIndex(index)) v = _AlignPC(v);
  *value = v;
  return 0;
}

int CDevice::ReadRegSimple(U32 index, U64* value) {
  if (index == ~0u) {
    LOG_GuiWarning(QString::fromLatin1(INVALID_INDEX_TEXT));
    return -1;
  }
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  if (!core.readRegs) return -1;
  return core.readRegs(1, &index, 8, value, nullptr);
}

int CDevice::_ReadOneReg(U32 index, U64* value) {
  if (index == ~0u) {
    LOG_GuiWarning(QString::fromLatin1(INVALID_INDEX_TEXT));
    return -1;
  }
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  if (!core.readRegs) return -1;
  return core.readRegs(1, &index, 8, value, nullptr) == 0 ? 0 : -1;
}

int CDevice::WriteRegs(U32 count, U32* indices, U64* values) {
  if (!IsConnected()) {
    LogDebugMsg("WriteRegs: Not connected");
    return -1;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("WriteRegs: Not halted");
    return -1;
  }
  if (!count || !indices || !values) return -1;
  for (U32 i = 0; i < count; i++)
    if (indices[i] == ~0u) {
      LogWarnMsg("WriteRegs: Invalid register index");
      return -1;
    }
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  if (!core.writeRegs || core.writeRegs(count, indices, count * 8, values, nullptr) != 0) {
    LogWarnMsg("WriteRegs: VEXO API call failed");
    return -1;
  }
  return 0;
}

int CDevice::ReadSysReg(const char* name, U64* value) {
  if (!value) return -1;
  *value = 0;
  if (!name) {
    LogWarnMsg("ReadSysReg: invalid register identifier");
    return -1;
  }
  if (!IsConnected()) {
    LogDebugMsg("ReadSysReg: not connected");
    return -1;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("ReadSysReg: not halted");
    return -1;
  }
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  if (!core.readSysReg) return 0;
  U64 v = 0;
  if (core.readSysReg(name, 8, &v) != 0) {
    LogWarnMsg("ReadSysReg: VEXO API call failed");
    *value = ~0ull;
    return -1;
  }
  *value = v;
  return 0;
}

int CDevice::WriteSysReg(const char* name, U64 value) {
  if (!name) return -1;
  if (!IsConnected()) {
    LogDebugMsg("WriteSysReg: not connected");
    return -1;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("WriteSysReg: not halted");
    return -1;
  }
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  if (!core.writeSysReg) return 0;
  if (core.writeSysReg(name, 8, &value) != 0) {
    LogWarnMsg("WriteSysReg: VEXO API call failed");
    return -1;
  }
  return 0;
}

void CDevice::_SetExecLocation(U64 pc) {
  I32 file = 0, line = 0;
  U64 fstart = ~0ull, fend = ~0ull, func = 0;
  if (pc != ~0ull || m_pcStatus.load() == 0) {
    QMutexLocker<CRecursiveMutex> lock(&ProgramInfoMutex);
    if (ProgramInfoReady) {
      if (ELF_HasSrcLocAtAddr(pc)) {
        const CSrcLoc loc = ELF_GetSrcLocAtAddr(pc);
        file = (I32)loc.fileNo;
        line = (I32)loc.line;
      }
      const ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(pc);
      if (f) {
        const CAddrRange r = ELF_GetSymAddrRange(f);
        func = (U64)f;
        fstart = r.start;
        fend = r.start + r.size < r.start ? ~0ull : r.start + r.size;
      }
    }
  }
  m_execSrcFile.store(file);
  m_execSrcLine.store(line);
  m_execFunc.store(func);
  m_execFuncStart.store(fstart);
  m_execFuncEnd.store(fend);
}

int CDevice::SetExecState(U64* pc, U8* pcStatus, U64* sp, U8* spStatus) {
  // The register reads are silenced through a counter of their own, so the
  // user's log setting is left as it was.
  m_logSilence.fetch_add(1);
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  if (pcStatus && *pcStatus == 1 && m_halted.load()) {
    const I32 idx = core.pcProbeIndex ? core.pcProbeIndex() : -1;
    U64 v = 0;
    const bool ok = _ReadOneReg((U32)idx, &v) == 0;
    if (ok && pc) *pc = v;
    *pcStatus = ok ? 0 : 1;
  }
  if (spStatus && *spStatus == 1 && m_halted.load()) {
    const I32 idx = core.spProbeIndex ? core.spProbeIndex() : -1;
    U64 v = 0;
    const bool ok = _ReadOneReg((U32)idx, &v) == 0;
    if (ok && sp) *sp = v;
    *spStatus = ok ? 0 : 1;
  }
  m_logSilence.fetch_sub(1);
  const U64 p = pc ? *pc : 0;
  const U8 ps = pcStatus ? *pcStatus : 3;
  m_pc.store(p);
  m_pcStatus.store(ps);
  m_lastPC.store(p);
  m_lastPCStatus.store(ps);
  m_sp.store(sp ? *sp : 0);
  m_spStatus.store(spStatus ? *spStatus : 3);
  _SetExecLocation(p);
  return 0;
}

void CDevice::RefreshExecState() {
  U64 pc = 0, sp = 0;
  U8 ps = 1, ss = 1;
  SetExecState(&pc, &ps, &sp, &ss);
}

U64 CDevice::GetLastKnownPC() const {
  if (m_pcStatus.load() == 0) return m_pc.load();
  if (m_lastPCStatus.load() == 0) return m_lastPC.load();
  return ~0ull;
}

int CDevice::ScheduleReadRegs(U32 count) {
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  U32 mapCount = 0;
  const U32* map = core.regIndexMap ? core.regIndexMap(&mapCount) : nullptr;
  if (!count || !map) return -1;
  return ScheduleReadRegs(std::min(count, mapCount), map);
}

int CDevice::ScheduleReadRegs(U32 count, const U32* map) {
  if (!count || !map) return -1;
  DEVICE_JOB job{};
  job.JobType = JT_READ_REGS;
  job.Param0 = count;
  if (AllocJobParam(&job, 0, count * 4) < 0 || AllocJobParam(&job, 1, count * 8) < 0 ||
      AllocJobParam(&job, 2, count) < 0) {
    JOB_FreeDynParams(&job);
    return -1;
  }
  memcpy(job.DynParam0, map, count * 4);
  memset(job.DynParam2, 1, count);
  return ScheduleJob(&job, GetDefaultJobPrio(JT_READ_REGS));
}

int CDevice::ScheduleWriteRegs(U32 count, const U32* indices, const U64* values) {
  DEVICE_JOB job{};
  job.JobType = JT_WRITE_REGS;
  job.Param0 = count;
  if (indices && count) {
    if (AllocJobParam(&job, 0, count * 4) < 0) return -1;
    memcpy(job.DynParam0, indices, count * 4);
  }
  if (values && count) {
    if (AllocJobParam(&job, 1, count * 8) < 0) {
      JOB_FreeDynParams(&job);
      return -1;
    }
    memcpy(job.DynParam1, values, count * 8);
  }
  return ScheduleJob(&job, GetDefaultJobPrio(JT_WRITE_REGS));
}
