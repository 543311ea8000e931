/* arm_plugin.cpp - CorePluginARM: core support for ARM cores (Cortex-M in
 * Thumb-2, and ARM/Thumb state for the other ARM families), decoding with
 * Capstone.
 *
 * Stands in for the maker's ARM support library. It decodes, measures,
 * analyses and prints instructions, reads and writes core registers through
 * the host table, catches vectors through DEMCR, decodes semihosting BKPTs
 * and reports Cortex-M faults from the SCB fault registers. It describes
 * the frame a Cortex-M core stacks on exception entry to the unwinder (a
 * frame whose PC is an EXC_RETURN value) and has no per-core errata
 * knowledge.
 */
#include "cp_slots.h"
#include "sim_regs.h"

#include <capstone/capstone.h>

#include <atomic>
#include <mutex>
#include <new>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const CP_U32 kElfMachineArm = 40;

/* Core register numbering equals the probe's (sim_regs.h), so that the
   register description files, the unwinder and the probe agree. */
const CP_U32 kNumRegs = SIM_CM_REG_COUNT;
const CP_U32 kRegXPSR = SIM_CM_XPSR;

/* SCB and debug registers of ARMv7-M/ARMv6-M */
const CP_U64 kAddrCFSR = 0xE000ED28;
const CP_U64 kAddrHFSR = 0xE000ED2C;
const CP_U64 kAddrMMFAR = 0xE000ED34;
const CP_U64 kAddrBFAR = 0xE000ED38;

struct ARM_CFG {
  bool MClass;       /* Cortex-M: Thumb only */
  bool Fpu;          /* S0-S31 and FPSCR exist */
  bool V6M;          /* ARMv6-M: no CFSR, smaller vector table */
  bool BigEndian;    /* instruction byte order */
  bool AbiNames;     /* SB/SL/FP/IP rather than R9-R12 */
  bool SymComments;  /* "; symbol" after branch targets */
};
ARM_CFG g_cfg;
std::atomic<CP_U32> g_cfgGen{1};
CP_U32 g_vcMask;     /* vector catch mask last set (entry bits) */

/* One Capstone handle pair per thread: the plug-in is called from the GUI
   and the device thread at once, and a handle is not thread-safe. */
struct ARM_DECODER {
  csh Thumb = 0;
  csh Arm = 0;
  cs_insn* Insn = nullptr;       /* for Thumb */
  cs_insn* InsnArm = nullptr;
  cs_insn* Scratch = nullptr;    /* for draining IT state */
  CP_U32 Gen = 0;
  /* The last instruction decoded into Insn/InsnArm: the host analyses and
     then prints the same address, so the second decode is skipped when the
     bytes are the same. */
  CP_U64 LastAddr = ~0ull;
  CP_U32 LastOpcode = 0;
  bool LastThumb = false;
  bool LastInIt = false;         /* the IT context is part of the decode */
  bool LastValid = false;
  void Close() {
    LastValid = false;
    if (Insn) cs_free(Insn, 1);
    if (InsnArm) cs_free(InsnArm, 1);
    if (Scratch) cs_free(Scratch, 1);
    Scratch = nullptr;
    if (Thumb) cs_close(&Thumb);
    if (Arm) cs_close(&Arm);
    Insn = InsnArm = nullptr;
    Thumb = Arm = 0;
  }
  ~ARM_DECODER() { Close(); }
};
thread_local ARM_DECODER t_dec;

bool _OpenHandle(csh* h, cs_mode mode) {
  if (cs_open(CS_ARCH_ARM, mode, h) != CS_ERR_OK) return false;
  cs_option(*h, CS_OPT_DETAIL, CS_OPT_ON);
  // Logical immediates read better unsigned (#0xFFFFFFFF, not #-1); memory
  // offsets keep their sign either way.
  cs_option(*h, CS_OPT_UNSIGNED, CS_OPT_ON);
  if (!g_cfg.AbiNames) cs_option(*h, CS_OPT_SYNTAX, CS_OPT_SYNTAX_NOREGNAME);
  return true;
}

ARM_DECODER* _Decoder() {
  ARM_DECODER* d = &t_dec;
  CP_U32 gen = g_cfgGen.load(std::memory_order_acquire);
  if (d->Gen == gen && d->Thumb) return d;
  d->Close();
  int be = g_cfg.BigEndian ? CS_MODE_BIG_ENDIAN : 0;
  cs_mode tm = (cs_mode)(CS_MODE_THUMB | (g_cfg.MClass ? CS_MODE_MCLASS : 0) | be);
  cs_mode am = (cs_mode)(CS_MODE_ARM | be);
  if (!_OpenHandle(&d->Thumb, tm) || !_OpenHandle(&d->Arm, am)) {
    d->Close();
    return nullptr;
  }
  d->Insn = cs_malloc(d->Thumb);
  d->InsnArm = cs_malloc(d->Arm);
  d->Scratch = cs_malloc(d->Thumb);
  d->Gen = gen;
  return d;
}

void _DrainIt(ARM_DECODER* d, unsigned remaining) {
  static const uint8_t nopLE[2] = {0x00, 0xBF}, nopBE[2] = {0xBF, 0x00};
  for (unsigned i = 0; i < remaining; i++) {
    const uint8_t* code = g_cfg.BigEndian ? nopBE : nopLE;
    size_t size = 2;
    uint64_t a = 0;
    cs_disasm_iter(d->Thumb, &code, &size, &a, d->Scratch);
  }
}

/* Core register index of a Capstone register, -1 when it has none. */
int _CoreReg(unsigned r) {
  if (r >= ARM_REG_R0 && r <= ARM_REG_R12) return (int)(r - ARM_REG_R0);
  switch (r) {
    case ARM_REG_SP: return SIM_CM_SP;
    case ARM_REG_LR: return SIM_CM_LR;
    case ARM_REG_PC: return SIM_CM_PC;
    case ARM_REG_APSR: case ARM_REG_APSR_NZCV: case ARM_REG_CPSR: case ARM_REG_ITSTATE: return SIM_CM_XPSR;
    case ARM_REG_FPSCR: case ARM_REG_FPSCR_NZCV: return SIM_CM_FPSCR;
    default: break;
  }
  if (r >= ARM_REG_S0 && r <= ARM_REG_S31) return SIM_CM_S0 + (int)(r - ARM_REG_S0);
  return -1;
}

/* Marks a Capstone register (D registers as their two S halves). */
void _MarkReg(CP_U8* set, unsigned r) {
  if (r >= ARM_REG_D0 && r <= ARM_REG_D15) {
    int s = SIM_CM_S0 + 2 * (int)(r - ARM_REG_D0);
    CP_SetRegBit(set, s);
    CP_SetRegBit(set, s + 1);
    return;
  }
  CP_SetRegBit(set, _CoreReg(r));
}

bool _Is32BitThumb(CP_U16 hw) { return (hw >> 11) >= 0x1D; }

/* Capstone carries the IT state of a Thumb handle from one decode to the
   next; after an IT, or a run that ends inside its block, the handle would
   print unrelated instructions with a condition. Decoding the rest of the
   block as NOPs empties it (an IT block holds at most four instructions). */
unsigned _ItCount(CP_U16 itHw) { return (itHw & 0xF) ? 4 - (unsigned)__builtin_ctz(itHw & 0xF) : 0; }

/* The IT state after one instruction of its block; 0 once the block ends. */
CP_U32 _ItAdvance(CP_U32 state) { return (state & 7) ? (state & 0xE0) | ((state << 1) & 0x1F) : 0; }

/* Decodes the Thumb instruction of n bytes at addr into d->Insn as its IT
   block sees it: behind an IT that holds the block's state there, so the
   condition never depends on how Capstone fared with the instructions
   before it (it loses the state after some floating-point ones). */
bool _DecodeInItBlock(ARM_DECODER* d, CP_U32 state, const CP_U8* bytes, CP_U32 n, CP_U64 addr) {
  bool be = g_cfg.BigEndian;
  CP_U8 buf[6];
  CP_U16 itHw = (CP_U16)(0xBF00 | state);
  buf[be ? 0 : 1] = (CP_U8)(itHw >> 8);
  buf[be ? 1 : 0] = (CP_U8)itHw;
  memcpy(buf + 2, bytes, n);
  const uint8_t* code = buf;
  size_t size = 2 + n;
  uint64_t a = addr - 2;
  bool ok = cs_disasm_iter(d->Thumb, &code, &size, &a, d->Insn) && d->Insn->id == ARM_INS_IT &&
            cs_disasm_iter(d->Thumb, &code, &size, &a, d->Insn) && d->Insn->size == n;
  _DrainIt(d, _ItCount(itHw) - (ok ? 1 : 0));
  return ok;
}

/* State of an address: Thumb on Cortex-M, else by mapping symbol. */
enum { ST_THUMB, ST_ARM, ST_DATA };
int _StateAt(CP_U64 addr, CP_U64* dataEnd) {
  switch (CP_MappingSymbolAt(addr, dataEnd)) {
    case 'd': return ST_DATA;
    case 'a': return g_cfg.MClass ? ST_THUMB : ST_ARM;
    case 't': return ST_THUMB;
    default: return g_cfg.MClass ? ST_THUMB : ST_ARM;
  }
}

struct ARM_INST {
  const cs_insn* I;   /* decoded instruction, owned by the thread's decoder */
  bool Thumb;
  CP_U32 Opcode;
  CP_U32 Length;
};

/* Thumb instructions inside an IT block print and analyse with their
   condition only when decoded after their IT: look back for one. */
/* Scans the `back` bytes before an instruction (win[0..back)) for an IT
   whose block covers the instruction; `itBack` is its distance. */
bool _ItInWindow(const CP_U8* win, CP_U32 back, CP_U32* itBack) {
  bool be = g_cfg.BigEndian;
  auto hwAt = [&](CP_U32 off) { return (CP_U16)CP_Load(win + off, 2, be); };
  bool any = false;
  CP_U32 hi = be ? 0 : 1;   // byte of a halfword that holds bits 8-15
  for (CP_U32 off = 0; off + 2 <= back; off += 2)
    if (win[off + hi] == 0xBF && (win[off + 1 - hi] & 0xF)) {
      any = true;
      break;
    }
  if (!any) return false;
  for (CP_U32 b = 2; b <= back; b += 2) {
    CP_U32 off = back - b;   // candidate IT at addr - b
    CP_U16 hw = hwAt(off);
    if ((hw & 0xFF00) != 0xBF00 || (hw & 0xF) == 0) continue;
    // The halfword before must not be the first half of a 32-bit
    // instruction, or this "IT" is really its second half.
    if (off >= 2 && _Is32BitThumb(hwAt(off - 2)) && !(off >= 4 && _Is32BitThumb(hwAt(off - 4)))) continue;
    unsigned mask = hw & 0xF;
    unsigned count = 4 - (unsigned)__builtin_ctz(mask);
    CP_U32 q = off + 2;
    unsigned n = 0;
    while (q < back && n < count) {
      q += _Is32BitThumb(hwAt(q)) ? 4 : 2;
      n++;
    }
    if (q == back && n < count) {
      *itBack = b;
      return true;
    }
  }
  return false;
}

/* The bytes of a Thumb instruction with up to 16 bytes before it, read in
   one host call: the IT look-back and the decode both work from them. */
struct FETCH {
  CP_U8 Win[24];
  CP_U32 Back;     /* bytes before the address in Win */
  CP_U32 Avail;    /* bytes from the address on: 2 or 4 */
  bool InIt;       /* an IT block covers the instruction */
  CP_U32 ItBack;   /* distance back to that IT */
};

bool _FetchThumb(CP_U64 addr, FETCH* f) {
  if (addr & 1) return false;
  CP_U32 maxBack = addr >= 16 ? 16 : (CP_U32)addr;
  for (CP_U32 after : {4u, 2u}) {
    for (CP_U32 b = maxBack;; b -= 2) {
      if (CP_ReadMem(addr - b, b + after, f->Win)) {
        f->Back = b;
        f->Avail = after;
        f->ItBack = 0;
        f->InIt = _ItInWindow(f->Win, b, &f->ItBack);
        return true;
      }
      if (b == 0) break;
    }
  }
  return false;
}

void _Remember(ARM_DECODER* d, CP_U64 addr, const ARM_INST* out, bool inIt) {
  d->LastInIt = inIt;
  d->LastAddr = addr;
  d->LastOpcode = out->Opcode;
  d->LastThumb = out->Thumb;
  d->LastValid = true;
}

/* Decodes the instruction at addr; false for undecodable or unreadable bytes.
   `len` receives the length of the item either way (0 when unreadable).
   `pre` may hold the Thumb bytes already fetched. */
bool _Decode(CP_U64 addr, bool thumb, ARM_INST* out, CP_U32* len, const FETCH* pre = nullptr) {
  ARM_DECODER* d = _Decoder();
  *len = 0;
  if (!d) return false;
  bool be = g_cfg.BigEndian;
  const CP_U8* bytes;
  CP_U8 armBytes[4];
  FETCH own;
  const FETCH* f = nullptr;
  CP_U32 n;
  if (thumb) {
    if (!pre) {
      if (!_FetchThumb(addr, &own)) return false;
      pre = &own;
    }
    f = pre;
    bytes = f->Win + f->Back;
    CP_U16 hw = (CP_U16)CP_Load(bytes, 2, be);
    n = _Is32BitThumb(hw) ? 4 : 2;
    *len = 2;
    if (f->Avail < n) return false;
    out->Opcode = n == 4 ? ((CP_U32)hw << 16) | (CP_U32)CP_Load(bytes + 2, 2, be) : hw;
  } else {
    if (addr & 3) return false;
    n = 4;
    if (!CP_ReadMem(addr, 4, armBytes)) return false;
    bytes = armBytes;
    out->Opcode = (CP_U32)CP_Load(bytes, 4, be);
  }
  *len = n;
  out->Thumb = thumb;
  out->Length = n;
  csh h = thumb ? d->Thumb : d->Arm;
  cs_insn* insn = thumb ? d->Insn : d->InsnArm;
  out->I = insn;
  bool inIt = f && f->InIt;
  if (d->LastValid && d->LastAddr == addr && d->LastThumb == thumb && d->LastOpcode == out->Opcode &&
      d->LastInIt == inIt)
    return true;
  d->LastValid = false;
  if (f && f->InIt) {
    const CP_U8* it = bytes - f->ItBack;
    CP_U32 state = (CP_U32)CP_Load(it, 2, be) & 0xFF;
    CP_U32 q = 2;
    while (q < f->ItBack && (state & 0xF)) {
      q += _Is32BitThumb((CP_U16)CP_Load(it + q, 2, be)) ? 4 : 2;
      state = _ItAdvance(state);
    }
    if (q == f->ItBack && (state & 0xF) && _DecodeInItBlock(d, state, bytes, n, addr)) {
      _Remember(d, addr, out, inIt);
      return true;
    }
  }
  const uint8_t* code = bytes;
  size_t size = n;
  uint64_t a = addr;
  if (!cs_disasm_iter(h, &code, &size, &a, insn)) return false;
  if (thumb && insn->id == ARM_INS_IT) _DrainIt(d, _ItCount((CP_U16)out->Opcode));
  if (insn->size != n) return false;
  _Remember(d, addr, out, inIt);
  return true;
}

CP_U64 _PcValue(CP_U64 addr, bool thumb) { return addr + (thumb ? 4 : 8); }

/* Literal address of a PC-relative memory operand, 0 when there is none. */
CP_U64 _LiteralAddr(const ARM_INST& x, int* memOp) {
  const cs_arm& a = x.I->detail->arm;
  for (int i = 0; i < a.op_count; i++) {
    const cs_arm_op& op = a.operands[i];
    if (op.type == ARM_OP_MEM && op.mem.base == ARM_REG_PC && op.mem.index == ARM_REG_INVALID) {
      CP_U64 base = _PcValue(x.I->address, x.Thumb) & ~3ull;
      CP_I64 disp = op.mem.disp;
      if (op.subtracted && disp > 0) disp = -disp;
      if (memOp) *memOp = i;
      return base + (CP_U64)disp;
    }
  }
  return 0;
}

bool _IsPopLike(const ARM_INST& x) {
  const cs_arm& a = x.I->detail->arm;
  unsigned id = x.I->id;
  if (id == ARM_INS_POP) return true;
  return id == ARM_INS_LDM && a.writeback && a.op_count > 1 && a.operands[0].type == ARM_OP_REG &&
         a.operands[0].reg == ARM_REG_SP;
}

bool _IsPushLike(const ARM_INST& x) {
  const cs_arm& a = x.I->detail->arm;
  unsigned id = x.I->id;
  if (id == ARM_INS_PUSH) return true;
  return id == ARM_INS_STMDB && a.writeback && a.op_count > 1 && a.operands[0].type == ARM_OP_REG &&
         a.operands[0].reg == ARM_REG_SP;
}

void _Analyze(const ARM_INST& x, INST_INFO* info) {
  const cs_insn* I = x.I;
  const cs_arm& a = I->detail->arm;
  unsigned id = I->id;
  CP_U64 addr = I->address;
  memset(info, 0, sizeof *info);
  info->Opcode = x.Opcode;
  info->Length = x.Length;
  info->Flags2 = INST_FLAG2_REGS;

  cs_regs rr, ww;
  uint8_t nr = 0, nw = 0;
  csh h = x.Thumb ? t_dec.Thumb : t_dec.Arm;
  if (cs_regs_access(h, I, rr, &nr, ww, &nw) == CS_ERR_OK) {
    for (int i = 0; i < nr; i++) _MarkReg(info->RegsRead, rr[i]);
    for (int i = 0; i < nw; i++) _MarkReg(info->RegsWritten, ww[i]);
  }
  // The decoder gives IT the block's first condition; IT itself always runs.
  bool cond = a.cc != ARM_CC_AL && a.cc != ARM_CC_INVALID && id != ARM_INS_IT;
  if (cond) info->Flags |= INST_FLAG_COND;
  bool writesPC = (info->RegsWritten[SIM_CM_PC >> 3] >> (SIM_CM_PC & 7)) & 1;

  const int SP = SIM_CM_SP;
  auto clearSets = [&]() {
    memset(info->RegsRead, 0, sizeof info->RegsRead);
    memset(info->RegsWritten, 0, sizeof info->RegsWritten);
  };
  bool popsPC = false;

  switch (id) {
    case ARM_INS_B:
      info->Flags |= INST_FLAG_FLOW | INST_FLAG_TARGET | INST_FLAG_DIRECT;
      info->Target = (CP_U64)(CP_U32)a.operands[0].imm;
      break;
    case ARM_INS_BL:
      info->Flags |= INST_FLAG_FLOW | INST_FLAG_LINK | INST_FLAG_TARGET | INST_FLAG_DIRECT;
      info->Target = (CP_U64)(CP_U32)a.operands[0].imm;
      break;
    case ARM_INS_BLX:
      info->Flags |= INST_FLAG_FLOW | INST_FLAG_LINK;
      if (a.op_count && a.operands[0].type == ARM_OP_IMM) {
        info->Flags |= INST_FLAG_TARGET | INST_FLAG_DIRECT;
        info->Target = (CP_U64)(CP_U32)a.operands[0].imm;
      }
      break;
    case ARM_INS_BX:
    case ARM_INS_BXJ:
      info->Flags |= INST_FLAG_FLOW;
      if (a.op_count && a.operands[0].type == ARM_OP_REG && a.operands[0].reg == ARM_REG_LR)
        info->Flags |= INST_FLAG_RETURN;
      break;
    case ARM_INS_CBZ:
    case ARM_INS_CBNZ:
      info->Flags |= INST_FLAG_FLOW | INST_FLAG_TARGET | INST_FLAG_DIRECT | INST_FLAG_COND;
      info->Target = (CP_U64)(CP_U32)a.operands[1].imm;
      break;
    case ARM_INS_TBB:
    case ARM_INS_TBH:
      info->Flags |= INST_FLAG_FLOW;
      info->Flags2 |= INST_FLAG2_TABLE | (id == ARM_INS_TBH ? INST_FLAG2_TABLE_HALF : 0);
      // The table follows a PC-based TBB/TBH; execution paths find the
      // branch targets through it, and take a table branch only with a
      // known target.
      if (a.op_count && a.operands[0].type == ARM_OP_MEM && a.operands[0].mem.base == ARM_REG_PC) {
        info->Flags |= INST_FLAG_TARGET;
        info->Target = addr + 4;
      }
      break;
    case ARM_INS_BKPT:
      info->Flags |= INST_FLAG_SKIP | INST_FLAG_STOP;
      break;
    case ARM_INS_SVC:
    case ARM_INS_UDF:
      info->Flags |= INST_FLAG_STOP;
      break;
    case ARM_INS_NOP:
      info->Flags |= INST_FLAG_NOP;
      break;
    case ARM_INS_ADR: {
      CP_I64 off = a.op_count > 1 ? a.operands[1].imm : 0;
      if (a.op_count > 1 && a.operands[1].subtracted && off > 0) off = -off;
      info->Target = (_PcValue(addr, x.Thumb) & ~3ull) + (CP_U64)off;
      break;
    }
    default:
      break;
  }

  if (_IsPushLike(x) || _IsPopLike(x)) {
    bool push = _IsPushLike(x);
    int first = id == ARM_INS_PUSH || id == ARM_INS_POP ? 0 : 1;
    int n = a.op_count - first;
    clearSets();
    for (int i = first; i < a.op_count; i++) {
      if (a.operands[i].type != ARM_OP_REG) continue;
      if (push) CP_SetRegBit(info->RegsRead, _CoreReg(a.operands[i].reg));
      else CP_SetRegBit(info->RegsWritten, _CoreReg(a.operands[i].reg));
      if (!push && a.operands[i].reg == ARM_REG_PC) popsPC = true;
    }
    // A push stores the listed registers and moves SP; a pop reads from SP
    // and writes the listed registers and SP. The unwinder reads exactly
    // these sets, so SP is not counted as pushed.
    if (push) CP_SetRegBit(info->RegsWritten, SP);
    else {
      CP_SetRegBit(info->RegsRead, SP);
      CP_SetRegBit(info->RegsWritten, SP);
    }
    info->StackDelta = (push ? -4 : 4) * n;
    info->SPChange = info->StackDelta;
    info->Flags2 |= INST_FLAG2_SP_OP;
  } else if (id == ARM_INS_VPUSH || id == ARM_INS_VPOP ||
             ((id == ARM_INS_VSTMDB || id == ARM_INS_VLDMIA) && a.writeback && a.operands[0].type == ARM_OP_REG &&
              a.operands[0].reg == ARM_REG_SP)) {
    bool push = id == ARM_INS_VPUSH || id == ARM_INS_VSTMDB;
    int first = id == ARM_INS_VPUSH || id == ARM_INS_VPOP ? 0 : 1;
    int bytes = 0;
    for (int i = first; i < a.op_count; i++)
      if (a.operands[i].type == ARM_OP_REG)
        bytes += a.operands[i].reg >= ARM_REG_D0 && a.operands[i].reg <= ARM_REG_D31 ? 8 : 4;
    // Floating-point registers lie outside the unwound set: to the unwinder
    // this is an SP adjustment by a constant.
    clearSets();
    CP_SetRegBit(info->RegsRead, SP);
    CP_SetRegBit(info->RegsWritten, SP);
    info->StackDelta = push ? -bytes : bytes;
    info->SPChange = info->StackDelta;
    info->Flags2 |= INST_FLAG2_SP_OP;
  } else if ((id == ARM_INS_SUB || id == ARM_INS_ADD || id == ARM_INS_SUBW || id == ARM_INS_ADDW) &&
             a.op_count >= 2 && a.operands[0].type == ARM_OP_REG && a.operands[0].reg == ARM_REG_SP &&
             ((a.op_count == 2 && a.operands[1].type == ARM_OP_IMM) ||
              (a.op_count == 3 && a.operands[1].type == ARM_OP_REG && a.operands[1].reg == ARM_REG_SP &&
               a.operands[2].type == ARM_OP_IMM))) {
    CP_I64 imm = a.operands[a.op_count - 1].imm;
    bool sub = id == ARM_INS_SUB || id == ARM_INS_SUBW;
    CP_I64 delta = sub ? -imm : imm;
    clearSets();
    CP_SetRegBit(info->RegsRead, SP);
    CP_SetRegBit(info->RegsWritten, SP);
    info->StackDelta = (CP_I32)delta;
    info->SPChange = delta;
    info->Flags2 |= INST_FLAG2_SP_OP;
  } else if (a.op_count >= 2) {
    // Single stores and loads relative to SP: "str r3, [sp, #-4]!" is a
    // push of one register, "ldr r3, [sp], #4" a pop of one, and a store
    // without write-back saves registers in the frame.
    int memOp = -1;
    for (int i = 0; i < a.op_count; i++)
      if (a.operands[i].type == ARM_OP_MEM) {
        memOp = i;
        break;
      }
    bool isStore = id == ARM_INS_STR || id == ARM_INS_STRD || id == ARM_INS_STRB || id == ARM_INS_STRH ||
                   id == ARM_INS_STM || id == ARM_INS_VSTR;
    bool isLoad = id == ARM_INS_LDR || id == ARM_INS_LDRD;
    bool stmSP = id == ARM_INS_STM && a.operands[0].type == ARM_OP_REG && a.operands[0].reg == ARM_REG_SP &&
                 !a.writeback;
    if (stmSP) {
      info->Flags2 |= INST_FLAG2_STORE;
      info->SPChange = 0;
    } else if (memOp > 0 && a.operands[memOp].mem.base == ARM_REG_SP && a.operands[memOp].mem.index == ARM_REG_INVALID) {
      CP_I64 disp = a.operands[memOp].mem.disp;
      if (a.operands[memOp].subtracted && disp > 0) disp = -disp;
      bool post = a.writeback && memOp + 1 < a.op_count && a.operands[memOp + 1].type == ARM_OP_IMM;
      CP_I64 postImm = post ? a.operands[memOp + 1].imm : 0;
      if (post && a.operands[memOp + 1].subtracted && postImm > 0) postImm = -postImm;
      if (isStore && a.writeback && !post && disp < 0) {
        clearSets();
        for (int i = 0; i < memOp; i++)
          if (a.operands[i].type == ARM_OP_REG) _MarkReg(info->RegsRead, a.operands[i].reg);
        CP_SetRegBit(info->RegsWritten, SP);
        info->StackDelta = (CP_I32)disp;
        info->SPChange = disp;
        info->Flags2 |= INST_FLAG2_SP_OP;
      } else if (isLoad && post && postImm > 0) {
        clearSets();
        for (int i = 0; i < memOp; i++)
          if (a.operands[i].type == ARM_OP_REG) {
            _MarkReg(info->RegsWritten, a.operands[i].reg);
            if (a.operands[i].reg == ARM_REG_PC) popsPC = true;
          }
        CP_SetRegBit(info->RegsRead, SP);
        CP_SetRegBit(info->RegsWritten, SP);
        info->StackDelta = (CP_I32)postImm;
        info->SPChange = postImm;
        info->Flags2 |= INST_FLAG2_SP_OP;
      } else if (isStore && !a.writeback) {
        info->Flags2 |= INST_FLAG2_STORE;
        info->SPChange = disp;
      }
    }
  }

  CP_U64 lit = _LiteralAddr(x, nullptr);
  if (lit && id != ARM_INS_TBB && id != ARM_INS_TBH) {
    info->Flags |= INST_FLAG_LITERAL;
    info->Target = lit;
  }

  if (writesPC && !(info->Flags & INST_FLAG_FLOW)) {
    info->Flags |= INST_FLAG_FLOW;
    if (popsPC) info->Flags |= INST_FLAG_RETURN;
    if (id == ARM_INS_MOV && a.op_count == 2 && a.operands[1].type == ARM_OP_REG && a.operands[1].reg == ARM_REG_LR)
      info->Flags |= INST_FLAG_RETURN;
  }
  CP_MarkWrites(info);
}

/* Capstone's operand text with registers in upper case ("0x" stays). */
void _PutOperands(CP_TEXT* t, const char* ops) {
  char tmp[192];
  size_t n = 0;
  for (const char* p = ops; *p && n + 2 < sizeof tmp; p++) {
    char c = *p;
    if (c == '0' && (p[1] == 'x' || p[1] == 'X')) {
      tmp[n++] = '0';
      tmp[n++] = 'x';
      p++;
      continue;
    }
    tmp[n++] = (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
  }
  tmp[n] = 0;
  // The assembler-source export drops a first bracket of exactly ten
  // characters, taking it for the literal address of a comment; a
  // PC-relative operand of that width ("[PC, #0x1F0]") is written with a
  // decimal offset instead, which is never ten characters wide.
  char* open = strchr(tmp, '[');
  char* close = open ? strchr(open, ']') : nullptr;
  if (open && close && close - open - 1 == 10 && strncmp(open, "[PC, #", 6) == 0) {
    char* end = nullptr;
    long long off = strtoll(open + 6, &end, 0);
    if (end == close) {
      char rest[192];
      snprintf(rest, sizeof rest, "%lld%s", off, close);
      size_t head = (size_t)(open + 6 - tmp);
      n = head + (size_t)snprintf(tmp + head, sizeof tmp - head, "%s", rest);
      if (n >= sizeof tmp) n = sizeof tmp - 1;
    }
  }
  CP_TextPutN(t, tmp, n);
}

void _PutMnemonic(CP_TEXT* t, const char* m) {
  for (const char* p = m; *p; p++) CP_TextPutC(t, (*p >= 'a' && *p <= 'z') ? (char)(*p - 32) : *p);
}

void _PutTarget(CP_TEXT* t, CP_U64 target) {
  CP_TextHex(t, target & 0xFFFFFFFFu, 8);
}

void _PutSymComment(CP_TEXT* t, CP_U64 addr) {
  if (g_cfg.SymComments) CP_PutSymComment(t, addr);
}

/* Disassembly text of a decoded instruction. */
void _Text(const ARM_INST& x, CP_TEXT* t) {
  const cs_insn* I = x.I;
  const cs_arm& a = I->detail->arm;
  unsigned id = I->id;
  _PutMnemonic(t, I->mnemonic);
  // Capstone leaves the width off 32-bit loads and stores that only exist
  // wide (negative offsets, write-back); the text says .W like every other
  // wide form of a mnemonic that also has a narrow one.
  if (x.Thumb && x.Length == 4 && !strchr(I->mnemonic, '.') &&
      (id == ARM_INS_LDR || id == ARM_INS_STR || id == ARM_INS_LDRB || id == ARM_INS_STRB ||
       id == ARM_INS_LDRH || id == ARM_INS_STRH || id == ARM_INS_LDRSB || id == ARM_INS_LDRSH))
    CP_TextPut(t, ".W");
  if (!I->op_str[0]) return;
  CP_TextPutC(t, '\t');
  switch (id) {
    case ARM_INS_B:
    case ARM_INS_BL:
      _PutTarget(t, (CP_U64)(CP_U32)a.operands[0].imm);
      _PutSymComment(t, (CP_U64)(CP_U32)a.operands[0].imm);
      return;
    case ARM_INS_BLX:
      if (a.operands[0].type == ARM_OP_IMM) {
        _PutTarget(t, (CP_U64)(CP_U32)a.operands[0].imm);
        _PutSymComment(t, (CP_U64)(CP_U32)a.operands[0].imm);
        return;
      }
      break;
    case ARM_INS_CBZ:
    case ARM_INS_CBNZ:
      _PutOperands(t, cs_reg_name(x.Thumb ? t_dec.Thumb : t_dec.Arm, a.operands[0].reg));
      CP_TextPut(t, ", ");
      _PutTarget(t, (CP_U64)(CP_U32)a.operands[1].imm);
      return;
    case ARM_INS_ADR: {
      INST_INFO tmp;
      _Analyze(x, &tmp);
      _PutOperands(t, cs_reg_name(x.Thumb ? t_dec.Thumb : t_dec.Arm, a.operands[0].reg));
      CP_TextPut(t, ", ");
      _PutTarget(t, tmp.Target);
      return;
    }
    default:
      break;
  }
  int memOp = -1;
  CP_U64 lit = (id == ARM_INS_TBB || id == ARM_INS_TBH) ? 0 : _LiteralAddr(x, &memOp);
  if (lit) {
    CP_U8 b[4];
    bool wordLoad = id == ARM_INS_LDR && memOp == 1 && a.operands[0].type == ARM_OP_REG &&
                    _CoreReg(a.operands[0].reg) >= 0 && a.operands[0].reg != ARM_REG_PC;
    if (wordLoad && CP_ReadMem(lit, 4, b)) {
      // The literal's value is what the reader wants; the pool address goes
      // into the comment in brackets of fixed width.
      _PutOperands(t, cs_reg_name(x.Thumb ? t_dec.Thumb : t_dec.Arm, a.operands[0].reg));
      CP_TextPut(t, ", =");
      CP_TextHex(t, CP_Load(b, 4, CP_State.Config.DataEndian == 1), 8);
      CP_TextPut(t, " ; [");
      _PutTarget(t, lit);
      CP_TextPutC(t, ']');
      return;
    }
    _PutOperands(t, I->op_str);
    CP_TextPut(t, " ; [");
    _PutTarget(t, lit);
    CP_TextPutC(t, ']');
    return;
  }
  _PutOperands(t, I->op_str);
}

/* Narrow Thumb encodings whose text and analysis depend on their 16 bits
   alone (no branch target, no literal, outside IT blocks), decoded once per
   configuration: Capstone's decode costs more than the rest of the work,
   and most instructions of Thumb code are such encodings. */
enum { T16_NONE, T16_STATIC, T16_BRANCH, T16_CBZ, T16_LITERAL, T16_ADR };

/* What the decode caches keep of an analysis: all but length, opcode and
   target, which the cached encoding and address give again. The register
   sets cover the core registers that decoded instructions touch (bytes 0-7). */
struct EFFECTS {
  CP_U32 Flags;
  CP_U32 Flags2;
  CP_I32 StackDelta;
  CP_I64 SPChange;
  CP_U8 Read[8];
  CP_U8 Written[8];
};

void _KeepEffects(EFFECTS* e, const INST_INFO& info) {
  e->Flags = info.Flags;
  e->Flags2 = info.Flags2;
  e->StackDelta = info.StackDelta;
  e->SPChange = info.SPChange;
  memcpy(e->Read, info.RegsRead, sizeof e->Read);
  memcpy(e->Written, info.RegsWritten, sizeof e->Written);
}

void _GiveEffects(const EFFECTS& e, CP_U32 opcode, CP_U32 length, INST_INFO* info) {
  memset(info, 0, sizeof *info);
  info->Opcode = opcode;
  info->Length = length;
  info->Flags = e.Flags;
  info->Flags2 = e.Flags2;
  info->StackDelta = e.StackDelta;
  info->SPChange = e.SPChange;
  memcpy(info->RegsRead, e.Read, sizeof e.Read);
  memcpy(info->RegsWritten, e.Written, sizeof e.Written);
}

struct T16 {
  CP_U8 Static;        /* T16_: how the entry stands for the encoding */
  CP_U8 TextLen;
  char Text[30];       /* the whole text, or for the others the part before the target */
  char Alt[24];        /* literal loads: operands when the literal cannot be read */
  CP_I32 Off;          /* branch/literal/ADR target at address 0 */
  EFFECTS Fx;
};
/* The narrow encodings' table is filled one entry at a time, on the first
   look at that encoding: a program uses a few thousand of the 65536, and
   decoding them all at once took tens of milliseconds of the first start.
   The entries come zeroed from calloc, so their pages are only touched
   where an encoding is looked at. */
struct T16_TABLE {
  std::atomic<CP_U8> Done[65536];  /* the entry holds its encoding's decode */
  T16 E[65536];
};
std::mutex g_t16Mutex;
std::atomic<T16_TABLE*> g_t16{nullptr};
std::atomic<CP_U32> g_t16Gen{0};
std::vector<T16_TABLE*> g_t16Retired;  /* freed at Deinit: another thread may still read one */
INST_INFO g_blInfo;                    /* register effects of a BL, from Capstone, with the table */

T16_TABLE* _NewTable16() {
  void* p = calloc(1, sizeof(T16_TABLE));
  if (!p) return nullptr;
  T16_TABLE* t = static_cast<T16_TABLE*>(p);
  for (std::atomic<CP_U8>& done : t->Done) new (&done) std::atomic<CP_U8>(0);
  return t;
}

/* The decode of one narrow encoding into its entry; the entry stays
   T16_NONE when it must be decoded in full each time. */
void _Fill16(T16& e, CP_U16 hw, ARM_DECODER* d) {
  if (_Is32BitThumb(hw)) return;
  CP_U8 b[2] = {(CP_U8)(g_cfg.BigEndian ? hw >> 8 : hw), (CP_U8)(g_cfg.BigEndian ? hw : hw >> 8)};
  const uint8_t* code = b;
  size_t size = 2;
  uint64_t a = 0;
  bool ok = cs_disasm_iter(d->Thumb, &code, &size, &a, d->Insn) && d->Insn->size == 2;
  d->LastValid = false;
  if (ok && d->Insn->id == ARM_INS_IT) _DrainIt(d, _ItCount(hw));
  if (!ok) return;
  ARM_INST x{d->Insn, true, hw, 2};
  INST_INFO info;
  _Analyze(x, &info);
  unsigned id = d->Insn->id;
  const cs_arm& arm = d->Insn->detail->arm;
  CP_U8 kind = T16_STATIC;
  if (id == ARM_INS_B) kind = T16_BRANCH;
  else if (id == ARM_INS_CBZ || id == ARM_INS_CBNZ) kind = T16_CBZ;
  else if (id == ARM_INS_ADR) kind = T16_ADR;
  else if (id == ARM_INS_LDR && (info.Flags & INST_FLAG_LITERAL) && arm.op_count == 2) kind = T16_LITERAL;
  else if (info.Target || (info.Flags & (INST_FLAG_TARGET | INST_FLAG_LITERAL)) || id == ARM_INS_TBB ||
           id == ARM_INS_TBH)
    return;
  char text[64];
  CP_TEXT tt;
  CP_TextInit(&tt, text, sizeof text);
  if (kind == T16_STATIC) {
    _Text(x, &tt);
  } else {
    // The part that does not depend on the address: mnemonic, tab, and
    // the register operand where there is one.
    _PutMnemonic(&tt, d->Insn->mnemonic);
    CP_TextPutC(&tt, '\t');
    if (kind != T16_BRANCH) {
      _PutOperands(&tt, cs_reg_name(d->Thumb, arm.operands[0].reg));
      CP_TextPut(&tt, ", ");
    }
    if (kind == T16_LITERAL) {
      CP_TEXT at;
      CP_TextInit(&at, e.Alt, sizeof e.Alt);
      _PutOperands(&at, d->Insn->op_str);
      if (at.Len + 1 >= sizeof e.Alt) return;
    }
    e.Off = (CP_I32)(CP_U32)info.Target;
  }
  if (tt.Len >= sizeof e.Text) return;
  memcpy(e.Text, text, tt.Len + 1);
  e.TextLen = (CP_U8)tt.Len;
  _KeepEffects(&e.Fx, info);
  e.Static = kind;
}

/* The table of the current configuration, its entries still to be filled,
   with the BL effects beside it. */
T16_TABLE* _Table16() {
  CP_U32 gen = g_cfgGen.load(std::memory_order_acquire);
  T16_TABLE* t = g_t16.load(std::memory_order_acquire);
  if (t && g_t16Gen.load(std::memory_order_acquire) == gen) return t;
  std::lock_guard<std::mutex> lock(g_t16Mutex);
  t = g_t16.load(std::memory_order_acquire);
  if (t && g_t16Gen.load(std::memory_order_acquire) == gen) return t;
  ARM_DECODER* d = _Decoder();
  if (!d) return nullptr;
  T16_TABLE* n = _NewTable16();
  if (!n) return nullptr;
  {
    // BL 0x4 at address 0, for the flags and register sets of every BL
    CP_U8 b[4] = {0x00, 0xF0, 0x00, 0xF8};
    if (g_cfg.BigEndian) {
      CP_U8 c[4] = {0xF0, 0x00, 0xF8, 0x00};
      memcpy(b, c, 4);
    }
    const uint8_t* code = b;
    size_t size = 4;
    uint64_t a = 0;
    memset(&g_blInfo, 0, sizeof g_blInfo);
    if (cs_disasm_iter(d->Thumb, &code, &size, &a, d->Insn) && d->Insn->id == ARM_INS_BL) {
      ARM_INST x{d->Insn, true, 0xF000F800u, 4};
      _Analyze(x, &g_blInfo);
    }
    d->LastValid = false;
  }
  if (t) g_t16Retired.push_back(t);
  g_t16.store(n, std::memory_order_release);
  g_t16Gen.store(gen, std::memory_order_release);
  return n;
}

/* The entry of one encoding, decoded on the first look. A table retired by
   a new configuration is not filled any further: null, the full decode. */
const T16* _Entry16(T16_TABLE* t, CP_U16 hw) {
  if (t->Done[hw].load(std::memory_order_acquire)) return &t->E[hw];
  std::lock_guard<std::mutex> lock(g_t16Mutex);
  if (t->Done[hw].load(std::memory_order_relaxed)) return &t->E[hw];
  if (t != g_t16.load(std::memory_order_acquire) ||
      g_t16Gen.load(std::memory_order_acquire) != g_cfgGen.load(std::memory_order_acquire))
    return nullptr;
  ARM_DECODER* d = _Decoder();
  if (!d) return nullptr;
  _Fill16(t->E[hw], hw, d);
  t->Done[hw].store(1, std::memory_order_release);
  return &t->E[hw];
}

/* The table entry for a fetched narrow Thumb instruction outside an IT
   block, or null when the full decode must run. */
const T16* _Fast16(const FETCH& f, CP_U16* hwOut) {
  CP_U16 hw = (CP_U16)CP_Load(f.Win + f.Back, 2, g_cfg.BigEndian);
  if (_Is32BitThumb(hw) || f.InIt) return nullptr;
  T16_TABLE* t = _Table16();
  const T16* e = t ? _Entry16(t, hw) : nullptr;
  if (!e || e->Static == T16_NONE) return nullptr;
  *hwOut = hw;
  return e;
}

/* Target of a dynamic entry at an address (the table holds it at 0). */
CP_U64 _T16Target(const T16& e, CP_U64 addr) {
  if (e.Static == T16_LITERAL || e.Static == T16_ADR)
    return (((addr + 4) & ~3ull) + (CP_U64)(CP_I64)(e.Off - 4)) & 0xFFFFFFFFu;
  return (addr + (CP_U64)(CP_I64)e.Off) & 0xFFFFFFFFu;
}

void _T16Info(const T16& e, CP_U64 addr, CP_U16 hw, INST_INFO* info) {
  _GiveEffects(e.Fx, hw, 2, info);
  if (e.Static != T16_STATIC) info->Target = _T16Target(e, addr);
}

void _T16Text(const T16& e, CP_U64 addr, CP_TEXT* t) {
  CP_TextPutN(t, e.Text, e.TextLen);
  if (e.Static == T16_STATIC) return;
  CP_U64 target = _T16Target(e, addr);
  if (e.Static == T16_LITERAL) {
    CP_U8 b[4];
    if (CP_ReadMem(target, 4, b)) {
      CP_TextPutC(t, '=');
      CP_TextHex(t, CP_Load(b, 4, CP_State.Config.DataEndian == 1), 8);
    } else {
      // The prefix holds "LDR\tRn, " and Alt starts with the register.
      size_t reg = strcspn(e.Alt, ",");
      CP_TextPut(t, e.Alt[reg] ? e.Alt + reg + 2 : e.Alt);
    }
    CP_TextPut(t, " ; [");
    _PutTarget(t, target);
    CP_TextPutC(t, ']');
    return;
  }
  _PutTarget(t, target);
  if (e.Static == T16_BRANCH) _PutSymComment(t, target);
}

/* Wide BL: the most frequent 32-bit instruction, decoded by hand; its
   register effects are Capstone's, taken once from a reference decode. */
bool _IsBL(CP_U16 hw1, CP_U16 hw2) { return (hw1 & 0xF800) == 0xF000 && (hw2 & 0xD000) == 0xD000; }

CP_U64 _BLTarget(CP_U64 addr, CP_U16 hw1, CP_U16 hw2) {
  CP_U32 S = (hw1 >> 10) & 1, J1 = (hw2 >> 13) & 1, J2 = (hw2 >> 11) & 1;
  CP_U32 I1 = !(J1 ^ S), I2 = !(J2 ^ S);
  CP_U32 imm = (S << 24) | (I1 << 23) | (I2 << 22) | ((CP_U32)(hw1 & 0x3FF) << 12) | ((CP_U32)(hw2 & 0x7FF) << 1);
  CP_I32 off = (CP_I32)(imm << 7) >> 7;
  return (addr + 4 + (CP_U64)(CP_I64)off) & 0xFFFFFFFFu;
}

void _FreeTables() {
  std::lock_guard<std::mutex> lock(g_t16Mutex);
  for (T16_TABLE* t : g_t16Retired) free(t);
  g_t16Retired.clear();
  free(g_t16.exchange(nullptr));
  g_t16Gen.store(0);
}

/* Wide Thumb encodings that depend on their 32 bits alone (no target, no
   literal, outside IT blocks) repeat a lot in code: a small per-thread
   direct-mapped cache keeps their analysis and text per configuration. */
struct W32 {
  CP_U32 Opcode;
  CP_U32 Gen;          /* configuration generation; 0 = empty */
  CP_U8 HasText;
  CP_U8 TextLen;
  char Text[46];
  EFFECTS Fx;
};
const CP_U32 kW32Entries = 4096;
thread_local W32* t_w32 = nullptr;
thread_local struct W32Owner { ~W32Owner() { delete[] t_w32; } } t_w32Owner;

W32* _W32Slot(CP_U32 opcode) {
  if (!t_w32) {
    t_w32 = new (std::nothrow) W32[kW32Entries];
    if (!t_w32) return nullptr;
    memset(t_w32, 0, sizeof(W32) * kW32Entries);
    (void)&t_w32Owner;
  }
  CP_U32 h = (opcode ^ (opcode >> 13) ^ (opcode >> 21)) & (kW32Entries - 1);
  return &t_w32[h];
}

/* The first two halfwords of a fetched Thumb instruction; the second is 0
   when only two bytes could be read. */
void _Halfwords(const FETCH& f, CP_U16* h1, CP_U16* h2) {
  *h1 = (CP_U16)CP_Load(f.Win + f.Back, 2, g_cfg.BigEndian);
  *h2 = f.Avail >= 4 ? (CP_U16)CP_Load(f.Win + f.Back + 2, 2, g_cfg.BigEndian) : 0;
}

/* The cache slot of a fetched wide Thumb instruction outside an IT block
   (null for anything else); `hit` tells whether the slot holds this
   encoding under the current configuration. */
W32* _W32For(const FETCH* pre, CP_U32 gen, bool* hit) {
  *hit = false;
  if (!pre || pre->InIt || pre->Avail < 4) return nullptr;
  CP_U16 h1, h2;
  _Halfwords(*pre, &h1, &h2);
  if (!_Is32BitThumb(h1)) return nullptr;
  CP_U32 op = (CP_U32)h1 << 16 | h2;
  W32* w = _W32Slot(op);
  *hit = w && w->Gen == gen && w->Opcode == op;
  return w;
}

bool _W32Cacheable(const ARM_INST& x, const INST_INFO& info) {
  unsigned id = x.I->id;
  return x.Thumb && x.Length == 4 && !info.Target &&
         !(info.Flags & (INST_FLAG_TARGET | INST_FLAG_LITERAL)) && id != ARM_INS_ADR && id != ARM_INS_TBB &&
         id != ARM_INS_TBH && id != ARM_INS_IT;
}

/* The instructions of the IT block last met on this thread, decoded once:
   each needs the IT and the instructions before it in one Capstone pass,
   and a walk meets them one after the other. Entries are valid while the
   bytes from the IT up to the instruction are the same. */
struct ITB_ENTRY {
  CP_U64 Addr;
  CP_U32 Length;
  INST_INFO Info;
  CP_U8 TextLen;
  bool TextCut;     /* the text did not fit: print it anew */
  char Text[160];
};
struct ITB {
  CP_U32 Gen;          /* 0 = empty */
  CP_U64 ItAddr;
  CP_U8 Bytes[18];     /* the IT and up to four instructions */
  CP_U32 Avail;
  CP_U32 Count;        /* entries filled */
  ITB_ENTRY E[4];
};
thread_local ITB t_itb;

const ITB_ENTRY* _ItBlockEntry(CP_U64 addr, const FETCH& f) {
  ITB& b = t_itb;
  CP_U32 gen = g_cfgGen.load(std::memory_order_relaxed);
  CP_U64 itAddr = addr - f.ItBack;
  const CP_U8* mine = f.Win + f.Back - f.ItBack;   // bytes from the IT on
  auto lookup = [&]() -> const ITB_ENTRY* {
    for (CP_U32 i = 0; i < b.Count; i++) {
      const ITB_ENTRY& e = b.E[i];
      if (e.Addr != addr) continue;
      CP_U32 upto = (CP_U32)(addr - itAddr) + e.Length;
      if (upto > b.Avail || upto > f.ItBack + f.Avail || memcmp(b.Bytes, mine, upto) != 0) return nullptr;
      return &e;
    }
    return nullptr;
  };
  if (b.Gen == gen && b.ItAddr == itAddr)
    if (const ITB_ENTRY* e = lookup()) return e;
  ARM_DECODER* d = _Decoder();
  if (!d) return nullptr;
  b.Gen = 0;
  b.Count = 0;
  b.ItAddr = itAddr;
  b.Avail = CP_ReadMemUpTo(itAddr, sizeof b.Bytes, 2, b.Bytes);
  if (b.Avail < 4) return nullptr;
  bool be = g_cfg.BigEndian;
  CP_U32 state = (CP_U32)CP_Load(b.Bytes, 2, be) & 0xFF;
  CP_U32 off = 2;
  unsigned k = 0;
  d->LastValid = false;
  while ((state & 0xF) && k < 4 && off + 2 <= b.Avail) {
    CP_U16 hw = (CP_U16)CP_Load(b.Bytes + off, 2, be);
    CP_U32 n = _Is32BitThumb(hw) ? 4 : 2;
    if (off + n > b.Avail) break;
    bool ok = _DecodeInItBlock(d, state, b.Bytes + off, n, itAddr + off);
    if (!ok) break;
    ITB_ENTRY& e = b.E[k];
    ARM_INST x{d->Insn, true, hw, n};
    if (n == 4) x.Opcode = (CP_U32)hw << 16 | (CP_U32)CP_Load(b.Bytes + off + 2, 2, be);
    e.Addr = itAddr + off;
    e.Length = n;
    _Analyze(x, &e.Info);
    CP_TEXT t;
    CP_TextInit(&t, e.Text, sizeof e.Text);
    _Text(x, &t);
    e.TextLen = (CP_U8)t.Len;
    e.TextCut = t.Len + 1 >= sizeof e.Text;
    b.Count = ++k;
    off += n;
    state = _ItAdvance(state);
  }
  b.Gen = gen;
  return lookup();
}

/* ----- slots ------------------------------------------------------------ */

bool _IsArmFamily(CP_U32 core) {
  switch (CORE_FAMILY(core)) {
    case 1: case 3: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 14: case 15: case 20: return true;
    default: return false;
  }
}

void _ApplyConfig(const CORE_PLUGIN_CONFIG* c) {
  CP_U32 fam = CORE_FAMILY(c->Core);
  ARM_CFG n;
  n.MClass = fam == 1 || fam == 3 || fam == 6 || fam == 14;
  n.V6M = fam == CORE_FAMILY_CORTEX_M0;
  n.Fpu = n.MClass && !n.V6M && (c->Core & CORE_ID_FLAG_FPU);
  n.BigEndian = c->InstEndian == 1;
  n.AbiNames = (c->DasmFlags & CORE_DASM_FLAG_ABI_NAMES) != 0;
  n.SymComments = (c->DasmFlags & 0x2u) != 0;
  bool changed = memcmp(&n, &g_cfg, sizeof n) != 0;
  g_cfg = n;
  CP_State.Config = *c;
  if (changed) {
    g_cfgGen.fetch_add(1, std::memory_order_acq_rel);
    CP_State.DasmContext++;
  }
}

CP_I32 Init(const CORE_PLUGIN_CONFIG* c) {
  if (!c) return -1;
  if (!_IsArmFamily(c->Core)) return -2;
  _ApplyConfig(c);
  CP_State.Initialized = true;
  CP_State.SemihostingActive = false;
  return 0;
}

CP_I32 Deinit() {
  _FreeTables();
  CP_State.Initialized = false;
  CP_State.SemihostingActive = false;
  return 0;
}

CP_I32 Reconfigure(const CORE_PLUGIN_CONFIG* c) {
  if (!c || !CP_State.Initialized) return -1;
  // A different family or FPU changes the register set and its numbering,
  // which the host keeps across a reconfiguration: it must load anew.
  if (!_IsArmFamily(c->Core) || CORE_FAMILY(c->Core) != CORE_FAMILY(CP_State.Config.Core) ||
      ((c->Core ^ CP_State.Config.Core) & CORE_ID_FLAG_FPU))
    return -1;
  if (memcmp(c, &CP_State.Config, sizeof *c) == 0) return 1;
  _ApplyConfig(c);
  return 0;
}

CP_I32 ReadRegs(CP_U32 count, const CP_U32* regs, CP_U32 bufSize, CP_U64* values, CP_U8* status) {
  return CP_ReadRegsSlot(count, regs, bufSize, values, status, 0xFFFFFFFFull);
}

struct SYSREG { const char* Name; CP_U32 Probe; };
const SYSREG kSysRegs[] = {
  {"XPSR", SIM_CM_XPSR}, {"MSP", SIM_CM_MSP}, {"PSP", SIM_CM_PSP}, {"PRIMASK", SIM_CM_PRIMASK},
  {"BASEPRI", SIM_CM_BASEPRI}, {"FAULTMASK", SIM_CM_FAULTMASK}, {"CONTROL", SIM_CM_CONTROL}, {"FPSCR", SIM_CM_FPSCR},
};

int _SysReg(const char* name) {
  if (!name) return -1;
  for (const SYSREG& r : kSysRegs)
    if (strcasecmp(r.Name, name) == 0) {
      if (r.Probe == SIM_CM_FPSCR && !g_cfg.Fpu) return -1;
      if ((r.Probe == SIM_CM_BASEPRI || r.Probe == SIM_CM_FAULTMASK) && g_cfg.V6M) return -1;
      return (int)r.Probe;
    }
  return -1;
}

CP_I32 ReadSysReg(const char* name, CP_U32 size, CP_U64* value) {
  int r = _SysReg(name);
  if (r < 0 || !value || size < 4) return -1;
  return CP_ReadProbeReg((CP_U32)r, value) ? 0 : -1;
}

CP_I32 WriteSysReg(const char* name, CP_U32 size, CP_U64* value) {
  int r = _SysReg(name);
  if (r < 0) return -1;
  if (size == 0 && !value) return 0;  // availability test
  if (!value) return -1;
  CP_U32 reg = (CP_U32)r;
  return CP_WriteProbeRegs(1, &reg, value) ? 0 : -1;
}

/* Vector catch entries, bit n of the mask = entry n; each maps to a DEMCR bit. */
struct VC_ENTRY { const char* Name; const char* Desc; CP_U32 DemcrBit; bool V7Only; };
const VC_ENTRY kVC[] = {
  {"Reset", "Halt on core reset (VC_CORERESET)", 0, false},
  {"MemManage", "Halt on a memory management fault (VC_MMERR)", 4, true},
  {"NoCoprocessor", "Halt on a usage fault: coprocessor access (VC_NOCPERR)", 5, true},
  {"CheckError", "Halt on a usage fault: checking error (VC_CHKERR)", 6, true},
  {"StateError", "Halt on a usage fault: state error (VC_STATERR)", 7, true},
  {"BusFault", "Halt on a bus fault (VC_BUSERR)", 8, true},
  {"InterruptError", "Halt on an exception entry or return error (VC_INTERR)", 9, true},
  {"HardFault", "Halt on a hard fault (VC_HARDERR)", 10, false},
};
const CP_U32 kNumVC = sizeof kVC / sizeof kVC[0];

CP_U32 _MaskToDemcr(CP_U32 mask) {
  CP_U32 d = 0;
  for (CP_U32 i = 0; i < kNumVC; i++)
    if ((mask >> i) & 1) {
      if (kVC[i].V7Only && g_cfg.V6M) continue;
      d |= 1u << kVC[i].DemcrBit;
    }
  return d;
}

CP_I32 GetVectorCatchInfo(CP_U32 index, CORE_VECTOR_CATCH_INFO* info) {
  if (!g_cfg.MClass) return -1;
  if (!info) return (CP_I32)kNumVC;
  if (index >= kNumVC) return -1;
  // The mask last set, not DEMCR read back: the breakpoint window asks from
  // the GUI thread, which must never wait on the probe.
  memset(info, 0, sizeof *info);
  info->Index = index;
  info->EnabledMask = g_vcMask;
  info->Name = kVC[index].Name;
  info->Description = kVC[index].Desc;
  return 0;
}

CP_I32 SetVectorCatch(CP_U32 mask) {
  if (!g_cfg.MClass) return -1;
  g_vcMask = mask & ((1u << kNumVC) - 1);
  const CORE_HOST_API* h = CP_State.Host;
  if (!h || !h->WriteVectorCatch) return -1;
  // The probe takes the DEMCR vector-catch bits as they are in the register.
  return h->WriteVectorCatch(_MaskToDemcr(g_vcMask)) >= 0 ? 0 : -1;
}

CP_I32 GetStaticCoreInfo(CORE_STATIC_INFO* s, CP_U32 size) {
  if (!s || size < sizeof *s) return -1;
  memset(s, 0, sizeof *s);
  s->DefAddrSize = 4;
  s->AddrSize = 4;
  s->NumRegs = kNumRegs;
  s->RegSize = 4;
  s->PCSize = 4;
  s->SPSize = 4;
  s->InstAlign = 2;
  s->MinInstLen = 2;
  s->MaxInstLen = 4;
  s->MaxMnemonicLen = 10;
  s->MaxProbeRegIndex = SIM_CM_REG_COUNT - 1;
  s->MaxUnwindRegIndex = SIM_CM_PC;
  s->RegSetSize = (kNumRegs + 7) / 8;
  s->SPIndex = SIM_CM_SP;
  s->LRIndex = SIM_CM_LR;
  s->PCIndex = SIM_CM_PC;
  return 0;
}

CP_I32 GetCoreMode(CP_U32* mode) {
  if (!mode) return -1;
  CP_U64 xpsr = 0, control = 0;
  if (!CP_ReadProbeReg(kRegXPSR, &xpsr)) return -1;
  CP_ReadProbeReg(SIM_CM_CONTROL, &control);
  *mode = (CP_U32)((xpsr & 0x1FF) << 8) | (CP_U32)(control & 3);
  return 0;
}

const char* _ExceptionName(CP_U32 n) {
  static const char* names[] = {"Thread", "Reset", "NMI", "HardFault", "MemManage", "BusFault", "UsageFault",
                                "SecureFault", "Reserved", "Reserved", "Reserved", "SVCall", "DebugMonitor",
                                "Reserved", "PendSV", "SysTick"};
  return n < 16 ? names[n] : "IRQ";
}

CP_I32 GetCoreModeName(CP_U32 mode, char* buf, CP_U32 size) {
  if (!buf || !size) return -1;
  CP_U32 ipsr = mode >> 8;
  CP_TEXT t;
  CP_TextInit(&t, buf, size);
  if (!g_cfg.MClass) {
    CP_TextPut(&t, "ARM");
    return 0;
  }
  if (ipsr == 0) CP_TextPrintf(&t, "Thread Mode (%s)", (mode & 1) ? "unprivileged" : "privileged");
  else if (ipsr < 16) CP_TextPrintf(&t, "Handler Mode (%s)", _ExceptionName(ipsr));
  else CP_TextPrintf(&t, "Handler Mode (IRQ %u)", ipsr - 16);
  return 0;
}

/* SP moved by a register: "add sp, rm" (the only way ARMv6-M makes a
   frame above 508 bytes), "add.w sp, sp, rm" and "sub.w sp, sp, rm".
   False for anything else. */
bool _IsSpByRegister(CP_U32 opcode, CP_U32 length, int* rm, bool* sub) {
  if (length == 2) {
    CP_U32 rdn = ((opcode >> 4) & 8) | (opcode & 7);
    *rm = (int)((opcode >> 3) & 0xF);
    *sub = false;
    return (opcode & 0xFF00) == 0x4400 && rdn == SIM_CM_SP && *rm != SIM_CM_SP && *rm != SIM_CM_PC;
  }
  CP_U32 hw1 = opcode >> 16, hw2 = opcode & 0xFFFF;
  if ((hw1 != 0xEB0D && hw1 != 0xEBAD) || ((hw2 >> 8) & 0xF) != SIM_CM_SP || (hw2 & 0x70F0) != 0) return false;
  *rm = (int)(hw2 & 0xF);
  *sub = hw1 == 0xEBAD;
  return *rm != SIM_CM_SP && *rm != SIM_CM_PC;
}

/* A constant that a Thumb instruction puts into register r: a literal load
   (LDR, LDR.W), MOVS/MOVW with an immediate; false for anything else. */
bool _ThumbConstant(CP_U64 addr, const CP_U8* bytes, CP_U32 avail, int r, CP_I64* value) {
  bool be = g_cfg.BigEndian;
  CP_U32 hw1 = (CP_U32)CP_Load(bytes, 2, be);
  if ((hw1 & 0xF800) == 0x4800 && (int)((hw1 >> 8) & 7) == r) {   // ldr rt, [pc, #imm8*4]
    CP_U8 w[4];
    CP_U64 lit = ((addr + 4) & ~3ull) + (hw1 & 0xFF) * 4;
    if (!CP_ReadMem(lit, 4, w)) return false;
    *value = (CP_I32)(CP_U32)CP_Load(w, 4, CP_State.Config.DataEndian == 1);
    return true;
  }
  if ((hw1 & 0xF800) == 0x2000 && (int)((hw1 >> 8) & 7) == r) {   // movs rd, #imm8
    *value = hw1 & 0xFF;
    return true;
  }
  if (avail < 4) return false;
  CP_U32 hw2 = (CP_U32)CP_Load(bytes + 2, 2, be);
  if ((hw1 & 0xFF7F) == 0xF85F && (int)(hw2 >> 12) == r) {   // ldr.w rt, [pc, #+-imm12]
    CP_U8 w[4];
    CP_U64 base = (addr + 4) & ~3ull;
    CP_U64 lit = (hw1 & 0x80) ? base + (hw2 & 0xFFF) : base - (hw2 & 0xFFF);
    if (!CP_ReadMem(lit, 4, w)) return false;
    *value = (CP_I32)(CP_U32)CP_Load(w, 4, CP_State.Config.DataEndian == 1);
    return true;
  }
  if ((hw1 & 0xFBF0) == 0xF240 && (hw2 & 0x8000) == 0 && (int)((hw2 >> 8) & 0xF) == r) {   // movw
    *value = (CP_I64)(((hw1 & 0xF) << 12) | ((hw1 >> 10 & 1) << 11) | ((hw2 >> 12 & 7) << 8) | (hw2 & 0xFF));
    return true;
  }
  return false;
}

/* Fills in the stack change of an SP adjustment by register rm when the
   straight-line code just before sets rm to a constant: the walk starts at
   such an instruction no more than 16 bytes back and must meet `addr` on an
   instruction boundary, with rm written by nothing else on the way (a MOVT
   completes a MOVW) and no branch, call or IT block. */
void _SpByRegister(CP_U64 addr, int rm, bool sub, INST_INFO* info) {
  const CP_U32 kBack = 16;
  CP_U32 back = addr >= kBack ? kBack : (CP_U32)addr & ~1u;
  CP_U8 win[kBack];
  while (back && !CP_ReadMem(addr - back, back, win)) back -= 2;
  ARM_DECODER* d = back ? _Decoder() : nullptr;
  if (!d) return;
  d->LastValid = false;
  bool be = g_cfg.BigEndian;
  for (CP_U32 k = 2; k <= back; k += 2) {   // nearest definition first
    CP_U32 off = back - k;
    CP_I64 v = 0;
    if (!_ThumbConstant(addr - k, win + off, back - off, rm, &v)) continue;
    CP_U32 q = off + (_Is32BitThumb((CP_U16)CP_Load(win + off, 2, be)) ? 4 : 2);
    bool ok = true;
    while (ok && q < back) {
      CP_U32 hw = (CP_U32)CP_Load(win + q, 2, be);
      CP_U32 n = _Is32BitThumb((CP_U16)hw) ? 4 : 2;
      if (q + n > back || ((hw & 0xFF00) == 0xBF00 && (hw & 0xF))) {   // past addr, or an IT
        ok = false;
        break;
      }
      if (n == 4) {
        CP_U32 hw2 = (CP_U32)CP_Load(win + q + 2, 2, be);
        if ((hw & 0xFBF0) == 0xF2C0 && (int)((hw2 >> 8) & 0xF) == rm) {   // movt completes movw
          v = (CP_I64)(CP_I32)(((CP_U32)v & 0xFFFF) |
                               ((((hw & 0xF) << 12) | ((hw >> 10 & 1) << 11) | ((hw2 >> 12 & 7) << 8) | (hw2 & 0xFF))
                                << 16));
          q += n;
          continue;
        }
      }
      const uint8_t* code = win + q;
      size_t size = n;
      uint64_t a = addr - back + q;
      cs_regs rr, ww;
      uint8_t nr = 0, nw = 0;
      if (!cs_disasm_iter(d->Thumb, &code, &size, &a, d->Scratch) ||
          cs_regs_access(d->Thumb, d->Scratch, rr, &nr, ww, &nw) != CS_ERR_OK) {
        ok = false;
        break;
      }
      for (int i = 0; i < nw; i++)
        if (_CoreReg(ww[i]) == rm || _CoreReg(ww[i]) == SIM_CM_PC) ok = false;
      q += n;
    }
    if (!ok || q != back) continue;
    if (sub) v = -v;
    memset(info->RegsRead, 0, sizeof info->RegsRead);
    memset(info->RegsWritten, 0, sizeof info->RegsWritten);
    CP_SetRegBit(info->RegsRead, SIM_CM_SP);
    CP_SetRegBit(info->RegsWritten, SIM_CM_SP);
    info->Flags2 |= INST_FLAG2_SP_OP | INST_FLAG2_WRITES;
    info->StackDelta = (CP_I32)v;
    info->SPChange = v;
    return;
  }
}

CP_I32 _AnalyzeAt(CP_U32 machine, CP_U64 addr, INST_INFO* info);

CP_I32 AnalyzeInst(CP_U32 machine, CP_U64 addr, INST_INFO* info) {
  CP_I32 rc = _AnalyzeAt(machine, addr, info);
  int rm;
  bool sub;
  // The encodings are Thumb ones; ARM words with those top halfwords are
  // BLs, which change the flow.
  if (rc == 0 && !(info->Flags & INST_FLAG_FLOW) && _IsSpByRegister(info->Opcode, info->Length, &rm, &sub))
    _SpByRegister(addr, rm, sub, info);
  return rc;
}

CP_I32 _AnalyzeAt(CP_U32 machine, CP_U64 addr, INST_INFO* info) {
  if (!info) return -1;
  if (machine != 0 && machine != kElfMachineArm) return -1;
  CP_U64 dataEnd = 0;
  int st = _StateAt(addr, &dataEnd);
  if (st == ST_DATA) {
    memset(info, 0, sizeof *info);
    info->Length = CP_DataItemLen(addr, dataEnd);
    return 1;
  }
  FETCH f;
  const FETCH* pre = nullptr;
  if (st == ST_THUMB) {
    if (!_FetchThumb(addr, &f)) {
      memset(info, 0, sizeof *info);
      return -1;
    }
    pre = &f;
    CP_U16 hw = 0;
    if (const T16* e = _Fast16(f, &hw)) {
      _T16Info(*e, addr, hw, info);
      return 0;
    }
    CP_U16 hw2;
    _Halfwords(f, &hw, &hw2);
    if (!f.InIt && f.Avail >= 4 && _IsBL(hw, hw2) && _Table16()) {
      *info = g_blInfo;
      info->Opcode = (CP_U32)hw << 16 | hw2;
      info->Target = _BLTarget(addr, hw, hw2);
      return 0;
    }
  }
  if (pre && f.InIt) {
    if (const ITB_ENTRY* e = _ItBlockEntry(addr, f)) {
      *info = e->Info;
      return 0;
    }
  }
  CP_U32 gen = g_cfgGen.load(std::memory_order_relaxed);
  bool hit;
  W32* w = _W32For(pre, gen, &hit);
  if (hit) {
    _GiveEffects(w->Fx, w->Opcode, 4, info);
    return 0;
  }
  ARM_INST x;
  CP_U32 len;
  if (!_Decode(addr, st == ST_THUMB, &x, &len, pre)) {
    memset(info, 0, sizeof *info);
    return -1;
  }
  _Analyze(x, info);
  if (w && _W32Cacheable(x, *info)) {
    w->Opcode = x.Opcode;
    w->Gen = gen;
    w->HasText = 0;
    _KeepEffects(&w->Fx, *info);
  }
  return 0;
}

CP_I32 _Disassemble(CP_U64 addr, char* buf, CP_U32 size) {
  if (!buf || size == 0) return -1;
  CP_TEXT t;
  CP_TextInit(&t, buf, size);
  CP_U64 dataEnd = 0;
  int st = _StateAt(addr, &dataEnd);
  static const CP_DATA_DIRECTIVES dirs = {"DCB", "DCW", "DCD", "DCQ"};
  if (st == ST_DATA) {
    CP_U32 len = CP_DataItemLen(addr, dataEnd);
    if (len == 3) len = 2;
    return CP_FormatData(addr, len, &dirs, false, buf, size);
  }
  FETCH f;
  const FETCH* pre = nullptr;
  if (st == ST_THUMB) {
    if (!_FetchThumb(addr, &f)) return -1;
    pre = &f;
    CP_U16 hw = 0;
    if (const T16* e = _Fast16(f, &hw)) {
      _T16Text(*e, addr, &t);
      return 2;
    }
    CP_U16 hw2;
    _Halfwords(f, &hw, &hw2);
    if (!f.InIt && f.Avail >= 4 && _IsBL(hw, hw2)) {
      CP_U64 target = _BLTarget(addr, hw, hw2);
      CP_TextPut(&t, "BL\t");
      _PutTarget(&t, target);
      _PutSymComment(&t, target);
      return 4;
    }
  }
  if (pre && f.InIt) {
    const ITB_ENTRY* e = _ItBlockEntry(addr, f);
    if (e && !e->TextCut) {
      CP_TextPutN(&t, e->Text, e->TextLen);
      return (CP_I32)e->Length;
    }
  }
  CP_U32 gen = g_cfgGen.load(std::memory_order_relaxed);
  bool hit;
  W32* w = _W32For(pre, gen, &hit);
  // Only entries the analysis made cacheable are used or completed.
  if (!hit) w = nullptr;
  if (w && w->HasText) {
    CP_TextPutN(&t, w->Text, w->TextLen);
    return 4;
  }
  ARM_INST x;
  CP_U32 len;
  if (!_Decode(addr, st == ST_THUMB, &x, &len, pre)) {
    // Undecodable bytes show as data of the instruction alignment so the
    // walk goes on; unreadable ones fail.
    if (len == 0) return -1;
    CP_U32 item = st == ST_THUMB ? 2 : 4;
    return CP_FormatData(addr, item, &dirs, false, buf, size);
  }
  CP_U32 start = t.Len;
  _Text(x, &t);
  if (w && t.Len - start < sizeof w->Text && t.Len + 1 < t.Size) {
    memcpy(w->Text, t.Buf + start, t.Len - start);
    w->TextLen = (CP_U8)(t.Len - start);
    w->HasText = 1;
  }
  return (CP_I32)x.Length;
}

CP_I32 DisassembleInst(CP_U32 machine, CP_U64 addr, CP_U8 len, char* buf, CP_U32 size, CP_U32, CP_U32) {
  if (!buf || size == 0) return -1;
  if (machine != 0 && machine != kElfMachineArm) return -1;
  CP_U64 dataEnd = 0;
  int st = _StateAt(addr, &dataEnd);
  if (st == ST_DATA) {
    CP_U32 n = len ? len : 4;
    return CP_FormatEncoding(addr, n, false, buf, size);
  }
  // Only the length matters here. A narrow instruction the table holds, a
  // BL, and a wide one the text path has cached are known to decode, so
  // Capstone is not run again for them.
  FETCH f;
  const FETCH* pre = nullptr;
  if (st == ST_THUMB) {
    if (!_FetchThumb(addr, &f)) return -1;
    pre = &f;
    CP_U16 hw = 0;
    if (_Fast16(f, &hw)) return CP_FormatEncoding(addr, 2, true, buf, size);
    CP_U16 hw2 = 0;
    _Halfwords(f, &hw, &hw2);
    if (!f.InIt && f.Avail >= 4 && _IsBL(hw, hw2)) return CP_FormatEncoding(addr, 4, true, buf, size);
    bool hit = false;
    _W32For(pre, g_cfgGen.load(std::memory_order_relaxed), &hit);
    if (hit) return CP_FormatEncoding(addr, 4, true, buf, size);
  }
  ARM_INST x;
  CP_U32 l;
  if (!_Decode(addr, st == ST_THUMB, &x, &l, pre)) {
    if (l == 0) return -1;
    return CP_FormatEncoding(addr, st == ST_THUMB ? 2 : 4, st == ST_THUMB, buf, size);
  }
  return CP_FormatEncoding(addr, x.Length, x.Thumb, buf, size);
}

CP_I32 DisassembleInstEx(CP_U32 machine, CP_U64 addr, CP_U8, char* buf, CP_U32 size, CP_U32, const CORE_DASM_API*) {
  if (machine != 0 && machine != kElfMachineArm) return -1;
  return _Disassemble(addr, buf, size);
}

CP_I32 FormatDataItem(CP_U64 addr, CP_U32 len, char* buf, CP_U32 size) {
  static const CP_DATA_DIRECTIVES dirs = {"DCB", "DCW", "DCD", "DCQ"};
  return CP_FormatData(addr, len, &dirs, true, buf, size);
}

CP_I32 FormatDataItemEx(CP_U64 addr, CP_U32 len, char* buf, CP_U32 size) {
  static const CP_DATA_DIRECTIVES dirs = {"DCB", "DCW", "DCD", "DCQ"};
  return CP_FormatData(addr, len, &dirs, false, buf, size);
}

CP_I32 GetExceptionInfo(CP_U8* buf, CP_U32 size) {
  if (!buf || size < CORE_EXCEPTION_INFO_SIZE || !g_cfg.MClass) return -1;
  CORE_EXCEPTION_INFO* e = (CORE_EXCEPTION_INFO*)buf;
  CP_U64 xpsr = 0;
  if (!CP_ReadProbeReg(kRegXPSR, &xpsr)) return -1;
  CP_U32 ipsr = (CP_U32)(xpsr & 0x1FF);
  if (ipsr < 2 || ipsr > 6) return 0;  // nothing to report
  bool be = CP_State.Config.DataEndian == 1;
  CP_U8 b[4];
  auto rd = [&](CP_U64 a, CP_U32* v) {
    if (!CP_State.Host || !CP_State.Host->ReadTargetMem || CP_State.Host->ReadTargetMem(a, 4, b) != 0) return false;
    *v = (CP_U32)CP_Load(b, 4, be);
    return true;
  };
  CP_U32 cfsr = 0, hfsr = 0, mmfar = 0, bfar = 0;
  bool haveCfsr = !g_cfg.V6M && rd(kAddrCFSR, &cfsr);
  bool haveHfsr = !g_cfg.V6M && rd(kAddrHFSR, &hfsr);
  if (haveCfsr) {
    rd(kAddrMMFAR, &mmfar);
    rd(kAddrBFAR, &bfar);
  }
  e->Show = 1;
  CP_Copy(e->Title, sizeof e->Title, _ExceptionName(ipsr));
  CP_TEXT t;
  CP_TextInit(&t, e->Text, sizeof e->Text);
  CP_TextPrintf(&t, "The CPU is halted in the %s exception handler.\n", _ExceptionName(ipsr));
  struct BIT { CP_U32 Bit; const char* Text; };
  static const BIT cfsrBits[] = {
    {0, "MemManage: instruction access violation (IACCVIOL)"},
    {1, "MemManage: data access violation (DACCVIOL)"},
    {3, "MemManage: fault on unstacking for an exception return (MUNSTKERR)"},
    {4, "MemManage: fault on stacking for exception entry (MSTKERR)"},
    {5, "MemManage: fault during floating-point lazy state preservation (MLSPERR)"},
    {8, "BusFault: instruction bus error (IBUSERR)"},
    {9, "BusFault: precise data bus error (PRECISERR)"},
    {10, "BusFault: imprecise data bus error (IMPRECISERR)"},
    {11, "BusFault: fault on unstacking for an exception return (UNSTKERR)"},
    {12, "BusFault: fault on stacking for exception entry (STKERR)"},
    {13, "BusFault: fault during floating-point lazy state preservation (LSPERR)"},
    {16, "UsageFault: undefined instruction (UNDEFINSTR)"},
    {17, "UsageFault: invalid state, e.g. ARM state on a Thumb-only core (INVSTATE)"},
    {18, "UsageFault: invalid PC load on exception return (INVPC)"},
    {19, "UsageFault: no coprocessor (NOCP)"},
    {24, "UsageFault: unaligned access (UNALIGNED)"},
    {25, "UsageFault: divide by zero (DIVBYZERO)"},
  };
  if (haveHfsr) {
    if (hfsr & (1u << 30)) CP_TextPut(&t, "HardFault: escalated from a configurable fault (FORCED)\n");
    if (hfsr & (1u << 1)) CP_TextPut(&t, "HardFault: bus fault on a vector table read (VECTTBL)\n");
    if (hfsr & (1u << 31)) CP_TextPut(&t, "HardFault: debug event (DEBUGEVT)\n");
  }
  if (haveCfsr) {
    for (const BIT& bit : cfsrBits)
      if (cfsr & (1u << bit.Bit)) {
        CP_TextPut(&t, bit.Text);
        CP_TextPutC(&t, '\n');
      }
    if (cfsr & (1u << 7)) CP_TextPrintf(&t, "Faulting data address (MMFAR): 0x%08X\n", mmfar);
    if (cfsr & (1u << 15)) CP_TextPrintf(&t, "Faulting data address (BFAR): 0x%08X\n", bfar);
    CP_TextPrintf(&t, "CFSR = 0x%08X, HFSR = 0x%08X", cfsr, hfsr);
  }
  CP_Copy(e->Regs, sizeof e->Regs,
          haveCfsr ? "CPU.Core.xPSR,CPU.Core.PC,CPU.Core.LR,CPU.Core.SP,CPU.Peripherals.SCB.CFSR,CPU.Peripherals.SCB.HFSR,"
                     "CPU.Peripherals.SCB.MMFAR,CPU.Peripherals.SCB.BFAR"
                   : "CPU.Core.xPSR,CPU.Core.PC,CPU.Core.LR,CPU.Core.SP");
  return 0;
}

CP_I32 GetProbeRegIndex(CP_U32 i) {
  if (i >= kNumRegs) return -1;
  if (!g_cfg.Fpu && i >= SIM_CM_S0 && i <= SIM_CM_FPSCR) return -1;
  if (g_cfg.V6M && (i == SIM_CM_BASEPRI || i == SIM_CM_FAULTMASK)) return -1;
  return (CP_I32)i;
}

const char* _CoreName(CP_U32 core) {
  switch (CORE_FAMILY(core)) {
    case CORE_FAMILY_CORTEX_M3: return "Cortex-M3";
    case CORE_FAMILY_CORTEX_M0: return "Cortex-M0";
    case CORE_FAMILY_CORTEX_M4: return (core & CORE_ID_FLAG_FPU) ? "Cortex-M4F" : "Cortex-M4";
    default: return "ARM";
  }
}

CP_I32 GetCoreName(CP_U32 core, char* buf, CP_U32 size) {
  if (!buf || !size || !_IsArmFamily(core)) return -1;
  CP_Copy(buf, size, _CoreName(core));
  return 0;
}

CP_I32 GetDefaultSvdFileName(CP_U32 core, char* buf, CP_U32 size) {
  if (!buf || !size || !_IsArmFamily(core)) return -1;
  CP_U32 fam = CORE_FAMILY(core);
  if (fam != CORE_FAMILY_CORTEX_M3 && fam != CORE_FAMILY_CORTEX_M0 && fam != CORE_FAMILY_CORTEX_M4) return -1;
  // ARMv6-M lacks BASEPRI, FAULTMASK and the fault status registers; an
  // M4 without FPU has the M3's register set.
  const char* file = fam == CORE_FAMILY_CORTEX_M0      ? "Cortex-M0.svd"
                     : (core & CORE_ID_FLAG_FPU) != 0 ? "Cortex-M4F.svd"
                                                      : "Cortex-M3.svd";
  CP_Copy(buf, size, file);
  return 0;
}

CP_I32 GetEventFunctionBody(CP_U32 eventId, const CORE_SCRIPT_FUNC_PARAS* paras, char* buf, CP_U32 size) {
  static const CP_SCRIPT_STYLE style = {"Target.ReadU32", "unsigned int", "0xFFFFFFFF", "SP", "PC", 4};
  return CP_EventFunctionBody(&style, eventId, paras, buf, size);
}

const CP_MAPSYM_KIND kMapSyms[] = {{'a', 0, "ARM"}, {'t', 0, "Thumb"}, {'d', 1, "Data"}};

CP_I32 ClassifyMappingSymbol(const char* name, CP_U8* kind, char* text, CP_U32 textSize) {
  return CP_ClassifyMappingSymbol(kMapSyms, 3, name, kind, text, textSize);
}

CP_I32 QueryVectorTableEntry(CP_U64 value, CP_U64 tableAddr, CP_U64 tableSize, CP_I32* record) {
  if (!record) return -1;
  // Cortex-M vectors point at Thumb code: odd values that land in code.
  bool ok = (value & 1) != 0 && value != 0xFFFFFFFF;
  const CORE_HOST_API* h = CP_State.Host;
  CP_U64 s, e;
  if (ok && h && h->GetCodeRange) ok = h->GetCodeRange(value & ~1ull, &s, &e) == 0;
  if (!ok && (value & 1) == 0 && tableSize >= 4) {
    // A function start is even: it is a vector target when a word of the
    // table holds it with the Thumb bit. No table is larger than 512 words.
    static const CP_U32 kMaxTable = 512 * 4;
    CP_U8 buf[kMaxTable];
    const CP_U32 want = tableSize > kMaxTable ? kMaxTable : (CP_U32)tableSize & ~3u;
    const CP_U32 got = CP_ReadMemUpTo(tableAddr, want, 4, buf) & ~3u;
    const CP_U64 thumb = (value | 1) & 0xFFFFFFFFull;
    for (CP_U32 i = 0; i < got && !ok; i += 4) ok = CP_Load(buf + i, 4, g_cfg.BigEndian) == thumb && thumb != 1;
  }
  record[0] = ok ? 1 : 0;
  return 0;
}

CP_I32 CheckElfHeader(CP_U32 size, const void* header) {
  return CP_CheckElfHeader(size, header, kElfMachineArm, true, false);
}

CP_I32 GetCTypeInfo(CP_U32 elfClass, CP_U32 code, CORE_CTYPE_INFO* info) {
  static const CP_CTYPE_ABI aapcs = {8, CORE_ELFCLASS_32};
  return CP_GetCTypeInfo(&aapcs, elfClass, code, info);
}

CP_I32 CheckSemihostingHalt(CP_U64 pc, CP_U64* op, CP_U64* arg) {
  if (!op || !arg || !CP_State.SemihostingActive) return 0;
  CP_U32 len = 0;
  bool breakpoint = false;
  if (pc != ~0ull) {
    CP_U8 b[4];
    bool be = g_cfg.BigEndian;
    bool thumb = _StateAt(pc, nullptr) == ST_THUMB;
    if (thumb) {
      if (!CP_ReadMem(pc, 2, b) || CP_Load(b, 2, be) != 0xBEAB) return 0;       // BKPT 0xAB
      len = 2;
      breakpoint = true;
    } else {
      if (!CP_ReadMem(pc, 4, b)) return 0;
      CP_U32 w = (CP_U32)CP_Load(b, 4, be);
      if (w != 0xE1200A7B && w != 0xEF123456) return 0;                           // HLT/SVC forms
      len = 4;
      breakpoint = w == 0xE1200A7B;
    }
  }
  const CP_I32 skip = CP_SemihostingTrapInstruction(pc, len, SIM_CM_PC, breakpoint);
  if (skip >= 0) return skip;
  return CP_SemihostingRequest(SIM_CM_R0, SIM_CM_R1, 0xFFFFFFFFull, op, arg);
}

CP_I32 OnSemihostingDone(CP_U64 result) { return CP_SemihostingResult(SIM_CM_R0, result, 0xFFFFFFFFull, SIM_CM_PC); }

const char* GetSemihostingHaltText() {
  return "The target stopped at the semihosting trap, but R0 holds no semihosting operation.";
}

/* The timeline's question at every halt and step: did the vector table
   move since the caller's state word? 1 on the first call and when VTOR
   changed, else 0. The word keeps bit 63 (asked before), bit 62 (VTOR was
   read) and the VTOR value. */
CP_I32 QueryVectorTableUse(void* timelineState) {
  if (!g_cfg.MClass) return 0;
  CP_U64* state = static_cast<CP_U64*>(timelineState);
  CP_U8 b[4];
  const bool read = CP_ReadMem(0xE000ED08, 4, b);
  const CP_U64 word = (1ull << 63) | (read ? (1ull << 62) | CP_Load(b, 4, g_cfg.BigEndian) : 0);
  if (!state) return 1;
  const bool first = (*state >> 63) == 0;
  const bool moved = !first && read && *state != word;
  if (first || read) *state = word;
  return first || moved ? 1 : 0;
}

CP_I32 GetProjectDefaults(CP_I8 family, CORE_SCRIPT_FUNC_PARAS* p) {
  CP_U32 fam = (CP_U32)(CP_U8)family;
  if (!_IsArmFamily(fam << 24)) return -1;
  // Cortex-M starts from its vector table: SP from entry 0, PC from entry 1.
  // The other ARM cores start at the program's entry with the stack their
  // start-up code sets up.
  bool mClass = fam == 1 || fam == 3 || fam == 6 || fam == 14;
  if (mClass) return CP_ProjectDefaults(p, CORE_INIT_REG_VECTOR, CORE_INIT_REG_VECTOR);
  return CP_ProjectDefaults(p, CORE_INIT_REG_ELF_ENTRY, CORE_INIT_REG_NONE);
}

CP_I32 GetVectorTableLimits(CP_U32* minSize, CP_U32* maxSize) {
  if (!minSize || !maxSize || !g_cfg.MClass) return -1;
  *minSize = 16 * 4;
  *maxSize = g_cfg.V6M ? (16 + 32) * 4 : (16 + 496) * 4;
  return 0;
}

/* ---- exception frames ------------------------------------------------------ */

bool _IsExcReturn(const FRAME_REG_SET* set, CP_U32* value) {
  if (!g_cfg.MClass || !set || !set->Values || !set->States || set->RegCount <= SIM_CM_PC) return false;
  if (set->States[SIM_CM_PC] != 0) return false;
  CP_U64 pc = 0;
  memcpy(&pc, set->Values + (size_t)SIM_CM_PC * set->ValueWidth, 8);
  // Handler or thread mode, main or process stack, with or without the
  // floating-point context: bits 0-3 are 1, 9 or 13 (0xFFFFFFFF, the reset
  // value of LR, is none).
  const CP_U64 mode = pc & 0xF;
  if (pc < 0xFFFFFFE0ull || pc > 0xFFFFFFFFull || (mode != 1 && mode != 9 && mode != 13)) return false;
  *value = (CP_U32)pc;
  return true;
}

void _SetRule(FRAME_REG_SET* set, CP_U32 reg, CP_I32 kind, CP_I32 r, CP_I64 offset) {
  if (reg >= set->RegCount) return;
  CORE_LOC& l = set->UnwindRules[reg];
  memset(&l, 0, sizeof l);
  l.NumPieces = 1;
  l.Pieces[0].Kind = kind;
  l.Pieces[0].Reg = r;
  l.Pieces[0].Offset = offset;
}

/* The frame between a handler and the code it interrupted: its PC is the
   EXC_RETURN value the handler returns through, its SP the stacked frame
   (R0-R3, R12, LR, PC, xPSR, then S0-S15 and FPSCR in the extended frame),
   on the process stack when EXC_RETURN bit 2 says so. The interrupted SP
   lies past the frame, and past the alignment word when the stacked xPSR's
   bit 9 says one was inserted. */
CP_I32 GetFrameInfo(FRAME_REG_SET* set, UNWIND_INFO* info, FRAME_REG_SET*, UNWIND_INFO*) {
  CP_U32 exc = 0;
  if (!info || !set->UnwindRules || !_IsExcReturn(set, &exc)) return 1;
  const CORE_HOST_API* h = CP_State.Host;
  CP_U64 frame = 0;
  if (exc & 4u) {
    CP_I32 index = (CP_I32)set->FrameIndex;
    CP_U8 b[8] = {0};
    if (!h || !h->GetFrameRegValue || h->GetFrameRegValue(&index, SIM_CM_PSP, 4, b) != 0) return 1;
    frame = CP_Load(b, 4, false);
  } else {
    if (set->States[SIM_CM_SP] != 0) return 1;
    memcpy(&frame, set->Values + (size_t)SIM_CM_SP * set->ValueWidth, 8);
  }
  CP_U8 w[4];
  if (!CP_ReadMem(frame + 0x1C, 4, w)) return 1;
  const CP_U32 xpsr = (CP_U32)CP_Load(w, 4, g_cfg.BigEndian);
  CP_U32 size = (exc & 0x10u) ? 0x20u : 0x68u;
  if (xpsr & 0x200u) size += 4;
  const CP_I32 kSpOffset = 7, kSpIndirect = 10, kReg = 4, kSameValue = 1035;
  for (CP_U32 r = 0; r < set->RegCount; r++) _SetRule(set, r, kReg, kSameValue, 0);
  for (CP_U32 r = 0; r < 4; r++) _SetRule(set, r, kSpIndirect, 0, 4 * r);
  _SetRule(set, 12, kSpIndirect, 0, 0x10);
  _SetRule(set, SIM_CM_LR, kSpIndirect, 0, 0x14);
  _SetRule(set, SIM_CM_PC, kSpIndirect, 0, 0x18);
  _SetRule(set, SIM_CM_XPSR, kSpIndirect, 0, 0x1C);
  _SetRule(set, SIM_CM_SP, kSpOffset, 0, size);
  _SetRule(set, (exc & 4u) ? SIM_CM_PSP : SIM_CM_MSP, kSpOffset, 0, size);
  if (!(exc & 0x10u)) {
    for (CP_U32 i = 0; i < 16; i++) _SetRule(set, SIM_CM_S(i), kSpIndirect, 0, 0x20 + 4 * i);
    _SetRule(set, SIM_CM_FPSCR, kSpIndirect, 0, 0x60);
  }
  info->NumRules = set->RegCount;
  info->SP = frame;
  info->PC = ~0ull;
  // Thread code on the process stack: the handler's frames were on the
  // main stack.
  info->StackSwitch = (exc & 4u) ? 1 : 0;
  info->AdvanceRetAddr = 0;
  return 0;
}

CP_I32 GetFrameModeName(FRAME_REG_SET* set, char* buf, CP_U32 size) {
  CP_U32 exc = 0;
  if (!buf || !size || !_IsExcReturn(set, &exc)) return 1;
  CP_TEXT t;
  CP_TextInit(&t, buf, size);
  CP_TextPut(&t, "<exception frame>");
  return 0;
}

}  // namespace

CP_EXPORT CP_I32 CORE_PLUGIN_GetAPI(CORE_PLUGIN_API* api, CP_U32 size, CP_U32 core) {
  if (!api || size < CORE_PLUGIN_API_SIZE) return -1;
  (void)core;
  CP_FillCommonApi(api);
  CP_SET_SLOTS(api);
  // Cortex-M only: vector catch through DEMCR, the processor mode, the
  // vector table.
  api->GetVectorCatchInfo = GetVectorCatchInfo;
  api->SetVectorCatch = SetVectorCatch;
  api->GetCoreMode = GetCoreMode;
  api->QueryVectorTableUse = QueryVectorTableUse;
  api->GetVectorTableLimits = GetVectorTableLimits;
  api->GetFrameInfo = GetFrameInfo;
  api->GetFrameModeName = GetFrameModeName;
  return 0;
}

CP_EXPORT CP_I32 CORE_PLUGIN_SetAPI(const CORE_HOST_API* api, CP_U32 size) { return CP_SetAPI(api, size); }

CP_EXPORT CP_U32 CORE_PLUGIN_GetVersion(void) { return 10000; }

CP_EXPORT const char* CORE_PLUGIN_GetName(void) { return "CorePluginARM"; }
