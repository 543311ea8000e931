/* riscv_plugin.cpp - CorePluginRISCV: core support for RV32GC and RV64GC
 * cores (and their subsets) with the project's own decoder (rv_decode).
 *
 * Stands in for the maker's RISC-V support library. It decodes, measures,
 * analyses and prints instructions, reads and writes registers through the
 * host table, decodes the semihosting sequence (slli/ebreak/srai) and
 * reports machine-mode traps. It has no vector catch (the RISC-V debug architecture's
 * trigger-based catch is the probe's business) and does not describe frames
 * to the unwinder (GetFrameInfo answers "not described").
 */
#include "cp_slots.h"
#include "rv_decode.h"
#include "sim_regs.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

const CP_U32 kElfMachineRiscv = 243;
const CP_U32 kNumRegs = SIM_RV_REG_COUNT;

struct RV_CFG {
  bool Rv64;
  bool Fpu;
  bool AbiNames;
  bool Pseudo;
  bool SymComments;
};
RV_CFG g_cfg;

bool _IsRiscv(CP_U32 core) { return CORE_FAMILY(core) == CORE_FAMILY_RISCV; }

void _ApplyConfig(const CORE_PLUGIN_CONFIG* c) {
  RV_CFG n;
  n.Rv64 = CORE_RV_XLEN(c->Core) == 64;
  n.Fpu = (c->Core & CORE_ID_FLAG_FPU) != 0;
  n.AbiNames = (c->DasmFlags & CORE_DASM_FLAG_ABI_NAMES) != 0;
  n.Pseudo = (c->DasmFlags & CORE_DASM_FLAG_PSEUDO) != 0;
  n.SymComments = (c->DasmFlags & 0x2u) != 0;
  bool changed = memcmp(&n, &g_cfg, sizeof n) != 0;
  g_cfg = n;
  CP_State.Config = *c;
  if (changed) CP_State.DasmContext++;
}

enum { ST_CODE, ST_DATA };
int _StateAt(CP_U64 addr, CP_U64* dataEnd) { return CP_MappingSymbolAt(addr, dataEnd) == 'd' ? ST_DATA : ST_CODE; }

/* Reads and decodes; `len` is the claimed length (0 when unreadable). */
bool _Decode(CP_U64 addr, RV_INST* in, CP_U32* len) {
  *len = 0;
  if (addr & 1) return false;
  CP_U8 b[4];
  CP_U32 got = CP_ReadMemUpTo(addr, 4, 2, b);
  if (got < 2) return false;
  bool ok = RV_Decode(b, got, g_cfg.Rv64, in);
  *len = in->Length;
  return ok;
}

/* How many bytes the line of an undecodable encoding at addr covers: the
   length the encoding claims when all of it is readable (a 32-bit or longer
   unknown instruction is one item, as the GNU disassembler shows it), else
   one halfword. */
CP_U32 _UnknownLen(CP_U64 addr, CP_U32 claimed) {
  CP_U8 b[32];
  if (claimed <= 2 || claimed > sizeof b || !CP_ReadMem(addr, claimed, b)) return 2;
  return claimed;
}

/* Probe register number of a decoded register field. */
int _RegNo(const RV_INST& in, int r, CP_U32 fpBit) { return (in.FpRegs & fpBit) ? SIM_RV_F(r) : r; }

bool _IsStore(int op) {
  return op == RV_SB || op == RV_SH || op == RV_SW || op == RV_SD || op == RV_FSW || op == RV_FSD;
}

/* The value a register holds when the instruction at `addr` runs, when the
   straight-line code just before it sets it from constants: frames of 2 KiB
   and more are made with "lui t0, ...; [addi t0, t0, ...;] add sp, sp, t0",
   often with other instructions scheduled in between. The walk starts at a
   lui or li of the register no more than 24 bytes back and must meet `addr`
   on an instruction boundary without a jump or branch on the way. */
bool _ConstRegBefore(CP_U64 addr, int reg, CP_I64* value) {
  const CP_U32 kBack = 24;
  if (reg <= 0 || addr < 2) return false;
  CP_U32 back = addr >= kBack ? kBack : (CP_U32)addr & ~1u;
  CP_U8 win[kBack];
  // Near the start of a memory region fewer bytes lie before the address.
  while (back && !CP_ReadMem(addr - back, back, win)) back -= 2;
  if (back == 0) return false;
  CP_U64 xmask = g_cfg.Rv64 ? ~0ull : 0xFFFFFFFFull;
  for (CP_U32 k = 2; k <= back; k += 2) {   // nearest definition first
    CP_U32 off = back - k;
    RV_INST in;
    if (!RV_Decode(win + off, back - off, g_cfg.Rv64, &in) || in.Rd != reg) continue;
    bool def = in.Op == RV_LUI || (in.Op == RV_ADDI && in.Rs1 == 0);
    if (!def) continue;
    CP_I64 v = in.Imm;
    bool known = true;
    CP_U32 q = off + in.Length;
    while (q < back) {
      RV_INST n;
      if (!RV_Decode(win + q, back - q, g_cfg.Rv64, &n)) break;
      if (n.Op == RV_JAL || n.Op == RV_JALR || (n.Op >= RV_BEQ && n.Op <= RV_BGEU)) break;
      if (n.Rd == reg && !(n.FpRegs & RV_FP_RD)) {
        if ((n.Op == RV_ADDI || n.Op == RV_ADDIW) && n.Rs1 == reg) v += n.Imm;
        else known = false;
        if (n.Op == RV_ADDIW) v = (CP_I64)(int32_t)v;
      }
      q += n.Length;
    }
    if (q != back || !known) continue;
    // The register holds an XLEN-wide value; the frame size is its signed form.
    v = g_cfg.Rv64 ? v : (CP_I64)(int32_t)((CP_U64)v & xmask);
    *value = v;
    return true;
  }
  return false;
}

void _Analyze(const RV_INST& in, CP_U64 addr, INST_INFO* info) {
  memset(info, 0, sizeof *info);
  info->Opcode = in.Raw;
  info->Length = in.Length;
  info->Flags2 = INST_FLAG2_REGS;
  const int SP = 2, RA = 1;
  CP_U64 mask = g_cfg.Rv64 ? ~0ull : 0xFFFFFFFFull;
  int op = in.Op;
  // x0 is no register; f0 is.
  if (in.Rs1 > 0 || (in.Rs1 == 0 && (in.FpRegs & RV_FP_RS1))) CP_SetRegBit(info->RegsRead, _RegNo(in, in.Rs1, RV_FP_RS1));
  if (in.Rs2 > 0 || (in.Rs2 == 0 && (in.FpRegs & RV_FP_RS2))) CP_SetRegBit(info->RegsRead, _RegNo(in, in.Rs2, RV_FP_RS2));
  if (in.Rs3 >= 0) CP_SetRegBit(info->RegsRead, SIM_RV_F(in.Rs3));
  if (in.Rd > 0 || (in.Rd == 0 && (in.FpRegs & RV_FP_RD))) CP_SetRegBit(info->RegsWritten, _RegNo(in, in.Rd, RV_FP_RD));
  if (in.Fmt && op != RV_FLW && op != RV_FLD && op != RV_FSW && op != RV_FSD) {
    // Arithmetic reads the rounding mode and raises flags: both live in fcsr.
    if (in.Rm == 7) CP_SetRegBit(info->RegsRead, SIM_RV_FCSR);
    if (op != RV_FSGNJ && op != RV_FSGNJN && op != RV_FSGNJX && op != RV_FMV_XF && op != RV_FMV_FX && op != RV_FCLASS)
      CP_SetRegBit(info->RegsWritten, SIM_RV_FCSR);
  }
  if (op >= RV_CSRRW && op <= RV_CSRRCI && in.Csr >= 1 && in.Csr <= 3) {
    CP_SetRegBit(info->RegsRead, SIM_RV_FCSR);
    CP_SetRegBit(info->RegsWritten, SIM_RV_FCSR);
  }
  switch (op) {
    case RV_JAL:
      info->Flags |= INST_FLAG_FLOW | INST_FLAG_TARGET | INST_FLAG_DIRECT;
      if (in.Rd > 0) info->Flags |= INST_FLAG_LINK;
      info->Target = (addr + (CP_U64)in.Imm) & mask;
      CP_SetRegBit(info->RegsWritten, SIM_RV_PC);
      break;
    case RV_JALR:
      info->Flags |= INST_FLAG_FLOW;
      if (in.Rd > 0) info->Flags |= INST_FLAG_LINK;
      else if (in.Rs1 == RA && in.Imm == 0) info->Flags |= INST_FLAG_RETURN;
      CP_SetRegBit(info->RegsWritten, SIM_RV_PC);
      break;
    case RV_BEQ: case RV_BNE: case RV_BLT: case RV_BGE: case RV_BLTU: case RV_BGEU:
      info->Flags |= INST_FLAG_FLOW | INST_FLAG_TARGET | INST_FLAG_DIRECT | INST_FLAG_COND;
      info->Target = (addr + (CP_U64)in.Imm) & mask;
      break;
    case RV_ECALL:
    case RV_UNIMP:
      info->Flags |= INST_FLAG_STOP;
      break;
    case RV_EBREAK:
      info->Flags |= INST_FLAG_SKIP | INST_FLAG_STOP;
      break;
    case RV_MRET:
    case RV_SRET:
    case RV_URET:
    case RV_DRET:
      info->Flags |= INST_FLAG_FLOW;
      CP_SetRegBit(info->RegsWritten, SIM_RV_PC);
      break;
    case RV_ADDI:
      if (in.Rd == 0 && in.Rs1 == 0 && in.Imm == 0) info->Flags |= INST_FLAG_NOP;
      if (in.Rd == SP && in.Rs1 == SP) {
        info->StackDelta = (CP_I32)in.Imm;
        info->SPChange = in.Imm;
        info->Flags2 |= INST_FLAG2_SP_OP;
      }
      break;
    case RV_ADD:
    case RV_SUB: {
      CP_I64 v = 0;
      if (in.Rd == SP && in.Rs1 == SP && in.Rs2 != SP && _ConstRegBefore(addr, in.Rs2, &v)) {
        if (op == RV_SUB) v = -v;
        // To the unwinder this is an adjustment of SP by a constant: SP is
        // the only register it reads.
        memset(info->RegsRead, 0, sizeof info->RegsRead);
        CP_SetRegBit(info->RegsRead, SP);
        info->StackDelta = (CP_I32)v;
        info->SPChange = v;
        info->Flags2 |= INST_FLAG2_SP_OP;
      }
      break;
    }
    default:
      break;
  }
  if (_IsStore(op) && in.Rs1 == SP) {
    // A store relative to SP saves its register in the frame; stores
    // through other bases change no register and need no mark.
    info->Flags2 |= INST_FLAG2_STORE;
    info->SPChange = in.Imm;
  }
  CP_MarkWrites(info);
}

void _Text(const RV_INST& in, CP_U64 addr, CP_TEXT* t) {
  RV_TEXT_OPTS o{g_cfg.AbiNames, g_cfg.Pseudo};
  int n = RV_Format(&in, addr, g_cfg.Rv64, &o, t->Buf, t->Size);
  t->Len = n > 0 ? (CP_U32)n : 0;
  if (!g_cfg.SymComments) return;
  CP_U64 target = 0;
  if (in.Op == RV_JAL || (in.Op >= RV_BEQ && in.Op <= RV_BGEU))
    target = (addr + (CP_U64)in.Imm) & (g_cfg.Rv64 ? ~0ull : 0xFFFFFFFFull);
  if (target) CP_PutSymComment(t, target);
}

const CP_DATA_DIRECTIVES kDirs = {".BYTE", ".HALF", ".WORD", ".DWORD"};

/* ----- slots ------------------------------------------------------------ */

CP_I32 Init(const CORE_PLUGIN_CONFIG* c) {
  if (!c) return -1;
  if (!_IsRiscv(c->Core)) return -2;
  _ApplyConfig(c);
  CP_State.Initialized = true;
  CP_State.SemihostingActive = false;
  return 0;
}

CP_I32 Deinit() {
  CP_State.Initialized = false;
  CP_State.SemihostingActive = false;
  return 0;
}

CP_I32 Reconfigure(const CORE_PLUGIN_CONFIG* c) {
  if (!c || !CP_State.Initialized || !_IsRiscv(c->Core)) return -1;
  // XLEN and the FPU change register sizes and numbering: load anew.
  if (CORE_RV_XLEN(c->Core) != CORE_RV_XLEN(CP_State.Config.Core) ||
      ((c->Core ^ CP_State.Config.Core) & CORE_ID_FLAG_FPU))
    return -1;
  if (memcmp(c, &CP_State.Config, sizeof *c) == 0) return 1;
  _ApplyConfig(c);
  return 0;
}

CP_U64 _XMask() { return g_cfg.Rv64 ? ~0ull : 0xFFFFFFFFull; }

CP_I32 ReadRegs(CP_U32 count, const CP_U32* regs, CP_U32 bufSize, CP_U64* values, CP_U8* status) {
  CP_I32 rc = CP_ReadRegsSlot(count, regs, bufSize, values, status, ~0ull);
  if (rc != 0) return rc;
  // Floating-point registers are 64 bits wide with D, whatever XLEN.
  for (CP_U32 i = 0; i < count; i++)
    if (regs[i] < SIM_RV_F0 || regs[i] > SIM_RV_F31) values[i] &= _XMask();
  return 0;
}

/* System registers by name or by CSR number (the register description
   files name the CSRs by "csrno", which reaches ReadSysReg as its text). */
struct CSR { const char* Name; CP_U32 Number; int Probe; bool ReadOnly; };
const CSR kCsrs[] = {
  {"mstatus", 0x300, SIM_RV_MSTATUS, false}, {"misa", 0x301, SIM_RV_MISA, false},
  {"mie", 0x304, SIM_RV_MIE, false}, {"mtvec", 0x305, SIM_RV_MTVEC, false},
  {"mscratch", 0x340, SIM_RV_MSCRATCH, false}, {"mepc", 0x341, SIM_RV_MEPC, false},
  {"mcause", 0x342, SIM_RV_MCAUSE, false}, {"mtval", 0x343, SIM_RV_MTVAL, false},
  {"mip", 0x344, SIM_RV_MIP, false}, {"mcycle", 0xB00, SIM_RV_MCYCLE, true},
  {"minstret", 0xB02, SIM_RV_MINSTRET, true}, {"mhartid", 0xF14, SIM_RV_MHARTID, true},
  {"fcsr", 0x003, SIM_RV_FCSR, false},
};

const CSR* _SysReg(const char* name) {
  if (!name || !name[0]) return nullptr;
  char* end = nullptr;
  unsigned long number = strtoul(name, &end, 0);
  bool byNumber = name[0] >= '0' && name[0] <= '9' && end && *end == 0;
  for (const CSR& r : kCsrs) {
    if (byNumber ? number != r.Number : strcasecmp(r.Name, name) != 0) continue;
    if (r.Probe == SIM_RV_FCSR && !g_cfg.Fpu) return nullptr;
    return &r;
  }
  return nullptr;
}

CP_I32 ReadSysReg(const char* name, CP_U32 size, CP_U64* value) {
  const CSR* r = _SysReg(name);
  if (!r || !value || size < 4) return -1;
  if (!CP_ReadProbeReg((CP_U32)r->Probe, value)) return -1;
  *value &= _XMask();
  return 0;
}

CP_I32 WriteSysReg(const char* name, CP_U32 size, CP_U64* value) {
  const CSR* r = _SysReg(name);
  if (!r) return -1;
  // The call without data asks whether the register is there at all (the
  // register window reads nothing it refuses); read-only ones are.
  if (size == 0 && !value) return 0;
  if (!value || r->ReadOnly) return -1;
  CP_U32 reg = (CP_U32)r->Probe;
  CP_U64 v = *value & _XMask();
  return CP_WriteProbeRegs(1, &reg, &v) ? 0 : -1;
}

CP_I32 GetStaticCoreInfo(CORE_STATIC_INFO* s, CP_U32 size) {
  if (!s || size < sizeof *s) return -1;
  memset(s, 0, sizeof *s);
  CP_U32 w = g_cfg.Rv64 ? 8 : 4;
  s->DefAddrSize = w;
  s->AddrSize = w;
  s->NumRegs = kNumRegs;
  s->RegSize = w;
  s->PCSize = w;
  s->SPSize = w;
  s->InstAlign = 2;
  s->MinInstLen = 2;
  s->MaxInstLen = 4;
  s->MaxMnemonicLen = 14;   // AMOMAXU.D.AQRL
  s->MaxProbeRegIndex = SIM_RV_REG_COUNT - 1;
  s->MaxUnwindRegIndex = SIM_RV_PC;
  s->RegSetSize = (kNumRegs + 7) / 8;
  s->SPIndex = SIM_RV_SP;
  s->LRIndex = SIM_RV_RA;
  s->PCIndex = SIM_RV_PC;
  return 0;
}

CP_I32 GetCoreModeName(CP_U32, char* buf, CP_U32 size) {
  if (!buf || !size) return -1;
  CP_Copy(buf, size, "Machine Mode");
  return 0;
}

CP_I32 AnalyzeInst(CP_U32 machine, CP_U64 addr, INST_INFO* info) {
  if (!info) return -1;
  if (machine != 0 && machine != kElfMachineRiscv) return -1;
  CP_U64 dataEnd = 0;
  if (_StateAt(addr, &dataEnd) == ST_DATA) {
    memset(info, 0, sizeof *info);
    info->Length = CP_DataItemLen(addr, dataEnd);
    return 1;
  }
  RV_INST in;
  CP_U32 len;
  if (!_Decode(addr, &in, &len)) {
    memset(info, 0, sizeof *info);
    if (len == 0) return -1;
    // An encoding of a space the decoder does not know (a vendor's custom
    // opcodes) still has its length: the host may ask a disassembly
    // support script to describe it.
    info->Length = _UnknownLen(addr, len);
    return 1;
  }
  _Analyze(in, addr, info);
  return 0;
}

CP_I32 DisassembleInstEx(CP_U32 machine, CP_U64 addr, CP_U8, char* buf, CP_U32 size, CP_U32,
                         const CORE_DASM_API* dasm) {
  if (!buf || size == 0) return -1;
  if (machine != 0 && machine != kElfMachineRiscv) return -1;
  CP_U64 dataEnd = 0;
  if (_StateAt(addr, &dataEnd) == ST_DATA) {
    CP_U32 len = CP_DataItemLen(addr, dataEnd);
    if (len == 3) len = 2;
    return CP_FormatData(addr, len, &kDirs, false, buf, size);
  }
  RV_INST in;
  CP_U32 len;
  if (!_Decode(addr, &in, &len)) {
    if (len == 0) return -1;
    // A disassembly support script knows the custom encodings; only bytes
    // that none of them takes show as data, one item per encoding.
    const CP_U32 n = _UnknownLen(addr, len);
    if (dasm && dasm->DasmPluginText && dasm->DasmPluginText(addr, n, 0, 0, buf, size) >= 0) return (CP_I32)n;
    return CP_FormatData(addr, n, &kDirs, false, buf, size);
  }
  CP_TEXT t;
  CP_TextInit(&t, buf, size);
  _Text(in, addr, &t);
  return (CP_I32)in.Length;
}

CP_I32 DisassembleInst(CP_U32 machine, CP_U64 addr, CP_U8 len, char* buf, CP_U32 size, CP_U32, CP_U32) {
  if (!buf || size == 0) return -1;
  if (machine != 0 && machine != kElfMachineRiscv) return -1;
  if (_StateAt(addr, nullptr) == ST_DATA) return CP_FormatEncoding(addr, len ? len : 4, false, buf, size);
  RV_INST in;
  CP_U32 l;
  if (!_Decode(addr, &in, &l)) {
    if (l == 0) return -1;
    return CP_FormatEncoding(addr, _UnknownLen(addr, l), false, buf, size);
  }
  return CP_FormatEncoding(addr, in.Length, false, buf, size);
}

CP_I32 FormatDataItem(CP_U64 addr, CP_U32 len, char* buf, CP_U32 size) {
  return CP_FormatData(addr, len, &kDirs, true, buf, size);
}

CP_I32 FormatDataItemEx(CP_U64 addr, CP_U32 len, char* buf, CP_U32 size) {
  return CP_FormatData(addr, len, &kDirs, false, buf, size);
}

const char* _CauseName(CP_U64 cause) {
  static const char* names[] = {"Instruction address misaligned", "Instruction access fault", "Illegal instruction",
                                "Breakpoint", "Load address misaligned", "Load access fault",
                                "Store/AMO address misaligned", "Store/AMO access fault",
                                "Environment call from U-mode", "Environment call from S-mode", "Reserved",
                                "Environment call from M-mode", "Instruction page fault", "Load page fault",
                                "Reserved", "Store/AMO page fault"};
  return cause < 16 ? names[cause] : "Exception";
}

CP_I32 GetExceptionInfo(CP_U8* buf, CP_U32 size) {
  if (!buf || size < CORE_EXCEPTION_INFO_SIZE) return -1;
  CORE_EXCEPTION_INFO* e = (CORE_EXCEPTION_INFO*)buf;
  CP_U32 regs[5] = {SIM_RV_PC, SIM_RV_MTVEC, SIM_RV_MCAUSE, SIM_RV_MEPC, SIM_RV_MTVAL};
  CP_U64 v[5] = {0, 0, 0, 0, 0};
  CP_U8 st[5] = {1, 1, 1, 1, 1};
  if (!CP_ReadProbeRegs(5, regs, v, st) || st[0] || st[1] || st[2]) return -1;
  CP_U64 intBit = g_cfg.Rv64 ? (1ull << 63) : (1ull << 31);
  CP_U64 cause = v[2];
  // A synchronous trap just taken: the PC sits at the trap vector.
  if ((cause & intBit) || cause == 3 || v[0] != (v[1] & ~3ull)) return 0;
  e->Show = 1;
  CP_Copy(e->Title, sizeof e->Title, _CauseName(cause));
  CP_TEXT t;
  CP_TextInit(&t, e->Text, sizeof e->Text);
  CP_TextPrintf(&t, "The CPU took a trap: %s (mcause %llu).\n", _CauseName(cause), (unsigned long long)cause);
  if (!st[3]) CP_TextPrintf(&t, "Faulting instruction (mepc): 0x%llX\n", (unsigned long long)v[3]);
  if (!st[4]) CP_TextPrintf(&t, "Trap value (mtval): 0x%llX", (unsigned long long)v[4]);
  CP_Copy(e->Regs, sizeof e->Regs, "CPU.Core.pc,CPU.CSR.mcause,CPU.CSR.mepc,CPU.CSR.mtval,CPU.CSR.mtvec");
  return 0;
}

CP_I32 GetProbeRegIndex(CP_U32 i) {
  if (i >= kNumRegs) return -1;
  if (!g_cfg.Fpu && i >= SIM_RV_F0 && i <= SIM_RV_FCSR) return -1;
  return (CP_I32)i;
}

CP_I32 GetCoreName(CP_U32 core, char* buf, CP_U32 size) {
  if (!buf || !size || !_IsRiscv(core)) return -1;
  CP_Copy(buf, size, CORE_RV_XLEN(core) == 64 ? "RV64" : "RV32");
  return 0;
}

CP_I32 GetDefaultSvdFileName(CP_U32 core, char* buf, CP_U32 size) {
  if (!buf || !size || !_IsRiscv(core)) return -1;
  CP_Copy(buf, size, CORE_RV_XLEN(core) == 64 ? "RV64.svd" : "RV32.svd");
  return 0;
}

CP_I32 GetEventFunctionBody(CP_U32 eventId, const CORE_SCRIPT_FUNC_PARAS* paras, char* buf, CP_U32 size) {
  static const CP_SCRIPT_STYLE rv32 = {"Target.ReadU32", "unsigned int", "0xFFFFFFFF", "sp", "pc", 4};
  static const CP_SCRIPT_STYLE rv64 = {"Target.ReadU64", "__int64", "0xFFFFFFFFFFFFFFFF", "sp", "pc", 8};
  return CP_EventFunctionBody(g_cfg.Rv64 ? &rv64 : &rv32, eventId, paras, buf, size);
}

const CP_MAPSYM_KIND kMapSyms[] = {{'x', 0, "RISC-V"}, {'d', 1, "Data"}};

CP_I32 ClassifyMappingSymbol(const char* name, CP_U8* kind, char* text, CP_U32 textSize) {
  return CP_ClassifyMappingSymbol(kMapSyms, 2, name, kind, text, textSize);
}

CP_I32 QueryVectorTableEntry(CP_U64, CP_U64, CP_U64, CP_I32* record) {
  if (!record) return -1;
  record[0] = 0;   // machine-mode traps go through mtvec, not a table of addresses
  return 0;
}

CP_I32 CheckElfHeader(CP_U32 size, const void* header) {
  return CP_CheckElfHeader(size, header, kElfMachineRiscv, !g_cfg.Rv64, g_cfg.Rv64);
}

CP_I32 GetCTypeInfo(CP_U32 elfClass, CP_U32 code, CORE_CTYPE_INFO* info) {
  static const CP_CTYPE_ABI rv32 = {16, CORE_ELFCLASS_32};
  static const CP_CTYPE_ABI rv64 = {16, CORE_ELFCLASS_64};
  return CP_GetCTypeInfo(g_cfg.Rv64 ? &rv64 : &rv32, elfClass, code, info);
}

CP_I32 CheckSemihostingHalt(CP_U64 pc, CP_U64* op, CP_U64* arg) {
  if (!op || !arg || !CP_State.SemihostingActive) return 0;
  if (pc != ~0ull) {
    // slli x0,x0,0x1f; ebreak; srai x0,x0,7 with the PC on the ebreak
    CP_U8 b[12];
    if (pc < 4 || !CP_ReadMem(pc - 4, 12, b)) return 0;
    if (CP_Load(b, 4, false) != 0x01F01013 || CP_Load(b + 4, 4, false) != 0x00100073 ||
        CP_Load(b + 8, 4, false) != 0x40705013)
      return 0;
  }
  // Resumes after the srai that ends the sequence.
  const CP_I32 skip = CP_SemihostingTrapInstruction(pc, 8, SIM_RV_PC, true);
  if (skip >= 0) return skip;
  return CP_SemihostingRequest(SIM_RV_X(10), SIM_RV_X(11), _XMask(), op, arg);
}

CP_I32 OnSemihostingDone(CP_U64 result) { return CP_SemihostingResult(SIM_RV_X(10), result, _XMask(), SIM_RV_PC); }

const char* GetSemihostingHaltText() {
  return "The target stopped at the semihosting trap, but a0 holds no semihosting operation.";
}

CP_I32 GetProjectDefaults(CP_I8 family, CORE_SCRIPT_FUNC_PARAS* p) {
  if ((CP_U32)(CP_U8)family != CORE_FAMILY_RISCV) return -1;
  // RISC-V has no vector table holding SP and PC: start at the ELF entry
  // and let the start-up code set SP.
  return CP_ProjectDefaults(p, CORE_INIT_REG_ELF_ENTRY, CORE_INIT_REG_NONE);
}

}  // namespace

CP_EXPORT CP_I32 CORE_PLUGIN_GetAPI(CORE_PLUGIN_API* api, CP_U32 size, CP_U32) {
  if (!api || size < CORE_PLUGIN_API_SIZE) return -1;
  CP_FillCommonApi(api);
  CP_SET_SLOTS(api);
  return 0;
}

CP_EXPORT CP_I32 CORE_PLUGIN_SetAPI(const CORE_HOST_API* api, CP_U32 size) { return CP_SetAPI(api, size); }

CP_EXPORT CP_U32 CORE_PLUGIN_GetVersion(void) { return 10000; }

CP_EXPORT const char* CORE_PLUGIN_GetName(void) { return "CorePluginRISCV"; }
