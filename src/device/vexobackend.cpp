// vexobackend.cpp: VexoProbeBackend, the probe backend whose entries call
// the probe library entry point of the same name through the binding.
// The caller holds ProbeApiMutex; nothing here locks, retries or translates.
#include <cstring>

#include "device/probeapi.h"
#include "device/probelib.h"
#include "foundation/os/invariants.h"

namespace {

enum { EXT_BMA_CAPABILITY = 10, EXT_GET_ENDIAN = 12, EXT_WEB_SERVER_INFO = 33, EXT_FUNC_37 = 37, EXT_FUNC_38 = 38 };

// Extension functions are looked up on every call: the library may add them
// per connected probe.
void* _Ext(int index) { return VexoLib::VEXO_GetpFunc(index); }

#define PROBE_OP_R(Name, Entry, Ret, Params, Args) \
  Ret VxDebug_##Name Params {                      \
    ZELTA_ASSERT_LOCKED(ProbeApiMutex);            \
    return (Ret)VexoLib::Entry Args;               \
  }
#define PROBE_OP_V(Name, Entry, Ret, Params, Args) \
  void VxDebug_##Name Params {                     \
    ZELTA_ASSERT_LOCKED(ProbeApiMutex);            \
    VexoLib::Entry Args;                           \
  }
#define PROBE_OP_B(Name, Entry, Ret, Params, Args) \
  I8 VxDebug_##Name Params {                       \
    ZELTA_ASSERT_LOCKED(ProbeApiMutex);            \
    return (I8)(VexoLib::Entry Args & 0xFF);       \
  }
#define PROBE_OP_X(Name, Entry, Ret, Params, Args)
#define PROBE_OP(kind, ...) PROBE_OP_##kind(__VA_ARGS__)
#include "device/probeops.h"
#undef PROBE_OP

int VxDebug_GetBMACapability() {
  auto fn = reinterpret_cast<int (*)()>(_Ext(EXT_BMA_CAPABILITY));
  return fn ? fn() : -1;
}
int VxDebug_GetWebServerInfo(void* record) {
  if (!record) return -1;
  auto fn = reinterpret_cast<int (*)(void*)>(_Ext(EXT_WEB_SERVER_INFO));
  return fn ? fn(record) : -1;
}
int VxDebug_GetEndian() {
  auto fn = reinterpret_cast<int (*)()>(_Ext(EXT_GET_ENDIAN));
  return fn ? fn() : -1;
}
int VxDebug_ExtFunc37(U32 a, void* p, U32 b) {
  auto fn = reinterpret_cast<int (*)(U32, void*, U32)>(_Ext(EXT_FUNC_37));
  return fn ? fn(a, p, b) : -1;
}
int VxDebug_ExtFunc38(U32 a, void* p, U32 b) {
  auto fn = reinterpret_cast<int (*)(U32, void*, U32)>(_Ext(EXT_FUNC_38));
  return fn ? fn(a, p, b) : -1;
}
U16 VxDebug_GetSpeed() { return (U16)(VexoLib::VEXO_GetSpeed() & 0xFFFF); }
int VxDebug_GetMaxTraceReadCnt() { return 200000; }

}  // namespace

const PROBE_BACKEND VexoProbeBackend = {
#define PROBE_OP(kind, Name, Entry, Ret, Params, Args) &VxDebug_##Name,
#include "device/probeops.h"
#undef PROBE_OP
};
