// probeapi.h: the probe backend table, the active backend and the PROBEAPI_
// functions, each of which makes one backend call under ProbeApiMutex.
// Thread rule: any thread; every backend call holds ProbeApiMutex (never
// held across a wait; taken after the device's job and queue mutexes).
#pragma once

#include <QMutex>
#include <atomic>

#include "device/vexo_api.h"
#include "foundation/types.h"

// One function pointer per probe operation, in the order of probeops.h.
struct PROBE_BACKEND {
#define PROBE_OP(kind, Name, Entry, Ret, Params, Args) Ret(*VxDebug_##Name) Params;
#include "device/probeops.h"
#undef PROBE_OP
};

enum { PROBE_BACKEND_OP_COUNT = sizeof(PROBE_BACKEND) / sizeof(void*) };

extern const PROBE_BACKEND VexoProbeBackend;
// The backend in use; the main window sets it at start-up and when the host
// interface changes.
extern std::atomic<const PROBE_BACKEND*> ActiveProbeBackend;
extern QMutex ProbeApiMutex;

/* Services the access layer needs from above; a null slot means "none". */
struct PROBEAPI_SERVICES {
  const PROBE_BACKEND* gdbBackend;           // null: no GDB backend exists
  int (*gdbFeatureValue)(const char* name);  // null: the server announced no features (-1 absent)
};
void PROBEAPI_SetServices(const PROBEAPI_SERVICES* services);

// The active backend; never null (the Vexo backend until one is chosen).
const PROBE_BACKEND* PROBEAPI_Backend();

int PROBEAPI_ClrDataEvent(U32 handle);
int PROBEAPI_CP15_ReadEx(U8 a, U8 b, U8 c, U8 d, U32* value);
int PROBEAPI_CP15_WriteEx(U8 a, U8 b, U8 c, U8 d, U32 value);
int PROBEAPI_DEVICE_GetIndex(const char* deviceName);
// Loader n of the flash bank at bankAddr of a device (from 0), null past the
// last; the text is the library's own, valid while the library stays loaded.
const char* PROBEAPI_DEVICE_GetLoaderName(int deviceIndex, U32 bankAddr, int n);
int PROBEAPI_GetDebugInfo(U32 index, U32* value);
void PROBEAPI_GoEx();
U8 PROBEAPI_Halt();
U8 PROBEAPI_IsConnected();
U8 PROBEAPI_IsHalted();
int PROBEAPI_POWERTRACE_Control(U32 cmd, void* in, void* out);
int PROBEAPI_ExtFunc37(U32 a, void* p, U32 b);
U32 PROBEAPI_ReadICEReg(U32 reg);
int PROBEAPI_ReadMemZonedEx(U32 addr, U32 count, void* data, U32 width, const char* zone);
int PROBEAPI_ReadMemZonedEx_64(U64 addr, U32 count, void* data, U32 width, const char* zone);
U32 PROBEAPI_ReadReg(U32 index);
int PROBEAPI_ReadRegs(const U32* indexes, U32* values, U8* status, U32 count);
int PROBEAPI_ReadRegs_64(const U32* indexes, U64* values, U8* status, U32 count);
int PROBEAPI_ReadSystemReg(U32 id, U64* value);
void PROBEAPI_SetSpeed(U32 kHz);
int PROBEAPI_STRACE_Control(U32 cmd, void* data);
int PROBEAPI_STRACE_Start();
int PROBEAPI_STRACE_Stop();
int PROBEAPI_SWO_Control(U32 ignored, void* data);
int PROBEAPI_SWO_DisableTarget(U32 portMask);
int PROBEAPI_ExtFunc38(U32 a, void* p, U32 b);
void PROBEAPI_WriteICEReg(U32 reg, U32 value, U32 allowDelay);
int PROBEAPI_WriteRegs(const U32* indexes, const U32* values, U8* status, U32 count);
int PROBEAPI_WriteRegs_64(const U32* indexes, const U64* values, U8* status, U32 count);
int PROBEAPI_WriteSystemReg(U32 id, U64 value);
int PROBEAPI_WriteVectorCatch(U32 mask);

// True only while the GDB backend is active and its server announced the
// feature "VexoGdbServer" with the value 1. Takes no lock.
bool PROBEAPI_IsVexoGdbServer();
