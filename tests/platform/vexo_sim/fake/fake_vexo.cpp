/* fake_vexo.cpp - the scriptable fake probe library (see fake_vexo.h). */
#include "fake_vexo.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct FakeState {
  std::mutex Mu;
  std::map<std::string, long long> Num;
  std::map<std::string, std::string> Text;
  std::map<std::string, int> Calls;
  std::string LastCommand;
  bool Open = false;
  bool Connected = false;
  void Defaults() {
    Num = {{"IsHalted", 1}, {"ConnectFailures", 0}, {"Version", 79001}, {"Bma", 1},
           {"Endian", 0},   {"Halt", 0},            {"Step", 0}};
    Text.clear();
    Calls.clear();
    LastCommand.clear();
    Open = Connected = false;
  }
  FakeState() { Defaults(); }
};

FakeState& S() {
  static FakeState s;
  return s;
}

void Count(const char* name) {
  std::lock_guard<std::mutex> g(S().Mu);
  S().Calls[name]++;
}

long long Num(const char* key) {
  std::lock_guard<std::mutex> g(S().Mu);
  return S().Num[key];
}

#ifndef FAKE_VEXO_MINIMAL
int ExtBma() { return (int)Num("Bma"); }
int ExtEndian() { return (int)Num("Endian"); }
#endif

}  // namespace

EXPORT void FAKEVEXO_Reset(void) {
  std::lock_guard<std::mutex> g(S().Mu);
  S().Defaults();
}
EXPORT void FAKEVEXO_Set(const char* key, long long value) {
  std::lock_guard<std::mutex> g(S().Mu);
  if (key) S().Num[key] = value;
}
EXPORT void FAKEVEXO_SetText(const char* key, const char* text) {
  std::lock_guard<std::mutex> g(S().Mu);
  if (key) S().Text[key] = text ? text : "";
}
EXPORT int FAKEVEXO_GetCallCount(const char* entryPoint) {
  std::lock_guard<std::mutex> g(S().Mu);
  auto it = S().Calls.find(entryPoint ? entryPoint : "");
  return it == S().Calls.end() ? 0 : it->second;
}
EXPORT const char* FAKEVEXO_GetLastCommand(void) {
  std::lock_guard<std::mutex> g(S().Mu);
  return S().LastCommand.c_str();
}

// ---- Entry points --------------------------------------------------------------

EXPORT const char* VEXO_Open(void) {
  Count("VEXO_Open");
  std::lock_guard<std::mutex> g(S().Mu);
  const std::string& e = S().Text["OpenError"];
  if (!e.empty()) return e.c_str();
  S().Open = true;
  return nullptr;
}
EXPORT void VEXO_Close(void) {
  Count("VEXO_Close");
  std::lock_guard<std::mutex> g(S().Mu);
  S().Open = S().Connected = false;
}
EXPORT int VEXO_IsOpen(void) {
  Count("VEXO_IsOpen");
  std::lock_guard<std::mutex> g(S().Mu);
  return S().Open ? 1 : 0;
}
EXPORT int VEXO_Connect(void) {
  Count("VEXO_Connect");
  std::lock_guard<std::mutex> g(S().Mu);
  if (!S().Open) return -1;
  if (S().Num["ConnectFailures"] > 0) {
    S().Num["ConnectFailures"]--;
    return -1;
  }
  S().Connected = true;
  return 0;
}
EXPORT int VEXO_IsConnected(void) {
  Count("VEXO_IsConnected");
  std::lock_guard<std::mutex> g(S().Mu);
  return S().Connected ? 1 : 0;
}
// Read as a low byte: -1 comes back as 0xFF in the low byte, 0x1FF shows
// that only the low byte counts.
EXPORT int VEXO_IsHalted(void) {
  Count("VEXO_IsHalted");
  long long v = Num("IsHalted");
  return v < 0 ? (int)0xFFFFFFFF : (int)v;
}
EXPORT int VEXO_Halt(void) {
  Count("VEXO_Halt");
  return (int)Num("Halt");
}
EXPORT int VEXO_Step(void) {
  Count("VEXO_Step");
  return (int)Num("Step");
}
EXPORT void VEXO_GoEx(uint32_t, uint32_t) { Count("VEXO_GoEx"); }
EXPORT int VEXO_Reset(void) {
  Count("VEXO_Reset");
  return 0;
}
EXPORT int VEXO_ExecCommand(const char* sIn, char* sError, int BufferSize) {
  Count("VEXO_ExecCommand");
  std::lock_guard<std::mutex> g(S().Mu);
  S().LastCommand = sIn ? sIn : "";
  const std::string& a = S().Text["CommandAnswer"];
  if (sError && BufferSize > 0) {
    size_t n = a.size() < (size_t)BufferSize - 1 ? a.size() : (size_t)BufferSize - 1;
    memcpy(sError, a.data(), n);
    sError[n] = 0;
  }
  return a.empty() ? 0 : -1;
}
EXPORT uint32_t VEXO_GetDLLVersion(void) {
  Count("VEXO_GetDLLVersion");
  return (uint32_t)Num("Version");
}
EXPORT void* VEXO_GetpFunc(int index) {
  Count("VEXO_GetpFunc");
#ifdef FAKE_VEXO_MINIMAL
  (void)index;
  return nullptr;
#else
  if (index == 10) return (void*)&ExtBma;
  if (index == 12) return (void*)&ExtEndian;
  return nullptr;
#endif
}
EXPORT int VEXO_GetSN(void) {
  Count("VEXO_GetSN");
  return 1234;
}
EXPORT uint32_t VEXO_GetSpeed(void) {
  Count("VEXO_GetSpeed");
  return 0x12345678;  // only the low 16 bits are the speed
}
EXPORT void VEXO_EnableLog(void (*)(const char*)) { Count("VEXO_EnableLog"); }
EXPORT void VEXO_SetWarnOutHandler(void (*)(const char*)) { Count("VEXO_SetWarnOutHandler"); }
EXPORT void VEXO_SetErrorOutHandler(void (*)(const char*)) { Count("VEXO_SetErrorOutHandler"); }
EXPORT int VEXO_ReadMemEx(uint32_t addr, uint32_t n, void* data, uint32_t) {
  Count("VEXO_ReadMemEx");
  if (!data) return -1;
  for (uint32_t i = 0; i < n; i++) ((uint8_t*)data)[i] = (uint8_t)(addr + i);
  return (int)n;
}
#ifndef FAKE_VEXO_MINIMAL
EXPORT int VEXO_ReadMemZonedEx(uint32_t addr, uint32_t n, void* data, uint32_t flags, const char*) {
  Count("VEXO_ReadMemZonedEx");
  return VEXO_ReadMemEx(addr, n, data, flags);
}
#endif
