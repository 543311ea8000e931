// probeapi.cpp: the active backend pointer, ProbeApiMutex and the PROBEAPI_
// access functions.
#include "device/probeapi.h"

#include <QMutexLocker>

// Routes probe operations to whichever backend is active, holding ProbeApiMutex for the length of
// each call. A PROBEAPI_ wrapper takes the mutex, asks PROBEAPI_Backend for the table and calls
// one slot, so a caller that waited for the lock uses the backend active when its turn comes. The
// GDB server query stands apart: it reads the installed services and the active pointer without
// the mutex.
std::atomic<const PROBE_BACKEND*> ActiveProbeBackend{&VexoProbeBackend};
QMutex ProbeApiMutex;

namespace {
PROBEAPI_SERVICES _services{};
std::atomic<bool> _servicesSet{false};
}  // namespace

void PROBEAPI_SetServices(const PROBEAPI_SERVICES* services) {
  // The table is filled before the flag goes up, so a reader that sees the first installation's
  // flag also sees its pointers. Null empties the table and lowers the flag.
  _services = services ? *services : PROBEAPI_SERVICES{};
  _servicesSet.store(services != nullptr);
}

const PROBE_BACKEND* PROBEAPI_Backend() {
  // Loaded once, so the null test and the returned pointer agree even if another thread switches
  // backends in between.
  const PROBE_BACKEND* b = ActiveProbeBackend.load();
  return b ? b : &VexoProbeBackend;
}

// Expands to two statements, so it must be the whole body of a function. The result is computed
// before the locker is destroyed. QMutex is not recursive: calling a wrapper with ProbeApiMutex
// already held deadlocks.
#define PROBEAPI_CALL(Name, ...)              \
  QMutexLocker<QMutex> locker(&ProbeApiMutex); \
  return PROBEAPI_Backend()->VxDebug_##Name(__VA_ARGS__)

int PROBEAPI_ClrDataEvent(U32 handle) { PROBEAPI_CALL(ClrDataEvent, handle); }
int PROBEAPI_CP15_ReadEx(U8 a, U8 b, U8 c, U8 d, U32* value) { PROBEAPI_CALL(CP15_ReadEx, a, b, c, d, value); }
int PROBEAPI_CP15_WriteEx(U8 a, U8 b, U8 c, U8 d, U32 value) { PROBEAPI_CALL(CP15_WriteEx, a, b, c, d, value); }
int PROBEAPI_DEVICE_GetIndex(const char* deviceName) { PROBEAPI_CALL(DEVICE_GetIndex, deviceName); }
const char* PROBEAPI_DEVICE_GetLoaderName(int deviceIndex, U32 bankAddr, int n) {
  PROBEAPI_CALL(DEVICE_GetLoaderName, deviceIndex, bankAddr, n);
}
int PROBEAPI_GetDebugInfo(U32 index, U32* value) { PROBEAPI_CALL(GetDebugInfo, index, value); }
void PROBEAPI_GoEx() { PROBEAPI_CALL(GoEx, 0xFFFFFFFFu, 1u); }
U8 PROBEAPI_Halt() { PROBEAPI_CALL(Halt); }
U8 PROBEAPI_IsConnected() { PROBEAPI_CALL(IsConnected); }
U8 PROBEAPI_IsHalted() { PROBEAPI_CALL(IsHalted); }
int PROBEAPI_POWERTRACE_Control(U32 cmd, void* in, void* out) { PROBEAPI_CALL(POWERTRACE_Control, cmd, in, out); }
int PROBEAPI_ExtFunc37(U32 a, void* p, U32 b) { PROBEAPI_CALL(ExtFunc37, a, p, b); }
U32 PROBEAPI_ReadICEReg(U32 reg) { PROBEAPI_CALL(ReadICEReg, reg); }
// The address is 32 bits wide: 0x100000010 passed here would be narrowed to 0x10. Wider addresses
// need the _64 form.
int PROBEAPI_ReadMemZonedEx(U32 addr, U32 count, void* data, U32 width, const char* zone) {
  PROBEAPI_CALL(ReadMemZonedEx, addr, count, data, width, zone);
}
int PROBEAPI_ReadMemZonedEx_64(U64 addr, U32 count, void* data, U32 width, const char* zone) {
  PROBEAPI_CALL(ReadMemZonedEx_64, addr, count, data, width, zone);
}
U32 PROBEAPI_ReadReg(U32 index) { PROBEAPI_CALL(ReadReg, index); }
// One lock covers the whole batch, so no other wrapper's call can fall between two registers of
// it.
int PROBEAPI_ReadRegs(const U32* indexes, U32* values, U8* status, U32 count) {
  PROBEAPI_CALL(ReadRegs, indexes, values, status, count);
}
int PROBEAPI_ReadRegs_64(const U32* indexes, U64* values, U8* status, U32 count) {
  PROBEAPI_CALL(ReadRegs_64, indexes, values, status, count);
}
int PROBEAPI_ReadSystemReg(U32 id, U64* value) { PROBEAPI_CALL(ReadSystemReg, id, value); }
void PROBEAPI_SetSpeed(U32 kHz) { PROBEAPI_CALL(SetSpeed, kHz); }
int PROBEAPI_STRACE_Control(U32 cmd, void* data) { PROBEAPI_CALL(STRACE_Control, cmd, data); }
int PROBEAPI_STRACE_Start() { PROBEAPI_CALL(STRACE_Start); }
int PROBEAPI_STRACE_Stop() { PROBEAPI_CALL(STRACE_Stop); }
// The caller's first argument is dropped and the backend gets 2 whatever was passed.
int PROBEAPI_SWO_Control(U32, void* data) { PROBEAPI_CALL(SWO_Control, 2u, data); }
int PROBEAPI_SWO_DisableTarget(U32 portMask) { PROBEAPI_CALL(SWO_DisableTarget, portMask); }
int PROBEAPI_ExtFunc38(U32 a, void* p, U32 b) { PROBEAPI_CALL(ExtFunc38, a, p, b); }
void PROBEAPI_WriteICEReg(U32 reg, U32 value, U32 allowDelay) { PROBEAPI_CALL(WriteICEReg, reg, value, allowDelay); }
int PROBEAPI_WriteRegs(const U32* indexes, const U32* values, U8* status, U32 count) {
  PROBEAPI_CALL(WriteRegs, indexes, values, status, count);
}
int PROBEAPI_WriteRegs_64(const U32* indexes, const U64* values, U8* status, U32 count) {
  PROBEAPI_CALL(WriteRegs_64, indexes, values, status, count);
}
int PROBEAPI_WriteSystemReg(U32 id, U64 value) { PROBEAPI_CALL(WriteSystemReg, id, value); }
int PROBEAPI_WriteVectorCatch(U32 mask) { PROBEAPI_CALL(WriteVectorCatch, mask); }

bool PROBEAPI_IsVexoGdbServer() {
  // Rejecting a null gdbBackend here also keeps it from matching a null active pointer in the next
  // test.
  if (!_servicesSet.load() || !_services.gdbBackend) return false;
  if (ActiveProbeBackend.load() != _services.gdbBackend) return false;
  return _services.gdbFeatureValue && _services.gdbFeatureValue("VexoGdbServer") == 1;
}
