/* sim_exceptions.cpp - the Cortex-M exception model of the simulated target:
 * exception entry and return, faults with their status registers, SVC,
 * PendSV and SysTick, and the system control block registers behind them.
 *
 * Unicorn runs the instructions but leaves exceptions to its user: it stops
 * for SVC, for a branch to an EXC_RETURN value in handler mode and for bad
 * accesses and instructions, and the code here stacks, fetches vectors and
 * unstacks as the core would. Asynchronous exceptions (SysTick, PendSV) are
 * taken at the start of a translated block. Not modelled: external
 * interrupts, sub-priorities (PRIGROUP), lazy FPU stacking (the extended
 * frame is written at once), the MPU and the TrustZone banks. A fault the
 * core cannot take (a fault in HardFault, a bad vector, a bad stack) locks
 * the core up, which halts it.
 */
#include <cstdio>
#include <cstring>

#include "sim_machine.h"

// Exception numbers
static const unsigned EXC_NMI = 2, EXC_HARDFAULT = 3, EXC_MEMMANAGE = 4, EXC_BUSFAULT = 5, EXC_USAGEFAULT = 6,
                      EXC_SVCALL = 11, EXC_PENDSV = 14, EXC_SYSTICK = 15;

// Fault status bits (CFSR, HFSR)
static const uint32_t CFSR_IBUSERR = 1u << 8, CFSR_PRECISERR = 1u << 9, CFSR_BFARVALID = 1u << 15,
                      CFSR_UNDEFINSTR = 1u << 16, CFSR_INVSTATE = 1u << 17, CFSR_INVPC = 1u << 18,
                      CFSR_NOCP = 1u << 19, CFSR_UNALIGNED = 1u << 24, CFSR_DIVBYZERO = 1u << 25;
static const uint32_t HFSR_FORCED = 1u << 30;
static const uint32_t CCR_DIV_0_TRP = 1u << 4;

static const uint32_t CONTROL_NPRIV = 1, CONTROL_SPSEL = 2, CONTROL_FPCA = 4;

uint32_t SimMachine::_Reg32(int reg) {
  uint32_t v = 0;
  uc_reg_read(_uc, reg, &v);
  return v;
}

void SimMachine::_SetReg32(int reg, uint32_t v) { uc_reg_write(_uc, reg, &v); }

void SimMachine::_ExcReset() {
  _excAction = SIM_EXC_NONE;
  _excPending = _excActive = 0;
  memset(_shpr, 0, sizeof(_shpr));
  _shcsr = _cfsr = _hfsr = _bfar = _mmfar = _aircr = 0;
  _ccr = 0x200;  // STKALIGN: frames are 8-byte aligned
  _UpdateGlobalHookLater();  // no divide trap
  _lockup = false;
  _stCsr = _stRvr = _stCvr = 0;
  _timerDue = ~0ull;
  _fpccr = _dev->HasFpu ? 0xC0000000u : 0;  // ASPEN, LSPEN
}

// Priority bits the core implements (the rest read as zero).
uint8_t SimMachine::_PrioMask() const {
  if (_dev->Core == VEXO_CORE_CORTEX_M0) return 0xC0;
  if (_dev->Core == VEXO_CORE_CORTEX_M3) return 0xE0;
  return 0xF0;
}

int SimMachine::_ExcPrio(unsigned exc) const {
  if (exc == EXC_NMI) return -2;
  if (exc == EXC_HARDFAULT) return -1;
  return exc < 16 ? (int)_shpr[exc] : 256;
}

// Current execution priority: the active exceptions and the mask registers.
int SimMachine::_ExecPrio() {
  int p = 256;
  for (unsigned e = 1; e < 16; e++) {
    if ((_excActive & (1u << e)) && _ExcPrio(e) < p) p = _ExcPrio(e);
  }
  if ((_Reg32(UC_ARM_REG_PRIMASK) & 1) && p > 0) p = 0;
  if (_dev->Core != VEXO_CORE_CORTEX_M0) {
    if ((_Reg32(UC_ARM_REG_FAULTMASK) & 1) && p > -1) p = -1;
    uint32_t basepri = _Reg32(UC_ARM_REG_BASEPRI) & _PrioMask();
    if (basepri && (int)basepri < p) p = (int)basepri;
  }
  return p;
}

unsigned SimMachine::_ExcHighestPending() const {
  unsigned best = 0;
  for (unsigned e = 2; e < 16; e++) {
    if ((_excPending & (1u << e)) && (!best || _ExcPrio(e) < _ExcPrio(best))) best = e;
  }
  return best;
}

bool SimMachine::_ExcTakeable() {
  unsigned e = _ExcHighestPending();
  return e && _ExcPrio(e) < _ExecPrio();
}

// The message goes out before the halt shows, so a caller that sees the
// halt also sees why.
void SimMachine::_Lockup(uint32_t pc, const char* why) {
  char msg[200];
  snprintf(msg, sizeof(msg), "Target halted at PC 0x%08X: the core locked up (%s)", pc, why);
  if (_log) _log(1, msg);
  _lockup = true;
  _HaltNow(VEXO_HALT_REASON_FAULT, pc);
}

// Stacks the frame, switches to handler mode and fetches the vector. False
// when the core locked up instead.
bool SimMachine::_ExcEnter(unsigned exc, uint32_t retPc) {
  uint32_t xpsr = _Reg32(UC_ARM_REG_XPSR), ctrl = _Reg32(UC_ARM_REG_CONTROL), sp = _Reg32(UC_ARM_REG_SP);
  uint8_t raw[4] = {0, 0, 0, 0};
  bool vecRead = ReadMemLocked(_vtor + 4ull * exc, 4, raw) == 4;
  uint32_t vec = (uint32_t)raw[0] | (uint32_t)raw[1] << 8 | (uint32_t)raw[2] << 16 | (uint32_t)raw[3] << 24;
  if (!vecRead || (vec & 1) == 0) {
    char why[80];
    snprintf(why, sizeof(why), "vector %u at 0x%08X is not a Thumb address", exc, _vtor + 4 * exc);
    _Lockup(retPc, why);
    return false;
  }
  bool thread = (xpsr & 0x1FF) == 0;
  bool fp = _dev->HasFpu && (ctrl & CONTROL_FPCA);
  uint32_t frameSize = fp ? 0x68 : 0x20;
  bool align = (_ccr & 0x200) && (sp & 4);
  uint32_t frame = (sp - frameSize) & ~(align ? 4u : 0u);
  uint32_t w[26] = {_Reg32(UC_ARM_REG_R0), _Reg32(UC_ARM_REG_R1), _Reg32(UC_ARM_REG_R2),  _Reg32(UC_ARM_REG_R3),
                    _Reg32(UC_ARM_REG_R12), _Reg32(UC_ARM_REG_LR), retPc & ~1u, xpsr | (align ? 0x200u : 0)};
  if (fp) {
    for (int i = 0; i < 16; i++) w[8 + i] = _Reg32(UC_ARM_REG_S0 + i);
    w[24] = _Reg32(UC_ARM_REG_FPSCR);
  }
  if (WriteMemLocked(frame, frameSize, (const uint8_t*)w) != frameSize) {
    char why[80];
    snprintf(why, sizeof(why), "exception %u could not be stacked at 0x%08X", exc, frame);
    _Lockup(retPc, why);
    return false;
  }
  _SetReg32(UC_ARM_REG_SP, frame);
  uint32_t excret = 0xFFFFFFE1u | (thread ? 8u : 0) | (thread && (ctrl & CONTROL_SPSEL) ? 4u : 0) | (fp ? 0 : 0x10u);
  // Flags stay, the IT state goes, Thumb state and the exception number come.
  _SetReg32(UC_ARM_REG_XPSR, (xpsr & 0xF80F0000u) | 0x01000000u | exc);
  _SetReg32(UC_ARM_REG_CONTROL, ctrl & ~CONTROL_FPCA);
  _SetReg32(UC_ARM_REG_LR, excret);
  _SetPcLocked(vec & ~1u);
  _excActive |= 1u << exc;
  _excPending &= ~(1u << exc);
  return true;
}

// Unstacks the frame an EXC_RETURN value names. False when the core locked up.
bool SimMachine::_ExcReturn(uint32_t excret) {
  uint32_t xpsr = _Reg32(UC_ARM_REG_XPSR), ctrl = _Reg32(UC_ARM_REG_CONTROL);
  unsigned exc = xpsr & 0x1FF;
  unsigned kind = excret & 0xF;
  bool ext = (excret & 0x10) == 0;
  bool toThread = (excret & 8) != 0, usePsp = (excret & 4) != 0;
  if ((kind != 1 && kind != 9 && kind != 0xD) || (ext && !_dev->HasFpu) || exc == 0) {
    return _ExcFault(CFSR_INVPC, excret & ~1u, 0) != SIM_EXC_HALTED;
  }
  // Tail-chaining: a pending exception that may preempt what the return
  // goes back to is taken at once, on the frame already stacked, with the
  // same EXC_RETURN; R0-R3 and R12 keep the values of the handler that
  // returned (the architecture leaves them UNKNOWN; QEMU keeps them).
  _excActive &= ~(1u << exc);
  if (_ExcTakeable()) {
    unsigned next = _ExcHighestPending();
    uint8_t raw[4] = {0, 0, 0, 0};
    bool vecRead = ReadMemLocked(_vtor + 4ull * next, 4, raw) == 4;
    uint32_t vec = (uint32_t)raw[0] | (uint32_t)raw[1] << 8 | (uint32_t)raw[2] << 16 | (uint32_t)raw[3] << 24;
    if (!vecRead || (vec & 1) == 0) {
      char why[80];
      snprintf(why, sizeof(why), "vector %u at 0x%08X is not a Thumb address", next, _vtor + 4 * next);
      _Lockup(excret, why);
      return false;
    }
    _excActive |= 1u << next;
    _excPending &= ~(1u << next);
    _SetReg32(UC_ARM_REG_XPSR, (xpsr & 0xF80F0000u) | 0x01000000u | next);
    _SetReg32(UC_ARM_REG_CONTROL, ctrl & ~CONTROL_FPCA);
    _SetReg32(UC_ARM_REG_LR, excret);
    _SetPcLocked(vec & ~1u);
    return true;
  }
  _excActive |= 1u << exc;
  uint32_t sp = usePsp ? _Reg32(UC_ARM_REG_PSP) : _Reg32(UC_ARM_REG_MSP);
  uint32_t frameSize = ext ? 0x68 : 0x20;
  uint32_t w[26];
  if (ReadMemLocked(sp, frameSize, (uint8_t*)w) != frameSize) {
    char why[80];
    snprintf(why, sizeof(why), "the exception frame at 0x%08X could not be read", sp);
    _Lockup(excret, why);
    return false;
  }
  uint32_t stackedXpsr = w[7];
  if (toThread != ((stackedXpsr & 0x1FF) == 0)) return _ExcFault(CFSR_INVPC, excret & ~1u, 0) != SIM_EXC_HALTED;
  uint32_t newSp = sp + frameSize + ((stackedXpsr & 0x200) ? 4 : 0);
  _excActive &= ~(1u << exc);
  // Mode, stack selection and privilege change in an order that keeps the
  // emulator's banked stack pointers right: privileged until the very end.
  _SetReg32(UC_ARM_REG_CONTROL, ctrl & ~CONTROL_NPRIV);
  _SetReg32(UC_ARM_REG_XPSR, stackedXpsr & ~0x200u);
  uint32_t newCtrl = (ctrl & ~(CONTROL_NPRIV | CONTROL_SPSEL | CONTROL_FPCA)) | (ext ? CONTROL_FPCA : 0);
  if (toThread && usePsp) newCtrl |= CONTROL_SPSEL;
  _SetReg32(UC_ARM_REG_CONTROL, newCtrl);
  _SetReg32(usePsp ? UC_ARM_REG_PSP : UC_ARM_REG_MSP, newSp);
  if (ctrl & CONTROL_NPRIV) _SetReg32(UC_ARM_REG_CONTROL, newCtrl | CONTROL_NPRIV);
  static const int regs[] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR};
  for (int i = 0; i < 6; i++) _SetReg32(regs[i], w[i]);
  if (ext) {
    for (int i = 0; i < 16; i++) _SetReg32(UC_ARM_REG_S0 + i, w[8 + i]);
    _SetReg32(UC_ARM_REG_FPSCR, w[24]);
  }
  _SetPcLocked(w[6] & ~1u);
  return true;
}

// Takes a fault with the given status bits: as its own exception when it is
// enabled and may preempt, else as HardFault, else the core locks up.
int SimMachine::_ExcFault(uint32_t cfsrBits, uint32_t retPc, uint32_t faultAddr) {
  bool v7 = _dev->Core != VEXO_CORE_CORTEX_M0;
  unsigned exc = (cfsrBits & 0xFF) ? EXC_MEMMANAGE : (cfsrBits & 0xFF00) ? EXC_BUSFAULT : EXC_USAGEFAULT;
  const char* name = exc == EXC_BUSFAULT ? "BusFault" : exc == EXC_MEMMANAGE ? "MemManage" : "UsageFault";
  if (v7) {
    _cfsr |= cfsrBits;
    if (cfsrBits & CFSR_BFARVALID) _bfar = faultAddr;
  }
  int cur = _ExecPrio();
  unsigned enableBit = exc == EXC_MEMMANAGE ? 16 : exc == EXC_BUSFAULT ? 17 : 18;
  if (!v7 || !(_shcsr & (1u << enableBit)) || _ExcPrio(exc) >= cur) {
    exc = EXC_HARDFAULT;
    name = "HardFault";
    if (v7) _hfsr |= HFSR_FORCED;
    if (cur <= -1) {
      char why[80];
      snprintf(why, sizeof(why), "fault 0x%08X while the execution priority is %d", cfsrBits, cur);
      _Lockup(retPc, why);
      return SIM_EXC_HALTED;
    }
  }
  if (!_ExcEnter(exc, retPc)) return SIM_EXC_HALTED;
  uint32_t catchBit = exc == EXC_HARDFAULT ? VEXO_VC_HARDERR
                      : exc == EXC_BUSFAULT ? VEXO_VC_BUSERR
                      : exc == EXC_MEMMANAGE ? VEXO_VC_MMERR
                      : (cfsrBits & CFSR_NOCP) ? VEXO_VC_NOCPERR
                      : (cfsrBits & (CFSR_UNALIGNED | CFSR_DIVBYZERO)) ? VEXO_VC_CHKERR
                                                                       : VEXO_VC_STATERR;
  if (_vectorCatch & catchBit) {
    char msg[160];
    snprintf(msg, sizeof(msg), "Vector catch: %s at PC 0x%08X (fault status 0x%08X)", name, retPc & ~1u, cfsrBits);
    if (_log) _log(1, msg);
    _HaltNow(VEXO_HALT_REASON_VECTOR_CATCH, (cfsrBits & CFSR_BFARVALID) ? faultAddr : retPc);
    return SIM_EXC_HALTED;
  }
  return SIM_EXC_TAKEN;
}

// Serves what ended an emulation run: an exception to take or to return
// from, or a fault. SIM_EXC_NOTHING when there was nothing of the kind.
int SimMachine::_ExcAfterStop(uc_err e) {
  int action = _excAction;
  _excAction = SIM_EXC_NONE;
  uint32_t pc = (uint32_t)_PcLocked();
  if (action == SIM_EXC_ASYNC) {
    // A halt asked for at the same time wins; the exception stays pending.
    if (_haltPending || !_ExcTakeable()) return SIM_EXC_NOTHING;
    return _ExcEnter(_ExcHighestPending(), pc) ? SIM_EXC_TAKEN : SIM_EXC_HALTED;
  }
  if (action == SIM_EXC_SVC) {
    _excPending |= 1u << EXC_SVCALL;
    if (_ExcPrio(EXC_SVCALL) < _ExecPrio()) return _ExcEnter(EXC_SVCALL, pc) ? SIM_EXC_TAKEN : SIM_EXC_HALTED;
    // An SVC that cannot be taken escalates.
    _excPending &= ~(1u << EXC_SVCALL);
    if (_dev->Core != VEXO_CORE_CORTEX_M0) _hfsr |= HFSR_FORCED;
    if (_ExecPrio() <= -1) {
      _Lockup(pc, "SVC while the execution priority is HardFault or higher");
      return SIM_EXC_HALTED;
    }
    return _ExcEnter(EXC_HARDFAULT, pc) ? SIM_EXC_TAKEN : SIM_EXC_HALTED;
  }
  bool handler = (_Reg32(UC_ARM_REG_XPSR) & 0x1FF) != 0;
  if (action == SIM_EXC_RETURN ||
      ((e == UC_ERR_FETCH_UNMAPPED || e == UC_ERR_FETCH_PROT) && handler && pc >= 0xFFFFFFE0u)) {
    return _ExcReturn(pc | 1u) ? SIM_EXC_TAKEN : SIM_EXC_HALTED;
  }
  if (action == SIM_EXC_FAULT) return _ExcFault(_excFaultBits, pc, 0);
  switch (e) {
    case UC_ERR_OK: return SIM_EXC_NOTHING;
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_READ_PROT:
    case UC_ERR_WRITE_PROT: return _ExcFault(CFSR_PRECISERR | CFSR_BFARVALID, pc, (uint32_t)_faultAddr);
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT: return _ExcFault(CFSR_IBUSERR, pc, 0);
    case UC_ERR_INSN_INVALID:
      return _ExcFault((_Reg32(UC_ARM_REG_XPSR) & 0x01000000u) ? CFSR_UNDEFINSTR : CFSR_INVSTATE, pc, 0);
    case UC_ERR_READ_UNALIGNED:
    case UC_ERR_WRITE_UNALIGNED:
    case UC_ERR_FETCH_UNALIGNED: return _ExcFault(CFSR_UNALIGNED, pc, 0);
    default: return SIM_EXC_NOTHING;  // left to the caller: the core halts
  }
}

// What the emulator reports through its interrupt hook; true when it is an
// exception event served after the run stops.
bool SimMachine::_ExcFromIntr(uint32_t intno) {
  switch (intno) {
    case 2: _excAction = SIM_EXC_SVC; break;     // SVC, PC after it
    case 8: _excAction = SIM_EXC_RETURN; break;  // branch to EXC_RETURN in handler mode
    case 1: _excFaultBits = CFSR_UNDEFINSTR; _excAction = SIM_EXC_FAULT; break;
    case 17: _excFaultBits = CFSR_NOCP; _excAction = SIM_EXC_FAULT; break;
    case 18: _excFaultBits = CFSR_INVSTATE; _excAction = SIM_EXC_FAULT; break;
    case 22: _excFaultBits = CFSR_UNALIGNED; _excAction = SIM_EXC_FAULT; break;
    case 23: _excFaultBits = CFSR_DIVBYZERO; _excAction = SIM_EXC_FAULT; break;
    default: return false;
  }
  uc_emu_stop(_uc);
  return true;
}

// ---- SysTick, counted in core cycles -------------------------------------------

void SimMachine::_SysTickUpdate() {
  _timerDue = ~0ull;
  if (!(_stCsr & 1) || _stRvr == 0) return;
  if (_cyc >= _stZeroAt) {
    uint64_t period = _stRvr + 1ull;
    _stZeroAt += ((_cyc - _stZeroAt) / period + 1) * period;
    _stCsr |= 0x10000;  // COUNTFLAG
    if (_stCsr & 2) _excPending |= 1u << EXC_SYSTICK;
  }
  _timerDue = _stZeroAt;
}

uint32_t SimMachine::_SysTickCurrent() {
  if (!(_stCsr & 1)) return _stCvr;
  _SysTickUpdate();
  uint64_t left = _stZeroAt > _cyc ? _stZeroAt - _cyc : 0;
  return (uint32_t)(left > _stRvr ? _stRvr : left);
}

// ---- System control space registers of the exception model ----------------------

bool SimMachine::_ExcRegRead(uint64_t off, uint32_t& v) {
  switch (off) {
    case 0xE010: {
      _SysTickUpdate();
      v = _stCsr | 4;  // the core clock drives it
      _stCsr &= ~0x10000u;  // COUNTFLAG clears when read
      return true;
    }
    case 0xE014: v = _stRvr; return true;
    case 0xE018: v = _SysTickCurrent(); return true;
    case 0xE01C: v = (_dev->ClockHz / 100 - 1) & 0xFFFFFF; return true;  // ten milliseconds
    case 0xED04: {
      unsigned active = _Reg32(UC_ARM_REG_XPSR) & 0x1FF, pend = _ExcHighestPending();
      unsigned nActive = 0;
      for (unsigned e = 1; e < 16; e++) nActive += (_excActive >> e) & 1;
      v = active | (pend << 12) | (nActive <= 1 ? 0x800u : 0) | ((_excPending >> EXC_NMI & 1) << 31) |
          ((_excPending >> EXC_PENDSV & 1) << 28) | ((_excPending >> EXC_SYSTICK & 1) << 26);
      return true;
    }
    case 0xED0C: v = 0xFA050000u | (_aircr & 0x700); return true;
    case 0xED14: v = _ccr; return true;
    case 0xED18:
    case 0xED1C:
    case 0xED20: {
      unsigned first = 4 + (unsigned)(off - 0xED18);
      v = (uint32_t)_shpr[first] | (uint32_t)_shpr[first + 1] << 8 | (uint32_t)_shpr[first + 2] << 16 |
          (uint32_t)_shpr[first + 3] << 24;
      return true;
    }
    case 0xED24: {
      static const unsigned actBit[16] = {0, 0, 0, 0, 0, 1, 0, 3, 0, 0, 0, 7, 8, 0, 10, 11};
      v = _shcsr;
      for (unsigned e : {EXC_MEMMANAGE, EXC_BUSFAULT, EXC_USAGEFAULT, EXC_SVCALL, EXC_PENDSV, EXC_SYSTICK}) {
        if (_excActive & (1u << e)) v |= 1u << actBit[e];
      }
      return true;
    }
    case 0xED28: v = _cfsr; return true;
    case 0xEF34:  // FPCCR
      if (!_dev->HasFpu) return false;
      v = _fpccr;
      return true;
    case 0xED2C: v = _hfsr; return true;
    case 0xED34: v = _mmfar; return true;
    case 0xED38: v = _bfar; return true;
    default: return false;
  }
}

bool SimMachine::_ExcRegWrite(uint64_t off, unsigned size, uint32_t v) {
  if (off >= 0xED18 && off < 0xED24) {  // SHPR1-3, byte-accessible
    for (unsigned i = 0; i < size && off + i < 0xED24; i++) {
      _shpr[4 + off - 0xED18 + i] = (uint8_t)(v >> (8 * i)) & _PrioMask();
    }
    return true;
  }
  switch (off) {
    case 0xE010:
      if ((v & 1) && !(_stCsr & 1)) _stZeroAt = _cyc + (_stCvr ? _stCvr : _stRvr + 1ull);
      if (!(v & 1) && (_stCsr & 1)) _stCvr = _SysTickCurrent();
      _stCsr = (_stCsr & 0x10000) | (v & 3);
      _SysTickUpdate();
      return true;
    case 0xE014: _stRvr = v & 0xFFFFFF; _SysTickUpdate(); return true;
    case 0xE018:  // any write clears the counter, which then reloads
      _stCvr = 0;
      _stCsr &= ~0x10000u;
      _stZeroAt = _cyc + _stRvr + 1ull;
      _SysTickUpdate();
      return true;
    case 0xED04:
      if (v & (1u << 31)) _excPending |= 1u << EXC_NMI;
      if (v & (1u << 28)) _excPending |= 1u << EXC_PENDSV;
      if (v & (1u << 27)) _excPending &= ~(1u << EXC_PENDSV);
      if (v & (1u << 26)) _excPending |= 1u << EXC_SYSTICK;
      if (v & (1u << 25)) _excPending &= ~(1u << EXC_SYSTICK);
      return true;
    case 0xED14: {
      const uint32_t was = _ccr;
      _ccr = (v & 0x31Bu) | 0x200u;
      if ((was ^ _ccr) & CCR_DIV_0_TRP) {
        // The instruction hook watches the divides from the next slice on:
        // a running program's slice ends after this store, before the next
        // block. (A stop asked for here would take the core back to the
        // start of the block that made the store, which would run again.)
        _UpdateGlobalHookLater();
        if (_emuActive) _stopAtBlock = true;
      }
      return true;
    }
    case 0xED24:
      if (_dev->Core != VEXO_CORE_CORTEX_M0) _shcsr = v & 0x70000u;
      return true;
    case 0xED28: _cfsr &= ~v; return true;  // write one to clear
    case 0xEF34:
      if (!_dev->HasFpu) return false;
      _fpccr = v & 0xC0000000u;
      return true;
    case 0xED2C: _hfsr &= ~v; return true;
    case 0xED34: _mmfar = v; return true;
    case 0xED38: _bfar = v; return true;
    default: return false;
  }
}
