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
static void _CbBlock(uc_engine*, uint64_t, uint32_t size, void* user) {
  static_cast<SimMachine*>(user)->OnBlockHook(size);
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
    lk.unlock();
    // Let the threads that stopped the emulation in.
    while (_waiters > 0 && !_quit) std::this_thread::yield();
  }
}

void SimMachine::_RunSlice() {
  uint64_t pc = _PcLocked();
  uint64_t begin = _isArm ? (pc | 1) : pc;
  uint64_t until = _isArm ? 0xFFFFFFFFull : SIM_NO_ADDR;
  _haltPending = false;
  _stoppedForAccess = false;
  _emuStartNs = (int64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch()).count();
  _emuActive = true;
  uc_err e = uc_emu_start(_uc, begin, until, 0, 0);
  _emuActive = false;
  _runNs += (uint64_t)((int64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch()).count() - _emuStartNs);
  if (_hookUpdatePending) {
    _hookUpdatePending = false;
    _UpdateGlobalHook();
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

void SimMachine::OnBlockHook(uint32_t size) {
  if (_isArm) {
    _cyc += (size + 1) >> 1;
    if (_cyc >= _timerDue) _SysTickUpdate();
    // Steps take no asynchronous exception, as with interrupts masked for
    // the step.
    if (_excPending && !_stepping && _excAction == SIM_EXC_NONE && _ExcTakeable()) {
      _excAction = SIM_EXC_ASYNC;
      uc_emu_stop(_uc);
      return;
    }
  }
  if (_stopRequest) {
    _stoppedForAccess = true;
    uc_emu_stop(_uc);
  }
}

void SimMachine::OnInvalidMemHook(uint64_t addr) { _faultAddr = addr; }

void SimMachine::OnBreakpointHook(uint64_t addr) {
  if (_globalHookOn) return;  // the instruction hook checks breakpoints itself
  if (addr == _skipBpAddr) {
    _skipBpAddr = SIM_NO_ADDR;
    return;
  }
  if (_stepping) return;
  _HaltNow(VEXO_HALT_REASON_BREAKPOINT, addr);
  uc_emu_stop(_uc);
}

void SimMachine::OnInstructionHook(uint64_t addr, uint32_t size) {
  if (_haltPending) return;
  if (_stepping) {
    // A step runs exactly one instruction: stop before the second.
    if (_stepDone) {
      uc_emu_stop(_uc);
      return;
    }
    _stepDone = true;
    if (_tracing) _TraceRecord(addr, size);
    _instCount++;
    return;
  }
  if (_emulLimited) {
    if (_maxEmul == 0) {  // the given number of instructions has run
      _emulLimited = false;
      _UpdateGlobalHookLater();
      _HaltNow(VEXO_HALT_REASON_REQUEST);
      uc_emu_stop(_uc);
      return;
    }
    _maxEmul--;
  }
  if (_watchPending) {
    // The access that matched belongs to the previous instruction, which has
    // completed: halt before this one runs.
    _watchPending = false;
    _HaltNow(VEXO_HALT_REASON_WATCHPOINT, _watchAddr);
    uc_emu_stop(_uc);
    return;
  }
  if (!_bpAddrs.empty() && _bpAddrs.count(addr)) {
    if (addr == _skipBpAddr) {
      _skipBpAddr = SIM_NO_ADDR;
    } else {
      _HaltNow(VEXO_HALT_REASON_BREAKPOINT, addr);
      uc_emu_stop(_uc);
      return;
    }
  }
  _skipBpAddr = SIM_NO_ADDR;
  for (const SIM_TRACE_EVENT& te : _traceEvents) {
    if (te.Addr == addr) _tracing = te.Op == 0;
  }
  if (_tracing) _TraceRecord(addr, size);
  _instCount++;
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

void SimMachine::Go(uint32_t maxEmul, uint32_t flags) {
  SimLock lock(*this);
  if (_runState != SIM_HALTED) return;
  uint64_t pc = _PcLocked();
  _skipBpAddr = (flags & VEXO_GO_FLAG_OVERSTEP_BP) ? pc : SIM_NO_ADDR;
  _emulLimited = maxEmul != VEXO_GO_MAX_EMUL_UNLIMITED && maxEmul != 0;
  _maxEmul = _emulLimited ? maxEmul : 0;
  _UpdateGlobalHook();
  _watchPending = false;
  _dfsr = 0;
  _lockup = false;
  _runState = SIM_RUNNING;
}

// Steps through Thumb IT blocks the way the core does: IT itself is one
// step, and an instruction whose condition fails is stepped over without
// effect. The emulator would fold these into the next instruction.
bool SimMachine::_StepItLocked(uint64_t pc) {
  uint32_t it = 0;
  uc_reg_read(_uc, UC_ARM_REG_ITSTATE, &it);
  uint16_t op = 0;
  if (uc_mem_read(_uc, pc, &op, 2) != UC_ERR_OK) return false;
  if ((it & 0xF) == 0 && (op & 0xFF00) == 0xBF00 && (op & 0xF) != 0) {
    if (_tracing) _TraceRecord(pc, 2);
    it = op & 0xFF;
    uc_reg_write(_uc, UC_ARM_REG_ITSTATE, &it);
    _SetPcLocked(pc + 2);
    _instCount++;
    return true;
  }
  if ((it & 0xF) == 0 || _CondPassed(it >> 4)) return false;
  if (_tracing) _TraceSkip(pc);
  it = ((it & 0x7) == 0) ? 0 : ((it & 0xE0) | ((it << 1) & 0x1F));
  uc_reg_write(_uc, UC_ARM_REG_ITSTATE, &it);
  _SetPcLocked(pc + (((op >> 11) >= 0x1D) ? 4 : 2));
  _instCount++;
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

int SimMachine::Step() {
  SimLock lock(*this);
  if (_runState != SIM_HALTED) return 1;
  uint64_t pc = _PcLocked();
  if (_isArm && _StepItLocked(pc)) {
    _HaltNow(VEXO_HALT_REASON_STEP);
    return 0;
  }
  // The emulator's own instruction count only works for code translated
  // after it was first asked for, and slows all later code; the
  // instruction hook counts instead.
  _stepping = true;
  _stepDone = false;
  _UpdateGlobalHook();
  _skipBpAddr = pc;
  _haltPending = false;
  _watchPending = false;
  _emuActive = true;
  uc_err e = uc_emu_start(_uc, _isArm ? (pc | 1) : pc, _isArm ? 0xFFFFFFFFull : SIM_NO_ADDR, 0, 0);
  _emuActive = false;
  _stepping = false;
  _UpdateGlobalHook();
  _skipBpAddr = SIM_NO_ADDR;
  bool watched = _watchPending;
  _watchPending = false;
  _runState = SIM_HALTED;
  if (_isArm) {
    // An SVC, an exception return or a fault ends the step in the handler
    // or back where the exception came from.
    int r = _ExcAfterStop(e);
    if (r == SIM_EXC_HALTED) return 0;
    if (r == SIM_EXC_TAKEN) {
      _HaltNow(VEXO_HALT_REASON_STEP);
      return 0;
    }
  }
  if (e != UC_ERR_OK && !_isArm && _IsEbreakAt(pc)) {
    _HaltNow(VEXO_HALT_REASON_BKPT_INSTR, pc);
    return 0;
  }
  if (e != UC_ERR_OK) {
    _HaltNow(VEXO_HALT_REASON_FAULT);
    char msg[160];
    snprintf(msg, sizeof(msg), "Step at PC 0x%08llX failed: %s", (unsigned long long)pc, uc_strerror(e));
    if (_log) _log(1, msg);
    return 0;  // the core stays halted at the faulting instruction
  }
  if (_haltPending && (_haltReason == VEXO_HALT_REASON_BKPT_INSTR || _haltReason == VEXO_HALT_REASON_EXIT ||
                       _haltReason == VEXO_HALT_REASON_FAULT || _haltReason == VEXO_HALT_REASON_VECTOR_CATCH)) {
    return 0;  // the hook already named the reason
  }
  _HaltNow(watched ? VEXO_HALT_REASON_WATCHPOINT : VEXO_HALT_REASON_STEP, watched ? _watchAddr : 0);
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
    uint32_t xpsr = 0x01000000;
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
    if (a < addr) break;
    const REGION* r = _FindRegion(a);
    if (!r) break;
    uint32_t chunk = (uint32_t)std::min<uint64_t>(n - done, r->Size - (a - r->Addr));
    if (r->Kind == 0 && _inDownload) {
      for (uint32_t i = 0; i < chunk; i++) _dlBytes[a + i] = data[done + i];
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
  return r;
}

int SimMachine::BeginDownload() {
  SimLock lock(*this);
  _inDownload = true;
  _dlBytes.clear();
  return 0;
}

bool SimMachine::DownloadTouches(uint64_t addr, uint64_t size) {
  SimLock lock(*this);
  auto it = _dlBytes.lower_bound(addr);
  return it != _dlBytes.end() && it->first - addr < size;
}

int SimMachine::EndDownload() {
  SimLock lock(*this);
  if (!_inDownload) return VEXO_DL_ERR_NO_BRACKET;
  _inDownload = false;
  // Program in runs of consecutive bytes, then verify.
  int result = 0;
  auto it = _dlBytes.begin();
  while (it != _dlBytes.end()) {
    uint64_t start = it->first;
    std::vector<uint8_t> run;
    uint64_t next = start;
    while (it != _dlBytes.end() && it->first == next) {
      run.push_back(it->second);
      ++it;
      ++next;
    }
    if (uc_mem_write(_uc, start, run.data(), run.size()) != UC_ERR_OK) {
      result = VEXO_DL_ERR_PROGRAM;
      continue;
    }
    uc_ctl_remove_cache(_uc, start, start + run.size());
    std::vector<uint8_t> back(run.size());
    if (uc_mem_read(_uc, start, back.data(), back.size()) != UC_ERR_OK || back != run) result = VEXO_DL_ERR_VERIFY;
  }
  if (_log) {
    char msg[96];
    snprintf(msg, sizeof(msg), "Flash download: %zu bytes programmed", _dlBytes.size());
    _log(0, msg);
  }
  _dlBytes.clear();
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
