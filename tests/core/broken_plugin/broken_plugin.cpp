// broken_plugin.cpp - a core support plug-in built to misbehave, one way at
// a time, so that the host's load sequence and static-information checks
// can be tripped one by one. The test selects the fault with
// BROKEN_SetFault before the host loads the library (it holds its own
// handle, so the library and its state stay in memory between loads).
// Built without CORE_PLUGIN_GetName when BROKEN_NO_NAME is defined.
#include "core_plugin_api.h"

#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int g_fault = 0;
int g_initCalls = 0;
int g_deinitCalls = 0;

CP_I32 Init(const CORE_PLUGIN_CONFIG*) {
  g_initCalls++;
  return g_fault == 103 ? 7 : 0;
}

CP_I32 Deinit() {
  g_deinitCalls++;
  return g_fault == 107 ? 5 : 0;
}

CP_I32 Reconfigure(const CORE_PLUGIN_CONFIG*) { return 0; }

CP_I32 GetStaticCoreInfo(CORE_STATIC_INFO* s, CP_U32 size) {
  if (g_fault == 104) return -3;
  if (!s || size < sizeof *s) return -1;
  memset(s, 0xEE, sizeof *s);   // reserved words must be cleared by the host
  s->DefAddrSize = 4;
  s->AddrSize = 4;
  s->NumRegs = 17;
  s->RegSize = 4;
  s->PCSize = 4;
  s->SPSize = 4;
  s->InstAlign = 2;
  s->MinInstLen = 2;
  s->MaxInstLen = 4;
  s->MaxMnemonicLen = 8;
  s->MaxProbeRegIndex = 16;
  s->MaxUnwindRegIndex = 15;
  s->RegSetSize = 4;
  s->SPIndex = 13;
  s->LRIndex = 14;
  s->PCIndex = 15;
  switch (g_fault) {   // 1..13: one static-information rule each, in check order
    case 1: s->MinInstLen = 0; break;
    case 2: s->MinInstLen = 2; s->MaxInstLen = 0; break;
    case 3: s->MaxMnemonicLen = 0; break;
    case 4: s->InstAlign = 0; break;
    case 5: s->NumRegs = 0; break;
    case 6: s->RegSize = 0; break;
    case 7: s->RegSize = 16; break;
    case 8: s->SPSize = 16; break;
    case 9: s->PCSize = 16; break;
    case 10: s->SPIndex = 17; break;
    case 11: s->LRIndex = 40; break;
    case 12: s->PCIndex = 17; break;
    case 13: s->MaxUnwindRegIndex = 17; break;
    case 14: s->MinInstLen = 0; s->NumRegs = 0; break;   // two faults: the first rule reports
    default: break;
  }
  return 0;
}

}  // namespace

EXPORT void BROKEN_SetFault(int fault) {
  g_fault = fault;
  g_initCalls = 0;
  g_deinitCalls = 0;
}
EXPORT int BROKEN_InitCalls() { return g_initCalls; }
EXPORT int BROKEN_DeinitCalls() { return g_deinitCalls; }

EXPORT CP_I32 CORE_PLUGIN_GetAPI(CORE_PLUGIN_API* api, CP_U32 size, CP_U32) {
  if (!api || size < CORE_PLUGIN_API_SIZE) return -1;
  memset(api, 0, CORE_PLUGIN_API_SIZE);
  api->Init = g_fault == 102 ? nullptr : Init;
  api->Deinit = g_fault == 106 ? nullptr : Deinit;
  api->Reconfigure = Reconfigure;
  api->GetStaticCoreInfo = g_fault == 105 ? nullptr : GetStaticCoreInfo;
  return g_fault == 100 ? 1 : 0;
}

EXPORT CP_I32 CORE_PLUGIN_SetAPI(const CORE_HOST_API* api, CP_U32 size) {
  if (g_fault == 101) return 1;
  return api && size == CORE_HOST_API_SIZE ? 0 : -1;
}

EXPORT CP_U32 CORE_PLUGIN_GetVersion(void) { return 1; }

#ifndef BROKEN_NO_NAME
EXPORT const char* CORE_PLUGIN_GetName(void) { return "CorePluginBroken"; }
#endif
