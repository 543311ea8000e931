// plugin_harness.h - loads a core support plug-in with dlopen and hands it a
// host table backed by an in-memory image, a register file in the probe's
// numbering, mapping symbols and function symbols. Shared by the plug-in
// tests, the oracle tests and the benchmark.
#pragma once

#include "core_plugin_api.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace harness {

// Runs a core support plug-in against a simulated target, so tests need no hardware. The host
// callbacks carry no context argument, so each one that needs test state reaches it through
// Current(), which must point at a live Host before the plug-in calls back. Plugin::Load opens the
// library, fetches its function table, hands over the callback table and then runs Init, and a
// failure at any step stops the sequence. After that, a test calls the plug-in and inspects what
// the callbacks read from or left in the Host.
struct Symbol {
  uint64_t Addr;
  uint64_t Size;
  std::string Name;
};

struct Host {
  std::map<uint64_t, std::vector<uint8_t>> Segments;   // start -> bytes
  std::vector<Symbol> MapSyms;                          // sorted by address
  std::vector<Symbol> Funcs;                            // sorted by address
  uint64_t CodeEnd = 0;
  uint64_t Regs[128] = {0};
  uint8_t RegValid[128] = {0};
  std::map<uint64_t, uint32_t> Words;                   // target-only memory (SCB, DEMCR)
  std::vector<std::string> Logs;
  uint32_t VectorCatch = 0xFFFFFFFF;
  bool Connected = true;
  bool SymbolsEnabled = true;

  // The whole range must lie in one segment; adjacent segments are not joined. With 16 bytes at
  // 0x1000, a 4-byte read at 0x100C succeeds because it ends exactly at 0x1010, while one at
  // 0x100E fails and leaves buf untouched.
  bool Read(uint64_t addr, uint32_t size, uint8_t* buf) const {
    for (auto& s : Segments) {
      if (addr >= s.first && addr + size <= s.first + s.second.size()) {
        memcpy(buf, s.second.data() + (addr - s.first), size);
        return true;
      }
    }
    return false;
  }
};

// Returns a reference so that a test can assign the pointer; being inline, it shares one static
// across all translation units.
inline Host*& Current() {
  static Host* h = nullptr;
  return h;
}

// Finds the region holding addr by binary search, so MapSyms must be sorted. With symbols at 0x100
// and 0x200, address 0x180 ends with lo = 1, giving the first symbol and the range 0x100 to 0x200.
inline CP_I32 GetMappingSymbolAt(CP_U64 addr, const char** name, CP_U64* start, CP_U64* end) {
  Host* h = Current();
  const auto& v = h->MapSyms;
  if (v.empty()) return -1;
  size_t lo = 0, hi = v.size();
  while (lo < hi) {  // first entry above addr
    size_t mid = (lo + hi) / 2;
    if (v[mid].Addr <= addr) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0) return -1;
  // Only the last region is bounded by CodeEnd; an earlier one ends where the next symbol starts.
  if (lo == v.size() && addr >= h->CodeEnd) return -1;
  const Symbol& s = v[lo - 1];
  if (name) *name = s.Name.c_str();
  if (start) *start = s.Addr;
  if (end) *end = lo < v.size() ? v[lo].Addr : h->CodeEnd;
  return 0;
}

inline CP_I32 GetSymbolAt(CP_U64 addr, const char** name, CP_U64* offset) {
  Host* h = Current();
  if (!h->SymbolsEnabled) return -1;
  for (size_t i = 0; i < h->Funcs.size(); i++) {
    const Symbol& s = h->Funcs[i];
    // A symbol of size zero matches its own address only.
    if (addr >= s.Addr && addr < s.Addr + (s.Size ? s.Size : 1)) {
      *name = s.Name.c_str();
      *offset = addr - s.Addr;
      // The index doubles as the success value, so 0 is a valid hit and only a negative result
      // means no symbol.
      return (CP_I32)i;
    }
  }
  return -1;
}

inline CP_I32 ReadTargetMem(CP_U64 addr, CP_U32 size, CP_U8* buf) {
  Host* h = Current();
  if (h->Read(addr, size, buf)) return 0;
  // Segments take precedence. Words answers only a 4-byte read at exactly the stored address, so a
  // narrower or offset read fails.
  if (size == 4 && h->Words.count(addr)) {
    uint32_t w = h->Words[addr];
    memcpy(buf, &w, 4);
    return 0;
  }
  return -1;
}

inline CP_I32 ReadProgramBytes(CP_U64 addr, CP_U32 size, CP_U8* buf) {
  // Success is the byte count here, unlike ReadTargetMem, which returns 0.
  return Current()->Read(addr, size, buf) ? (CP_I32)size : -1;
}

inline CP_I32 Log(const char* text, CP_I32) {
  Current()->Logs.push_back(text);
  return 0;
}

inline CP_I32 GetCodeRange(CP_U64 addr, CP_U64* start, CP_U64* end) {
  for (auto& s : Current()->Segments)
    if (addr >= s.first && addr < s.first + s.second.size()) {
      *start = s.first;
      *end = s.first + s.second.size();
      return 0;
    }
  return -1;
}

inline CP_I32 IsConnected() { return Current()->Connected ? 1 : 0; }

inline CP_I32 ReadRegs64(const CP_U32* regs, CP_U64* values, CP_U8* st, CP_U32 n) {
  Host* h = Current();
  for (CP_U32 i = 0; i < n; i++) {
    if (regs[i] >= 128) return -1;
    values[i] = h->Regs[regs[i]];
    // Status 0 marks a valid register and 1 an invalid one; the value is filled in either way.
    if (st) st[i] = h->RegValid[regs[i]] ? 0 : 1;
  }
  return 0;
}

inline CP_I32 WriteRegs64(const CP_U32* regs, const CP_U64* values, CP_U8*, CP_U32 n) {
  Host* h = Current();
  for (CP_U32 i = 0; i < n; i++) {
    if (regs[i] >= 128) return -1;
    h->Regs[regs[i]] = values[i];
    // A written register counts as valid from now on, so ReadRegs64 reports status 0 for it.
    h->RegValid[regs[i]] = 1;
  }
  return 0;
}

inline CP_I32 WriteVectorCatch(CP_U32 mask) {
  Current()->VectorCatch = mask;
  // Mirrored into Words so that a later 4-byte target read at this address returns the mask just
  // written.
  Current()->Words[0xE000EDFC] = mask;
  return 0;
}

inline CORE_HOST_API MakeHostApi() {
  CORE_HOST_API api;
  // Callbacks not assigned below stay null.
  memset(&api, 0, sizeof api);
  api.GetMappingSymbolAt = GetMappingSymbolAt;
  api.GetSymbolAt = GetSymbolAt;
  api.ReadTargetMem = ReadTargetMem;
  api.ReadProgramBytes = ReadProgramBytes;
  api.Log = Log;
  api.GetCodeRange = GetCodeRange;
  api.IsConnected = IsConnected;
  api.ReadRegs_64 = ReadRegs64;
  api.WriteRegs_64 = WriteRegs64;
  api.WriteVectorCatch = WriteVectorCatch;
  return api;
}

// A loaded plug-in library with its function table.
struct Plugin {
  void* Lib = nullptr;
  CORE_PLUGIN_API Api;
  CORE_HOST_API HostApi;
  std::string Error;

  bool Load(const std::string& path, uint32_t core, uint32_t dasmFlags = 0xCA) {
    memset(&Api, 0, sizeof Api);
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // exports of several loaded plug-ins apart.
    Lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Lib) {
      Error = dlerror();
      return false;
    }
    auto getApi = (CORE_PLUGIN_GetAPI_t)dlsym(Lib, "CORE_PLUGIN_GetAPI");
    auto setApi = (CORE_PLUGIN_SetAPI_t)dlsym(Lib, "CORE_PLUGIN_SetAPI");
    if (!getApi || !setApi) {
      Error = "exports missing";
      return false;
    }
    if (getApi(&Api, CORE_PLUGIN_API_SIZE, core) != 0) {
      Error = "GetAPI failed";
      return false;
    }
    // Kept in a member, not a local, so the pointer given to setApi stays valid after Load
    // returns.
    HostApi = MakeHostApi();
    if (setApi(&HostApi, CORE_HOST_API_SIZE) != 0) {
      Error = "SetAPI failed";
      return false;
    }
    CORE_PLUGIN_CONFIG cfg;
    memset(&cfg, 0, sizeof cfg);
    cfg.Core = core;
    cfg.DasmFlags = dasmFlags;
    if (!Api.Init || Api.Init(&cfg) != 0) {
      Error = "Init failed";
      return false;
    }
    return true;
  }
  ~Plugin() {
    // Deinit must come before dlclose, since its code lives in the library being unloaded.
    if (Api.Deinit) Api.Deinit();
    if (Lib) dlclose(Lib);
  }

  std::string Text(uint64_t addr, int* len = nullptr) {
    char buf[512];
    int n = Api.DisassembleInstEx(0, addr, 0, buf, sizeof buf, 0, nullptr);
    // Receives the raw result, so a caller can tell a failure (negative) from empty text.
    if (len) *len = n;
    return n < 0 ? std::string() : std::string(buf);
  }
  std::string Encoding(uint64_t addr) {
    char buf[512];
    int n = Api.DisassembleInst(0, addr, 0, buf, sizeof buf, 0, 0);
    return n < 0 ? std::string() : std::string(buf);
  }
  int Analyze(uint64_t addr, INST_INFO* info) { return Api.AnalyzeInst(0, addr, info); }
};

inline std::string PluginPath(const char* name) {
  return std::string(ZELTA_BIN_DIR) + "/Plugins/Core/" + name + ".so";
}

// Register r is bit r % 8 of byte r / 8: r = 13 tests bit 5 of byte 1.
inline bool RegBit(const uint8_t* set, int r) { return (set[r >> 3] >> (r & 7)) & 1; }

inline int RegCount(const uint8_t* set) {
  int n = 0;
  for (int i = 0; i < INST_REGSET_BYTES; i++) n += __builtin_popcount(set[i]);
  return n;
}

}  // namespace harness
