/* rv_decode.cpp - RV32IMAC/RV64IMAC decoding and text. */
#include "rv_decode.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

inline uint32_t _Bits(uint32_t v, int hi, int lo) { return (v >> lo) & ((1u << (hi - lo + 1)) - 1); }
inline uint32_t _Bit(uint32_t v, int b) { return (v >> b) & 1; }
inline int64_t _Sext(uint64_t v, int bits) {
  uint64_t m = 1ull << (bits - 1);
  v &= (bits == 64) ? ~0ull : ((1ull << bits) - 1);
  return (int64_t)((v ^ m) - m);
}

void _Set(RV_INST* o, int op, int rd, int rs1, int rs2, int64_t imm) {
  o->Op = op;
  o->Rd = rd;
  o->Rs1 = rs1;
  o->Rs2 = rs2;
  o->Imm = imm;
}

bool _DecodeCompressed(uint32_t c, bool rv64, RV_INST* o) {
  uint32_t op = c & 3, f3 = _Bits(c, 15, 13);
  int rdp = 8 + (int)_Bits(c, 4, 2), rs1p = 8 + (int)_Bits(c, 9, 7);
  int rd = (int)_Bits(c, 11, 7), rs2 = (int)_Bits(c, 6, 2);
  int64_t imm6 = _Sext((_Bit(c, 12) << 5) | _Bits(c, 6, 2), 6);
  if (c == 0) {   // defined illegal; assemblers emit it as "unimp"
    _Set(o, RV_UNIMP, -1, -1, -1, 0);
    return true;
  }
  if (op == 0) {
    switch (f3) {
      case 0: {
        uint32_t u = (_Bits(c, 12, 11) << 4) | (_Bits(c, 10, 7) << 6) | (_Bit(c, 6) << 2) | (_Bit(c, 5) << 3);
        if (!u) return false;
        _Set(o, RV_ADDI, rdp, 2, -1, u);
        return true;
      }
      case 2: {
        uint32_t u = (_Bits(c, 12, 10) << 3) | (_Bit(c, 6) << 2) | (_Bit(c, 5) << 6);
        _Set(o, RV_LW, rdp, rs1p, -1, u);
        return true;
      }
      case 3:
        if (!rv64) return false;
        _Set(o, RV_LD, rdp, rs1p, -1, (_Bits(c, 12, 10) << 3) | (_Bits(c, 6, 5) << 6));
        return true;
      case 6: {
        uint32_t u = (_Bits(c, 12, 10) << 3) | (_Bit(c, 6) << 2) | (_Bit(c, 5) << 6);
        _Set(o, RV_SW, -1, rs1p, rdp, u);
        return true;
      }
      case 7:
        if (!rv64) return false;
        _Set(o, RV_SD, -1, rs1p, rdp, (_Bits(c, 12, 10) << 3) | (_Bits(c, 6, 5) << 6));
        return true;
      default:
        return false;   // FP loads/stores and the reserved slot
    }
  }
  if (op == 1) {
    auto cj = [&]() {
      uint32_t v = (_Bit(c, 12) << 11) | (_Bit(c, 11) << 4) | (_Bits(c, 10, 9) << 8) | (_Bit(c, 8) << 10) |
                   (_Bit(c, 7) << 6) | (_Bit(c, 6) << 7) | (_Bits(c, 5, 3) << 1) | (_Bit(c, 2) << 5);
      return _Sext(v, 12);
    };
    switch (f3) {
      case 0: _Set(o, RV_ADDI, rd, rd, -1, imm6); return true;
      case 1:
        if (rv64) {
          if (rd == 0) return false;
          _Set(o, RV_ADDIW, rd, rd, -1, imm6);
        } else {
          _Set(o, RV_JAL, 1, -1, -1, cj());
        }
        return true;
      case 2: _Set(o, RV_ADDI, rd, 0, -1, imm6); return true;
      case 3:
        if (rd == 2) {
          uint32_t v = (_Bit(c, 12) << 9) | (_Bit(c, 6) << 4) | (_Bit(c, 5) << 6) | (_Bits(c, 4, 3) << 7) | (_Bit(c, 2) << 5);
          if (!v) return false;
          _Set(o, RV_ADDI, 2, 2, -1, _Sext(v, 10));
        } else {
          if (imm6 == 0) return false;
          _Set(o, RV_LUI, rd, -1, -1, (int64_t)((uint64_t)imm6 << 12));
        }
        return true;
      case 4: {
        uint32_t f2 = _Bits(c, 11, 10);
        uint32_t sh = (_Bit(c, 12) << 5) | _Bits(c, 6, 2);
        if (f2 == 0 || f2 == 1) {
          if (!rv64 && _Bit(c, 12)) return false;
          _Set(o, f2 == 0 ? RV_SRLI : RV_SRAI, rs1p, rs1p, -1, sh);
          return true;
        }
        if (f2 == 2) {
          _Set(o, RV_ANDI, rs1p, rs1p, -1, imm6);
          return true;
        }
        uint32_t f = _Bits(c, 6, 5);
        if (!_Bit(c, 12)) {
          static const int ops[4] = {RV_SUB, RV_XOR, RV_OR, RV_AND};
          _Set(o, ops[f], rs1p, rs1p, rdp, 0);
          return true;
        }
        if (!rv64 || f > 1) return false;
        _Set(o, f == 0 ? RV_SUBW : RV_ADDW, rs1p, rs1p, rdp, 0);
        return true;
      }
      case 5: _Set(o, RV_JAL, 0, -1, -1, cj()); return true;
      case 6:
      case 7: {
        uint32_t v = (_Bit(c, 12) << 8) | (_Bits(c, 11, 10) << 3) | (_Bits(c, 6, 5) << 6) | (_Bits(c, 4, 3) << 1) | (_Bit(c, 2) << 5);
        _Set(o, f3 == 6 ? RV_BEQ : RV_BNE, -1, rs1p, 0, _Sext(v, 9));
        return true;
      }
    }
    return false;
  }
  if (op == 2) {
    switch (f3) {
      case 0: {
        uint32_t sh = (_Bit(c, 12) << 5) | _Bits(c, 6, 2);
        if (!rv64 && _Bit(c, 12)) return false;
        _Set(o, RV_SLLI, rd, rd, -1, sh);
        return true;
      }
      case 2:
        if (rd == 0) return false;
        _Set(o, RV_LW, rd, 2, -1, (_Bit(c, 12) << 5) | (_Bits(c, 6, 4) << 2) | (_Bits(c, 3, 2) << 6));
        return true;
      case 3:
        if (!rv64 || rd == 0) return false;
        _Set(o, RV_LD, rd, 2, -1, (_Bit(c, 12) << 5) | (_Bits(c, 6, 5) << 3) | (_Bits(c, 4, 2) << 6));
        return true;
      case 4:
        if (!_Bit(c, 12)) {
          if (rs2 == 0) {
            if (rd == 0) return false;
            _Set(o, RV_JALR, 0, rd, -1, 0);
          } else {
            _Set(o, RV_ADD, rd, 0, rs2, 0);
          }
        } else {
          if (rd == 0 && rs2 == 0) {
            _Set(o, RV_EBREAK, -1, -1, -1, 0);
          } else if (rs2 == 0) {
            _Set(o, RV_JALR, 1, rd, -1, 0);
          } else {
            _Set(o, RV_ADD, rd, rd, rs2, 0);
          }
        }
        return true;
      case 6:
        _Set(o, RV_SW, -1, 2, rs2, (_Bits(c, 12, 9) << 2) | (_Bits(c, 8, 7) << 6));
        return true;
      case 7:
        if (!rv64) return false;
        _Set(o, RV_SD, -1, 2, rs2, (_Bits(c, 12, 10) << 3) | (_Bits(c, 9, 7) << 6));
        return true;
      default:
        return false;
    }
  }
  return false;
}

bool _Decode32(uint32_t w, bool rv64, RV_INST* o) {
  uint32_t opc = w & 0x7F, f3 = _Bits(w, 14, 12), f7 = _Bits(w, 31, 25);
  int rd = (int)_Bits(w, 11, 7), rs1 = (int)_Bits(w, 19, 15), rs2 = (int)_Bits(w, 24, 20);
  int64_t immI = _Sext(w >> 20, 12);
  int64_t immS = _Sext((_Bits(w, 31, 25) << 5) | _Bits(w, 11, 7), 12);
  int64_t immB = _Sext((_Bit(w, 31) << 12) | (_Bit(w, 7) << 11) | (_Bits(w, 30, 25) << 5) | (_Bits(w, 11, 8) << 1), 13);
  int64_t immU = _Sext(w & 0xFFFFF000u, 32);
  int64_t immJ = _Sext((_Bit(w, 31) << 20) | (_Bits(w, 19, 12) << 12) | (_Bit(w, 20) << 11) | (_Bits(w, 30, 21) << 1), 21);
  switch (opc) {
    case 0x37: _Set(o, RV_LUI, rd, -1, -1, immU); return true;
    case 0x17: _Set(o, RV_AUIPC, rd, -1, -1, immU); return true;
    case 0x6F: _Set(o, RV_JAL, rd, -1, -1, immJ); return true;
    case 0x67:
      if (f3) return false;
      _Set(o, RV_JALR, rd, rs1, -1, immI);
      return true;
    case 0x63: {
      static const int ops[8] = {RV_BEQ, RV_BNE, 0, 0, RV_BLT, RV_BGE, RV_BLTU, RV_BGEU};
      if (!ops[f3]) return false;
      _Set(o, ops[f3], -1, rs1, rs2, immB);
      return true;
    }
    case 0x03: {
      static const int ops[8] = {RV_LB, RV_LH, RV_LW, RV_LD, RV_LBU, RV_LHU, RV_LWU, 0};
      if (!ops[f3] || (!rv64 && (f3 == 3 || f3 == 6))) return false;
      _Set(o, ops[f3], rd, rs1, -1, immI);
      return true;
    }
    case 0x23: {
      static const int ops[8] = {RV_SB, RV_SH, RV_SW, RV_SD, 0, 0, 0, 0};
      if (!ops[f3] || (!rv64 && f3 == 3)) return false;
      _Set(o, ops[f3], -1, rs1, rs2, immS);
      return true;
    }
    case 0x13: {
      uint32_t shMaskHi = rv64 ? _Bits(w, 31, 26) : _Bits(w, 31, 25);
      uint32_t sh = rv64 ? _Bits(w, 25, 20) : _Bits(w, 24, 20);
      switch (f3) {
        case 0: _Set(o, RV_ADDI, rd, rs1, -1, immI); return true;
        case 2: _Set(o, RV_SLTI, rd, rs1, -1, immI); return true;
        case 3: _Set(o, RV_SLTIU, rd, rs1, -1, immI); return true;
        case 4: _Set(o, RV_XORI, rd, rs1, -1, immI); return true;
        case 6: _Set(o, RV_ORI, rd, rs1, -1, immI); return true;
        case 7: _Set(o, RV_ANDI, rd, rs1, -1, immI); return true;
        case 1:
          if (shMaskHi != 0) return false;
          _Set(o, RV_SLLI, rd, rs1, -1, sh);
          return true;
        case 5: {
          uint32_t hi = shMaskHi;
          uint32_t sra = rv64 ? 0x10 : 0x20;
          if (hi != 0 && hi != sra) return false;
          _Set(o, hi ? RV_SRAI : RV_SRLI, rd, rs1, -1, sh);
          return true;
        }
      }
      return false;
    }
    case 0x1B: {
      if (!rv64) return false;
      uint32_t sh = _Bits(w, 24, 20);
      if (f3 == 0) {
        _Set(o, RV_ADDIW, rd, rs1, -1, immI);
        return true;
      }
      if (f3 == 1 && f7 == 0) {
        _Set(o, RV_SLLIW, rd, rs1, -1, sh);
        return true;
      }
      if (f3 == 5 && (f7 == 0 || f7 == 0x20)) {
        _Set(o, f7 ? RV_SRAIW : RV_SRLIW, rd, rs1, -1, sh);
        return true;
      }
      return false;
    }
    case 0x33: {
      int op = 0;
      if (f7 == 0) {
        static const int ops[8] = {RV_ADD, RV_SLL, RV_SLT, RV_SLTU, RV_XOR, RV_SRL, RV_OR, RV_AND};
        op = ops[f3];
      } else if (f7 == 0x20) {
        op = f3 == 0 ? RV_SUB : f3 == 5 ? RV_SRA : 0;
      } else if (f7 == 1) {
        static const int ops[8] = {RV_MUL, RV_MULH, RV_MULHSU, RV_MULHU, RV_DIV, RV_DIVU, RV_REM, RV_REMU};
        op = ops[f3];
      }
      if (!op) return false;
      _Set(o, op, rd, rs1, rs2, 0);
      return true;
    }
    case 0x3B: {
      if (!rv64) return false;
      int op = 0;
      if (f7 == 0) op = f3 == 0 ? RV_ADDW : f3 == 1 ? RV_SLLW : f3 == 5 ? RV_SRLW : 0;
      else if (f7 == 0x20) op = f3 == 0 ? RV_SUBW : f3 == 5 ? RV_SRAW : 0;
      else if (f7 == 1) {
        static const int ops[8] = {RV_MULW, 0, 0, 0, RV_DIVW, RV_DIVUW, RV_REMW, RV_REMUW};
        op = ops[f3];
      }
      if (!op) return false;
      _Set(o, op, rd, rs1, rs2, 0);
      return true;
    }
    case 0x0F:
      if (f3 == 0) {
        _Set(o, RV_FENCE, -1, -1, -1, 0);
        o->Width = _Bits(w, 27, 20);
        return true;
      }
      if (f3 == 1) {
        _Set(o, RV_FENCE_I, -1, -1, -1, 0);
        return true;
      }
      return false;
    case 0x73:
      if (w == 0xC0001073) {
        _Set(o, RV_UNIMP, -1, -1, -1, 0);
        return true;
      }
      if (f3 == 0) {
        switch (w) {
          case 0x00000073: _Set(o, RV_ECALL, -1, -1, -1, 0); return true;
          case 0x00100073: _Set(o, RV_EBREAK, -1, -1, -1, 0); return true;
          case 0x30200073: _Set(o, RV_MRET, -1, -1, -1, 0); return true;
          case 0x10200073: _Set(o, RV_SRET, -1, -1, -1, 0); return true;
          case 0x10500073: _Set(o, RV_WFI, -1, -1, -1, 0); return true;
        }
        return false;
      } else {
        static const int ops[8] = {0, RV_CSRRW, RV_CSRRS, RV_CSRRC, 0, RV_CSRRWI, RV_CSRRSI, RV_CSRRCI};
        if (!ops[f3]) return false;
        bool imm = f3 >= 5;
        _Set(o, ops[f3], rd, imm ? -1 : rs1, -1, imm ? rs1 : 0);
        o->Csr = w >> 20;
        return true;
      }
    case 0x2F: {
      if (f3 != 2 && !(f3 == 3 && rv64)) return false;
      uint32_t f5 = _Bits(w, 31, 27);
      int op = 0;
      switch (f5) {
        case 0x02: op = RV_LR; break;
        case 0x03: op = RV_SC; break;
        case 0x01: op = RV_AMOSWAP; break;
        case 0x00: op = RV_AMOADD; break;
        case 0x04: op = RV_AMOXOR; break;
        case 0x0C: op = RV_AMOAND; break;
        case 0x08: op = RV_AMOOR; break;
        case 0x10: op = RV_AMOMIN; break;
        case 0x14: op = RV_AMOMAX; break;
        case 0x18: op = RV_AMOMINU; break;
        case 0x1C: op = RV_AMOMAXU; break;
        default: return false;
      }
      if (op == RV_LR && rs2 != 0) return false;
      _Set(o, op, rd, rs1, op == RV_LR ? -1 : rs2, 0);
      o->Width = f3 == 2 ? 4 : 8;
      o->Aq = _Bit(w, 26);
      o->Rl = _Bit(w, 25);
      return true;
    }
  }
  return false;
}

const char* const kAbi[32] = {"zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2", "s0", "s1", "a0",
                              "a1", "a2", "a3", "a4", "a5", "a6", "a7", "s2", "s3", "s4", "s5",
                              "s6", "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6"};
const char* const kNum[32] = {"x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9", "x10",
                              "x11", "x12", "x13", "x14", "x15", "x16", "x17", "x18", "x19", "x20", "x21",
                              "x22", "x23", "x24", "x25", "x26", "x27", "x28", "x29", "x30", "x31"};

const char* const kNames[RV_OP_COUNT] = {
  "?", "lui", "auipc", "jal", "jalr",
  "beq", "bne", "blt", "bge", "bltu", "bgeu",
  "lb", "lh", "lw", "lbu", "lhu", "lwu", "ld",
  "sb", "sh", "sw", "sd",
  "addi", "slti", "sltiu", "xori", "ori", "andi", "slli", "srli", "srai",
  "add", "sub", "sll", "slt", "sltu", "xor", "srl", "sra", "or", "and",
  "addiw", "slliw", "srliw", "sraiw", "addw", "subw", "sllw", "srlw", "sraw",
  "fence", "fence.i", "ecall", "ebreak", "mret", "sret", "wfi",
  "csrrw", "csrrs", "csrrc", "csrrwi", "csrrsi", "csrrci",
  "mul", "mulh", "mulhsu", "mulhu", "div", "divu", "rem", "remu",
  "mulw", "divw", "divuw", "remw", "remuw",
  "lr", "sc", "amoswap", "amoadd", "amoxor", "amoand", "amoor",
  "amomin", "amomax", "amominu", "amomaxu",
  "unimp",
};

struct OUT {
  char* Buf;
  uint32_t Size;
  uint32_t Len;
  void Put(const char* s) {
    while (*s && Len + 1 < Size) Buf[Len++] = *s++;
    if (Size) Buf[Len < Size ? Len : Size - 1] = 0;
  }
  void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char tmp[128];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(tmp, sizeof tmp, fmt, ap);
    va_end(ap);
    Put(tmp);
  }
  void Mnemonic(const char* m) {
    char tmp[32];
    size_t i = 0;
    for (; m[i] && i + 1 < sizeof tmp; i++) tmp[i] = (m[i] >= 'a' && m[i] <= 'z') ? (char)(m[i] - 32) : m[i];
    tmp[i] = 0;
    Put(tmp);
  }
};

}  // namespace

const char* RV_RegName(int r, bool abi) {
  if (r < 0 || r > 31) return "?";
  return abi ? kAbi[r] : kNum[r];
}

const char* RV_CsrName(uint32_t csr) {
  switch (csr) {
    case 0x001: return "fflags";
    case 0x002: return "frm";
    case 0x003: return "fcsr";
    case 0x100: return "sstatus";
    case 0x104: return "sie";
    case 0x105: return "stvec";
    case 0x140: return "sscratch";
    case 0x141: return "sepc";
    case 0x142: return "scause";
    case 0x143: return "stval";
    case 0x144: return "sip";
    case 0x180: return "satp";
    case 0x300: return "mstatus";
    case 0x301: return "misa";
    case 0x302: return "medeleg";
    case 0x303: return "mideleg";
    case 0x304: return "mie";
    case 0x305: return "mtvec";
    case 0x306: return "mcounteren";
    case 0x310: return "mstatush";
    case 0x340: return "mscratch";
    case 0x341: return "mepc";
    case 0x342: return "mcause";
    case 0x343: return "mtval";
    case 0x344: return "mip";
    case 0x7B0: return "dcsr";
    case 0x7B1: return "dpc";
    case 0xB00: return "mcycle";
    case 0xB02: return "minstret";
    case 0xB80: return "mcycleh";
    case 0xB82: return "minstreth";
    case 0xC00: return "cycle";
    case 0xC01: return "time";
    case 0xC02: return "instret";
    case 0xC80: return "cycleh";
    case 0xC81: return "timeh";
    case 0xC82: return "instreth";
    case 0xF11: return "mvendorid";
    case 0xF12: return "marchid";
    case 0xF13: return "mimpid";
    case 0xF14: return "mhartid";
    default: return nullptr;
  }
}

bool RV_Decode(const uint8_t* b, uint32_t avail, bool rv64, RV_INST* o) {
  memset(o, 0, sizeof *o);
  o->Rd = o->Rs1 = o->Rs2 = -1;
  if (avail < 2) return false;
  uint32_t lo = (uint32_t)b[0] | ((uint32_t)b[1] << 8);
  if ((lo & 3) != 3) {
    o->Length = 2;
    o->Raw = lo;
    return _DecodeCompressed(lo, rv64, o);
  }
  o->Length = 4;
  // 48-bit and longer encodings are outside these sets
  if ((lo & 0x1F) == 0x1F) return false;
  if (avail < 4) return false;
  uint32_t w = lo | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
  o->Raw = w;
  return _Decode32(w, rv64, o);
}

int RV_Format(const RV_INST* in, uint64_t pc, bool rv64, const RV_TEXT_OPTS* opts, char* buf, uint32_t size) {
  OUT t{buf, size, 0};
  if (size) buf[0] = 0;
  bool abi = opts->AbiNames, ps = opts->Pseudo;
  auto R = [&](int r) { return RV_RegName(r, abi); };
  uint64_t mask = rv64 ? ~0ull : 0xFFFFFFFFull;
  uint64_t target = (pc + (uint64_t)in->Imm) & mask;
  int digits = rv64 ? 16 : 8;
  const int op = in->Op;
  const char* m = kNames[op < RV_OP_COUNT ? op : 0];
  int rd = in->Rd, rs1 = in->Rs1, rs2 = in->Rs2;
  long long imm = (long long)in->Imm;
  auto target_ = [&]() { t.Printf("0x%0*llX", digits, (unsigned long long)target); };

  if (ps) {
    // The aliases objdump prints, tried in the same spirit: the plainest
    // form that says the same.
    switch (op) {
      case RV_ADDI:
        if (rd == 0 && rs1 == 0 && imm == 0) { t.Mnemonic("nop"); return (int)t.Len; }
        if (rs1 == 0) { t.Mnemonic("li"); t.Printf("\t%s, %lld", R(rd), imm); return (int)t.Len; }
        if (imm == 0) { t.Mnemonic("mv"); t.Printf("\t%s, %s", R(rd), R(rs1)); return (int)t.Len; }
        break;
      case RV_ADDIW:
        if (imm == 0) { t.Mnemonic("sext.w"); t.Printf("\t%s, %s", R(rd), R(rs1)); return (int)t.Len; }
        break;
      case RV_ANDI:
        if (imm == 255) { t.Mnemonic("zext.b"); t.Printf("\t%s, %s", R(rd), R(rs1)); return (int)t.Len; }
        break;
      case RV_XORI:
        if (imm == -1) { t.Mnemonic("not"); t.Printf("\t%s, %s", R(rd), R(rs1)); return (int)t.Len; }
        break;
      case RV_SLTIU:
        if (imm == 1) { t.Mnemonic("seqz"); t.Printf("\t%s, %s", R(rd), R(rs1)); return (int)t.Len; }
        break;
      case RV_SUB:
      case RV_SUBW:
        if (rs1 == 0) { t.Mnemonic(op == RV_SUB ? "neg" : "negw"); t.Printf("\t%s, %s", R(rd), R(rs2)); return (int)t.Len; }
        break;
      case RV_SLTU:
        if (rs1 == 0) { t.Mnemonic("snez"); t.Printf("\t%s, %s", R(rd), R(rs2)); return (int)t.Len; }
        break;
      case RV_SLT:
        if (rs2 == 0) { t.Mnemonic("sltz"); t.Printf("\t%s, %s", R(rd), R(rs1)); return (int)t.Len; }
        if (rs1 == 0) { t.Mnemonic("sgtz"); t.Printf("\t%s, %s", R(rd), R(rs2)); return (int)t.Len; }
        break;
      case RV_ADD:
        if (rs1 == 0) { t.Mnemonic("mv"); t.Printf("\t%s, %s", R(rd), R(rs2)); return (int)t.Len; }
        break;
      case RV_JAL:
        if (rd == 0) { t.Mnemonic("j"); t.Put("\t"); target_(); return (int)t.Len; }
        if (rd == 1) { t.Mnemonic("jal"); t.Put("\t"); target_(); return (int)t.Len; }
        break;
      case RV_JALR:
        if (rd == 0 && rs1 == 1 && imm == 0) { t.Mnemonic("ret"); return (int)t.Len; }
        if (rd == 0 && imm == 0) { t.Mnemonic("jr"); t.Printf("\t%s", R(rs1)); return (int)t.Len; }
        if (rd == 1 && imm == 0) { t.Mnemonic("jalr"); t.Printf("\t%s", R(rs1)); return (int)t.Len; }
        break;
      case RV_BEQ: case RV_BNE: case RV_BLT: case RV_BGE:
        if (rs2 == 0) {
          static const char* z[] = {"beqz", "bnez", "bltz", "bgez"};
          t.Mnemonic(z[op - RV_BEQ]);
          t.Printf("\t%s, ", R(rs1));
          target_();
          return (int)t.Len;
        }
        if (rs1 == 0 && (op == RV_BLT || op == RV_BGE)) {
          t.Mnemonic(op == RV_BLT ? "bgtz" : "blez");
          t.Printf("\t%s, ", R(rs2));
          target_();
          return (int)t.Len;
        }
        break;
      case RV_CSRRS:
        if (rs1 == 0) {
          const char* rdn = nullptr;
          if (in->Csr == 0xC00) rdn = "rdcycle";
          else if (in->Csr == 0xC01) rdn = "rdtime";
          else if (in->Csr == 0xC02) rdn = "rdinstret";
          t.Mnemonic(rdn ? rdn : "csrr");
          if (rdn) t.Printf("\t%s", R(rd));
          else {
            const char* n = RV_CsrName(in->Csr);
            if (n) t.Printf("\t%s, %s", R(rd), n);
            else t.Printf("\t%s, 0x%X", R(rd), in->Csr);
          }
          return (int)t.Len;
        }
        [[fallthrough]];
      case RV_CSRRW: case RV_CSRRC: case RV_CSRRWI: case RV_CSRRSI: case RV_CSRRCI:
        if (rd == 0) {
          static const char* w[] = {"csrw", "csrs", "csrc", "csrwi", "csrsi", "csrci"};
          t.Mnemonic(w[op - RV_CSRRW]);
          const char* n = RV_CsrName(in->Csr);
          if (n) t.Printf("\t%s, ", n);
          else t.Printf("\t0x%X, ", in->Csr);
          if (op >= RV_CSRRWI) t.Printf("%lld", imm);
          else t.Put(R(rs1));
          return (int)t.Len;
        }
        break;
      case RV_FENCE:
        if (in->Width == 0xFF) { t.Mnemonic("fence"); return (int)t.Len; }
        break;
      default:
        break;
    }
  }

  switch (op) {
    case RV_INVALID:
      return -1;
    case RV_LUI:
    case RV_AUIPC:
      t.Mnemonic(m);
      t.Printf("\t%s, 0x%llX", R(rd), (unsigned long long)((uint64_t)in->Imm >> 12) & 0xFFFFF);
      break;
    case RV_JAL:
      t.Mnemonic(m);
      t.Printf("\t%s, ", R(rd));
      target_();
      break;
    case RV_JALR:
      t.Mnemonic(m);
      t.Printf("\t%s, %lld(%s)", R(rd), imm, R(rs1));
      break;
    case RV_BEQ: case RV_BNE: case RV_BLT: case RV_BGE: case RV_BLTU: case RV_BGEU:
      t.Mnemonic(m);
      t.Printf("\t%s, %s, ", R(rs1), R(rs2));
      target_();
      break;
    case RV_LB: case RV_LH: case RV_LW: case RV_LBU: case RV_LHU: case RV_LWU: case RV_LD:
      t.Mnemonic(m);
      t.Printf("\t%s, %lld(%s)", R(rd), imm, R(rs1));
      break;
    case RV_SB: case RV_SH: case RV_SW: case RV_SD:
      t.Mnemonic(m);
      t.Printf("\t%s, %lld(%s)", R(rs2), imm, R(rs1));
      break;
    case RV_FENCE: {
      static const char io[] = "iorw";
      char pred[5], succ[5];
      int np = 0, nsu = 0;
      for (int i = 0; i < 4; i++) {
        if ((in->Width >> (7 - i)) & 1) pred[np++] = io[i];
        if ((in->Width >> (3 - i)) & 1) succ[nsu++] = io[i];
      }
      pred[np] = succ[nsu] = 0;
      t.Mnemonic(m);
      t.Printf("\t%s, %s", np ? pred : "0", nsu ? succ : "0");
      break;
    }
    case RV_FENCE_I: case RV_ECALL: case RV_EBREAK: case RV_MRET: case RV_SRET: case RV_WFI: case RV_UNIMP:
      t.Mnemonic(m);
      break;
    case RV_CSRRW: case RV_CSRRS: case RV_CSRRC: case RV_CSRRWI: case RV_CSRRSI: case RV_CSRRCI: {
      t.Mnemonic(m);
      const char* n = RV_CsrName(in->Csr);
      t.Printf("\t%s, ", R(rd));
      if (n) t.Put(n);
      else t.Printf("0x%X", in->Csr);
      if (op >= RV_CSRRWI) t.Printf(", %lld", imm);
      else t.Printf(", %s", R(rs1));
      break;
    }
    case RV_LR: case RV_SC: case RV_AMOSWAP: case RV_AMOADD: case RV_AMOXOR: case RV_AMOAND:
    case RV_AMOOR: case RV_AMOMIN: case RV_AMOMAX: case RV_AMOMINU: case RV_AMOMAXU: {
      char mn[32];
      snprintf(mn, sizeof mn, "%s.%s%s%s", m, in->Width == 8 ? "d" : "w", in->Aq ? ".aq" : "", in->Rl ? ".rl" : "");
      t.Mnemonic(mn);
      if (op == RV_LR) t.Printf("\t%s, (%s)", R(rd), R(rs1));
      else t.Printf("\t%s, %s, (%s)", R(rd), R(rs2), R(rs1));
      break;
    }
    default:
      t.Mnemonic(m);
      if (rs2 >= 0) t.Printf("\t%s, %s, %s", R(rd), R(rs1), R(rs2));
      else t.Printf("\t%s, %s, %lld", R(rd), R(rs1), imm);
      break;
  }
  return (int)t.Len;
}
