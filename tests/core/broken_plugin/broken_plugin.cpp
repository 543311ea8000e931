// broken_plugin.cpp - a core support plug-in built to misbehave, one way at
// a time, so that the host's load sequence and static-information checks
// can be tripped one by one. The test selects the fault with
// BROKEN_SetFault before the host loads the library (it holds its own
// handle, so the library and its state stay in memory between loads).
// BROKEN_SetExceptionReport makes it answer exception reports of its
// choosing and count the calls.
// Built without CORE_PLUGIN_GetName when BROKEN_NO_NAME is defined.
#include "core_plugin_api.h"

#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int g_fault = 0;
int g_initCalls = 0;
int g_deinitCalls = 0;
// The exception-report mode: the report GetExceptionInfo writes and the
// number of calls it answered.
bool g_reports = false;
unsigned char g_report[CORE_EXCEPTION_INFO_SIZE];
unsigned g_reportSize = 0;
int g_reportCalls = 0;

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

// Copies the chosen report, whole: the host gives room for all of it.
CP_I32 GetExceptionInfo(CP_U8* buf, CP_U32 size) {
  g_reportCalls++;
  if (!buf) return -1;
  memcpy(buf, g_report, g_reportSize < size ? g_reportSize : size);
  return 0;
}

}  // namespace

// Offers GetExceptionInfo from the next load on, answering with these bytes
// (at most one report's size); a null record withdraws it. Counts restart.
EXPORT void BROKEN_SetExceptionReport(const unsigned char* record, unsigned size) {
  g_reports = record != nullptr;
  g_reportSize = size < sizeof g_report ? size : (unsigned)sizeof g_report;
  memset(g_report, 0, sizeof g_report);
  if (record) memcpy(g_report, record, g_reportSize);
  g_reportCalls = 0;
}
EXPORT int BROKEN_ExceptionInfoCalls() { return g_reportCalls; }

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
  api->GetExceptionInfo = g_reports ? GetExceptionInfo : nullptr;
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
