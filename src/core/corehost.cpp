/* corehost.cpp - loading, checking and lifecycle of the core support
 * plug-in (one at a time, program-wide). */
#include "core/corehost.h"

#include "core/callstack.h"
#include "core/coremodule.h"
#include "device/device.h"
#include "device/devevt.h"
#include "device/probeapi.h"
#include "elf/parser/elf_api.h"
#include "elf/parser/elf_query.h"
#include "foundation/data/image.h"
#include "foundation/app/log.h"
#include "foundation/files/vxfile.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <QThread>

namespace {

struct HOST_STATE {
  void* Lib;                              /* dlopen handle, null while unloaded */
  CORE_PLUGIN_GetAPI_t GetAPI;
  CORE_PLUGIN_SetAPI_t SetAPI;
  CORE_PLUGIN_GetVersion_t GetVersion;
  CORE_PLUGIN_GetName_t GetName;
  CORE_PLUGIN_API Api;                    /* zero while unloaded */
  bool ErrorCallbackSet;                  /* the host's log callback is installed */
  CORE_PLUGIN_CONFIG Config;              /* saved configuration in use */
  CORE_STATIC_INFO Info;
  bool ModuleInitialized;
  bool PluginOK;                          /* last init or reconfigure succeeded */
  U32 CurrentCore;
  char CurrentPath[2048];
  bool PathFromDialog;                    /* set once the dialog gave a path, never cleared */
  COREHOST_REG_ARRAYS Regs;               /* core register arrays, all null while not initialised */
};

HOST_STATE g_host;
COREHOST_SELECT_INPUTS g_inputs = {0, 0, 10, 0, 1, false, {0}};
COREHOST_LOG_SINK g_sink = nullptr;
bool g_hasLogFile = false;
COREHOST_ASK_PATH_HOOK g_askHook = nullptr;
std::string g_pluginsDir;
std::recursive_mutex g_ownMutex;
std::recursive_mutex* g_jobMutex = &g_ownMutex;
const CORE_DASM_API* g_dasmProvider = nullptr;

const U32 kFlagCoreError = 0x2044;
const U32 kFlagCoreWarnFile = 0x2012;
const U32 kFlagCoreInfo = 0x2041;
const U32 kFlagMainWarn = 0x1A;

bool _OnDeviceThread();

/* Every text of the host: the device thread never logs itself, its texts go
   to the GUI thread as log events. */
void _Emit(const char* text, U32 flags) {
  if (_OnDeviceThread()) DEVEVT_PostLogMsg(text, flags);
  else if (g_sink) g_sink(text, flags);
  else LOG_Write(text, flags);
}

/* The plug-in host's error callback (the host's log callback while a
   plug-in is loaded): texts of type CORE_LOG_ERROR or CORE_LOG_WARNING. */
void _Error(const char* text, I32 type) {
  if (g_host.ErrorCallbackSet || type == CORE_LOG_ERROR) COREHOST_Log(text, type);
}

void _StaticDefaults(CORE_STATIC_INFO* s) {
  memset(s, 0, sizeof *s);
  s->InstAlign = 2;
  s->MinInstLen = 1;
  s->MaxInstLen = 1;
}

void _CopyPath(char* dst, U32 size, const char* src) {
  size_t n = strlen(src);
  if (n > 2047) n = 2047;
  if (n >= size) n = size - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

/* An existing regular file, or an in-memory virtual file of that name. */
bool _FileExists(const char* path) {
  struct stat st;
  if (!path[0]) return false;
  return (stat(path, &st) == 0 && S_ISREG(st.st_mode)) || VxFile::IsVirtualFile(QString::fromUtf8(path));
}

std::string _PluginsDir() {
  if (!g_pluginsDir.empty()) return g_pluginsDir;
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "Plugins";
  exe[n] = 0;
  std::string dir(exe);
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
  return dir + "/Plugins";
}

/* Backslashes become slashes and doubled slashes collapse, except at the
   start and after a colon. */
std::string _CleanPath(const std::string& in) {
  std::string s = in;
  for (char& c : s)
    if (c == '\\') c = '/';
  std::string out;
  for (char c : s) {
    if (c == '/' && out.size() > 1 && out.back() == '/' && out[out.size() - 2] != ':') continue;
    out += c;
  }
  return out;
}

/* Probe slots: one call each to the probe API access layer, under its
   mutex, result unchanged. */
CP_I32 _CP15_ReadEx(CP_U8 a, CP_U8 b, CP_U8 c, CP_U8 d, CP_U32* v) { return PROBEAPI_CP15_ReadEx(a, b, c, d, v); }
CP_I32 _CP15_WriteEx(CP_U8 a, CP_U8 b, CP_U8 c, CP_U8 d, CP_U32 v) { return PROBEAPI_CP15_WriteEx(a, b, c, d, v); }
CP_I32 _GetDebugInfo(CP_U32 i, CP_U32* v) { return PROBEAPI_GetDebugInfo(i, v); }
CP_I32 _IsConnected() { return (CP_I32)PROBEAPI_IsConnected(); }
CP_I32 _IsHalted() { return (CP_I32)(CP_I8)PROBEAPI_IsHalted(); }
CP_I32 _ExtFunc37(CP_U32 a, void* p, CP_U32 b) { return PROBEAPI_ExtFunc37(a, p, b); }
CP_U32 _ReadICEReg(CP_U32 r) { return PROBEAPI_ReadICEReg(r); }
// Core registers only of a core that stays halted for the read (a plug-in
// asked from a window's paint or a halt reaction while a resume is on its
// way would stop the running target for it); a refused read fails. Without
// a device object (tests of the plug-ins alone) the probe answers for itself.
bool _CoreRegistersReadable() {
  CDevice* d = CDevice::Instance();
  return !d || d->CanReadCoreRegisters();
}
CP_U32 _ReadReg(CP_U32 r) { return _CoreRegistersReadable() ? PROBEAPI_ReadReg(r) : 0xFFFFFFFFu; }
CP_I32 _ReadRegs(const CP_U32* r, CP_U32* v, CP_U8* s, CP_U32 n) {
  return _CoreRegistersReadable() ? PROBEAPI_ReadRegs(r, v, s, n) : -1;
}
CP_I32 _ReadRegs_64(const CP_U32* r, CP_U64* v, CP_U8* s, CP_U32 n) {
  return _CoreRegistersReadable() ? PROBEAPI_ReadRegs_64(r, v, s, n) : -1;
}
CP_I32 _ReadSystemReg(CP_U32 i, CP_U64* v) { return _CoreRegistersReadable() ? PROBEAPI_ReadSystemReg(i, v) : -1; }
CP_I32 _ExtFunc38(CP_U32 a, void* p, CP_U32 b) { return PROBEAPI_ExtFunc38(a, p, b); }
void _WriteICEReg(CP_U32 r, CP_U32 v, CP_U32 f) { PROBEAPI_WriteICEReg(r, v, f); }
CP_I32 _WriteRegs(const CP_U32* r, const CP_U32* v, CP_U8* s, CP_U32 n) { return PROBEAPI_WriteRegs(r, v, s, n); }
CP_I32 _WriteRegs_64(const CP_U32* r, const CP_U64* v, CP_U8* s, CP_U32 n) { return PROBEAPI_WriteRegs_64(r, v, s, n); }
CP_I32 _WriteSystemReg(CP_U32 i, CP_U64 v) { return PROBEAPI_WriteSystemReg(i, v); }
CP_I32 _WriteVectorCatch(CP_U32 m) { return PROBEAPI_WriteVectorCatch(m); }

CP_I32 _GetMappingSymbolAt(CP_U64 addr, const char** name, CP_U64* start, CP_U64* end) {
  I32 p = Core::GetMappingSymbolIndex(addr);
  if (p < 0) return -1;
  const char* n = nullptr;
  U64 s = 0, e = 0;
  if (Core::GetMappingSymbolInfo(p, &n, nullptr, &s, &e, nullptr) != 0) return -1;
  if (name) *name = n;
  if (start) *start = s;
  if (end) *end = e;
  return 0;
}

bool _UsableName(const char* n) { return n && n[0] && n[0] != '$' && n[0] != '.' && n[0] != '?'; }

/* Function, object, untyped: exact matches first, then containing ones. */
I32 _FindNamedSymbol(U64 addr, ELF_FILE* f, I32* kind) {
  static const I32 kinds[] = {ELF_STT_FUNC, ELF_STT_OBJECT, ELF_STT_NOTYPE};
  for (U8 exact = 1;; exact = 0) {
    for (I32 k : kinds) {
      I32 i = Core::FindSymbolAtAddr(addr, exact, k);
      if (i < 0) continue;
      if (!_UsableName(ELFAPI_GetElfSymName(f, (U32)i))) {
        if (exact) break;   // an exact hit without a usable name: try containing
        return -1;
      }
      *kind = k;
      return i;
    }
    if (!exact) return -1;
  }
}

CP_I32 _GetSymbolAt(CP_U64 addr, const char** name, CP_U64* offset) {
  if (Core::IsBulkAnalysisRunning()) return -1;
  ELF_FILE* f = ELFAPI_GetProgramFile();
  if (!f) return -1;
  I32 kind = 0;
  I32 hit = _FindNamedSymbol(addr, f, &kind);
  if (hit < 0) return -1;
  U64 sa = ELFAPI_GetSymTabEntry(f, (U32)hit)->value;
  if (ELFAPI_GetRelocRangeCount()) sa = ELFAPI_RelocateAddr(sa, 1, 0);
  U64 a = addr;
  if (kind == ELF_STT_FUNC) {
    const U32 al = Core::GetInstAlign() > 1 ? Core::GetInstAlign() : 1;
    if (a != ~0ull) a -= a % al;
    // An address of -1 stays -1; a symbol address of -1 counts as -1 + 1.
    sa = sa == ~0ull ? 0 : sa - sa % al;
  }
  if (name) *name = ELFAPI_GetSymDemangledName(ELFAPI_MakeElfSymHandle(f, (U32)hit));
  if (offset) *offset = a - sa;
  return hit;
}

CP_I32 _GetPointerSymbol(CP_U64 addr, const char** name, CP_U64* symAddr) {
  if (Core::IsBulkAnalysisRunning()) return -1;
  U64 value = 0;
  if (Core::ReadProgramValue(addr, Core::GetInstLen(addr), &value) != 0) return -1;
  const char* n = nullptr;
  U64 a = 0;
  I32 i = ELFAPI_GetRelocTargetName(addr, value, &n, &a);
  if (i < 0 || !n || !n[0]) return -1;
  if (name) *name = n;
  if (symAddr) *symAddr = a;
  return i;
}

CP_I32 _GetFrameRegSets(FRAME_REG_SET** first) {
  if (!first) return -1;
  FRAME_REG_SET* row = Core::GetFrameRegSetRow(0, nullptr);
  if (!row) return -1;
  *first = row;
  return 0;
}

/* The frame of that index in the stack being unwound, else the primary's. */
CP_I32 _GetFrameRegValue(CP_I32* frame, CP_U32 reg, CP_U32 size, CP_U8* buf) {
  if (!frame || !buf) return -1;
  CCallStack* cs = CCallStack::Instance();
  const CCallFrame* f = &CCallStack::GetFrame(cs, *frame, 1);
  if (f->PCState != CF_VALID || f->SPState != CF_VALID || f->StackId > 1) f = &CCallStack::GetFrame(cs, *frame, 0);
  return CCallFrame::GetRegValue(*f, reg, size, buf, nullptr) < 0 ? -1 : 0;
}

CP_I32 _GetShownRegValue(CP_U32 reg, CP_U32 size, CP_U8* buf) {
  const CORE_SERVICES* s = CORE_GetServices();
  if (!buf || !s || !s->shownRegValue) return 1;
  return s->shownRegValue(reg, size > 8 ? 8 : size, buf) == 0 ? 0 : 1;
}

bool _OnDeviceThread() {
  CDevice* d = CDevice::Instance();
  return d && QThread::currentThread() == d;
}

CP_I32 _ReadTargetMem(CP_U64 addr, CP_U32 size, CP_U8* buf) {
  if (!buf) return -1;
  if (size == 0) {
    _Emit("invalid target memory read request of size 0", kFlagCoreError);
    return -1;
  }
  if (addr + size < addr) return -1;
  const U8* p = ELFAPI_GetSegmentData(addr, addr + size);
  if (!p) p = IMG_GetHostPointer(addr, size);
  if (p) {
    memcpy(buf, p, size);
    return 0;
  }
  const bool devThread = _OnDeviceThread();
  const CORE_SERVICES* svc = CORE_GetServices();
  if (!devThread && svc && svc->cacheRead && svc->cacheRead(addr, size, buf) == 0) return 0;
  CDevice* dev = CDevice::Instance();
  if (!dev || !dev->IsConnected()) return -1;
  if (!dev->IsHalted()) {
    bool ok = false;
    if (devThread) {
      // The device thread asks the probe itself, for at most 50 ms.
      const U64 until = DEVICE_NowMs() + 50;
      do {
        if ((CP_I8)PROBEAPI_IsHalted() == 1) ok = true;
      } while (!ok && DEVICE_NowMs() < until);
    } else {
      ok = dev->IsHaltHandled();
    }
    if (!ok && !(svc && svc->canAccessMemory && svc->canAccessMemory())) return -1;
  }
  if (COREHOST_ReadMemHalted(addr, size, buf) != (I32)size) return -1;
  if (!devThread && svc && svc->cacheWrite) svc->cacheWrite(addr, size, buf);
  return 0;
}

CP_I32 _Log(const char* text, CP_I32 type) { return COREHOST_Log(text, type); }

/* Program bytes come from the loaded segments of the program file, so the
   plug-in can decode while no target is connected. */
CP_I32 _ReadProgramBytes(CP_U64 addr, CP_U32 size, CP_U8* buf) {
  if (!buf) return -1;
  if (size == 0) return 0;
  if (addr + size < addr) return -1;
  const U8* p = ELFAPI_GetSegmentData(addr, addr + size);
  if (!p) return -1;
  memcpy(buf, p, size);
  return (CP_I32)size;
}

/* Consecutive questions are about neighbouring addresses: the search starts
   at the range found last time. */
std::atomic<U32> g_codeRangePos{0};

CP_I32 _GetCodeRange(CP_U64 addr, CP_U64* start, CP_U64* end) {
  U32 n = ELFAPI_GetCodeRangeCount();
  const ELF_SECTION_SPAN* r = ELFAPI_GetCodeRanges();
  if (n == 0 || !r) return -1;
  U32 i = g_codeRangePos.load(std::memory_order_relaxed);
  if (i >= n) i = 0;
  if (addr < r[i].address)
    while (i > 0 && addr < r[i].address) i--;
  else
    while (i + 1 < n && r[i + 1].address <= addr) i++;
  if (addr < r[i].address || addr - r[i].address >= r[i].size) return -1;
  g_codeRangePos.store(i, std::memory_order_relaxed);
  if (start) *start = r[i].address;
  if (end) *end = r[i].address + r[i].size;
  return 0;
}

const CORE_DASM_API g_dasmApi = {COREHOST_DasmPluginText, COREHOST_DasmPluginAnalyze};

void _FreeRegArrays() {
  COREHOST_REG_ARRAYS& r = g_host.Regs;
  delete[] r.Values;
  delete[] r.States;
  delete[] r.IndexMap;
  delete[] r.Locs;
  memset(&r, 0, sizeof r);
}

/* The register arrays of the core module and the register table of the
   CPU's own registers over them (initialisation step 6). */
bool _AllocRegArrays(const CORE_STATIC_INFO& s) {
  _FreeRegArrays();
  if (s.NumRegs == 0) return true;
  COREHOST_REG_ARRAYS& r = g_host.Regs;
  r.Values = new (std::nothrow) U64[s.NumRegs]();
  r.States = new (std::nothrow) U8[s.NumRegs];
  r.IndexMap = new (std::nothrow) U32[s.NumRegs];
  r.Locs = new (std::nothrow) CORE_LOC[s.NumRegs]();
  if (!r.Values || !r.States || !r.IndexMap || !r.Locs) {
    _FreeRegArrays();
    return false;
  }
  r.Count = s.NumRegs;
  memset(r.States, 3, s.NumRegs);
  // No probe register until the index maps are built from the plug-in.
  memset(r.IndexMap, 0xFF, sizeof(U32) * s.NumRegs);
  FRAME_REG_SET& cpu = r.CpuRegs;
  cpu.RegCount = s.MaxUnwindRegIndex + 1;   // below NumRegs: checked before
  cpu.ValueWidth = 8;
  cpu.Values = (CP_U8*)r.Values;
  cpu.States = r.States;
  cpu.UnwindRules = r.Locs;
  return true;
}

const CORE_HOST_API g_hostApi = {
  _GetMappingSymbolAt, _GetSymbolAt, _GetPointerSymbol, _ReadTargetMem, _ReadProgramBytes,
  _GetFrameRegSets, _GetFrameRegValue, _GetShownRegValue, _Log, _GetCodeRange,
  _CP15_ReadEx, _CP15_WriteEx, _GetDebugInfo, _IsConnected, _IsHalted, _ExtFunc37,
  _ReadICEReg, _ReadReg, _ReadRegs, _ReadRegs_64, _ReadSystemReg, _ExtFunc38,
  _WriteICEReg, _WriteRegs, _WriteRegs_64, _WriteSystemReg, _WriteVectorCatch,
};

U32 _DasmFlags() {
  U32 f = g_inputs.DasmFlagsVar;
  if (g_inputs.RegNameFormat == 0) f |= 0x4u;
  else f &= ~0x4u;
  if (g_inputs.ShowPseudoInsts != 0) f |= 0x8u;
  else f &= ~0x8u;
  return f | 0xC0u;
}

}  // namespace

void COREHOST_SetLogSink(COREHOST_LOG_SINK sink) { g_sink = sink; }
bool COREHOST_HasLogFile() { return g_hasLogFile; }
void COREHOST_SetHasLogFile(bool on) { g_hasLogFile = on; }

I32 COREHOST_Log(const char* text, I32 type) {
  if (!text) return -1;
  // The device thread's warnings go to the GUI thread, which gates them.
  if (type == CORE_LOG_WARNING && _OnDeviceThread()) {
    _Emit(text, kFlagCoreWarnFile);
    return 0;
  }
  switch (type) {
    case CORE_LOG_ERROR: _Emit(text, kFlagCoreError); return 0;
    case CORE_LOG_WARNING:
      if (g_hasLogFile) _Emit(text, kFlagCoreWarnFile);
      return 0;
    case CORE_LOG_INFO: _Emit(text, kFlagCoreInfo); return 0;
    default: return -1;
  }
}

const CORE_HOST_API* COREHOST_GetHostApi() { return &g_hostApi; }
const CORE_DASM_API* COREHOST_GetDasmApi() { return &g_dasmApi; }
void COREHOST_SetDasmProvider(const CORE_DASM_API* provider) { g_dasmProvider = provider; }

CP_I32 COREHOST_DasmPluginText(CP_U64 addr, CP_U32 len, CP_U32 opcode, CP_U8 phase, char* buf, CP_U32 size) {
  const CORE_DASM_API* p = g_dasmProvider;
  return p && p->DasmPluginText ? p->DasmPluginText(addr, len, opcode, phase, buf, size) : -1;
}

CP_I32 COREHOST_DasmPluginAnalyze(CP_U64 addr, CP_U32 len, CP_U32 opcode, CP_U8 phase, INST_INFO* info) {
  const CORE_DASM_API* p = g_dasmProvider;
  return p && p->DasmPluginAnalyze ? p->DasmPluginAnalyze(addr, len, opcode, phase, info) : -1;
}

const COREHOST_REG_ARRAYS* COREHOST_GetRegArrays() {
  return g_host.ModuleInitialized && g_host.Regs.Count ? &g_host.Regs : nullptr;
}
COREHOST_SELECT_INPUTS* COREHOST_SelectInputs() { return &g_inputs; }
void COREHOST_SetAskPathHook(COREHOST_ASK_PATH_HOOK hook) { g_askHook = hook; }
void COREHOST_SetPluginsDir(const char* dir) { g_pluginsDir = dir ? dir : ""; }
void COREHOST_SetJobMutex(std::recursive_mutex* mutex) { g_jobMutex = mutex ? mutex : &g_ownMutex; }

I32 Core::GetCoreArch(U32 core) {
  switch (CORE_FAMILY(core)) {
    case 3: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 14: case 15: case 20: return 1;
    case 19: return 2;
    default: return 0;
  }
}

I32 COREHOST_GetDefaultPluginPath(U32 core, char* out, U32 size) {
  const char* name = nullptr;
  switch (Core::GetCoreArch(core)) {
    case 1: name = "CorePluginARM"; break;
    case 2: name = "CorePluginRISCV"; break;
    default: return -1;
  }
  if (!out || size == 0) return -1;
  // Shared objects take the place of the "dll" libraries of the original
  // platform; the rest of the name is the same.
  std::string path = _CleanPath(_PluginsDir() + "/" + "Core" + "/" + name + "." + "so");
  _CopyPath(out, size, path.c_str());
  return 0;
}

I32 COREHOST_SameFileName(const char* a, const char* b) {
  auto base = [](const char* p) {
    const char* s = p;
    for (const char* q = p; *q; q++)
      if (*q == '/' || *q == '\\') s = q + 1;
    return s;
  };
  int r = strcasecmp(base(a ? a : ""), base(b ? b : ""));
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

I32 COREHOST_GetProjectPluginPath(U32 core, char* out, U32 size) {
  char* proj = g_inputs.ProjectPluginPath;
  if (g_host.PathFromDialog && proj[0]) {
    char def[2048];
    // A path picked in the dialog for one family is dropped when the device
    // moves to a family with another default library.
    if (COREHOST_GetDefaultPluginPath(core, def, sizeof def) != 0 || COREHOST_SameFileName(proj, def) != 0)
      proj[0] = 0;
  }
  if (!proj[0] || !out || size == 0) return -1;
  _CopyPath(out, size, proj);
  return 0;
}

I32 COREHOST_AskPluginPath(char* out, U32 size) {
  if (!g_inputs.Interactive || !g_askHook || !out || size == 0) return -1;
  char path[2048] = {0};
  if (g_askHook(path, sizeof path) != 0 || !path[0]) return -1;
  _CopyPath(out, size, path);
  _CopyPath(g_inputs.ProjectPluginPath, sizeof g_inputs.ProjectPluginPath, path);
  g_host.PathFromDialog = true;
  return 0;
}

I32 COREHOST_SelectPlugin(U32 core, CORE_PLUGIN_CONFIG* c) {
  if (!c) return -1;
  memset(c, 0, sizeof *c);
  c->Core = core;
  c->DataEndian = g_inputs.DataEndian;
  c->InstEndian = g_inputs.InstEndian;
  c->DasmFlags = _DasmFlags();
  char path[2048];
  if (COREHOST_GetProjectPluginPath(core, path, sizeof path) == 0) {
    _CopyPath(c->Path, sizeof c->Path, path);
    return 0;
  }
  if (COREHOST_GetDefaultPluginPath(core, path, sizeof path) == 0 && (_FileExists(path) || !g_inputs.Interactive)) {
    _CopyPath(c->Path, sizeof c->Path, path);
    return 0;
  }
  if (COREHOST_AskPluginPath(path, sizeof path) == 0) _CopyPath(c->Path, sizeof c->Path, path);
  else c->Path[0] = 0;
  return 0;
}

I32 COREHOST_CheckPluginPath(const CORE_PLUGIN_CONFIG* c) {
  if (!c || (I32)c->Core <= 0) {
    _Emit("Project Warning: unknown target device specified.", kFlagCoreError);
    return -1;
  }
  if (!c->Path[0]) {
    _Emit("Project Warning: target core support plugin not specified and could not determine default.", kFlagCoreError);
    return -1;
  }
  if (!_FileExists(c->Path)) {
    // The message buffer holds 255 characters; a longer path is cut.
    std::string t = std::string("Project Warning: target core support plugin not found at ") + c->Path;
    if (t.size() > 255) t.resize(255);
    _Emit(t.c_str(), kFlagCoreError);
    return -1;
  }
  return 0;
}

void* COREHOST_GetPluginExport(const char* name) {
  if (!g_host.Lib || !name) return nullptr;
  return dlsym(g_host.Lib, name);
}

I32 COREHOST_UnloadPlugin() {
  I32 status = 0;
  if (g_host.Api.Deinit) status = g_host.Api.Deinit();
  else _Error("Target core support plugin deinitialization failed: plugin API is missing deinit function", 0);
  g_host.ErrorCallbackSet = false;
  if (g_host.Lib) dlclose(g_host.Lib);
  g_host.Lib = nullptr;
  g_host.GetAPI = nullptr;
  g_host.SetAPI = nullptr;
  g_host.GetVersion = nullptr;
  g_host.GetName = nullptr;
  memset(&g_host.Api, 0, sizeof g_host.Api);
  return status;
}

I32 COREHOST_LoadPlugin(const CORE_PLUGIN_CONFIG* c) {
  if (!c) return -1;
  g_host.ErrorCallbackSet = true;
  // RTLD_LOCAL keeps two plug-ins' symbols apart; RTLD_NOW reports a
  // library with unresolved symbols here rather than at its first call.
  g_host.Lib = dlopen(c->Path, RTLD_NOW | RTLD_LOCAL);
  if (!g_host.Lib) {
    std::string t = std::string("Failed to load library at ") + c->Path;
    if (t.size() > 2047) t.resize(2047);
    _Emit(t.c_str(), kFlagMainWarn);
    g_host.ErrorCallbackSet = false;
    return -1;
  }
  struct { const char* Name; void** Slot; } exports[] = {
    {"CORE_PLUGIN_GetAPI", (void**)&g_host.GetAPI},
    {"CORE_PLUGIN_SetAPI", (void**)&g_host.SetAPI},
    {"CORE_PLUGIN_GetVersion", (void**)&g_host.GetVersion},
    {"CORE_PLUGIN_GetName", (void**)&g_host.GetName},
  };
  bool missing = false;
  for (auto& e : exports) {
    *e.Slot = dlsym(g_host.Lib, e.Name);
    if (*e.Slot) continue;
    missing = true;
    std::string t = std::string("DLL function ") + e.Name + "(...) not found !";
    _Emit(t.c_str(), kFlagMainWarn);
    char buf[128];
    snprintf(buf, sizeof buf, "invalid target core support plugin: required function '%s' not found.", e.Name);
    _Error(buf, 0);
  }
  if (missing) {
    COREHOST_UnloadPlugin();
    return -1;
  }
  const char* fail = nullptr;
  char buf[128];
  memset(&g_host.Api, 0, sizeof g_host.Api);
  if (g_host.GetAPI(&g_host.Api, CORE_PLUGIN_API_SIZE, c->Core) != 0) {
    fail = "Target core support plugin initialization failed: incompatible plugin API";
    // A refused table may be half-filled; none of it may be called.
    memset(&g_host.Api, 0, sizeof g_host.Api);
  } else if (g_host.SetAPI(&g_hostApi, CORE_HOST_API_SIZE) != 0) {
    fail = "Target core support plugin initialization failed: incompatible debugger API";
  } else if (!g_host.Api.Init) {
    fail = "Target core support plugin initialization failed: plugin API is missing init function";
  } else {
    I32 rc = g_host.Api.Init(c);
    if (rc != 0) {
      snprintf(buf, sizeof buf, "Target core support plugin initialization failed: plugin API function 'Init' returned error code %d", rc);
      fail = buf;
    }
  }
  if (fail) {
    _Error(fail, 0);
    COREHOST_UnloadPlugin();
    return -1;
  }
  return 0;
}

I32 COREHOST_CheckStaticCoreInfo() {
  const CORE_STATIC_INFO& s = g_host.Info;
  struct RULE { bool Fails; const char* Text; };
  const RULE rules[] = {
    {s.MinInstLen == 0 || s.MinInstLen > s.MaxInstLen, "invalid minimum instruction length."},
    {s.MaxMnemonicLen == 0, "invalid maximum mnemonic length"},
    {s.InstAlign == 0, "invalid instruction alignment"},
    {s.NumRegs == 0, "invalid register count"},
    {s.RegSize == 0, "invalid register size"},
    {s.RegSize > 8, "Warning: register sizes > 64 bit are not yet supported"},
    {s.SPSize > 8, "Error: SP register is larger than 64 bit. This is not supported. Check core plugin compatibility."},
    {s.PCSize > 8, "Warning: PC register is larger than 64 bit. This is not yet supported"},
    {s.SPIndex >= s.NumRegs, "invalid SP register index"},
    {s.LRIndex >= s.NumRegs, "invalid LR register index"},
    {s.PCIndex >= s.NumRegs, "invalid PC register index"},
    {s.MaxUnwindRegIndex >= s.NumRegs, "invalid maximum unwindable register index"},
  };
  for (const RULE& r : rules)
    if (r.Fails) {
      _Error(r.Text, 0);
      return -1;
    }
  return 0;
}

I32 Core::ClearModule() {
  _StaticDefaults(&g_host.Info);
  memset(&g_host.Config, 0, sizeof g_host.Config);
  Core::ResetCaches();
  _FreeRegArrays();
  Core::FreeCaches();
  g_host.ModuleInitialized = false;
  I32 status = COREHOST_UnloadPlugin();
  g_host.ErrorCallbackSet = false;
  return status;
}

I32 COREHOST_InitPlugin(const CORE_PLUGIN_CONFIG* c) {
  if (!c) return -1;
  std::lock_guard<std::recursive_mutex> lock(*g_jobMutex);
  if (g_host.ModuleInitialized) Core::ClearModule();
  g_host.Config = *c;
  I32 result = -1;
  if (COREHOST_LoadPlugin(c) == 0) {
    CORE_STATIC_INFO info;
    memset(&info, 0, sizeof info);
    if (!g_host.Api.GetStaticCoreInfo || g_host.Api.GetStaticCoreInfo(&info, CORE_STATIC_INFO_SIZE) != 0) {
      _Error("Error reading static core information from plugin", 0);
    } else {
      memset(info.Reserved, 0, sizeof info.Reserved);
      g_host.Info = info;
      if (COREHOST_CheckStaticCoreInfo() == 0) {
        if (!_AllocRegArrays(info)) {
          _Error("Target core support plugin initialization failed: out of memory", 0);
        } else {
          // The module's services answer from here on (they test the flag).
          g_host.ModuleInitialized = true;
          if (Core::InitModule() == 0 && Core::BuildRegIndexMap() == 0) result = 0;
        }
      }
    }
    if (result != 0) Core::ClearModule();
  } else {
    _StaticDefaults(&g_host.Info);
  }
  g_host.PluginOK = result == 0;
  return result;
}

I32 COREHOST_ReconfigurePlugin() {
  if (!COREHOST_IsCorePluginOK()) {
    if (g_hasLogFile)
      _Emit("Target core support plugin reconfiguration requested but plugin is not initialized", kFlagCoreWarnFile);
    return -1;
  }
  CORE_PLUGIN_CONFIG c;
  if (COREHOST_SelectPlugin(g_host.CurrentCore ? g_host.CurrentCore : g_host.Config.Core, &c) != 0 ||
      COREHOST_CheckPluginPath(&c) != 0)
    return -1;
  std::lock_guard<std::recursive_mutex> lock(*g_jobMutex);
  if (!g_host.Api.Reconfigure) return -1;
  I32 rc = g_host.Api.Reconfigure(&c);
  if (rc != 0) return rc;
  g_host.Config = c;
  Core::ResetCaches();
  CORE_STATIC_INFO info;
  memset(&info, 0, sizeof info);
  if (!g_host.Api.GetStaticCoreInfo || g_host.Api.GetStaticCoreInfo(&info, CORE_STATIC_INFO_SIZE) != 0) {
    _Error("Error reading static core information from plugin", 0);
    return -1;
  }
  memset(info.Reserved, 0, sizeof info.Reserved);
  CORE_STATIC_INFO old = g_host.Info;
  // The register arrays and index maps are sized by these three: a plug-in
  // that changes them is loaded anew by the caller.
  if (info.NumRegs != old.NumRegs || info.MaxUnwindRegIndex != old.MaxUnwindRegIndex ||
      info.MaxProbeRegIndex != old.MaxProbeRegIndex)
    return -1;
  g_host.Info = info;
  if (COREHOST_CheckStaticCoreInfo() != 0) {
    g_host.Info = old;
    return -1;
  }
  Core::FreeCaches();
  if (Core::InitModule() != 0 || Core::BuildRegIndexMap() != 0) return -1;
  return 0;
}

I32 COREHOST_DeinitPlugin() {
  std::lock_guard<std::recursive_mutex> lock(*g_jobMutex);
  I32 status = g_host.ModuleInitialized ? Core::ClearModule() : 0;
  if (status != 0) {
    _Emit("Target core support plugin deinitialization failed", kFlagCoreError);
  } else {
    g_host.CurrentCore = 0;
    g_host.CurrentPath[0] = 0;
  }
  // The library is gone whatever Deinit answered: nothing counts as loaded.
  g_host.PluginOK = false;
  return status;
}

I32 COREHOST_InitCorePlugin(U32 core, bool interactive, COREHOST_PLUGIN_SINK sink) {
  g_inputs.Interactive = interactive;
  auto report = [&](COREHOST_PLUGIN_EVENT e, const char* path) {
    if (sink) sink(e, path ? path : "", 0);
  };
  CORE_PLUGIN_CONFIG c;
  if (COREHOST_SelectPlugin(core, &c) != 0 || COREHOST_CheckPluginPath(&c) != 0) {
    COREHOST_DeinitPlugin();
    report(COREHOST_PLUGIN_UNLOADED, g_host.CurrentPath);
    return -1;
  }
  g_host.CurrentCore = core;
  if (COREHOST_IsCorePluginOK() && COREHOST_SameFileName(c.Path, g_host.CurrentPath) == 0) {
    I32 rc = COREHOST_ReconfigurePlugin();
    if (rc == 1) return 1;
    if (rc == 0) {
      report(COREHOST_PLUGIN_RECONFIGURED, g_host.CurrentPath);
      return 0;
    }
  }
  if (COREHOST_DeinitPlugin() != 0) {
    _Emit("Failed to deinitialize target core support plugin prior to initialization", kFlagCoreError);
    report(COREHOST_PLUGIN_UNLOADED, g_host.CurrentPath);
    return -1;
  }
  g_host.CurrentCore = core;
  COREHOST_SetCurrentPath(c.Path);
  if (COREHOST_InitPlugin(&c) == 0) {
    report(COREHOST_PLUGIN_LOADED, c.Path);
    return 0;
  }
  report(COREHOST_PLUGIN_UNLOADED, c.Path);
  return -1;
}

bool COREHOST_IsCorePluginOK() { return g_host.PluginOK && g_host.Lib != nullptr; }
bool COREHOST_IsPluginInitialized() { return g_host.ModuleInitialized; }
const CORE_PLUGIN_API* COREHOST_GetPluginApi() { return &g_host.Api; }
const CORE_PLUGIN_CONFIG* COREHOST_GetConfig() { return &g_host.Config; }
const CORE_STATIC_INFO* COREHOST_GetStaticInfo() {
  if (!g_host.ModuleInitialized && g_host.Info.MaxInstLen == 0) _StaticDefaults(&g_host.Info);
  return &g_host.Info;
}
U32 COREHOST_GetCurrentCore() { return g_host.CurrentCore; }
void COREHOST_SetCurrentCore(U32 core) { g_host.CurrentCore = core; }
const char* COREHOST_GetCurrentPath() { return g_host.CurrentPath; }
void COREHOST_SetCurrentPath(const char* path) { _CopyPath(g_host.CurrentPath, sizeof g_host.CurrentPath, path ? path : ""); }

I32 COREHOST_ReadMemHalted(U64 addr, U32 size, U8* buf) {
  const CORE_SERVICES* svc = CORE_GetServices();
  if (!buf || !size || !svc || !svc->readMem) return -1;
  // Per-thread status bytes: the GUI and the device thread read at once.
  thread_local U8 small[5000];
  std::vector<U8> big;
  U8* status = small;
  if (size > sizeof small) {
    try {
      big.resize(size);
    } catch (const std::bad_alloc&) {
      return -1;
    }
    status = big.data();
  }
  memset(status, 1, size);
  if (svc->readMem(addr, size, buf, status) != (I32)size) return -1;
  for (U32 i = 0; i < size; i++)
    if (status[i] != 0) return -1;
  return (I32)size;
}
