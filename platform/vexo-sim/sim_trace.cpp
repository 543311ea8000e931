/* sim_trace.cpp - instruction trace of the simulated target (ring of PCs,
 * execution statistics, trace events) and ITM capture for SWO. */
#include <algorithm>
#include <cstring>

#include "sim_machine.h"

// ---- Instruction trace ------------------------------------------------------------

int SimMachine::TraceStart() {
  SimLock lock(*this);
  if (!_tracing) {
    _ringHead = _ringCount = 0;
    _traceCycles = 0;
    _stats.clear();
    _statPage = SIM_NO_ADDR;
    _statPageData = nullptr;
  }
  _tracing = true;
  _UpdateGlobalHook();
  return 0;
}

int SimMachine::TraceStop() {
  SimLock lock(*this);
  _tracing = false;
  _UpdateGlobalHook();
  return 0;
}

uint64_t* SimMachine::_StatSlot(uint64_t addr) {
  uint64_t page = addr >> 12;
  if (page != _statPage) {
    std::unique_ptr<uint64_t[]>& p = _stats[page];
    if (!p) {
      p.reset(new uint64_t[4096]);  // 2048 half words x (fetch, skip)
      memset(p.get(), 0, 4096 * sizeof(uint64_t));
    }
    _statPage = page;
    _statPageData = p.get();
  }
  return _statPageData + ((addr & 0xFFF) >> 1) * 2;
}

void SimMachine::_RingPush(uint64_t addr) {
  size_t slot = (_ringHead + _ringCount) % _ringPc.size();
  _ringPc[slot] = (uint32_t)addr;
  _ringTs[slot] = _traceCycles;
  if (_ringCount < _ringPc.size()) {
    _ringCount++;
  } else {
    _ringHead = (_ringHead + 1) % _ringPc.size();  // the oldest entry is overwritten
  }
  _traceCycles++;
}

void SimMachine::_TraceRecord(uint64_t addr, uint32_t size) {
  TRACE_LAST last;
  last.ItState = (uint16_t)_itState;
  last.ItNext = _itNext;
  const uint64_t before = _traceCycles;
  uint64_t* slot = _StatSlot(addr);
  const uint64_t skipsBefore = slot[1];
  if (!(_isArm && _TraceItBlock(addr))) _TraceBranchOutcome(addr, size);
  _RingPush(addr);
  slot = _StatSlot(addr);
  slot[0]++;
  last.Addr = addr;
  last.Pushed = (size_t)(_traceCycles - before);
  last.Skipped = slot[1] != skipsBefore;
  _traceLast = last;
  if (!_isArm || size != 2) return;
  uint16_t op = 0;
  uc_mem_read(_uc, addr, &op, 2);
  if ((op & 0xFF00) == 0xBF00 && (op & 0xF) != 0) {
    _itState = op & 0xFF;
    _itNext = addr + 2;
  }
}

// A conditional branch whose condition fails runs on to the next
// instruction in sequence: the core's statistics count it as fetched and
// skipped, as an instruction of an IT block whose condition failed (inside
// an IT block the block decides). The condition is read before it runs.
void SimMachine::_TraceBranchOutcome(uint64_t addr, uint32_t size) {
  uint32_t op = 0;
  if (uc_mem_read(_uc, addr, &op, size == 2 ? 2 : 4) != UC_ERR_OK) return;
  auto reg = [&](int r) {  // the emulator writes RISC-V registers 64 bits wide
    uint64_t v = 0;
    if (r != 0) uc_reg_read(_uc, UC_RISCV_REG_X0 + r, &v);
    return (uint32_t)v;
  };
  bool failed = false;
  if (_isArm && size == 2) {
    if ((op & 0xF000) == 0xD000 && ((op >> 8) & 0xF) < 0xE) failed = !_CondPassed((op >> 8) & 0xF);  // B<c>
    if ((op & 0xF500) == 0xB100) failed = (_Reg32(UC_ARM_REG_R0 + (op & 7)) == 0) == ((op & 0x800) != 0);  // CB(N)Z
  } else if (_isArm) {
    if ((op & 0xF800) == 0xF000 && (op & 0xD0000000) == 0x80000000 && ((op >> 6) & 0xF) < 0xE)
      failed = !_CondPassed((op >> 6) & 0xF);  // B<c>.W
  } else if (size == 2) {
    if ((op & 3) == 1 && (op >> 14) == 3) failed = (reg(((op >> 7) & 7) + 8) == 0) == ((op & 0x2000) != 0);  // c.beqz, c.bnez
  } else if ((op & 0x7F) == 0x63) {  // BEQ .. BGEU
    const uint32_t x = reg((op >> 15) & 31), y = reg((op >> 20) & 31);
    switch ((op >> 12) & 7) {
      case 0: failed = x != y; break;
      case 1: failed = x == y; break;
      case 4: failed = (int32_t)x >= (int32_t)y; break;
      case 5: failed = (int32_t)x < (int32_t)y; break;
      case 6: failed = x >= y; break;
      case 7: failed = x < y; break;
      default: break;
    }
  }
  if (failed) _StatSlot(addr)[1]++;
}

// A run stopped: the instruction last recorded did not run when the run
// stopped before it (PC still there: an exception or a halt came first
// after the emulator had reported it). Its record goes, with the IT-block
// skips it brought in, which come again when it runs. A stop at a block's
// start before any report keeps what the block before recorded.
void SimMachine::_TraceDropPreempted(bool ranIt) {
  const TRACE_LAST last = _traceLast;
  _traceLast = TRACE_LAST();
  if (ranIt || last.Addr == SIM_NO_ADDR || !_tracing) return;
  if ((_PcLocked() & ~1ull) != (last.Addr & ~1ull) || last.Pushed == 0 || last.Pushed > _ringCount) return;
  // Newest first; a full ring lost its oldest entries to these for good.
  for (size_t k = 0; k < last.Pushed; ++k) {
    const size_t slot = (_ringHead + _ringCount - 1) % _ringPc.size();
    uint64_t* s = _StatSlot(_ringPc[slot]);
    if (s[0]) s[0]--;
    if ((k > 0 || last.Skipped) && s[1]) s[1]--;
    _ringCount--;
  }
  _traceCycles -= last.Pushed;
  _itState = last.ItState;
  _itNext = last.ItNext;
}

// The emulator neither runs nor reports an instruction of an IT block whose
// condition fails; the trace puts it in as the core's trace shows it,
// fetched and skipped. True when the address is the block's next
// instruction, which runs.
bool SimMachine::_TraceItBlock(uint64_t addr) {
  while (_itState & 0xF) {
    uint64_t at = _itNext;
    if (at == addr) {  // condition held: it runs
      _AdvanceTraceIt();
      return true;
    }
    _TraceSkip(at);
  }
  return false;
}

void SimMachine::_AdvanceTraceIt() {
  uint16_t hw = 0;
  uc_mem_read(_uc, _itNext, &hw, 2);
  _itNext += ((hw >> 11) >= 0x1D) ? 4 : 2;  // 32-bit Thumb encodings start 0b11101..0b11111
  _itState = ((_itState & 0x7) == 0) ? 0 : ((_itState & 0xE0) | ((_itState << 1) & 0x1F));
}

// An instruction fetched and skipped: in the ring like the core's trace
// shows it, and counted as fetched and skipped.
void SimMachine::_TraceSkip(uint64_t at) {
  _RingPush(at);
  uint64_t* s = _StatSlot(at);
  s[0]++;
  s[1]++;
  if ((_itState & 0xF) && _itNext == at) _AdvanceTraceIt();
}

// A read takes the newest instructions first, as the probe reads its trace
// buffer back from the halt: element 0 is the last instruction run, and a
// read asked for fewer than the ring holds leaves the older ones for the
// next read. Timestamps therefore fall along the array.
int SimMachine::TraceRead(uint32_t* pcs, uint32_t n, VEXO_STRACE_TIMESTAMP_INFO* ts, int* nts) {
  SimLock lock(*this);
  uint32_t k = (uint32_t)std::min<size_t>(n, _ringCount);
  for (uint32_t i = 0; i < k; i++) {
    size_t slot = (_ringHead + _ringCount - 1 - i) % _ringPc.size();
    pcs[i] = _ringPc[slot];
    if (ts) ts[i] = VEXO_STRACE_TIMESTAMP_INFO{_ringTs[slot], i, 0};
  }
  _ringCount -= k;
  if (nts) *nts = ts ? (int)k : 0;
  return (int)k;
}

int SimMachine::TraceInstStats(uint64_t* items, uint32_t addr, uint32_t numItems) {
  SimLock lock(*this);
  if (numItems < 2) return -1;
  uint32_t n = numItems / 2 - 1;  // half-word positions
  uint64_t fetchTotal = 0, skipTotal = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint64_t a = (uint64_t)addr + 2ull * i;
    uint64_t f = 0, s = 0;
    auto it = _stats.find(a >> 12);
    if (it != _stats.end()) {
      f = it->second[((a & 0xFFF) >> 1) * 2];
      s = it->second[((a & 0xFFF) >> 1) * 2 + 1];
    }
    items[i] = f;
    items[n + 1 + i] = s;
    fetchTotal += f;
    skipTotal += s;
  }
  items[n] = fetchTotal;
  items[2 * n + 1] = skipTotal;
  return (int)(2 * (n + 1));
}

int SimMachine::TraceEventSet(const VEXO_STRACE_EVENT_INFO& ev) {
  SimLock lock(*this);
  if (ev.Type != 0 || !_FindRegion(ev.Addr)) return -1;
  SIM_TRACE_EVENT te{_nextHandle++, ev.Addr, (uint8_t)(ev.Op ? 1 : 0)};
  _traceEvents.push_back(te);
  _UpdateGlobalHook();
  return (int)te.Handle;
}

int SimMachine::TraceEventClear(uint32_t handle) {
  SimLock lock(*this);
  for (size_t i = 0; i < _traceEvents.size(); i++) {
    if (_traceEvents[i].Handle == handle) {
      _traceEvents.erase(_traceEvents.begin() + (long)i);
      _UpdateGlobalHook();
      return 0;
    }
  }
  return -1;
}

int SimMachine::TraceEventClearAll() {
  SimLock lock(*this);
  _traceEvents.clear();
  _UpdateGlobalHook();
  return 0;
}

// ---- SWO -----------------------------------------------------------------------------------

int SimMachine::SwoEnable(uint32_t portMask) {
  SimLock lock(*this);
  if (!_isArm) return -1;
  // The probe sets up ITM on the target the way a debugger's start-up script
  // would: trace enabled, ITM on, the requested stimulus ports enabled.
  _demcr |= 1u << 24;
  _itmTcr |= 1;
  _itmTer |= portMask;
  _swoPorts = portMask;
  _swoOn = true;
  return 0;
}

int SimMachine::SwoDisable(uint32_t portMask) {
  SimLock lock(*this);
  _swoPorts &= ~portMask;
  _itmTer &= ~portMask;
  if (_swoPorts == 0) _swoOn = false;
  return 0;
}

int SimMachine::SwoRead(int port, uint8_t* data, uint32_t n) {
  SimLock lock(*this);
  if (port < 0 || port >= 32) return -1;
  const std::vector<uint8_t>& b = _swoBuf[port];
  uint32_t k = (uint32_t)std::min<size_t>(n, b.size());
  if (k) memcpy(data, b.data(), k);
  _swoLastPort = port;
  return (int)k;
}

void SimMachine::SwoDrop(const uint32_t* n) {
  SimLock lock(*this);
  if (!n) {
    for (std::vector<uint8_t>& b : _swoBuf) b.clear();
    return;
  }
  if (_swoLastPort < 0) return;
  std::vector<uint8_t>& b = _swoBuf[_swoLastPort];
  size_t k = std::min<size_t>(*n, b.size());
  b.erase(b.begin(), b.begin() + (long)k);
}
