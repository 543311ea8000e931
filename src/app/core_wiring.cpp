// core_wiring.cpp: the core module, the call stack, the instruction cache and
// the call graph joined to the device, the target-data cache and the windows.
#include "app/core_wiring.h"

#include <cstring>

#include "app/wiring_shared.h"
#include "commands/automation.h"
#include "core/callgraph.h"
#include "core/callstack.h"
#include "core/coremodule.h"
#include "core/instcache.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "expr/expression.h"
#include "foundation/app/appvars.h"
#include "state/regtree.h"
#include "trace/memcache.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/core/callgraphwindow.h"

using namespace Wiring;

namespace {

I32 _ShownRegValue(U32 regId, U32 size, U8* buf) {
  CRegister* r = _RegisterById(regId);
  if (!r || !buf) return 1;
  bool valid = false;
  const U64 v = _RegTree()->GetRegisterValue(r, &valid);
  if (!valid) return 1;
  memcpy(buf, &v, size < 8 ? size : 8);
  return 0;
}

// The core module's target memory: the target-data cache of the zone the
// data manager chooses, and the device's reads.
I32 _CoreCacheRead(U64 addr, U32 size, U8* buf) {
  const char* zone = CDeviceDataManager::GetAccessMemZone(nullptr);
  return MEMCACHE_Ops.read && MEMCACHE_Ops.read(zone, addr, size, buf, nullptr) == MEMCACHE_VALID ? 0 : -1;
}
void _CoreCacheWrite(U64 addr, U32 size, const U8* buf) {
  if (MEMCACHE_Ops.write) MEMCACHE_Ops.write(CDeviceDataManager::GetAccessMemZone(nullptr), addr, size, buf, nullptr);
}
// A read of a range with the device: the zone of a running program while the
// target is not known to have halted, the configured access width, flag word
// 19 with background access and 27 otherwise, where a running target is
// halted around the read.
I32 _CoreReadMem(U64 addr, U32 size, U8* buf, U8* status) {
  CDevice* dev = CDevice::Instance();
  if (!dev || !dev->IsConnected()) return -1;
  const bool halted = dev->IsHalted();
  const char* zone = halted ? nullptr : CDeviceDataManager::GetAccessMemZone(nullptr);
  const I8 width = (I8)APPVAR_Get(VAR_ACCESS_WIDTH);
  const bool background = dev->GetHWCapability(HW_CAP_BMA) == 1;
  const U32 flags = background ? 19 : 27;
  if (dev->ValidateMemoryAccessParams(true, addr, size, width, flags, buf, status) != 0) return -1;
  const bool haltAround = !background && !halted;
  if (haltAround) dev->HaltBeforeMemoryIO();
  const int n = dev->ReadMemSimple(addr, size, width, flags, zone, buf, status);
  if (haltAround) dev->ResumeAfterMemoryIO();
  return n;
}
bool _CoreCanAccessMemory() {
  CDevice* dev = CDevice::Instance();
  return dev && dev->CanAccessMemory(0);
}

// The disassembly window's decode anchor; no register window yet.
U64 _DasmAnchor() { return Core::DataSplitAddr; }

const CORE_SERVICES _coreServices = {
    _DasmAnchor,            // dasmAnchor: the disassembly window's last go-to
    _ShownRegValue,         // shownRegValue: the first register window
    _CoreCacheRead,         // cacheRead: the target-data cache
    _CoreCacheWrite,        // cacheWrite: the target-data cache
    _CoreReadMem,           // readMem: the device
    _CoreCanAccessMemory,   // canAccessMemory: the device
};

// The instruction cache analysed new code: the main window tells every
// window that follows it (source, disassembly, trace, functions, source
// files, call graph, timeline). Reads use the target-data cache's path.
void _InstCacheUpdated() {
  if (CMainWindow* w = FindMainWindow()) emit w->InstCacheUpdated();
}
void _InstCacheReadIntoTraceCache(U64 addr, U64 size) {
  CDevice* d = GetDevice();
  if (d && d->IsConnected()) d->ReadIntoTraceCache(addr, size);
}
bool _InstCacheLinesWaiting() { return AUTOMATION_LinesWaiting(~0ull); }
const INSTCACHE_SERVICES _instCacheServices = {
    nullptr,                       // readMemAsync: the target-data cache
    _InstCacheReadIntoTraceCache,  // readIntoTraceCache: the probe, when its trace can use it
    _InstCacheUpdated,             // updated: the main window's InstCacheUpdated()
    _InstCacheLinesWaiting,        // linesWaiting: the automation server's lines handed over
};

// --- call stack -> stepping ---------------------------------------------------------

// The innermost frame's return address, once the unwinder has read it, is
// where a step out runs to.
void _CallStackReturnAddress(U64 addr) {
  if (CDevice* d = CDevice::Instance()) d->SetRetAddr(addr, addr == ~0ull ? 1 : 0);
}

// The unwinder's reads go through the target-data cache.
int _CallStackReadAsync(CDeviceDataListener* listener, const ELF_SYM_LOC& loc, U32 length) {
  return CDeviceDataManager::Instance()->ReadSymDataAsync(listener, loc, length, 0, nullptr);
}
int _CallStackRead(const ELF_SYM_LOC& loc, U32 length, U64* value) {
  U64 v = 0;
  if (CDeviceDataManager::Instance()->ReadSymData(loc, length, nullptr, &v) != 0) return -1;
  *value = v;
  return 0;
}
// The device's cached PC and SP; status 1 where unknown.
void _CallStackPcSp(U64* pc, U8* pcState, U64* sp, U8* spState) {
  const CDevice* d = CDevice::Instance();
  *pc = d ? d->GetCurrentPC() : ~0ull;
  *sp = d ? d->GetCurrentSP() : ~0ull;
  *pcState = *pc == ~0ull ? 1 : 0;
  *spState = *sp == ~0ull ? 1 : 0;
}
bool _CallStackTargetRunning() {
  const CDevice* d = CDevice::Instance();
  return d && d->IsConnected() && !d->IsHaltHandled();
}

const CALLSTACK_SERVICES _callStackServices = {
    _CallStackReadAsync,       // readSymDataAsync: the target-data cache
    _CallStackRead,            // readSymData: the target-data cache
    _CallStackPcSp,            // loadPcSp: the device's execution state
    _CallStackReturnAddress,   // setReturnAddress: the device's stepping
    _CallStackTargetRunning,   // targetRunning: the device
};

// The call graph's tree changes under the call graph window's model; a
// function text is evaluated to its address as Show.CallGraph's argument.
void _CgBeginReset() {
  if (CCallGraphWindow* w = CCallGraphWindow::Existing()) w->GetModel()->BeginResetModel();
}
void _CgEndReset() {
  if (CCallGraphWindow* w = CCallGraphWindow::Existing()) w->GetModel()->EndResetModel();
}
void _CgContentChanged() {
  if (CCallGraphWindow* w = CCallGraphWindow::Existing()) emit w->ContentChanged();
}
bool _CgEvaluateAddress(const QString& text, U64* address) {
  U64 a = ~0ull;
  I32 size = 0;
  if (EXPR_EvaluateAddress(text, a, size) < 0 || a == ~0ull) return false;
  *address = a;
  return true;
}
const CallGraph::HOOKS _callGraphHooks = {_CgBeginReset, _CgEndReset, _CgContentChanged, _CgEvaluateAddress};

}  // namespace

const CORE_SERVICES* APP_CoreServices() { return &_coreServices; }
const CALLSTACK_SERVICES* APP_CallStackServices() { return &_callStackServices; }
const INSTCACHE_SERVICES* APP_InstCacheServices() { return &_instCacheServices; }
const CallGraph::HOOKS* APP_CallGraphHooks() { return &_callGraphHooks; }
