// runcmds.cpp: the run-control commands: steps by source line or by
// instruction, a new PC, run to, reads into the instruction cache.
#include "state/runcmds.h"

#include <QMutexLocker>
#include <QSet>
#include <atomic>

#include "commands/cmdrun.h"
#include "core/coremodule.h"
#include "core/instcache.h"
#include "device/devevt.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/cmdids.h"
#include "foundation/text/numparse.h"
#include "proginfo/proginfo.h"
#include "state/cmdframe.h"

namespace {


// Ranges Debug.ReadIntoInstCache has asked for, so that the same range is
// read once.
QSet<QPair<U64, U64>> _instCacheReads;

// A source location or an address text; -1 when it names neither. A run
// to a function stops where a breakpoint on it would, past its prologue;
// a new PC goes to the very address named.
U64 _ResolveLocation(const QString& text, bool run = false) {
  QMutexLocker lock(&ProgramInfoMutex);
  I32 kind = -1;
  const CAddrRange range = ELF_ResolveLocationText(text, &kind);
  if (kind < 0) return ~0ull;
  return run ? ELF_GetNamedFuncBreakAddr(text, range.start) : range.start;
}

// The one location argument of a command that needs a connection; false with
// the error recorded when the argument names no location.
bool _LocationArg(I32 cmd, U64* addr, bool run = false) {
  QString text;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_SingleArg(cmd, &text) || !CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_CONNECTION))
    return false;
  *addr = _ResolveLocation(text, run);
  if (*addr != ~0ull) return true;
  CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, text);
  return false;
}

// Writes the PC: a register write job while connected, posted through the
// target-data cache, so that the next read of the PC shows the new value.
void _WritePC(I32 cmd, U64 value) {
  U32 index = (U32)Core::GetPCIndex();
  if (!GetDevice()->IsConnected()) return;
  if (CDeviceDataManager::Instance()->WriteRegs(1, &index, &value) < 0)
    CMDFRAME_Error(cmd, MSG_SCHEDULING_FAILED);
}

const CMDCODE_SERVICES _noCodeServices = {nullptr, nullptr, nullptr};
std::atomic<const CMDCODE_SERVICES*> _code{&_noCodeServices};

// A step is source-level when the source window is the active code window
// and the PC it starts from has a source line. A register write posted
// before the step (a PC just set) is done first: the device's PC is the one
// before the write until then, which happens while the device is still busy
// with a connect's start-up.
bool _SourceStep() {
  const CMDCODE_SERVICES* s = CMDCODE_GetServices();
  if (!s->stepSource || !s->sourceWindowActive || !s->sourceWindowActive()) return false;
  CDevice* d = GetDevice();
  for (int n = 0; n < DEVICE_RING_SIZE * DEVICE_RINGS; n++)
    if (d->WaitForJobCompletionOrTO(JT_WRITE_REGS, false, 5000) <= 1) break;
  const U64 pc = d->GetCurrentPC();
  if (pc == ~0ull) return false;
  QMutexLocker lock(&ProgramInfoMutex);
  return ELF_HasSrcLocAtAddr(pc);
}

void _Step(I32 cmd, int step) {
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_GuardStep(cmd)) return;
  const CMDCODE_SERVICES* s = CMDCODE_GetServices();
  if (_SourceStep()) {
    s->stepSource(step);
    return;
  }
  if (s->stepInstruction) {
    s->stepInstruction(step);
    return;
  }
  DEVEVT_NotifyAboutToStep();
  CMDFRAME_Post(cmd, step == CMDCODE_STEP_INTO ? JT_STEP_INST : JT_STEP_OVER);
}

}  // namespace

void CMDCODE_SetServices(const CMDCODE_SERVICES* services) { _code.store(services ? services : &_noCodeServices); }
const CMDCODE_SERVICES* CMDCODE_GetServices() { return _code.load(); }

void STATE_StepInto() { _Step(CMD_DEBUG_STEP_INTO, CMDCODE_STEP_INTO); }

void STATE_StepOver() { _Step(CMD_DEBUG_STEP_OVER, CMDCODE_STEP_OVER); }

void STATE_StepOut() {
  const I32 cmd = CMD_DEBUG_STEP_OUT;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_CONNECTION | CMDFRAME_NEEDS_HALT)) return;
  if (_SourceStep()) {
    CMDCODE_GetServices()->stepSource(CMDCODE_STEP_OUT);
    return;
  }
  DEVEVT_NotifyAboutToStep();
  CMDFRAME_Post(cmd, JT_STEP_OUT);
}

void STATE_SetNextPC() {
  const I32 cmd = CMD_DEBUG_SET_NEXT_PC;
  QString text;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_SingleArg(cmd, &text) || !CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_CONNECTION))
    return;
  bool ok = false;
  const U64 value = (U64)STR_ParseInteger(text, 16, &ok);
  if (!ok) {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, text);
    return;
  }
  _WritePC(cmd, value);
}

void STATE_SetNextStatement() {
  const I32 cmd = CMD_DEBUG_SET_NEXT_STATEMENT;
  U64 addr = 0;
  if (_LocationArg(cmd, &addr)) _WritePC(cmd, addr);
}

void STATE_RunTo() {
  const I32 cmd = CMD_DEBUG_RUN_TO;
  U64 addr = 0;
  if (_LocationArg(cmd, &addr, true)) CMDFRAME_Post(cmd, JT_RUN_TO, addr, ~0ull);
}

void STATE_ReadIntoInstCache() {
  const I32 cmd = CMD_DEBUG_READ_INTO_INST_CACHE;
  QStringList args;
  if (!CMDFRAME_Args(cmd, &args)) return;
  bool okAddr = false, okSize = false;
  const U64 addr = args[0].trimmed().toULongLong(&okAddr, 0);
  const U64 size = args[1].trimmed().toULongLong(&okSize, 0);
  if (!okAddr || !okSize) {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, okAddr ? args[1] : args[0]);
    return;
  }
  const QPair<U64, U64> range(addr, size);
  if (_instCacheReads.contains(range) || INSTCACHE_FindPendingRead(addr, size) >= 0) return;
  _instCacheReads.insert(range);
  if (GetDevice()->IsConnected()) GetDevice()->ReadIntoTraceCache(addr, size);
  INSTCACHE_RequestRead(addr, size, 0);
}
