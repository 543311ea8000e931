/* sim_machine.cpp - the simulated target: Unicorn set-up, the runner thread,
 * run control, registers, memory and the system control space. */
#include "sim_machine.h"

#include <algorithm>
#include <cstring>

#include "sim_regs.h"

static const uint64_t SCS_BASE = 0xE0000000;  // Cortex-M private peripheral bus
static const uint64_t SCS_SIZE = 0x100000;

// ---- Locking ---------------------------------------------------------------

void SimMachine::_Acquire() {
  // Background accesses one after the other must not starve the program:
  // let a running program have a slice of at least 100 us between them.
  if (_runState == SIM_RUNNING && !_quit && std::this_thread::get_id() != _runner.get_id()) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    for (;;) {
      auto now = std::chrono::steady_clock::now();
      if (_runState != SIM_RUNNING || now >= until) break;
      int64_t ns = (int64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
      if (_emuActive && ns - _emuStartNs >= 100000) break;
      std::this_thread::sleep_for(std::chrono::microseconds(10));
    }
  }
  _waiters++;
  // uc_emu_stop before the runner is inside uc_emu_start is lost, so keep
  // asking until the lock is ours.
  for (int tries = 0; !_mu.try_lock(); tries++) {
    _stopRequest = true;
    if (tries < 50) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(10));
    }
  }
  _stopRequest = false;
  _waiters--;
}

void SimMachine::_Release() {
  _instCount.store(_insts, std::memory_order_relaxed);
  // A halted core's runner has nothing to do; waking it costs latency.
  bool wake = _runState != SIM_HALTED || _quit;
  _mu.unlock();
  if (wake) _cv.notify_all();
}

void SimMachine::WithLock(const std::function<void()>& fn) {
  SimLock lock(*this);
  fn();
}

// ---- Unicorn callbacks -------------------------------------------------------

// Stops for other threads take effect here, at the start of a translated
// block: an emulator stop that lands inside a block can make the block run
// again from its start after part of it ran, repeating its stores.
static void _CbBlock(uc_engine*, uint64_t addr, uint32_t size, void* user) {
  static_cast<SimMachine*>(user)->OnBlockHook(addr, size);
}
// Bad accesses: only the address is noted; the run stops with the error.
static bool _CbInvalidMem(uc_engine*, uc_mem_type, uint64_t addr, int, int64_t, void* user) {
  static_cast<SimMachine*>(user)->OnInvalidMemHook(addr);
  return false;
}
static void _CbIntr(uc_engine*, uint32_t intno, void* user) { static_cast<SimMachine*>(user)->OnIntrHook(intno); }

struct MMIO_CTX {
  SimMachine* M;
  uint64_t Base;
};
static std::vector<std::unique_ptr<MMIO_CTX>> _mmioCtx;  // lives as long as the process
static std::mutex _mmioCtxMu;

static uint64_t _CbMmioRead(uc_engine*, uint64_t off, unsigned size, void* user) {
  MMIO_CTX* c = static_cast<MMIO_CTX*>(user);
  return c->M->OnMmioRead(c->Base, off, size);
}
static void _CbMmioWrite(uc_engine*, uint64_t off, unsigned size, uint64_t value, void* user) {
  MMIO_CTX* c = static_cast<MMIO_CTX*>(user);
  c->M->OnMmioWrite(c->Base, off, size, value);
}

// ---- Construction ------------------------------------------------------------

SimMachine::SimMachine(const SIM_DEVICE* dev, SIM_LOG_FN log) : _dev(dev), _log(std::move(log)) {
  _isArm = dev->Arch == SIM_ARCH_ARM_M;
}

SimMachine::~SimMachine() {
  if (_runner.joinable()) {
    // Setting the flag under the lock (taken the way every caller takes it)
    // means the runner sees it before it waits again.
    _quit = true;
    _Acquire();
    _Release();
    _runner.join();
  }
  if (_uc) uc_close(_uc);
}

bool SimMachine::Init(std::string& err) {
  if (!SIM_LoadEngine(err)) return false;
  uc_err e;
  if (_isArm) {
    e = uc_open(UC_ARCH_ARM, (uc_mode)(UC_MODE_THUMB | UC_MODE_MCLASS), &_uc);
  } else {
    e = uc_open(UC_ARCH_RISCV, _dev->Arch == SIM_ARCH_RV64 ? UC_MODE_RISCV64 : UC_MODE_RISCV32, &_uc);
  }
  if (e != UC_ERR_OK) {
    err = std::string("CPU emulator could not be created: ") + uc_strerror(e);
    return false;
  }
  uc_ctl_set_cpu_model(_uc, _dev->UcCpuModel);
  for (const SIM_AREA& a : _dev->Flash) {
    if (!a.Size) continue;
    // The program reads and executes flash but cannot write it.
    uc_mem_map(_uc, a.Addr, a.Size, UC_PROT_READ | UC_PROT_EXEC);
    _regions.push_back({a.Addr, a.Size, 0});
    std::vector<uint8_t> erased(a.Size, 0xFF);
    uc_mem_write(_uc, a.Addr, erased.data(), erased.size());
  }
  for (const SIM_AREA& a : _dev->Ram) {
    if (!a.Size) continue;
    uc_mem_map(_uc, a.Addr, a.Size, UC_PROT_ALL);
    _regions.push_back({a.Addr, a.Size, 1});
  }
  std::vector<REGION> windows;
  for (const SIM_AREA& a : _dev->Mmio) {
    if (a.Size) windows.push_back({a.Addr, a.Size, 2});
  }
  if (_isArm) windows.push_back({SCS_BASE, SCS_SIZE, 3});
  for (const REGION& w : windows) {
    MMIO_CTX* ctx;
    {
      std::lock_guard<std::mutex> g(_mmioCtxMu);
      _mmioCtx.push_back(std::unique_ptr<MMIO_CTX>(new MMIO_CTX{this, w.Addr}));
      ctx = _mmioCtx.back().get();
    }
    e = uc_mmio_map(_uc, w.Addr, w.Size, _CbMmioRead, ctx, _CbMmioWrite, ctx);
    if (e != UC_ERR_OK) {
      err = std::string("register window could not be mapped: ") + uc_strerror(e);
      return false;
    }
    _regions.push_back(w);
  }
  if (_isArm && !_ItSelfCheck(err)) return false;
  _blockCounts.assign(4096, BLOCK_COUNT{SIM_NO_ADDR, 0, 0});
  uc_hook h;
  uc_hook_add(_uc, &h, UC_HOOK_INTR, (void*)_CbIntr, this, 1, 0);
  uc_hook_add(_uc, &h, UC_HOOK_BLOCK, (void*)_CbBlock, this, 1, 0);
  uc_hook_add(_uc, &h, UC_HOOK_MEM_INVALID, (void*)_CbInvalidMem, this, 1, 0);
  _ringPc.resize(VEXO_SIM_TRACE_RING_SIZE);
  _ringTs.resize(VEXO_SIM_TRACE_RING_SIZE);
  _ResetLocked(false);
  _haltReason = VEXO_HALT_REASON_REQUEST;
  _runner = std::thread(&SimMachine::_RunnerMain, this);
  return true;
}

// ---- Runner ----------------------------------------------------------------------

void SimMachine::_RunnerMain() {
  for (;;) {
    std::unique_lock<std::mutex> lk(_mu);
    _cv.wait(lk, [&] { return _quit || (_runState != SIM_HALTED && _waiters == 0); });
    if (_quit) break;
    if (_runState == SIM_SLEEPING) {
      auto now = std::chrono::steady_clock::now();
      if (now < _wakeAt) {
        _cv.wait_until(lk, _wakeAt);
        continue;
      }
      // The clock ran on while the core slept.
      double slept = std::chrono::duration<double>(now - _sleepStart).count();
      _cyc += (uint64_t)(slept * _dev->ClockHz);
      if (_cyc >= _timerDue) _SysTickUpdate();
      _runState = SIM_RUNNING;
    }
    _RunSlice();
    _instCount.store(_insts, std::memory_order_relaxed);
    // The slice ran (or slept) and the core is halted now: by itself or at
    // a request another thread made meanwhile.
    const bool halted = _runState == SIM_HALTED && !_quit;
    lk.unlock();
    if (halted && _onHalt) _onHalt();
    // Let the threads that stopped the emulation in.
    while (_waiters > 0 && !_quit) std::this_thread::yield();
  }
}

void SimMachine::_RunSlice() {
  if (_dropStepHooks) _DropStepHooks();
  if (_hookUpdatePending) {
    _hookUpdatePending = false;
    _UpdateGlobalHook();
  }
  if (_emulLimited) {
    _RunCounted();
    return;
  }
  uint64_t pc = _PcLocked();
  uint64_t begin = _isArm ? (pc | 1) : pc;
  uint64_t until = _isArm ? 0xFFFFFFFFull : SIM_NO_ADDR;
  _haltPending = false;
  _stoppedForAccess = false;
  _stopAtBlock = false;
  _emuStartNs = (int64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch()).count();
  _emuActive = true;
  _lastBlockStop = SIM_NO_ADDR;
  _blockStoppedAt = SIM_NO_ADDR;
  _traceLast = TRACE_LAST();
  uc_err e = uc_emu_start(_uc, begin, until, 0, 0);
  _emuActive = false;
  // A stop made in the hook of a chained block can leave PC at the start of
  // an earlier block (the emulator puts back the start of the block it
  // takes as the one it left), though every instruction before the block
  // ran and the registers hold their results: that block would run part
  // of itself again after the exception. The core stands where the block
  // that stopped begins.
  if (_blockStoppedAt != SIM_NO_ADDR && e == UC_ERR_OK && _PcLocked() != _blockStoppedAt)
    _SetPcLocked(_blockStoppedAt);
  // A fault or a breakpoint instruction is in the trace where it stopped.
  _TraceDropPreempted(e != UC_ERR_OK || _excAction == SIM_EXC_FAULT ||
                      (_haltPending && _haltReason == VEXO_HALT_REASON_BKPT_INSTR));
  _FixPartialBlock(e != UC_ERR_OK || _excAction == SIM_EXC_FAULT);
  _runNs += (uint64_t)((int64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch()).count() - _emuStartNs);
  if (_hookUpdatePending) {
    _hookUpdatePending = false;
    _UpdateGlobalHook();
  }
  if (_exitsDirty) {
    _exitsDirty = false;
    _UpdateBpExits();
  }
  if (_resetRequested) {
    // The program asked for a system reset (AIRCR.SYSRESETREQ).
    _resetRequested = false;
    _ResetLocked(true);
    return;
  }
  if (_isArm && _ExcAfterStop(e) != SIM_EXC_NOTHING) return;  // taken (runs on) or halted
  if (e != UC_ERR_OK) {
    uint64_t fpc = _PcLocked();
    if (!_isArm && _IsEbreakAt(fpc)) {
      // The emulator reports EBREAK as an invalid instruction: it is the
      // program's breakpoint or semihosting request, which halts the core.
      _HaltNow(VEXO_HALT_REASON_BKPT_INSTR, fpc);
      return;
    }
    bool caught = (_vectorCatch & (VEXO_VC_HARDERR | VEXO_VC_BUSERR | VEXO_VC_INTERR | VEXO_VC_STATERR)) != 0;
    _HaltNow(caught ? VEXO_HALT_REASON_VECTOR_CATCH : VEXO_HALT_REASON_FAULT);
    if (_isArm) _dfsr |= caught ? 0x8 : 0x1;
    char msg[160];
    snprintf(msg, sizeof(msg), "Target halted at PC 0x%08llX: %s", (unsigned long long)fpc, uc_strerror(e));
    if (_log) _log(1, msg);
    return;
  }
  if (_haltPending || _runState != SIM_RUNNING || _stoppedForAccess) return;
  uint64_t stopPc = _PcLocked();
  if (_bpExitsAll.count(stopPc)) {
    // The run stopped at a breakpoint's exit, before the instruction.
    _HaltNow(VEXO_HALT_REASON_BREAKPOINT, stopPc);
    return;
  }
  if (_AfterSleepInstruction() && !(_isArm && _ExcTakeable())) {
    // WFI/WFE: the core sleeps until the next wake-up event.
    _runState = SIM_SLEEPING;
    _sleepStart = std::chrono::steady_clock::now();
    auto nap = std::chrono::nanoseconds(1000000);
    if (_timerDue != ~0ull) {
      uint64_t ns = (uint64_t)((double)(_timerDue > _cyc ? _timerDue - _cyc : 0) * 1e9 / _dev->ClockHz);
      if (ns < (uint64_t)nap.count()) nap = std::chrono::nanoseconds(ns);
    }
    _wakeAt = _sleepStart + nap;
  }
}

// Cycles the core has run: the nominal clock times the time it ran (the
// emulator counts no cycles of its own).
uint64_t SimMachine::_Cycles() const { return (uint64_t)((double)_runNs * 1e-9 * _dev->ClockHz); }

bool SimMachine::_IsEbreakAt(uint64_t pc) {
  uint32_t op = 0;
  if (uc_mem_read(_uc, pc, &op, 4) != UC_ERR_OK && uc_mem_read(_uc, pc, &op, 2) != UC_ERR_OK) return false;
  return op == 0x00100073u || (op & 0xFFFF) == 0x9002u;  // ebreak, c.ebreak
}

bool SimMachine::_AfterSleepInstruction() {
  uint64_t pc = _PcLocked();
  if (_isArm) {
    uint16_t op = 0;
    if (pc < 2 || uc_mem_read(_uc, pc - 2, &op, 2) != UC_ERR_OK) return false;
    return op == 0xBF30 || op == 0xBF20;  // WFI, WFE
  }
  uint32_t op = 0;
  if (pc < 4 || uc_mem_read(_uc, pc - 4, &op, 4) != UC_ERR_OK) return false;
  return op == 0x10500073u;  // wfi
}

void SimMachine::_HaltNow(uint32_t reason, uint64_t addr) {
  _haltReason = reason;
  _haltAddr = addr;
  _haltPending = true;
  _runState = SIM_HALTED;
  if (_isArm) {
    switch (reason) {
      case VEXO_HALT_REASON_BREAKPOINT:
      case VEXO_HALT_REASON_BKPT_INSTR: _dfsr |= 0x2; break;
      case VEXO_HALT_REASON_WATCHPOINT: _dfsr |= 0x4; break;
      case VEXO_HALT_REASON_VECTOR_CATCH: _dfsr |= 0x8; break;
      default: _dfsr |= 0x1; break;
    }
  }
}

// ---- Hooks -------------------------------------------------------------------------

void SimMachine::OnBlockHook(uint64_t addr, uint32_t size) {
  _blockStoppedAt = SIM_NO_ADDR;
  _traceLast.Addr = SIM_NO_ADDR;  // what the blocks before recorded ran
  if (_stepping) {
    // A step runs the block at PC, which its step hook (or an exit) ends
    // after one instruction; a branch, call or return leads to a second
    // block, which does not run.
    if (_stepBlocks++ > 0) {
      _stepStoppedAt = addr;
      uc_emu_stop(_uc);
      return;
    }
    if (_isArm) {
      _cyc += (size + 1) >> 1;
      if (_cyc >= _timerDue) _SysTickUpdate();
    }
    return;
  }
  if (!_coldBpPages.empty() && _WarmPage(addr, size)) {
    _stoppedForAccess = true;  // the runner sets the exits and goes on
    _StopBeforeBlock(addr);
    return;
  }
  if (_isArm) {
    _cyc += (size + 1) >> 1;
    if (_cyc >= _timerDue) _SysTickUpdate();
    // Steps take no asynchronous exception, as with interrupts masked for
    // the step.
    if (_excPending && !_stepping && _excAction == SIM_EXC_NONE && _ExcTakeable()) {
      _excAction = SIM_EXC_ASYNC;
      _StopBeforeBlock(addr);
      return;
    }
  }
  if (_stopRequest || _stopAtBlock || _dropStepHooks) {
    _stopAtBlock = false;
    _stoppedForAccess = true;  // the runner drops the step hooks if asked, and goes on
    _StopBeforeBlock(addr);
    return;
  }
  if (size == 0) return;
  if (addr != _lastBlockAddr || addr + size != _lastBlockEnd) {
    _lastBlockInsns = _BlockInsns(addr, size);
    _lastBlockAddr = addr;
    _lastBlockEnd = addr + size;
  }
  _insts += _lastBlockInsns;
  _lastBlockStop = 0;
}

// Number of instructions in a translated block, every instruction of an IT
// block included, as the core's step count has them.
uint32_t SimMachine::_BlockInsns(uint64_t addr, uint32_t size) {
  BLOCK_COUNT& c = _blockCounts[(addr >> 1) & (_blockCounts.size() - 1)];
  if (c.Addr == addr && c.Size == size) return c.Insns;
  uint32_t n = 0;
  for (uint64_t a = addr; a < addr + size; n++) a += _InsnLen(a);
  c = BLOCK_COUNT{addr, size, n};
  return n;
}

void SimMachine::_DropBlockCounts() {
  _lastBlockAddr = SIM_NO_ADDR;
  if (!_blockCounts.empty()) std::fill(_blockCounts.begin(), _blockCounts.end(), BLOCK_COUNT{SIM_NO_ADDR, 0, 0});
}

// Length of the instruction at pc: Thumb 16 or 32 bits, RISC-V 16 or 32.
unsigned SimMachine::_InsnLen(uint64_t pc) {
  uint16_t hw = 0;
  if (uc_mem_read(_uc, pc, &hw, 2) != UC_ERR_OK) return 2;
  if (_isArm) return (hw >> 11) >= 0x1D ? 4 : 2;  // 32-bit Thumb encodings start 0b11101..0b11111
  return (hw & 3) == 3 ? 4 : 2;
}

// A run that ended inside a block did not run the rest of it: take those
// instructions off the count. A fault counts its instruction, as a step into
// the handler does.
void SimMachine::_FixPartialBlock(bool faulted) {
  if (_lastBlockStop == SIM_NO_ADDR) return;
  uint64_t pc = _PcLocked();
  if (pc >= _lastBlockAddr && pc < _lastBlockEnd) {
    uint32_t left = 0;
    for (uint64_t a = pc; a < _lastBlockEnd; left++) a += _InsnLen(a);
    if (faulted && left) left--;
    _insts -= left;
  }
}

void SimMachine::OnInvalidMemHook(uint64_t addr) { _faultAddr = addr; }

// The run ends before the block's first instruction runs; the emulator may
// still report that instruction to the instruction hook, which must not
// trace it: it runs (and is traced) when the run resumes, after the
// exception's handler when one is taken here.
void SimMachine::_StopBeforeBlock(uint64_t addr) {
  _blockStoppedAt = addr;
  uc_emu_stop(_uc);
}

void SimMachine::OnInstructionHook(uint64_t addr, uint32_t size) {
  if (_haltPending || _stepping) return;  // a step traces itself
  if (addr == _blockStoppedAt) return;
  if (_TrapDivByZero(addr)) {
    uc_emu_stop(_uc);
    return;
  }
  if (_watchPending) {
    // The access that matched belongs to the previous instruction, which has
    // completed: halt before this one runs.
    _watchPending = false;
    _HaltNow(VEXO_HALT_REASON_WATCHPOINT, _watchAddr);
    uc_emu_stop(_uc);
    return;
  }
  for (const SIM_TRACE_EVENT& te : _traceEvents) {
    if (te.Addr == addr) _tracing = te.Op == 0;
  }
  if (_tracing) _TraceRecord(addr, size);
}

void SimMachine::OnMemHook(uc_mem_type type, uint64_t addr, int size, int64_t value) {
  bool write = type == UC_MEM_WRITE;
  for (SIM_WP& w : _wps) {
    const VEXO_DATA_EVENT& ev = w.Event;
    bool anyDir = (ev.AccessMask & 1) != 0;
    if (!anyDir && (((ev.Access & 1) != 0) != write)) continue;
    if ((ev.AccessMask & 6) != 6) {
      unsigned want = ev.Access & 6;  // 0 byte, 2 half word, 4 word
      unsigned got = size == 1 ? 0 : size == 2 ? 2 : 4;
      if (want != got) continue;
    }
    uint32_t mask = ev.AddrMask;
    uint64_t lo = addr, hi = addr + (uint64_t)size - 1;
    // The access matches when any byte of it lies in the watched range.
    uint64_t wlo = ev.Addr & ~(uint64_t)mask, whi = (ev.Addr & ~(uint64_t)mask) | mask;
    if (hi < wlo || lo > whi) continue;
    if (ev.DataMask != 0xFFFFFFFFu) {
      uint64_t v = 0;
      if (write) {
        v = (uint64_t)value;
      } else {
        uint8_t b[8] = {0};
        uc_mem_read(_uc, addr, b, size > 8 ? 8 : size);
        memcpy(&v, b, 8);
      }
      if (((uint32_t)v & ~ev.DataMask) != (ev.Data & ~ev.DataMask)) continue;
    }
    w.HitCnt++;
    _watchPending = true;
    _watchAddr = addr;
    return;
  }
}

void SimMachine::OnIntrHook(uint32_t intno) {
  uint64_t pc = _PcLocked();
  bool bkpt = _isArm ? intno == 7 : intno == 3;  // BKPT / EBREAK
  if (bkpt) {
    _HaltNow(VEXO_HALT_REASON_BKPT_INSTR, pc);
    if (!_isArm) _SetPcLocked(pc);
  } else if (_isArm && _ExcFromIntr(intno)) {
    return;
  } else {
    bool caught = (_vectorCatch & (VEXO_VC_HARDERR | VEXO_VC_INTERR)) != 0;
    _HaltNow(caught ? VEXO_HALT_REASON_VECTOR_CATCH : VEXO_HALT_REASON_FAULT, pc);
    char msg[160];
    snprintf(msg, sizeof(msg), "Target halted at PC 0x%08llX: exception %u is not simulated",
             (unsigned long long)pc, intno);
    if (_log) _log(1, msg);
  }
  uc_emu_stop(_uc);
}

// ---- Register windows and the system control space ----------------------------

uint64_t SimMachine::OnMmioRead(uint64_t base, uint64_t off, unsigned size) {
  uint64_t addr = base + off;
  if (_isArm && base == SCS_BASE) {
    if (off < 0x80) return 1;  // ITM stimulus port: FIFO ready
    uint32_t v;
    if (_ExcRegRead(off, v)) return v;
    switch (off) {
      case 0xE00: return _itmTer;
      case 0xE80: return _itmTcr;
      case 0x1004: return (uint32_t)_Cycles();  // DWT_CYCCNT
      case 0xED00:
        return _dev->Core == VEXO_CORE_CORTEX_M3 ? 0x412FC231u
               : _dev->Core == VEXO_CORE_CORTEX_M0 ? 0x410CC200u : 0x410FC241u;
      case 0xED08: return _vtor;
      case 0xED30: return _dfsr;
      case 0xEDF0: return 0x00030001u | (_runState == SIM_HALTED ? 0x20000u : 0) |
                          (_runState == SIM_SLEEPING ? 0x40000u : 0) |
                          (_lockup ? 0x80000u : 0);  // DHCSR: C_DEBUGEN, S_REGRDY, S_HALT, S_SLEEP, S_LOCKUP
      case 0xEDFC: return _demcr;
      default: break;
    }
  }
  if (!_isArm) {
    if (base == 0x10000000 && off == 5) return 0x60;  // UART LSR: transmitter empty
  } else if (base == 0x40000000 && (off & 0xFFF) == 0x18) {
    return 0x90;  // UART FR: TX FIFO empty, RX FIFO empty
  }
  (void)size;
  auto it = _mmioRegs.find(addr);
  return it == _mmioRegs.end() ? 0 : it->second;
}

void SimMachine::OnMmioWrite(uint64_t base, uint64_t off, unsigned size, uint64_t value) {
  uint64_t addr = base + off;
  if (_isArm && base == SCS_BASE) {
    if (off < 0x80) {
      unsigned port = (unsigned)(off / 4);
      if ((_itmTcr & 1) && (_itmTer & (1u << port)) && _swoOn && (_swoPorts & (1u << port))) {
        std::vector<uint8_t>& b = _swoBuf[port];
        if (b.size() < (16u << 20)) {
          for (unsigned i = 0; i < size; i++) b.push_back((uint8_t)(value >> (8 * i)));
        }
      }
      return;
    }
    if (_ExcRegWrite(off, size, (uint32_t)value)) return;
    if (off >= 0xE400 && off < 0xE4F0) {  // NVIC priorities: only the implemented bits
      value &= (uint64_t)_PrioMask() * 0x01010101u;
    }
    switch (off) {
      case 0xE00: _itmTer = (uint32_t)value; return;
      case 0xE80: _itmTcr = (uint32_t)value; return;
      case 0xED08: _vtor = (uint32_t)value & ~0x7Fu; return;
      case 0xED0C:  // AIRCR: SYSRESETREQ with the key resets the device
        if (((value >> 16) & 0xFFFF) != 0x05FA) return;
        _aircr = (uint32_t)value & 0x700;  // PRIGROUP
        if (value & 4) {
          _resetRequested = true;
          uc_emu_stop(_uc);
        }
        return;
      case 0xED30: _dfsr &= ~(uint32_t)value; return;  // write one to clear
      case 0xEDFC: _demcr = (uint32_t)value; return;
      default: break;
    }
  }
  if (!_isArm && base == 0x00100000 && off == 0) {
    // Test finisher of the virt board: the program ends here.
    uint32_t code = (uint32_t)value & 0xFFFF;
    if (code == 0x5555 || code == 0x3333) {
      _HaltNow(VEXO_HALT_REASON_EXIT, value);
      uc_emu_stop(_uc);
    }
  }
  _mmioRegs[addr] = (uint32_t)value;
}

// ---- Run control ----------------------------------------------------------------

int SimMachine::Halt() {
  SimLock lock(*this);
  if (_runState != SIM_HALTED) _HaltNow(VEXO_HALT_REASON_REQUEST);
  return 0;
}

bool SimMachine::IsHalted() { return _runState == SIM_HALTED; }

// Thumb IT state (ITSTATE[7:0]) in xPSR: bits 15:10 and 26:25.
static unsigned _ItOfPsr(uint32_t psr) { return ((psr >> 8) & 0xFCu) | ((psr >> 25) & 3u); }
static uint32_t _PsrWithIt(uint32_t psr, unsigned it) {
  return (psr & ~0x0600FC00u) | ((it & 0xFCu) << 8) | ((it & 3u) << 25);
}
// The IT state after one instruction of the block.
static unsigned _ItAdvance(unsigned it) { return (it & 7) == 0 ? 0 : (it & 0xE0) | ((it << 1) & 0x1F); }
// A 16-bit Thumb instruction that sets the flags only outside an IT block:
// shifts, add, subtract and move of immediates and low registers, and the
// register data-processing group but for TST, CMP and CMN.
static bool _SetsFlagsOutsideIt(uint16_t op) {
  if ((op >> 14) == 0) return (op >> 11) != 5;  // 00101: CMP immediate
  if ((op >> 10) == 0x10) {
    const unsigned dp = (op >> 6) & 0xF;
    return dp != 0x8 && dp != 0xA && dp != 0xB;
  }
  return false;
}

bool SimMachine::Go(uint32_t maxEmul, uint32_t flags) {
  SimLock lock(*this);
  if (_runState != SIM_HALTED) return false;
  uint64_t pc = _PcLocked();
  _emulLimited = maxEmul != VEXO_GO_MAX_EMUL_UNLIMITED && maxEmul != 0;
  _maxEmul = _emulLimited ? maxEmul : 0;
  _skipBpAddr = (flags & VEXO_GO_FLAG_OVERSTEP_BP) ? pc : SIM_NO_ADDR;
  _watchPending = false;
  _dfsr = 0;
  _lockup = false;
  _hotPages.insert(pc >> 12);
  _UpdateBpExits();
  bool inBlock = _isArm && (_ItOfPsr(_Reg32(UC_ARM_REG_XPSR)) & 0xF);
  if (!_emulLimited && ((_skipBpAddr != SIM_NO_ADDR && _bpExitsAll.count(pc)) || inBlock)) {
    // The instruction under the breakpoint runs as a step, the breakpoint
    // staying armed; an IT block then runs to its end in steps, each
    // stopping at a breakpoint of the block as the run would.
    const uint64_t skip = _skipBpAddr;
    _skipBpAddr = SIM_NO_ADDR;
    for (int i = 0; i < 6; i++) {
      if (_bpAddrs.count(_PcLocked()) && (i > 0 || _PcLocked() != skip)) {
        _HaltNow(VEXO_HALT_REASON_BREAKPOINT, _PcLocked());
        return true;
      }
      uint32_t r = _StepCore();
      _UpdateGlobalHook();
      if (_haltPending) return _runState == SIM_HALTED;  // the step itself halted (fault, BKPT, ...)
      if (r == VEXO_HALT_REASON_WATCHPOINT) {
        _HaltNow(VEXO_HALT_REASON_WATCHPOINT, _watchAddr);
        return true;
      }
      if (!(_ItOfPsr(_Reg32(UC_ARM_REG_XPSR)) & 0xF)) break;
    }
  }
  _UpdateGlobalHook();
  _runState = SIM_RUNNING;
  return false;
}

// A run with an instruction limit goes step by step, so that it ends after
// exactly that many instructions as the core counts them (IT instructions
// and instructions whose condition fails included). Exceptions are taken
// between the steps, each entry counting as a step; breakpoints halt
// before their instruction.
void SimMachine::_RunCounted() {
  _haltPending = false;
  _stoppedForAccess = false;
  for (int i = 0; i < 4096 && _maxEmul > 0; i++) {
    if (_stopRequest || _quit) return;  // let the other thread in; the run goes on afterwards
    uint64_t pc = _PcLocked();
    if (_bpExitsAll.count(pc) && pc != _skipBpAddr) {
      _emulLimited = false;
      _UpdateGlobalHook();
      _HaltNow(VEXO_HALT_REASON_BREAKPOINT, pc);
      return;
    }
    _skipBpAddr = SIM_NO_ADDR;
    if (_isArm && _excPending && _ExcTakeable()) {
      // Taking an exception is a step of its own, as for a core stepped
      // with interrupts enabled; it runs no instruction.
      if (!_ExcEnter(_ExcHighestPending(), (uint32_t)pc)) break;
      _maxEmul--;
      continue;
    }
    uint32_t r = _StepCore();
    _maxEmul--;
    if (_haltPending) break;
    if (r == VEXO_HALT_REASON_WATCHPOINT) {
      _HaltNow(VEXO_HALT_REASON_WATCHPOINT, _watchAddr);
      break;
    }
  }
  if (_maxEmul == 0 && !_haltPending) _HaltNow(VEXO_HALT_REASON_REQUEST);  // the given number has run
  if (_haltPending) {
    _emulLimited = false;
    _UpdateGlobalHook();
  }
}

// Breakpoints and the end of a step are emulator exits: the emulator ends
// a translated block before an exit address and the run stops there with
// the core's state intact, the IT state included, whether or not the
// instruction's condition passes. Exits are looked at when code is
// translated, so the translations at every address whose exit changes go.
// The emulator runs its blocks slower while exits are in use at all, so
// they are switched on only while there are some.
void SimMachine::_SetExits(const std::set<uint64_t>& exits) {
  if (exits == _exits) return;
  for (uint64_t a : _exits) {
    if (!exits.count(a)) uc_ctl_remove_cache(_uc, a, a + 2);
  }
  for (uint64_t a : exits) {
    if (!_exits.count(a)) uc_ctl_remove_cache(_uc, a, a + 2);
  }
  _exits = exits;
  if (exits.empty()) {
    if (_exitsOn) uc_ctl_exits_disable(_uc);
    _exitsOn = false;
    return;
  }
  if (!_exitsOn) uc_ctl_exits_enable(_uc);
  _exitsOn = true;
  std::vector<uint64_t> v(exits.begin(), exits.end());
  uc_ctl_set_exits(_uc, v.data(), v.size());
}

// Steps through Thumb IT blocks the way the core does: IT itself is one
// step, and an instruction whose condition fails is stepped over without
// effect. Both only change PC and the IT state in xPSR; the emulator, which
// runs neither as an instruction of its own, takes the state from there.
bool SimMachine::_StepItLocked(uint64_t pc) {
  uint32_t psr = _Reg32(UC_ARM_REG_XPSR);
  unsigned it = _ItOfPsr(psr);
  uint16_t op = 0;
  if (uc_mem_read(_uc, pc, &op, 2) != UC_ERR_OK) return false;
  if ((it & 0xF) == 0 && (op & 0xFF00) == 0xBF00 && (op & 0xF) != 0) {
    if (_tracing) _TraceRecord(pc, 2);
    _SetReg32(UC_ARM_REG_XPSR, _PsrWithIt(psr, op & 0xFF));
    _SetPcLocked(pc + 2);
    _insts++;
    return true;
  }
  if ((it & 0xF) == 0 || _CondPassed(it >> 4)) return false;
  if (_tracing) _TraceSkip(pc);
  _SetReg32(UC_ARM_REG_XPSR, _PsrWithIt(psr, _ItAdvance(it)));
  _SetPcLocked(pc + _InsnLen(pc));
  _insts++;
  return true;
}

// The stepping above rests on the emulator keeping the IT state across a
// stop at an exit and taking it from an xPSR write. Checked once on a
// scratch core; without it the library refuses to work.
bool SimMachine::_ItSelfCheck(std::string& err) {
  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_ARM, (uc_mode)(UC_MODE_THUMB | UC_MODE_MCLASS), &uc) != UC_ERR_OK) {
    err = "CPU emulator could not be created for its self-check";
    return false;
  }
  uc_ctl_set_cpu_model(uc, _dev->UcCpuModel);
  // movs r0,#0; it ne; movne r1,#5; movs r2,#7; b .
  static const uint16_t code[] = {0x2000, 0xBF18, 0x2105, 0x2207, 0xE7FE};
  const char* fault = nullptr;
  uint32_t v = 0, r1 = 0, r2 = 0, psr = 0, pc = 0;
  auto reg = [&](int r) {
    uint32_t x = 0;
    uc_reg_read(uc, r, &x);
    return x;
  };
  uc_mem_map(uc, 0, 0x1000, UC_PROT_ALL);
  uc_mem_write(uc, 0x100, code, sizeof(code));
  uc_ctl_exits_enable(uc);
  uint64_t exit1 = 0x104;
  uc_ctl_set_exits(uc, &exit1, 1);
  v = 0x01000000;
  uc_reg_write(uc, UC_ARM_REG_XPSR, &v);
  // Run to the exit inside the block: the IT state must show in xPSR.
  uc_emu_start(uc, 0x101, 0, 0, 0);
  psr = reg(UC_ARM_REG_XPSR);
  pc = reg(UC_ARM_REG_PC) & ~1u;
  if (pc != 0x104 || _ItOfPsr(psr) != 0x18) fault = "the IT state does not show in xPSR at a stop";
  if (!fault) {
    // Restart inside the block: the failing instruction must not run.
    uint64_t exit2 = 0x108;
    uc_ctl_set_exits(uc, &exit2, 1);
    uc_ctl_remove_cache(uc, 0x100, 0x10A);
    uc_emu_start(uc, 0x105, 0, 0, 0);
    r1 = reg(UC_ARM_REG_R1);
    r2 = reg(UC_ARM_REG_R2);
    if (r1 != 0 || r2 != 7) fault = "the IT state is lost when the emulation restarts";
  }
  if (!fault) {
    // Written IT state: the same instruction again from an xPSR write.
    v = _PsrWithIt(0x41000000u, 0x18);
    uc_reg_write(uc, UC_ARM_REG_XPSR, &v);
    if (_ItOfPsr(reg(UC_ARM_REG_XPSR)) != 0x18) fault = "an xPSR write does not set the IT state";
    v = 0;
    uc_reg_write(uc, UC_ARM_REG_R2, &v);
    uc_emu_start(uc, 0x105, 0, 0, 0);
    // movs r2,#7 outside the block sets flags: Z clear afterwards.
    if (!fault && (reg(UC_ARM_REG_R1) != 0 || reg(UC_ARM_REG_R2) != 7)) fault = "an IT state written to xPSR is not obeyed";
  }
  uc_close(uc);
  if (fault) {
    err = std::string("The CPU emulator cannot carry the Thumb IT state (") + fault +
          "); stepping and breakpoints in IT blocks would be wrong";
    if (_log) _log(2, err);
    return false;
  }
  return true;
}

bool SimMachine::_CondPassed(unsigned cond) {
  uint32_t psr = 0;
  uc_reg_read(_uc, UC_ARM_REG_XPSR, &psr);
  bool n = psr >> 31 & 1, z = psr >> 30 & 1, c = psr >> 29 & 1, v = psr >> 28 & 1;
  bool r;
  switch (cond >> 1) {
    case 0: r = z; break;
    case 1: r = c; break;
    case 2: r = n; break;
    case 3: r = v; break;
    case 4: r = c && !z; break;
    case 5: r = n == v; break;
    case 6: r = !z && n == v; break;
    default: r = true; break;
  }
  if ((cond & 1) && cond != 0xF) r = !r;
  return r;
}

// An SDIV or UDIV at pc that is about to divide by zero with CCR.DIV_0_TRP
// set (its IT condition passing): the UsageFault (DIVBYZERO) is made the
// action of the stop, taken before the instruction runs. The emulator
// itself ignores the trap bit.
bool SimMachine::_TrapDivByZero(uint64_t pc) {
  if (!_isArm || !(_ccr & 0x10u) || _dev->Core == VEXO_CORE_CORTEX_M0) return false;
  uint16_t hw[2] = {0, 0};
  if (uc_mem_read(_uc, pc, hw, 4) != UC_ERR_OK) return false;
  const unsigned op = hw[0] & 0xFFF0u;
  if ((op != 0xFB90u && op != 0xFBB0u) || (hw[1] & 0xF0F0u) != 0xF0F0u) return false;
  const unsigned it = _ItOfPsr(_Reg32(UC_ARM_REG_XPSR));
  if ((it & 0xF) != 0 && !_CondPassed(it >> 4)) return false;
  static const int kRegs[16] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                UC_ARM_REG_R4, UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                UC_ARM_REG_R8, UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                                UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC};
  if (_Reg32(kRegs[hw[1] & 0xF]) != 0) return false;
  _excFaultBits = 1u << 25;  // CFSR.DIVBYZERO
  _excAction = SIM_EXC_FAULT;
  return true;
}

// Runs one instruction as the core steps it, on the caller's lock. Returns
// VEXO_HALT_REASON_STEP when it simply ran, VEXO_HALT_REASON_WATCHPOINT when
// a data event matched; a halt of its own (fault, BKPT, lockup, vector
// catch, exit) is made through _HaltNow and shows in _haltPending.
uint32_t SimMachine::_StepCore() {
  uint64_t pc = _PcLocked();
  _haltPending = false;
  _watchPending = false;
  _insts++;  // a step is one instruction, whatever it does
  if (_isArm && _TrapDivByZero(pc)) {
    // The divide faults before it runs: the step ends in the handler.
    const int r = _ExcAfterStop(UC_ERR_OK);
    return r == SIM_EXC_HALTED ? _haltReason.load() : (uint32_t)VEXO_HALT_REASON_STEP;
  }
  if (_isArm && _StepItLocked(pc)) {
    _insts--;  // counted there
    return VEXO_HALT_REASON_STEP;
  }
  // The step ends at the next instruction in sequence through the step
  // hook of its page, elsewhere at the start of the next block (OnBlockHook).
  // The breakpoint under PC does not stop it. The hooks stay, so that steps
  // reuse their translations: an exit at the step's end would do as well,
  // but the emulator translates the code at every exit again on each start.
  unsigned len = _InsnLen(pc);
  if (_tracing) _TraceRecord(pc, len);
  // Inside an IT block (its condition passed; _StepItLocked took the
  // others) the emulator does not stop at a hook, so the instruction runs
  // as one outside the block and the block's state is put back after it.
  const uint32_t psrBefore = _isArm ? _Reg32(UC_ARM_REG_XPSR) : 0;
  const unsigned itBefore = _isArm ? _ItOfPsr(psrBefore) : 0;
  if (itBefore & 0xF) _SetReg32(UC_ARM_REG_XPSR, _PsrWithIt(psrBefore, 0));
  _HookStepPage(pc >> 12);
  _HookStepPage((pc + len) >> 12);
  _stepHookRuns = 0;
  _stepping = true;
  _stepBlocks = 0;
  _stepPc = pc;
  _stepStoppedAt = SIM_NO_ADDR;
  std::set<uint64_t> exits = _bpExits;
  exits.erase(pc);
  _SetExits(exits);
  _emuActive = true;
  uc_err e = uc_emu_start(_uc, _isArm ? (pc | 1) : pc, _isArm ? 0xFFFFFFFFull : SIM_NO_ADDR, 0, 0);
  _emuActive = false;
  _stepping = false;
  // Stopped before a chained block, the emulator may put PC back at the
  // start of the block it came from, though that block ran.
  if (_stepStoppedAt != SIM_NO_ADDR && e == UC_ERR_OK && _PcLocked() != _stepStoppedAt)
    _SetPcLocked(_stepStoppedAt);
  if (itBefore & 0xF) {
    // An instruction that ran moves the block on by one; one that did not
    // (a fault, a breakpoint instruction) keeps its state. A 16-bit
    // instruction that sets the flags outside a block leaves them inside.
    const bool ran = e == UC_ERR_OK && _excAction != SIM_EXC_FAULT &&
                     !(_haltPending && _haltReason == VEXO_HALT_REASON_BKPT_INSTR);
    uint32_t psr = _Reg32(UC_ARM_REG_XPSR);
    uint16_t op = 0;
    if (ran && uc_mem_read(_uc, pc, &op, 2) == UC_ERR_OK && len == 2 && _SetsFlagsOutsideIt(op))
      psr = (psr & ~0xF0000000u) | (psrBefore & 0xF0000000u);
    _SetReg32(UC_ARM_REG_XPSR, _PsrWithIt(psr, ran ? _ItAdvance(itBefore) : itBefore));
  }
  _SetExits(_bpExits);
  bool watched = _watchPending;
  _watchPending = false;
  if (_isArm) {
    // An SVC, an exception return or a fault ends the step in the handler
    // or back where the exception came from.
    int r = _ExcAfterStop(e);
    if (r == SIM_EXC_HALTED) return _haltReason;
    if (r == SIM_EXC_TAKEN) return VEXO_HALT_REASON_STEP;
  }
  if (e != UC_ERR_OK && !_isArm && _IsEbreakAt(pc)) {
    _HaltNow(VEXO_HALT_REASON_BKPT_INSTR, pc);
    return _haltReason;
  }
  if (e != UC_ERR_OK) {
    _HaltNow(VEXO_HALT_REASON_FAULT);
    char msg[160];
    snprintf(msg, sizeof(msg), "Step at PC 0x%08llX failed: %s", (unsigned long long)pc, uc_strerror(e));
    if (_log) _log(1, msg);
    return _haltReason;  // the core stays halted at the faulting instruction
  }
  if (_haltPending) return _haltReason;  // the hook already named the reason
  return watched ? VEXO_HALT_REASON_WATCHPOINT : VEXO_HALT_REASON_STEP;
}

int SimMachine::Step() {
  SimLock lock(*this);
  if (_runState != SIM_HALTED) return 1;
  // The emulator's own instruction count only works for code translated
  // after it was first asked for, and slows all later code; exits and the
  // block hook end the step instead.
  uint32_t r = _StepCore();
  _runState = SIM_HALTED;
  if (!_haltPending) _HaltNow(r, r == VEXO_HALT_REASON_WATCHPOINT ? _watchAddr : 0);
  return 0;
}

int SimMachine::Reset() {
  SimLock lock(*this);
  _ResetLocked(false);
  return 0;
}

void SimMachine::_ResetLocked(bool fromProgram) {
  // Core registers to their reset values; memory keeps its contents.
  if (_isArm) {
    uint32_t zero = 0;
    // Leave unprivileged thread mode by way of handler mode: the emulator
    // ignores CONTROL and stack pointer writes from unprivileged code.
    uint32_t handler = 0x01000003, thread = 0x01000000;
    uc_reg_write(_uc, UC_ARM_REG_XPSR, &handler);
    uc_reg_write(_uc, UC_ARM_REG_CONTROL, &zero);
    uc_reg_write(_uc, UC_ARM_REG_XPSR, &thread);
    for (int r = UC_ARM_REG_R0; r <= UC_ARM_REG_R12; r++) uc_reg_write(_uc, r, &zero);
    uint32_t lr = 0xFFFFFFFF;
    uc_reg_write(_uc, UC_ARM_REG_LR, &lr);
    uc_reg_write(_uc, UC_ARM_REG_PRIMASK, &zero);
    uc_reg_write(_uc, UC_ARM_REG_BASEPRI, &zero);
    uc_reg_write(_uc, UC_ARM_REG_FAULTMASK, &zero);
    uc_reg_write(_uc, UC_ARM_REG_CONTROL, &zero);
    _vtor = 0;
    uint32_t vec[2] = {0, 0};
    uint8_t raw[8];
    if (ReadMemLocked(0, 8, raw) == 8) memcpy(vec, raw, 8);
    uint32_t msp = vec[0] & ~3u;
    uc_reg_write(_uc, UC_ARM_REG_MSP, &msp);
    uc_reg_write(_uc, UC_ARM_REG_SP, &msp);
    uint32_t psp = 0;
    uc_reg_write(_uc, UC_ARM_REG_PSP, &psp);
    // APSR is UNKNOWN after reset; Z set as QEMU leaves it.
    uint32_t xpsr = 0x41000000;
    uc_reg_write(_uc, UC_ARM_REG_XPSR, &xpsr);
    _SetPcLocked(vec[1] & ~1u);
    _itmTcr = 0;
    _itmTer = 0;
    _ExcReset();
  } else {
    uint64_t zero = 0;
    for (int r = UC_RISCV_REG_X1; r <= UC_RISCV_REG_X31; r++) uc_reg_write(_uc, r, &zero);
    _SetPcLocked(_dev->ResetPC);
  }
  _mmioRegs.clear();
  _dfsr = 0;
  _watchPending = false;
  _itState = 0;
  bool halt = !fromProgram || (_vectorCatch & VEXO_VC_CORERESET);
  if (halt) {
    _HaltNow(fromProgram ? VEXO_HALT_REASON_VECTOR_CATCH : VEXO_HALT_REASON_RESET);
  } else if (_runState == SIM_SLEEPING) {
    _runState = SIM_RUNNING;
  }
}

// ---- Registers ----------------------------------------------------------------------

static int _ArmUcReg(uint32_t idx, bool fpu) {
  if (idx <= 12) return UC_ARM_REG_R0 + (int)idx;
  switch (idx) {
    case SIM_CM_SP: return UC_ARM_REG_SP;
    case SIM_CM_LR: return UC_ARM_REG_LR;
    case SIM_CM_PC: return UC_ARM_REG_PC;
    case SIM_CM_XPSR: return UC_ARM_REG_XPSR;
    case SIM_CM_MSP: return UC_ARM_REG_MSP;
    case SIM_CM_PSP: return UC_ARM_REG_PSP;
    case SIM_CM_PRIMASK: return UC_ARM_REG_PRIMASK;
    case SIM_CM_BASEPRI: return UC_ARM_REG_BASEPRI;
    case SIM_CM_FAULTMASK: return UC_ARM_REG_FAULTMASK;
    case SIM_CM_CONTROL: return UC_ARM_REG_CONTROL;
    default: break;
  }
  if (!fpu) return -1;
  if (idx >= SIM_CM_S0 && idx <= SIM_CM_S31) return UC_ARM_REG_S0 + (int)(idx - SIM_CM_S0);
  if (idx == SIM_CM_FPSCR) return UC_ARM_REG_FPSCR;
  return -1;
}

static int _RvUcReg(uint32_t idx) {
  if (idx <= 31) return UC_RISCV_REG_X0 + (int)idx;
  switch (idx) {
    case SIM_RV_PC: return UC_RISCV_REG_PC;
    case SIM_RV_MSTATUS: return UC_RISCV_REG_MSTATUS;
    case SIM_RV_MISA: return UC_RISCV_REG_MISA;
    case SIM_RV_MIE: return UC_RISCV_REG_MIE;
    case SIM_RV_MTVEC: return UC_RISCV_REG_MTVEC;
    case SIM_RV_MSCRATCH: return UC_RISCV_REG_MSCRATCH;
    case SIM_RV_MEPC: return UC_RISCV_REG_MEPC;
    case SIM_RV_MCAUSE: return UC_RISCV_REG_MCAUSE;
    case SIM_RV_MTVAL: return UC_RISCV_REG_MTVAL;
    case SIM_RV_MIP: return UC_RISCV_REG_MIP;
    case SIM_RV_MHARTID: return UC_RISCV_REG_MHARTID;
    default: return -1;
  }
}

uint64_t SimMachine::_PcLocked() {
  uint64_t pc = 0;
  uc_reg_read(_uc, _isArm ? (int)UC_ARM_REG_PC : (int)UC_RISCV_REG_PC, &pc);
  if (_isArm || _dev->Arch == SIM_ARCH_RV32) pc &= 0xFFFFFFFFull;
  return _isArm ? (pc & ~1ull) : pc;
}

void SimMachine::_SetPcLocked(uint64_t pc) {
  if (_isArm) {
    uint32_t v = (uint32_t)pc | 1;  // M-profile cores stay in Thumb state
    uc_reg_write(_uc, UC_ARM_REG_PC, &v);
  } else {
    uc_reg_write(_uc, UC_RISCV_REG_PC, &pc);
  }
}

bool SimMachine::_ReadRegLocked(uint32_t idx, uint64_t& value) {
  value = 0;
  if (_isArm) {
    if (idx == SIM_CM_PC) {
      value = _PcLocked();
      return true;
    }
    int r = _ArmUcReg(idx, _dev->HasFpu);
    if (r < 0) return false;
    uint32_t v = 0;
    if (uc_reg_read(_uc, r, &v) != UC_ERR_OK) return false;
    value = v;
    return true;
  }
  if (idx == SIM_RV_MCYCLE || idx == SIM_RV_MINSTRET) {
    value = _Cycles();  // one instruction per cycle
    if (_dev->Arch == SIM_ARCH_RV32) value &= 0xFFFFFFFFull;
    return true;
  }
  int r = _RvUcReg(idx);
  if (r < 0) return false;
  uint64_t v = 0;
  if (uc_reg_read(_uc, r, &v) != UC_ERR_OK) return false;
  if (_dev->Arch == SIM_ARCH_RV32) v &= 0xFFFFFFFFull;
  value = v;
  return true;
}

bool SimMachine::_WriteRegLocked(uint32_t idx, uint64_t value) {
  if (_isArm) {
    if (idx == SIM_CM_PC) {
      _SetPcLocked(value & ~1ull);
      return true;
    }
    int r = _ArmUcReg(idx, _dev->HasFpu);
    if (r < 0) return false;
    uint32_t v = (uint32_t)value;
    if (idx == SIM_CM_XPSR) v |= 0x01000000;  // the T bit cannot be cleared from outside
    return uc_reg_write(_uc, r, &v) == UC_ERR_OK;
  }
  if (idx == 0 || idx == SIM_RV_MCYCLE || idx == SIM_RV_MINSTRET || idx == SIM_RV_MHARTID) {
    return idx == 0;  // x0 ignores writes; the counters are read-only here
  }
  int r = _RvUcReg(idx);
  if (r < 0) return false;
  if (_dev->Arch == SIM_ARCH_RV32) value &= 0xFFFFFFFFull;
  return uc_reg_write(_uc, r, &value) == UC_ERR_OK;
}

bool SimMachine::ReadReg(uint32_t idx, uint64_t& value) {
  SimLock lock(*this);
  return _ReadRegLocked(idx, value);
}

bool SimMachine::WriteReg(uint32_t idx, uint64_t value) {
  SimLock lock(*this);
  return _WriteRegLocked(idx, value);
}

uint64_t SimMachine::GetPC() {
  SimLock lock(*this);
  return _PcLocked();
}

// ---- Memory -------------------------------------------------------------------------

const SimMachine::REGION* SimMachine::_FindRegion(uint64_t addr) const {
  for (const REGION& r : _regions) {
    if (addr >= r.Addr && addr - r.Addr < r.Size) return &r;
  }
  return nullptr;
}

bool SimMachine::IsFlash(uint64_t addr, uint32_t n) const {
  const REGION* r = _FindRegion(addr);
  return r && r->Kind == 0 && n <= r->Size - (addr - r->Addr);
}

uint32_t SimMachine::ReadMemLocked(uint64_t addr, uint32_t n, uint8_t* data) {
  uint32_t done = 0;
  while (done < n) {
    uint64_t a = addr + done;
    if (a < addr) break;  // wrapped
    const REGION* r = _FindRegion(a);
    if (!r) break;
    uint32_t chunk = (uint32_t)std::min<uint64_t>(n - done, r->Size - (a - r->Addr));
    if (r->Kind <= 1) {
      if (uc_mem_read(_uc, a, data + done, chunk) != UC_ERR_OK) break;
    } else {
      // Register windows answer per word, as the bus would.
      for (uint32_t i = 0; i < chunk; i++) {
        uint64_t wa = (a + i) & ~3ull;
        uint32_t w = (uint32_t)OnMmioRead(r->Addr, wa - r->Addr, 4);
        data[done + i] = (uint8_t)(w >> (8 * ((a + i) & 3)));
      }
    }
    done += chunk;
  }
  return done;
}

uint32_t SimMachine::WriteMemLocked(uint64_t addr, uint32_t n, const uint8_t* data) {
  uint32_t done = 0;
  while (done < n) {
    uint64_t a = addr + done;
    const REGION* r = a < addr ? nullptr : _FindRegion(a);
    if (!r) {
      // Bytes of a download that no area holds fail the download.
      if (_inDownload) {
        uint64_t end = addr + n < a ? ~0ull : addr + n;
        auto it = _dlUnfit.find(a);
        if (it == _dlUnfit.end() || it->second < end) _dlUnfit[a] = end;
      }
      break;
    }
    uint32_t chunk = (uint32_t)std::min<uint64_t>(n - done, r->Size - (a - r->Addr));
    if (r->Kind == 0 && _inDownload) {
      _DlStore(a, data + done, chunk);
    } else if (r->Kind <= 1) {
      // Outside a download bracket the probe programs flash at once.
      if (uc_mem_write(_uc, a, data + done, chunk) != UC_ERR_OK) break;
      if (r->Kind == 0 || _bpAddrs.size()) uc_ctl_remove_cache(_uc, a, a + chunk);
    } else {
      uint32_t i = 0;
      while (i < chunk) {
        uint64_t wa = a + i;
        unsigned sz = ((wa & 3) == 0 && chunk - i >= 4) ? 4 : 1;
        uint64_t v = 0;
        memcpy(&v, data + done + i, sz);
        OnMmioWrite(r->Addr, wa - r->Addr, sz, v);
        i += sz;
      }
    }
    done += chunk;
  }
  return done;
}

uint32_t SimMachine::ReadMem(uint64_t addr, uint32_t n, uint8_t* data) {
  SimLock lock(*this);
  return ReadMemLocked(addr, n, data);
}

uint32_t SimMachine::WriteMem(uint64_t addr, uint32_t n, const uint8_t* data) {
  SimLock lock(*this);
  uint32_t r = WriteMemLocked(addr, n, data);
  // Code written into RAM must not run from stale translations.
  uc_ctl_remove_cache(_uc, addr, addr + n);
  _DropBlockCounts();
  return r;
}

void SimMachine::_DlStore(uint64_t addr, const uint8_t* data, uint32_t n) {
  while (n) {
    const uint64_t base = addr & ~4095ull;
    const uint32_t off = (uint32_t)(addr - base), k = std::min<uint32_t>(n, 4096 - off);
    std::unique_ptr<DlPage>& p = _dlPages[base];
    if (!p) {
      p.reset(new DlPage);
      memset(p->Written, 0, sizeof p->Written);
    }
    memcpy(p->Bytes + off, data, k);
    for (uint32_t i = off; i < off + k; i++) {
      uint64_t& w = p->Written[i / 64];
      const uint64_t bit = 1ull << (i % 64);
      if (!(w & bit)) {
        w |= bit;
        _dlCount++;
      }
    }
    addr += k;
    data += k;
    n -= k;
  }
}

void SimMachine::_DlClear() {
  _dlPages.clear();
  _dlCount = 0;
}

int SimMachine::BeginDownload() {
  SimLock lock(*this);
  _inDownload = true;
  _DlClear();
  _dlUnfit.clear();
  return 0;
}

bool SimMachine::DownloadTouches(uint64_t addr, uint64_t size) {
  SimLock lock(*this);
  if (!size) return false;
  const uint64_t end = addr + size < addr ? ~0ull : addr + size;
  for (auto it = _dlPages.lower_bound(addr & ~4095ull); it != _dlPages.end() && it->first < end; ++it)
    for (uint32_t i = 0; i < 4096; i++) {
      const uint64_t at = it->first + i;
      if (at >= end) break;
      if (at >= addr && (it->second->Written[i / 64] >> (i % 64) & 1)) return true;
    }
  return false;
}

int SimMachine::EndDownload() {
  SimLock lock(*this);
  if (!_inDownload) return VEXO_DL_ERR_NO_BRACKET;
  _inDownload = false;
  _DropBlockCounts();
  if (!_dlUnfit.empty()) {
    // A program that does not fit is not programmed at all.
    uint64_t lo = 0, hi = 0;
    bool open = false;
    for (const auto& u : _dlUnfit) {
      if (open && u.first <= hi) {
        hi = std::max(hi, u.second);
        continue;
      }
      if (open && _log) {
        char msg[160];
        snprintf(msg, sizeof(msg), "Flash download failed: 0x%08llX-0x%08llX lies outside the device's memory",
                 (unsigned long long)lo, (unsigned long long)(hi - 1));
        _log(2, msg);
      }
      lo = u.first;
      hi = u.second;
      open = true;
    }
    if (_log) {
      char msg[160];
      snprintf(msg, sizeof(msg), "Flash download failed: 0x%08llX-0x%08llX lies outside the device's memory",
               (unsigned long long)lo, (unsigned long long)(hi - 1));
      _log(2, msg);
    }
    _DlClear();
    _dlUnfit.clear();
    return VEXO_DL_ERR_PROGRAM;
  }
  // Program in runs of consecutive bytes, then verify.
  int result = 0;
  std::vector<uint8_t> run;
  uint64_t start = 0, next = 0;
  auto program = [&] {
    if (run.empty()) return;
    if (uc_mem_write(_uc, start, run.data(), run.size()) != UC_ERR_OK) {
      result = VEXO_DL_ERR_PROGRAM;
    } else {
      uc_ctl_remove_cache(_uc, start, start + run.size());
      std::vector<uint8_t> back(run.size());
      if (uc_mem_read(_uc, start, back.data(), back.size()) != UC_ERR_OK || back != run) result = VEXO_DL_ERR_VERIFY;
    }
    run.clear();
  };
  for (const auto& page : _dlPages) {
    const DlPage& p = *page.second;
    for (uint32_t i = 0; i < 4096; i++) {
      if (!(p.Written[i / 64] >> (i % 64) & 1)) continue;
      const uint64_t at = page.first + i;
      if (run.empty() || at != next) {
        program();
        start = at;
      }
      run.push_back(p.Bytes[i]);
      next = at + 1;
    }
  }
  program();
  if (_log) {
    char msg[96];
    snprintf(msg, sizeof(msg), "Flash download: %llu bytes programmed", (unsigned long long)_dlCount);
    _log(0, msg);
  }
  _DlClear();
  return result;
}

int SimMachine::EraseChip() {
  SimLock lock(*this);
  for (const REGION& r : _regions) {
    if (r.Kind != 0) continue;
    std::vector<uint8_t> erased(r.Size, 0xFF);
    uc_mem_write(_uc, r.Addr, erased.data(), erased.size());
    uc_ctl_remove_cache(_uc, r.Addr, r.Addr + r.Size);
  }
  _DropBlockCounts();
  return 0;
}

// ---- Debug registers -------------------------------------------------------------------------

uint32_t SimMachine::ReadDebugReg(int idx) {
  SimLock lock(*this);
  if (!_isArm) return 0;
  switch (idx) {
    case 0: return (uint32_t)OnMmioRead(SCS_BASE, 0xEDF0, 4);
    case 1: return _demcr;
    case 2: return _dfsr;
    default: return 0;
  }
}

void SimMachine::WriteDebugReg(int idx, uint32_t value) {
  SimLock lock(*this);
  if (!_isArm) return;
  if (idx == 1) _demcr = value;
  if (idx == 2) _dfsr &= ~value;
}
