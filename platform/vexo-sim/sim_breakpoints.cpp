/* sim_breakpoints.cpp - breakpoints and data events of the simulated
 * target, and the instruction hook that serves them, steps and trace. */
#include <cstring>

#include "sim_machine.h"

static void _CbInstruction(uc_engine*, uint64_t addr, uint32_t size, void* user) {
  static_cast<SimMachine*>(user)->OnInstructionHook(addr, size);
}
static bool _CbMem(uc_engine*, uc_mem_type type, uint64_t addr, int size, int64_t value, void* user) {
  static_cast<SimMachine*>(user)->OnMemHook(type, addr, size, value);
  return true;
}

static void _CbStep(uc_engine*, uint64_t addr, uint32_t, void* user) {
  static_cast<SimMachine*>(user)->OnStepHook(addr);
}
static void _CbBreak(uc_engine*, uint64_t addr, uint32_t, void* user) {
  static_cast<SimMachine*>(user)->OnBreakHook(addr);
}

// ---- Steps ---------------------------------------------------------------------------

static const uint64_t kStepHookRunLimit = 200000;  // hooked instructions a free run may run
static const size_t kMaxStepHookPages = 32;

// A step stops before the second instruction it reaches in its block; the
// emulator puts PC there. Outside steps the hook only counts, and a free run
// that keeps running hooked code (slower for the calls) drops the hooks.
void SimMachine::OnStepHook(uint64_t addr) {
  if (_stepping) {
    if (addr != _stepPc) uc_emu_stop(_uc);
    return;
  }
  if (++_stepHookRuns == kStepHookRunLimit) _dropStepHooks = true;
}

// Code translated before the page had its hook carries no call to it: the
// page's translations go once, when the hook comes. The number of hooked
// pages is bounded (every hooked instruction asks every hook).
void SimMachine::_HookStepPage(uint64_t page) {
  if (_stepHooks.count(page)) return;
  if (_stepHooks.size() >= kMaxStepHookPages) _DropStepHooks();
  uc_hook h = 0;
  if (uc_hook_add(_uc, &h, UC_HOOK_CODE, (void*)_CbStep, this, page << 12, (page << 12) + 4095) != UC_ERR_OK) return;
  _stepHooks[page] = h;
  uc_ctl_remove_cache(_uc, page << 12, (page + 1) << 12);
}

// Outside the emulator only (a hook must not go from inside one).
void SimMachine::_DropStepHooks() {
  for (const auto& ph : _stepHooks) {
    uc_hook_del(_uc, ph.second);
    uc_ctl_remove_cache(_uc, ph.first << 12, (ph.first + 1) << 12);
  }
  _stepHooks.clear();
  _dropStepHooks = false;
  _stepHookRuns = 0;
}

// ---- Breakpoints --------------------------------------------------------------------

// The emulator divides by zero to 0 whatever CCR says: while DIV_0_TRP is
// set, the instruction hook looks at every divide before it runs.
bool SimMachine::_NeedGlobalHook() const {
  return _tracing || !_wps.empty() || !_traceEvents.empty() || (_isArm && (_ccr & 0x10u));
}

// Hooks must not be removed from inside a hook; the runner updates after
// the slice.
void SimMachine::_UpdateGlobalHookLater() { _hookUpdatePending = true; }

void SimMachine::_UpdateGlobalHook() {
  bool need = _NeedGlobalHook();
  if (need == _globalHookOn) return;
  if (need) {
    uc_hook_add(_uc, &_globalHook, UC_HOOK_CODE, (void*)_CbInstruction, this, 1, 0);
  } else {
    uc_hook_del(_uc, _globalHook);
  }
  _globalHookOn = need;
  _DropTranslations();  // code translated without (or with) the hook must go
}

// Dropping the translations of the code areas is much cheaper than a full
// flush of the emulator's translation cache.
void SimMachine::_DropTranslations() {
  for (const REGION& r : _regions) {
    if (r.Kind <= 1) uc_ctl_remove_cache(_uc, r.Addr, r.Addr + r.Size);
  }
}

// Where the run stops for the breakpoints: before the breakpoint's own
// instruction. A breakpoint is a code hook on its instruction, which stops
// the run before it: the emulator translates the code at every exit again
// on each start and never takes back the room of dropped translations, so
// that an exit per breakpoint would grow the process with every run and
// every breakpoint set or cleared. A hook stays after its breakpoint goes
// (a kept hook of no breakpoint does nothing), so setting it again costs
// no translation; their number is bounded.
//
// The emulator does not stop at a hook inside a Thumb IT block: there a
// breakpoint is an exit, which stops before the instruction with the
// block's IT state in xPSR, whether its condition passes or fails (as a
// Cortex-M's breakpoint unit and QEMU's hardware breakpoints stop). Every
// start of the emulator costs time for each exit it knows, so only the
// exits on pages that have run code are set; the block hook arms the others
// when their page first runs (OnBlockHook).
void SimMachine::_UpdateBpExits() {
  _bpExitsAll = _bpAddrs;
  _bpExits.clear();
  _coldBpPages.clear();
  for (SIM_BP& b : _bps) {
    // Looked at again each time: a download or the program itself may have
    // put other code there since the breakpoint was set.
    b.Exit = _InItBlock(b.Addr);
    if (!b.Exit) {
      _HookBreakpoint(b.Addr);
    } else if (_hotPages.count(b.Addr >> 12)) {
      _bpExits.insert(b.Addr);
    } else {
      _coldBpPages.insert(b.Addr >> 12);
    }
  }
  _lastWarmPage = SIM_NO_ADDR;
  _SetExits(_bpExits);
}

static const size_t kMaxKeptBpHooks = 256;

// Code translated before the hook came carries no call to it: the
// translations at its instruction go once, when the hook comes. Past the
// bound the kept hooks of no breakpoint go; a translation that still calls
// for them finds none.
void SimMachine::_HookBreakpoint(uint64_t addr) {
  if (_bpHooks.count(addr)) return;
  if (_bpHooks.size() >= kMaxKeptBpHooks) {
    for (auto it = _bpHooks.begin(); it != _bpHooks.end();) {
      if (_bpAddrs.count(it->first)) {
        ++it;
        continue;
      }
      uc_hook_del(_uc, it->second);
      it = _bpHooks.erase(it);
    }
  }
  uc_hook h = 0;
  if (uc_hook_add(_uc, &h, UC_HOOK_CODE, (void*)_CbBreak, this, addr, addr) != UC_ERR_OK) return;
  _bpHooks[addr] = h;
  uc_ctl_remove_cache(_uc, addr, addr + 2);
}

// A breakpoint's hook stops the run before its instruction, where the
// runner finds the breakpoint (_RunSlice). A step runs the instruction it
// starts at; its hook stops it at the next one (OnStepHook) as this does.
void SimMachine::OnBreakHook(uint64_t addr) {
  if (!_bpAddrs.count(addr)) return;  // a kept hook of no breakpoint
  if (_stepping) {
    if (addr != _stepPc) uc_emu_stop(_uc);
    return;
  }
  uc_emu_stop(_uc);
}

// Whether a Thumb instruction may be one of an IT block: an IT instruction
// (0xBFxy, y not 0) within the four instructions before it whose block
// reaches it. Bytes that only look like one make an exit too, which stops
// there as well.
bool SimMachine::_InItBlock(uint64_t addr) {
  if (!_isArm) return false;
  for (uint64_t back = 2; back <= 16 && back <= addr; back += 2) {
    const uint64_t at = addr - back;
    uint16_t hw = 0;
    if (uc_mem_read(_uc, at, &hw, 2) != UC_ERR_OK) return false;
    if ((hw & 0xFF00) != 0xBF00 || (hw & 0xF) == 0) continue;
    const unsigned mask = hw & 0xF;
    const unsigned count = (mask & 1) ? 4 : (mask & 2) ? 3 : (mask & 4) ? 2 : 1;
    uint64_t a = at + 2;
    for (unsigned i = 0; i < count && a <= addr; i++) {
      if (a == addr) return true;
      a += _InsnLen(a);
    }
  }
  return false;
}

// A block on a page with breakpoints whose exits are not set yet: the page
// becomes one that has run code, and the run restarts with its exits.
bool SimMachine::_WarmPage(uint64_t addr, uint32_t size) {
  uint64_t p0 = addr >> 12, p1 = (addr + (size ? size - 1 : 0)) >> 12;
  if (p0 == _lastWarmPage && p1 == p0) return false;
  bool cold = false;
  for (uint64_t p = p0; p <= p1; p++) {
    if (_coldBpPages.count(p)) cold = true;
    _hotPages.insert(p);
  }
  _lastWarmPage = p1 == p0 ? p0 : SIM_NO_ADDR;
  if (cold) _exitsDirty = true;
  return cold;
}

uint32_t SimMachine::SetBreakpoint(uint64_t addr, uint32_t kind) {
  SimLock lock(*this);
  if ((_dev->Arch != SIM_ARCH_RV64) && addr > 0xFFFFFFFFull) return 0;
  bool hwAllowed = (kind & 0xFFFFFF00u) != 0;
  bool swAllowed = (kind & 0x000000F0u) != 0;
  const REGION* region = _FindRegion(addr);
  if (!region || region->Kind > 1) return 0;
  for (const SIM_BP& b : _bps) {
    if (b.Addr == addr) return b.Handle;  // one breakpoint per address
  }
  if (_bps.size() >= VEXO_SIM_MAX_BPS) return 0;
  unsigned units = _isArm ? VEXO_SIM_HW_BP_UNITS_CM : VEXO_SIM_HW_BP_UNITS_RV;
  unsigned usedHw = 0;
  for (const SIM_BP& b : _bps) usedHw += (b.ImpFlags & VEXO_BP_IMP_HW) ? 1 : 0;
  // The flash patch unit of a Cortex-M reaches only the code region.
  bool hwReach = !_isArm || addr < 0x20000000;
  uint32_t imp = 0;
  if (hwAllowed && hwReach && usedHw < units) {
    imp = VEXO_BP_IMP_HW;
  } else if (swAllowed) {
    imp = region->Kind == 0 ? VEXO_BP_IMP_SW_FLASH : VEXO_BP_IMP_SW_RAM;
  } else {
    return 0;
  }
  SIM_BP bp;
  bp.Handle = _nextHandle++;
  bp.Addr = addr;
  bp.Kind = kind;
  bp.ImpFlags = imp;
  bp.Exit = false;  // _UpdateBpExits looks
  _bps.push_back(bp);
  _bpAddrs.insert(addr);
  _UpdateBpExits();
  return bp.Handle;
}

int SimMachine::ClearBreakpoint(uint32_t handle) {
  SimLock lock(*this);
  bool all = handle == 0xFFFFFFFFu;
  bool found = false;
  for (size_t i = 0; i < _bps.size();) {
    if (all || _bps[i].Handle == handle) {
      _bpAddrs.erase(_bps[i].Addr);
      _bps.erase(_bps.begin() + (long)i);
      found = true;
    } else {
      i++;
    }
  }
  _UpdateBpExits();
  return (all || found) ? 0 : -1;
}

uint32_t SimMachine::FindBreakpoint(uint32_t addr) {
  SimLock lock(*this);
  for (const SIM_BP& b : _bps) {
    if ((uint32_t)b.Addr == addr) return b.Handle;
  }
  return 0;
}

int SimMachine::GetBreakpointInfo(int index, VEXO_BP_INFO* info) {
  SimLock lock(*this);
  int n = (int)_bps.size();
  if (!info) return n;
  const SIM_BP* bp = nullptr;
  if (index == -1) {
    for (const SIM_BP& b : _bps) {
      if (b.Handle == info->Handle) bp = &b;
    }
  } else if (index >= 0 && index < n) {
    bp = &_bps[(size_t)index];
  }
  if (!bp) return index == -1 ? n : -1;
  uint32_t size = info->SizeOfStruct;
  VEXO_BP_INFO r;
  memset(&r, 0, sizeof(r));
  r.SizeOfStruct = size;
  r.Handle = bp->Handle;
  r.Addr = (uint32_t)bp->Addr;
  r.Type = bp->Kind;
  r.ImpFlags = bp->ImpFlags;
  r.UseCnt = 1;
  r.Addr64 = bp->Addr;
  memcpy(info, &r, size && size < sizeof(r) ? size : sizeof(r));
  return n;
}

void SimMachine::SetVectorCatch(uint32_t mask) {
  SimLock lock(*this);
  _vectorCatch = mask;
  _demcr = (_demcr & ~0x7F1u) | (mask & 0x7F1u);
}

// ---- Data events ---------------------------------------------------------------------

int SimMachine::SetDataEvent(const VEXO_DATA_EVENT& ev, uint32_t* handle) {
  SimLock lock(*this);
  if (ev.Type != VEXO_DATA_EVENT_TYPE_BP) return -1;
  if (_wps.size() >= VEXO_SIM_HW_WP_UNITS) return -2;  // all comparators in use
  // A comparator watches an aligned power-of-two range: the mask must be a
  // run of low bits.
  uint32_t m = ev.AddrMask;
  if ((m & (m + 1)) != 0) return -3;
  // A comparator for a half word or a word watches the whole aligned unit;
  // the event reports the widened mask, as the debug unit holds it.
  if ((ev.AccessMask & VEXO_DE_ACC_SIZE_MASK) != VEXO_DE_ACC_SIZE_MASK) {
    unsigned sizeBits = ev.Access & VEXO_DE_ACC_SIZE_MASK;
    if (sizeBits == 2) m |= 1u;
    if (sizeBits == 4) m |= 3u;
  }
  SIM_WP w;
  w.Handle = _nextHandle++;
  w.Event = ev;
  w.Event.AddrMask = m;
  w.HitCnt = 0;
  uint64_t lo = ev.Addr & ~m, hi = lo | m;
  int types = (ev.AccessMask & 1) ? (UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE)
              : (ev.Access & 1)  ? UC_HOOK_MEM_WRITE
                                 : UC_HOOK_MEM_READ;
  // Accesses that start a few bytes below the range can still touch it.
  uint64_t hookLo = lo >= 7 ? lo - 7 : 0;
  uc_hook_add(_uc, &w.Hook, types, (void*)_CbMem, this, hookLo, hi);
  _wps.push_back(w);
  _UpdateGlobalHook();
  if (handle) *handle = w.Handle;
  return 0;
}

int SimMachine::ClearDataEvent(uint32_t handle) {
  SimLock lock(*this);
  bool all = handle == 0xFFFFFFFFu;
  bool found = false;
  for (size_t i = 0; i < _wps.size();) {
    if (all || _wps[i].Handle == handle) {
      uc_hook_del(_uc, _wps[i].Hook);
      _wps.erase(_wps.begin() + (long)i);
      found = true;
    } else {
      i++;
    }
  }
  _UpdateGlobalHook();
  return (all || found) ? 0 : -1;
}

int SimMachine::GetDataEventInfo(int index, VEXO_WP_INFO* info) {
  SimLock lock(*this);
  int n = (int)_wps.size();
  if (index == -1) return n;
  if (!info || index < 0 || index >= n) return -1;
  const SIM_WP& w = _wps[(size_t)index];
  uint32_t size = info->SizeOfStruct;
  VEXO_WP_INFO r;
  memset(&r, 0, sizeof(r));
  r.SizeOfStruct = size;
  r.Handle = w.Handle;
  r.Addr = w.Event.Addr;
  r.AddrMask = w.Event.AddrMask;
  r.Data = w.Event.Data;
  r.DataMask = w.Event.DataMask;
  r.Access = w.Event.Access;
  r.AccessMask = w.Event.AccessMask;
  r.HitCnt = w.HitCnt;
  memcpy(info, &r, size && size < sizeof(r) ? size : sizeof(r));
  return 0;
}
