/* rv_decode.cpp - RV32GC/RV64GC decoding and text. */
#include "rv_decode.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Takes bits hi down to lo, both included, and moves them to bit 0: _Bits(0xA5, 7, 4) gives 0xA.
// The mask is built by shifting 1u by the field's width, so a field must stay narrower than 32
// bits.
inline uint32_t _Bits(uint32_t v, int hi, int lo) { return (v >> lo) & ((1u << (hi - lo + 1)) - 1); }
inline uint32_t _Bit(uint32_t v, int b) { return (v >> b) & 1; }
// Cuts v to its low `bits` bits, then flips the sign bit and subtracts its weight. For 6 bits,
// 0x3F becomes 0x1F after the flip and -1 after subtracting 0x20, while 0x05 comes back as 5. The
// 64-bit case has its own mask because a shift by 64 is undefined.
inline int64_t _Sext(uint64_t v, int bits) {
  uint64_t m = 1ull << (bits - 1);
  v &= (bits == 64) ? ~0ull : ((1ull << bits) - 1);
  return (int64_t)((v ^ m) - m);
}

// Fills operation, registers and immediate and leaves Length, Raw, Rm, Fmt, FpRegs and Hint as
// they were. A register of -1 means the form has no such operand, which is different from 0, the
// real register x0 or f0.
void _Set(RV_INST* o, int op, int rd, int rs1, int rs2, int64_t imm) {
  o->Op = op;
  o->Rd = rd;
  o->Rs1 = rs1;
  o->Rs2 = rs2;
  o->Imm = imm;
}

/* A compressed hint: the expanded form's fields under the hint's own name. */
bool _Hint(RV_INST* o, const char* name, int op, int rd, int rs1, int rs2, int64_t imm) {
  // The fields are the ones the expanded instruction would have, so code that looks at Op and
  // registers needs no special case. The non-null Hint is what sends RV_Format down its separate
  // hint path.
  _Set(o, op, rd, rs1, rs2, imm);
  o->Hint = name;
  return true;
}

// Adds the floating-point half of a record after _Set has stored the operands. fpRegs tells which
// register fields name f registers; fields without their bit stay integer, such as the base
// address of a load. _Set writes Op too, so a later _Set would overwrite the operation chosen
// here.
void _SetFp(RV_INST* o, int op, char fmt, uint32_t fpRegs) {
  o->Op = op;
  o->Fmt = fmt;
  o->FpRegs = fpRegs;
}

// Turns a 16-bit encoding into the record of the 32-bit instruction it stands for. The low two
// bits pick one of three groups and the top three bits a form in it; RV_Decode keeps the fourth
// value, 3, away from here. The immediate layouts shared by several forms are unpacked up front,
// although a given form uses at most one of them. False means a reserved form, or one that this
// XLEN does not have.
bool _DecodeCompressed(uint32_t c, bool rv64, RV_INST* o) {
  uint32_t op = c & 3, f3 = _Bits(c, 15, 13);
  // The three-bit register fields reach registers 8 to 15, so a field of 2 means x10. In stores
  // the rdp field holds the register being stored, not a destination.
  int rdp = 8 + (int)_Bits(c, 4, 2), rs1p = 8 + (int)_Bits(c, 9, 7);
  int rd = (int)_Bits(c, 11, 7), rs2 = (int)_Bits(c, 6, 2);
  // imm6 and sh come from the same six bits, once signed and once unsigned: all ones is -1 as an
  // immediate and 63 as a shift amount.
  int64_t imm6 = _Sext((_Bit(c, 12) << 5) | _Bits(c, 6, 2), 6);
  uint32_t sh = (_Bit(c, 12) << 5) | _Bits(c, 6, 2);
  // Offsets of the register-based loads and stores, words and doublewords.
  uint32_t offW = (_Bits(c, 12, 10) << 3) | (_Bit(c, 6) << 2) | (_Bit(c, 5) << 6);
  // Offsets are stored divided by the access size with their bits out of order. Bits 12-10 give 8
  // to 56 and bits 6-5 give 64 to 192, so doubleword offsets run from 0 to 248 in steps of 8.
  uint32_t offD = (_Bits(c, 12, 10) << 3) | (_Bits(c, 6, 5) << 6);
  // Offsets of the SP-based ones.
  uint32_t lwsp = (_Bit(c, 12) << 5) | (_Bits(c, 6, 4) << 2) | (_Bits(c, 3, 2) << 6);
  // The upper offset bits wrap round into the low end of the field: bits 4-2 carry weights 64 to
  // 256, which lets the offset reach 504.
  uint32_t ldsp = (_Bit(c, 12) << 5) | (_Bits(c, 6, 5) << 3) | (_Bits(c, 4, 2) << 6);
  // SP-based stores need bits 6-2 for the full source register number, so their offset sits in
  // bits 12-7 and cannot share the layout of the loads.
  uint32_t swsp = (_Bits(c, 12, 9) << 2) | (_Bits(c, 8, 7) << 6);
  uint32_t sdsp = (_Bits(c, 12, 10) << 3) | (_Bits(c, 9, 7) << 6);
  // This test has to come before the group switch: an all-zero halfword would land in the first
  // form there and be refused for its zero immediate.
  if (c == 0) {   // defined illegal; assemblers emit it as "unimp"
    _Set(o, RV_UNIMP, -1, -1, -1, 0);
    return true;
  }
  if (op == 0) {
    switch (f3) {
      case 0: {
        // An unsigned multiple of 4 added to SP, up to 1020. For 0x0800 just bit 11 is set, which
        // has weight 16, and the register field is 0, so the record reads addi x8, x2, 16. Zero is
        // reserved.
        uint32_t u = (_Bits(c, 12, 11) << 4) | (_Bits(c, 10, 7) << 6) | (_Bit(c, 6) << 2) | (_Bit(c, 5) << 3);
        if (!u) return false;
        _Set(o, RV_ADDI, rdp, 2, -1, u);
        return true;
      }
      case 1:
        _Set(o, RV_FLD, rdp, rs1p, -1, offD);
        _SetFp(o, RV_FLD, 'd', RV_FP_RD);
        return true;
      case 2: _Set(o, RV_LW, rdp, rs1p, -1, offW); return true;
      case 3:
        // The same encoding is a doubleword integer load on RV64 and a single-precision load on
        // RV32, with differently scaled offsets. Decoding with the wrong XLEN therefore gives a
        // plausible but wrong instruction; the matching store below splits the same way.
        if (rv64) {
          _Set(o, RV_LD, rdp, rs1p, -1, offD);
        } else {
          _Set(o, RV_FLW, rdp, rs1p, -1, offW);
          _SetFp(o, RV_FLW, 's', RV_FP_RD);
        }
        return true;
      case 5:
        _Set(o, RV_FSD, -1, rs1p, rdp, offD);
        _SetFp(o, RV_FSD, 'd', RV_FP_RS2);
        return true;
      case 6: _Set(o, RV_SW, -1, rs1p, rdp, offW); return true;
      case 7:
        if (rv64) {
          _Set(o, RV_SD, -1, rs1p, rdp, offD);
        } else {
          _Set(o, RV_FSW, -1, rs1p, rdp, offW);
          _SetFp(o, RV_FSW, 's', RV_FP_RS2);
        }
        return true;
      default:
        return false;   // the reserved slot
    }
  }
  if (op == 1) {
    // Reassembles the scattered jump offset. Bit 0 is not encoded, so offsets are even and run
    // from -2048 to 2046. In 0xBFFD all the offset bits are set, v becomes 0xFFE and the result is
    // -2.
    auto cj = [&]() {
      uint32_t v = (_Bit(c, 12) << 11) | (_Bit(c, 11) << 4) | (_Bits(c, 10, 9) << 8) | (_Bit(c, 8) << 10) |
                   (_Bit(c, 7) << 6) | (_Bit(c, 6) << 7) | (_Bits(c, 5, 3) << 1) | (_Bit(c, 2) << 5);
      return _Sext(v, 12);
    };
    switch (f3) {
      case 0:
        // Adding a nonzero constant to x0 has no effect and is a hint. With a zero immediate the
        // code falls through to addi x0, x0, 0, the ordinary nop.
        if (rd == 0 && imm6 != 0) return _Hint(o, "c.nop", RV_ADDI, 0, 0, -1, imm6);
        _Set(o, RV_ADDI, rd, rd, -1, imm6);
        return true;
      case 1:
        // RV32 uses this slot for a jump that links in x1, RV64 for a 32-bit add. For the latter a
        // destination of x0 is reserved, not a hint.
        if (rv64) {
          if (rd == 0) return false;
          _Set(o, RV_ADDIW, rd, rd, -1, imm6);
        } else {
          _Set(o, RV_JAL, 1, -1, -1, cj());
        }
        return true;
      case 2:
        if (rd == 0) return _Hint(o, "c.li", RV_ADDI, 0, 0, -1, imm6);
        _Set(o, RV_ADDI, rd, 0, -1, imm6);
        return true;
      case 3:
        if (rd == 2) {
          // With x2 as destination the immediate bits have another layout: a signed multiple of 16
          // from -512 to 496. In 0x7139 bits 12, 5, 4 and 3 are set, so v is 0x200 + 0x40 + 0x180
          // = 0x3C0, which is -64 in 10 bits. This branch must stay ahead of the imm6 test, which
          // would refuse a zero adjustment.
          uint32_t v = (_Bit(c, 12) << 9) | (_Bit(c, 6) << 4) | (_Bit(c, 5) << 6) | (_Bits(c, 4, 3) << 7) | (_Bit(c, 2) << 5);
          // The reserved zero adjustment reads as one of nothing, as the
          // GNU disassembler shows it.
          _Set(o, RV_ADDI, 2, 2, -1, _Sext(v, 10));
          return true;
        }
        // Checked before the x0 hint, so a zero immediate is refused whatever the destination.
        if (imm6 == 0) return false;
        if (rd == 0) return _Hint(o, "c.lui", RV_LUI, 0, -1, -1, (int64_t)((uint64_t)imm6 << 12));
        // The shift is done unsigned because imm6 may be negative. Imm holds the full value, not
        // the 20-bit field: an imm6 of -1 becomes -4096, just as _Decode32 stores it for the long
        // form.
        _Set(o, RV_LUI, rd, -1, -1, (int64_t)((uint64_t)imm6 << 12));
        return true;
      case 4: {
        uint32_t f2 = _Bits(c, 11, 10);
        if (f2 == 0 || f2 == 1) {
          int opc = f2 == 0 ? RV_SRLI : RV_SRAI;
          // A shift by zero changes nothing and is kept as a named hint. The operation is still
          // recorded, so its registers can be read from the record as usual.
          if (sh == 0) return _Hint(o, f2 == 0 ? "c.srli64" : "c.srai64", opc, rs1p, rs1p, -1, 0);
          _Set(o, opc, rs1p, rs1p, -1, sh);
          return true;
        }
        if (f2 == 2) {
          _Set(o, RV_ANDI, rs1p, rs1p, -1, imm6);
          return true;
        }
        uint32_t f = _Bits(c, 6, 5);
        // Bit 12 separates the full-width operations from the 32-bit ones. The latter need RV64
        // and use two of their four codes; the other two are reserved.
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
        // A signed, even branch offset from -256 to 254. For 0xC119 just bits 4 and 3 are set in
        // it, which gives 6, and the register field 2 means x10: branch if x10 is zero to pc + 6.
        // The comparison with zero is recorded as Rs2 = 0, so the record looks like an ordinary
        // beq or bne.
        uint32_t v = (_Bit(c, 12) << 8) | (_Bits(c, 11, 10) << 3) | (_Bits(c, 6, 5) << 6) | (_Bits(c, 4, 3) << 1) | (_Bit(c, 2) << 5);
        _Set(o, f3 == 6 ? RV_BEQ : RV_BNE, -1, rs1p, 0, _Sext(v, 9));
        return true;
      }
    }
    return false;
  }
  if (op == 2) {
    switch (f3) {
      case 0:
        // The zero shift is tested first, so that with x0 as destination it still goes by c.slli64
        // and not c.slli.
        if (sh == 0) return _Hint(o, "c.slli64", RV_SLLI, rd, rd, -1, 0);
        if (rd == 0) return _Hint(o, "c.slli", RV_SLLI, 0, 0, -1, sh);
        _Set(o, RV_SLLI, rd, rd, -1, sh);
        return true;
      case 1:
        // There is no test for register 0 here, unlike in the integer loads that follow: f0 is an
        // ordinary register, whereas loading x0 is reserved.
        _Set(o, RV_FLD, rd, 2, -1, ldsp);
        _SetFp(o, RV_FLD, 'd', RV_FP_RD);
        return true;
      case 2:
        if (rd == 0) return false;
        _Set(o, RV_LW, rd, 2, -1, lwsp);
        return true;
      case 3:
        if (rv64) {
          if (rd == 0) return false;
          _Set(o, RV_LD, rd, 2, -1, ldsp);
        } else {
          _Set(o, RV_FLW, rd, 2, -1, lwsp);
          _SetFp(o, RV_FLW, 's', RV_FP_RD);
        }
        return true;
      case 4:
        // Five instructions share this slot and are told apart by bit 12 and by which register
        // fields are zero. With bit 12 clear, a zero rs2 is a jump through rd without link, else a
        // move written as an add to x0. For 0x8082 rd is 1 and rs2 is 0, which gives jalr x0,
        // 0(x1), the usual return.
        if (!_Bit(c, 12)) {
          if (rs2 == 0) {
            if (rd == 0) return false;
            _Set(o, RV_JALR, 0, rd, -1, 0);
          } else if (rd == 0) {
            return _Hint(o, "c.mv", RV_ADD, 0, 0, rs2, 0);
          } else {
            _Set(o, RV_ADD, rd, 0, rs2, 0);
          }
        } else {
          // With bit 12 set, both fields zero is ebreak, a zero rs2 alone is a jump that links in
          // x1, and the rest are adds. The double zero must be tested first, or ebreak would
          // decode as a jump through x0.
          if (rd == 0 && rs2 == 0) {
            _Set(o, RV_EBREAK, -1, -1, -1, 0);
          } else if (rs2 == 0) {
            _Set(o, RV_JALR, 1, rd, -1, 0);
          } else if (rd == 0) {
            return _Hint(o, "c.add", RV_ADD, 0, 0, rs2, 0);
          } else {
            _Set(o, RV_ADD, rd, rd, rs2, 0);
          }
        }
        return true;
      case 5:
        _Set(o, RV_FSD, -1, 2, rs2, sdsp);
        _SetFp(o, RV_FSD, 'd', RV_FP_RS2);
        return true;
      case 6: _Set(o, RV_SW, -1, 2, rs2, swsp); return true;
      case 7:
        if (rv64) {
          _Set(o, RV_SD, -1, 2, rs2, sdsp);
        } else {
          _Set(o, RV_FSW, -1, 2, rs2, swsp);
          _SetFp(o, RV_FSW, 's', RV_FP_RS2);
        }
        return true;
    }
  }
  return false;
}

/* OP-FP (major opcode 0x53). */
bool _DecodeOpFp(uint32_t w, bool rv64, RV_INST* o) {
  // The low two bits of f7 are the number format and the upper five the operation. An f7 of 0x2D
  // has format 1, double, and operation 0x0B, the square root.
  uint32_t f7 = _Bits(w, 31, 25), f3 = _Bits(w, 14, 12);
  int rd = (int)_Bits(w, 11, 7), rs1 = (int)_Bits(w, 19, 15), rs2 = (int)_Bits(w, 24, 20);
  uint32_t fmtBits = f7 & 3;
  if (fmtBits > 1) return false;   // half and quad precision are outside G
  char fmt = fmtBits ? 'd' : 's';
  const uint32_t FFF = RV_FP_RD | RV_FP_RS1 | RV_FP_RS2;
  // Starts from all three registers; each case then sets the real operation. Cases with one source
  // reset Rs2 to -1, since that field is then part of the opcode. When false is returned the
  // record may be half filled, so callers must go by the return value.
  _Set(o, RV_INVALID, rd, rs1, rs2, 0);
  switch (f7 >> 2) {
    // For arithmetic, f3 is the rounding mode and is kept as it stands. The reserved modes 5 and 6
    // still decode, and RV_Format prints "unknown" for them.
    case 0x00: _SetFp(o, RV_FADD, fmt, FFF); o->Rm = (int8_t)f3; return true;
    case 0x01: _SetFp(o, RV_FSUB, fmt, FFF); o->Rm = (int8_t)f3; return true;
    case 0x02: _SetFp(o, RV_FMUL, fmt, FFF); o->Rm = (int8_t)f3; return true;
    case 0x03: _SetFp(o, RV_FDIV, fmt, FFF); o->Rm = (int8_t)f3; return true;
    case 0x0B:
      if (rs2 != 0) return false;
      o->Rs2 = -1;
      _SetFp(o, RV_FSQRT, fmt, RV_FP_RD | RV_FP_RS1);
      o->Rm = (int8_t)f3;
      return true;
    case 0x04: {
      // Here f3 selects the operation, so Rm stays at -1 and no rounding mode is printed. The same
      // holds for minimum, maximum and the comparisons.
      static const int ops[3] = {RV_FSGNJ, RV_FSGNJN, RV_FSGNJX};
      if (f3 > 2) return false;
      _SetFp(o, ops[f3], fmt, FFF);
      return true;
    }
    case 0x05:
      if (f3 > 1) return false;
      _SetFp(o, f3 ? RV_FMAX : RV_FMIN, fmt, FFF);
      return true;
    case 0x08:
      // fcvt.s.d (source format 1) and fcvt.d.s (source format 0); the
      // widening one is exact and has its rounding field zero.
      if (rs2 != (fmtBits ? 0 : 1)) return false;
      if (fmt == 'd' && f3 != 0) return false;
      o->Rs2 = -1;
      _SetFp(o, RV_FCVT_FF, fmt, RV_FP_RD | RV_FP_RS1);
      o->Rm = fmt == 'd' ? -1 : (int8_t)f3;
      return true;
    case 0x14: {
      static const int ops[3] = {RV_FLE, RV_FLT, RV_FEQ};
      if (f3 > 2) return false;
      // The comparison's result goes to an integer register, hence no RV_FP_RD bit.
      _SetFp(o, ops[f3], fmt, RV_FP_RS1 | RV_FP_RS2);
      return true;
    }
    case 0x18:
    case 0x1A:
      // rs2 selects the integer type: 0 and 1 are signed and unsigned 32-bit, 2 and 3 the 64-bit
      // ones, which need RV64. Cvt keeps the number as the index into kCvt.
      if (rs2 > 3 || (!rv64 && rs2 > 1)) return false;
      o->Rs2 = -1;
      o->Cvt = (uint8_t)rs2;
      o->Rm = (int8_t)f3;
      // A 32-bit integer to double is exact: rounding field zero, not shown.
      if ((f7 >> 2) == 0x1A && fmt == 'd' && rs2 < 2) {
        if (f3 != 0) return false;
        o->Rm = -1;
      }
      if ((f7 >> 2) == 0x18) _SetFp(o, RV_FCVT_IF, fmt, RV_FP_RS1);
      else _SetFp(o, RV_FCVT_FI, fmt, RV_FP_RD);
      return true;
    case 0x1C:
      if (rs2 != 0) return false;
      o->Rs2 = -1;
      if (f3 == 0) {
        // Moving the raw bits of a double takes a 64-bit integer register. The opposite move
        // further down has the same condition.
        if (fmt == 'd' && !rv64) return false;
        _SetFp(o, RV_FMV_XF, fmt, RV_FP_RS1);
        return true;
      }
      if (f3 == 1) {
        _SetFp(o, RV_FCLASS, fmt, RV_FP_RS1);
        return true;
      }
      return false;
    case 0x1E:
      if (rs2 != 0 || f3 != 0 || (fmt == 'd' && !rv64)) return false;
      o->Rs2 = -1;
      _SetFp(o, RV_FMV_FX, fmt, RV_FP_RD);
      return true;
  }
  return false;
}

bool _DecodeSystem(uint32_t w, RV_INST* o) {
  uint32_t f3 = _Bits(w, 14, 12);
  int rd = (int)_Bits(w, 11, 7), rs1 = (int)_Bits(w, 19, 15), rs2 = (int)_Bits(w, 24, 20);
  // This word has the form of a csrrw that writes x0 to the read-only CSR 0xC00. It must be caught
  // before the CSR decoding below, which would accept it as that.
  if (w == 0xC0001073) {
    _Set(o, RV_UNIMP, -1, -1, -1, 0);
    return true;
  }
  if (f3 == 0) {
    // These instructions have no operands, so the whole word must match; a stray bit in a register
    // field makes the encoding unknown.
    switch (w) {
      case 0x00000073: _Set(o, RV_ECALL, -1, -1, -1, 0); return true;
      case 0x00100073: _Set(o, RV_EBREAK, -1, -1, -1, 0); return true;
      case 0x00200073: _Set(o, RV_URET, -1, -1, -1, 0); return true;
      case 0x10200073: _Set(o, RV_SRET, -1, -1, -1, 0); return true;
      case 0x30200073: _Set(o, RV_MRET, -1, -1, -1, 0); return true;
      case 0x7B200073: _Set(o, RV_DRET, -1, -1, -1, 0); return true;
      case 0x10500073: _Set(o, RV_WFI, -1, -1, -1, 0); return true;
    }
    // The mask leaves bits 24-15 free, which are the two register fields, and fixes the rest.
    if ((w & 0xFE007FFF) == 0x12000073) {
      _Set(o, RV_SFENCE_VMA, -1, rs1, rs2, 0);
      return true;
    }
    return false;
  }
  // A zero entry marks an f3 without an instruction, as in the other tables of this kind. That
  // works as long as no real operation has the number 0.
  static const int ops[8] = {0, RV_CSRRW, RV_CSRRS, RV_CSRRC, 0, RV_CSRRWI, RV_CSRRSI, RV_CSRRCI};
  if (!ops[f3]) return false;
  bool imm = f3 >= 5;
  // In the immediate forms the rs1 field is itself a value from 0 to 31. It goes into Imm and Rs1
  // becomes -1, so that nobody takes it for a register being read.
  _Set(o, ops[f3], rd, imm ? -1 : rs1, -1, imm ? rs1 : 0);
  o->Csr = w >> 20;
  return true;
}

// Decodes a full 32-bit word by its low seven bits. The five immediate layouts are unpacked first,
// and each case stores the one that belongs to it. False means that no instruction known here has
// the encoding, and the record's operands are then not to be used.
bool _Decode32(uint32_t w, bool rv64, RV_INST* o) {
  uint32_t opc = w & 0x7F, f3 = _Bits(w, 14, 12), f7 = _Bits(w, 31, 25);
  int rd = (int)_Bits(w, 11, 7), rs1 = (int)_Bits(w, 19, 15), rs2 = (int)_Bits(w, 24, 20);
  int64_t immI = _Sext(w >> 20, 12);
  int64_t immS = _Sext((_Bits(w, 31, 25) << 5) | _Bits(w, 11, 7), 12);
  // Branch offsets are signed 13-bit values without a stored bit 0. In 0xFE0008E3 bits 31, 7 and
  // 30-25 give 0x1FE0 and bits 11-8 add 0x10; 0x1FF0 in 13 bits is -16.
  int64_t immB = _Sext((_Bit(w, 31) << 12) | (_Bit(w, 7) << 11) | (_Bits(w, 30, 25) << 5) | (_Bits(w, 11, 8) << 1), 13);
  // The value stays in place in the upper 20 bits and is sign-extended from bit 31, which is what
  // the register holds on RV64. RV_Format shifts it down again for display.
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
      // The doubleword load and the unsigned word load make sense just with 64-bit registers, so
      // RV32 refuses both.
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
    case 0x07:
      if (f3 != 2 && f3 != 3) return false;   // other widths are vector loads
      // The operation 0 is a stand-by until _SetFp stores the real one, so these two calls cannot
      // change places.
      _Set(o, 0, rd, rs1, -1, immI);
      _SetFp(o, f3 == 2 ? RV_FLW : RV_FLD, f3 == 2 ? 's' : 'd', RV_FP_RD);
      return true;
    case 0x27:
      if (f3 != 2 && f3 != 3) return false;
      _Set(o, 0, -1, rs1, rs2, immS);
      _SetFp(o, f3 == 2 ? RV_FSW : RV_FSD, f3 == 2 ? 's' : 'd', RV_FP_RS2);
      return true;
    case 0x43: case 0x47: case 0x4B: case 0x4F: {
      uint32_t fmtBits = _Bits(w, 26, 25);
      if (fmtBits > 1) return false;
      // Bits 3-2 of the opcode index the table: 0x43 gives 0, 0x47 gives 1, 0x4B gives 2 and 0x4F
      // gives 3.
      static const int ops[4] = {RV_FMADD, RV_FMSUB, RV_FNMSUB, RV_FNMADD};
      _Set(o, 0, rd, rs1, rs2, 0);
      // The third source takes the top five bits, which leaves bits 26-25 for the format.
      o->Rs3 = (int)_Bits(w, 31, 27);
      _SetFp(o, ops[(opc >> 2) & 3], fmtBits ? 'd' : 's', RV_FP_RD | RV_FP_RS1 | RV_FP_RS2 | RV_FP_RS3);
      o->Rm = (int8_t)f3;
      return true;
    }
    case 0x53:
      return _DecodeOpFp(w, rv64, o);
    case 0x13: {
      // Six shift-amount bits whatever XLEN: RV32 code never has the top
      // one set, and the GNU disassembler reads it the same way.
      uint32_t shMaskHi = _Bits(w, 31, 26);
      uint32_t sh = _Bits(w, 25, 20);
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
          // The six bits above the shift amount must be zero for a logical shift, or have bit 30
          // alone set, read here as 0x10, for an arithmetic one. For 0x41F55513 hi is 0x10 and sh
          // is 31: srai x10, x10, 31.
          if (hi != 0 && hi != 0x10) return false;
          _Set(o, hi ? RV_SRAI : RV_SRLI, rd, rs1, -1, sh);
          return true;
        }
      }
      return false;
    }
    case 0x1B: {
      if (!rv64) return false;
      // Shifts of 32-bit words take five amount bits, so f7 is compared whole and an amount of 32
      // or more is refused.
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
      // Stays 0 unless one of the f7 groups below knows the f3; the one test after them then
      // refuses all the gaps.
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
      if (w == 0x8330000F) {
        _Set(o, RV_FENCE_TSO, -1, -1, -1, 0);
        return true;
      }
      // fence takes no registers and no other fence mode
      if ((w & 0xF00FFFFF) == 0x0000000F) {
        _Set(o, RV_FENCE, -1, -1, -1, 0);
        // For a fence Width is no size but the two access sets, the preceding one in bits 7-4 and
        // the following one in bits 3-0. 0x0FF0000F gives 0xFF, all kinds of access on both sides.
        o->Width = _Bits(w, 27, 20);
        return true;
      }
      if (w == 0x0000100F) {
        _Set(o, RV_FENCE_I, -1, -1, -1, 0);
        return true;
      }
      return false;
    case 0x73:
      return _DecodeSystem(w, o);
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
      // A load-reserved has no source value, so its rs2 field must be zero. It is recorded as -1,
      // which keeps x0 from being printed or counted as an operand.
      if (op == RV_LR && rs2 != 0) return false;
      _Set(o, op, rd, rs1, op == RV_LR ? -1 : rs2, 0);
      // Access size in bytes; RV_Format picks the .w or .d suffix by it.
      o->Width = f3 == 2 ? 4 : 8;
      o->Aq = _Bit(w, 26);
      o->Rl = _Bit(w, 25);
      return true;
    }
  }
  return false;
}

// Indexed by register number. The saved and temporary registers are not contiguous: s0 and s1 are
// x8 and x9, while s2 starts at x18.
const char* const kAbi[32] = {"zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2", "s0", "s1", "a0",
                              "a1", "a2", "a3", "a4", "a5", "a6", "a7", "s2", "s3", "s4", "s5",
                              "s6", "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6"};
const char* const kNum[32] = {"x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9", "x10",
                              "x11", "x12", "x13", "x14", "x15", "x16", "x17", "x18", "x19", "x20", "x21",
                              "x22", "x23", "x24", "x25", "x26", "x27", "x28", "x29", "x30", "x31"};
const char* const kFAbi[32] = {"ft0", "ft1", "ft2", "ft3", "ft4", "ft5", "ft6", "ft7", "fs0", "fs1", "fa0",
                               "fa1", "fa2", "fa3", "fa4", "fa5", "fa6", "fa7", "fs2", "fs3", "fs4", "fs5",
                               "fs6", "fs7", "fs8", "fs9", "fs10", "fs11", "ft8", "ft9", "ft10", "ft11"};
const char* const kFNum[32] = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10",
                               "f11", "f12", "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21",
                               "f22", "f23", "f24", "f25", "f26", "f27", "f28", "f29", "f30", "f31"};

// Indexed by the Op number, so the order must follow the enumeration exactly: a name added or
// moved alone would shift the text of the ones after it. The repeated "fcvt" and "fmv" are just
// stems, and _FpMnemonic builds their full names from the record.
const char* const kNames[RV_OP_COUNT] = {
  "?", "lui", "auipc", "jal", "jalr",
  "beq", "bne", "blt", "bge", "bltu", "bgeu",
  "lb", "lh", "lw", "lbu", "lhu", "lwu", "ld",
  "sb", "sh", "sw", "sd",
  "addi", "slti", "sltiu", "xori", "ori", "andi", "slli", "srli", "srai",
  "add", "sub", "sll", "slt", "sltu", "xor", "srl", "sra", "or", "and",
  "addiw", "slliw", "srliw", "sraiw", "addw", "subw", "sllw", "srlw", "sraw",
  "fence", "fence.tso", "fence.i", "ecall", "ebreak",
  "uret", "sret", "mret", "dret", "wfi", "sfence.vma",
  "csrrw", "csrrs", "csrrc", "csrrwi", "csrrsi", "csrrci",
  "mul", "mulh", "mulhsu", "mulhu", "div", "divu", "rem", "remu",
  "mulw", "divw", "divuw", "remw", "remuw",
  "lr", "sc", "amoswap", "amoadd", "amoxor", "amoand", "amoor",
  "amomin", "amomax", "amominu", "amomaxu",
  "flw", "fld", "fsw", "fsd",
  "fmadd", "fmsub", "fnmsub", "fnmadd",
  "fadd", "fsub", "fmul", "fdiv", "fsqrt",
  "fsgnj", "fsgnjn", "fsgnjx", "fmin", "fmax",
  "fcvt", "feq", "flt", "fle", "fclass",
  "fcvt", "fcvt", "fmv", "fmv",
  "unimp",
};

/* CSR names as the GNU tools print them (machine, supervisor, hypervisor,
   user, debug, counters, floating point and vector). Sorted by number. */
struct CSR_NAME {
  uint16_t Number;
  const char* Name;
};
// RV_CsrName searches this by halving, so an entry out of number order can make itself or its
// neighbours impossible to find.
const CSR_NAME kCsrNames[] = {
#include "rv_csr_names.inc"
};

// Appends text to the caller's buffer without overrunning it. Len counts the characters stored,
// without the terminator, so after a cut it is shorter than the full text would have been.
struct OUT {
  char* Buf;
  uint32_t Size;
  uint32_t Len;
  // Keeps one byte free for the terminator: with a Size of 4, "addi" is stored as "add" and Len is
  // 3. With a Size of 0 nothing is written.
  void Put(const char* s) {
    while (*s && Len + 1 < Size) Buf[Len++] = *s++;
    if (Size) Buf[Len < Size ? Len : Size - 1] = 0;
  }
  void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    // One call can add at most 127 characters, and longer output is cut here before Put applies
    // the buffer's own limit.
    char tmp[128];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(tmp, sizeof tmp, fmt, ap);
    va_end(ap);
    Put(tmp);
  }
  // Writes the mnemonic in capitals while operands keep their lower case. Just a to z are changed,
  // so dots and digits pass through: "fcvt.s.wu" becomes "FCVT.S.WU".
  void Mnemonic(const char* m) {
    char tmp[32];
    size_t i = 0;
    for (; m[i] && i + 1 < sizeof tmp; i++) tmp[i] = (m[i] >= 'a' && m[i] <= 'z') ? (char)(m[i] - 32) : m[i];
    tmp[i] = 0;
    Put(tmp);
  }
};

// Indexed by the rounding field. Mode 7 takes the rounding mode from fcsr at run time and has no
// name here, so nothing is printed for it.
const char* const kRm[8] = {"rne", "rtz", "rdn", "rup", "rmm", "unknown", "unknown", nullptr};
const char* const kCvt[4] = {"w", "wu", "l", "lu"};

/* The mnemonic of a floating-point record, with its format suffixes. */
void _FpMnemonic(const RV_INST* in, OUT* t) {
  char m[32];
  const char* base = kNames[in->Op];
  const char* f = in->Fmt == 'd' ? "d" : "s";
  switch (in->Op) {
    case RV_FLW: case RV_FLD: case RV_FSW: case RV_FSD:
      snprintf(m, sizeof m, "%s", base);
      break;
    // The destination format comes first, then the source. With just two formats handled, the
    // source is the one that is not in Fmt.
    case RV_FCVT_FF: snprintf(m, sizeof m, "fcvt.%s.%s", f, in->Fmt == 'd' ? "s" : "d"); break;
    case RV_FCVT_IF: snprintf(m, sizeof m, "fcvt.%s.%s", kCvt[in->Cvt & 3], f); break;
    case RV_FCVT_FI: snprintf(m, sizeof m, "fcvt.%s.%s", f, kCvt[in->Cvt & 3]); break;
    // Moves of raw bits name a single by its size, "w", and not "s" as arithmetic does.
    case RV_FMV_XF: snprintf(m, sizeof m, "fmv.x.%s", in->Fmt == 'd' ? "d" : "w"); break;
    case RV_FMV_FX: snprintf(m, sizeof m, "fmv.%s.x", in->Fmt == 'd' ? "d" : "w"); break;
    default: snprintf(m, sizeof m, "%s.%s", base, f); break;
  }
  t->Mnemonic(m);
}

// A range test: it holds as long as the floating-point operations stay together in the
// enumeration, with these two at its ends.
bool _IsFp(int op) { return op >= RV_FLW && op <= RV_FMV_FX; }

}  // namespace

// Reads the length in bytes from the first halfword, whether or not the instruction is known. In
// the longest group bits 14-12 hold n and the length is 10 + 2n: for 0x107F n is 1, and the shift
// by 11 yields 2n directly, so the answer is 12. An n of 7 is reserved and answers 2, which
// RV_Decode recognises by the low two bits still being 3.
uint32_t RV_EncodingLength(uint32_t h) {
  if ((h & 3) != 3) return 2;
  if ((h & 0x1F) != 0x1F) return 4;
  if ((h & 0x3F) == 0x1F) return 6;
  if ((h & 0x7F) == 0x3F) return 8;
  if ((h & 0x7F) == 0x7F && (h & 0x7000) != 0x7000) return 10 + ((h >> 11) & 0xE);
  return 2;
}

const char* RV_RegName(int r, bool abi) {
  // Also covers -1, the mark for an absent operand, so the result is a printable string for any
  // number.
  if (r < 0 || r > 31) return "?";
  return abi ? kAbi[r] : kNum[r];
}

const char* RV_FRegName(int r, bool abi) {
  if (r < 0 || r > 31) return "?";
  return abi ? kFAbi[r] : kFNum[r];
}

// Binary search over the half-open range lo to hi. Answers null for a number without a name, and
// the formatter then prints it in hexadecimal.
const char* RV_CsrName(uint32_t csr) {
  size_t lo = 0, hi = sizeof kCsrNames / sizeof kCsrNames[0];
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kCsrNames[mid].Number == csr) return kCsrNames[mid].Name;
    if (kCsrNames[mid].Number < csr) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

// Entry point for decoding. Length is set as soon as two bytes are available, even when false is
// returned, so a caller can still step over or show an unknown instruction; with fewer bytes it
// stays 0. False also covers a 32-bit instruction of which just the first half is available.
bool RV_Decode(const uint8_t* b, uint32_t avail, bool rv64, RV_INST* o) {
  memset(o, 0, sizeof *o);
  // Clearing the record would leave the register fields at 0, which means x0 or f0, so the absent
  // ones need an explicit -1. The same goes for Rm, where 0 is a real rounding mode.
  o->Rd = o->Rs1 = o->Rs2 = o->Rs3 = -1;
  o->Rm = -1;
  if (avail < 2) return false;
  // Instructions are little-endian halfwords; putting them together byte by byte needs no
  // alignment and does not depend on the host's byte order. The bytes 13 05 15 00 give 0x00150513,
  // addi x10, x10, 1.
  uint32_t lo = (uint32_t)b[0] | ((uint32_t)b[1] << 8);
  o->Length = RV_EncodingLength(lo);
  if (o->Length == 2) {
    o->Raw = lo;
    if ((lo & 3) == 3) return false;   // the reserved longest form
    return _DecodeCompressed(lo, rv64, o);
  }
  // 48-bit and longer encodings are outside these sets
  if (o->Length != 4 || avail < 4) return false;
  uint32_t w = lo | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
  o->Raw = w;
  return _Decode32(w, rv64, o);
}

// Writes the mnemonic, a tab and the operands. Hints are handled first, then the aliases when
// asked for, then floating point and last the plain forms; whichever matches returns at once, so
// an alias that does not fit falls through to the full form. Returns the number of characters
// stored, or -1 with an empty text when the record holds no valid operation.
int RV_Format(const RV_INST* in, uint64_t pc, bool rv64, const RV_TEXT_OPTS* opts, char* buf, uint32_t size) {
  OUT t{buf, size, 0};
  if (size) buf[0] = 0;
  bool abi = opts->AbiNames, ps = opts->Pseudo;
  auto R = [&](int r) { return RV_RegName(r, abi); };
  auto F = [&](int r) { return RV_FRegName(r, abi); };
  uint64_t mask = rv64 ? ~0ull : 0xFFFFFFFFull;
  // Computed for any instruction but printed just for jumps and branches. The unsigned sum makes
  // negative offsets work, and the mask wraps it to XLEN: on RV32, pc 0x80000010 with -16 gives
  // 0x80000000.
  uint64_t target = (pc + (uint64_t)in->Imm) & mask;
  int digits = rv64 ? 16 : 8;
  const int op = in->Op;
  // The index is limited here because the range check on op comes only further down.
  const char* m = kNames[op > 0 && op < RV_OP_COUNT ? op : 0];
  int rd = in->Rd, rs1 = in->Rs1, rs2 = in->Rs2;
  long long imm = (long long)in->Imm;
  auto target_ = [&]() { t.Printf("0x%0*llX", digits, (unsigned long long)target); };
  auto csr_ = [&]() {
    const char* n = RV_CsrName(in->Csr);
    if (n) t.Put(n);
    else t.Printf("0x%X", in->Csr);
  };
  auto rm_ = [&]() {
    if (in->Rm >= 0 && kRm[in->Rm & 7]) t.Printf(", %s", kRm[in->Rm & 7]);
  };
  if (op <= RV_INVALID || op >= RV_OP_COUNT) return -1;

  if (in->Hint) {
    // Hints print under their compressed name with the operands they have.
    t.Mnemonic(in->Hint);
    // The name has to be compared, since a c.li to x0 carries exactly the same fields but prints
    // its register as well.
    if (op == RV_ADDI && rd == 0 && rs1 == 0 && !strcmp(in->Hint, "c.nop")) t.Printf("\t%lld", imm);
    else if (op == RV_ADDI) t.Printf("\t%s, %lld", R(rd), imm);
    else if (op == RV_LUI) t.Printf("\t%s, 0x%llX", R(rd), (unsigned long long)((uint64_t)in->Imm >> 12) & 0xFFFFF);
    else if (op == RV_ADD) t.Printf("\t%s, %s", R(rd), R(rs2));
    else if (imm == 0) t.Printf("\t%s", R(rd));
    else t.Printf("\t%s, 0x%llX", R(rd), imm);
    return (int)t.Len;
  }

  if (ps) {
    // The aliases the GNU disassembler prints: the plainest form that says
    // the same. A compressed c.addi keeps its immediate form.
    bool c = in->Length == 2;
    switch (op) {
      case RV_ADDI:
        // Must come before the li test, which also accepts rs1 = 0 and would show a nop as loading
        // 0 into x0.
        if (rd == 0 && rs1 == 0 && imm == 0) { t.Mnemonic("nop"); return (int)t.Len; }
        if (rs1 == 0) { t.Mnemonic("li"); t.Printf("\t%s, %lld", R(rd), imm); return (int)t.Len; }
        if (imm == 0 && !c) { t.Mnemonic("mv"); t.Printf("\t%s, %s", R(rd), R(rs1)); return (int)t.Len; }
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
        // Zero is the one unsigned value below 1, so the comparison tests for zero. In the same
        // way sltu with x0 on the left, below, tests for nonzero.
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
        // With x0 on the right the test is rs1 < 0, on the left it is 0 < rs2. When both are x0
        // the first form is used.
        if (rs2 == 0) { t.Mnemonic("sltz"); t.Printf("\t%s, %s", R(rd), R(rs1)); return (int)t.Len; }
        if (rs1 == 0) { t.Mnemonic("sgtz"); t.Printf("\t%s, %s", R(rd), R(rs2)); return (int)t.Len; }
        break;
      case RV_ADD:
        // The compressed move was expanded to an add with x0. A 32-bit add of that shape keeps its
        // own name.
        if (rs1 == 0 && c) { t.Mnemonic("mv"); t.Printf("\t%s, %s", R(rd), R(rs2)); return (int)t.Len; }
        break;
      case RV_JAL:
        if (rd == 0) { t.Mnemonic("j"); t.Put("\t"); target_(); return (int)t.Len; }
        if (rd == 1) { t.Mnemonic("jal"); t.Put("\t"); target_(); return (int)t.Len; }
        break;
      case RV_JALR:
        // Comes before the general jump forms, which would print the same instruction as a jr
        // through ra.
        if (rd == 0 && rs1 == 1 && imm == 0) { t.Mnemonic("ret"); return (int)t.Len; }
        if (rd == 0 || rd == 1) {
          t.Mnemonic(rd ? "jalr" : "jr");
          if (imm == 0) t.Printf("\t%s", R(rs1));
          else t.Printf("\t%lld(%s)", imm, R(rs1));
          return (int)t.Len;
        }
        break;
      case RV_BEQ: case RV_BNE: case RV_BLT: case RV_BGE:
        // x0 >= rs2 means rs2 <= 0. It is tested ahead of the rs2 = 0 block, so a bge of x0 with
        // itself prints as blez and not as bgez.
        if (op == RV_BGE && rs1 == 0) {
          t.Mnemonic("blez");
          t.Printf("\t%s, ", R(rs2));
          target_();
          return (int)t.Len;
        }
        if (rs2 == 0) {
          static const char* z[] = {"beqz", "bnez", "bltz", "bgez"};
          // The four operations must follow one another in the enumeration in the order of z. The
          // unsigned branches are not among the cases above, so the index stays below 4.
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
        // Setting no bits makes this a pure read of the CSR, so the operand x0 is dropped.
        if (rs1 == 0) {
          const char* rdn = nullptr;
          switch (in->Csr) {
            case 0x001: rdn = "frflags"; break;
            case 0x002: rdn = "frrm"; break;
            case 0x003: rdn = "frcsr"; break;
            case 0xC00: rdn = "rdcycle"; break;
            case 0xC01: rdn = "rdtime"; break;
            case 0xC02: rdn = "rdinstret"; break;
            // The upper halves of the counters are separate CSRs on RV32 alone; on RV64 the null
            // name leads to the plain csrr form.
            case 0xC80: rdn = rv64 ? nullptr : "rdcycleh"; break;
            case 0xC81: rdn = rv64 ? nullptr : "rdtimeh"; break;
            case 0xC82: rdn = rv64 ? nullptr : "rdinstreth"; break;
          }
          if (rdn) {
            t.Mnemonic(rdn);
            t.Printf("\t%s", R(rd));
          } else {
            t.Mnemonic("csrr");
            t.Printf("\t%s, ", R(rd));
            csr_();
          }
          return (int)t.Len;
        }
        break;
      default:
        break;
    }
    // The floating-point CSRs' own names: fscsr, fsrm, fsflags and their
    // immediate forms.
    if ((op == RV_CSRRW || op == RV_CSRRWI) && in->Csr >= 1 && in->Csr <= 3) {
      // The first index is 1 for the immediate form, the second is the CSR number less one. The
      // null entry leaves an immediate write to fcsr to the general forms that follow.
      static const char* const names[2][3] = {{"fsflags", "fsrm", "fscsr"}, {"fsflagsi", "fsrmi", nullptr}};
      const char* n = names[op == RV_CSRRWI][in->Csr - 1];
      if (n) {
        t.Mnemonic(n);
        if (op == RV_CSRRWI) t.Printf("\t%s, %lld", R(rd), imm);
        else if (rd == 0) t.Printf("\t%s", R(rs1));
        else t.Printf("\t%s, %s", R(rd), R(rs1));
        return (int)t.Len;
      }
    }
    // With x0 as destination the old value is thrown away, so the shorter names leave it out. A
    // csrrs that also has rs1 = 0 does not get here, having been printed as a read above.
    if (op >= RV_CSRRW && op <= RV_CSRRCI && rd == 0) {
      static const char* w[] = {"csrw", "csrs", "csrc", "csrwi", "csrsi", "csrci"};
      t.Mnemonic(w[op - RV_CSRRW]);
      t.Put("\t");
      csr_();
      if (op >= RV_CSRRWI) t.Printf(", %lld", imm);
      else t.Printf(", %s", R(rs1));
      return (int)t.Len;
    }
    // Injecting a number's own sign copies it, its inverted sign negates it, and the exclusive-or
    // of the sign with itself is 0, which gives the absolute value.
    if ((op == RV_FSGNJ || op == RV_FSGNJN || op == RV_FSGNJX) && rs1 == rs2) {
      static const char* const n[3][2] = {{"fmv.s", "fmv.d"}, {"fneg.s", "fneg.d"}, {"fabs.s", "fabs.d"}};
      t.Mnemonic(n[op - RV_FSGNJ][in->Fmt == 'd']);
      t.Printf("\t%s, %s", F(rd), F(rs1));
      return (int)t.Len;
    }
    if (op == RV_FENCE && in->Width == 0xFF) {
      t.Mnemonic("fence");
      return (int)t.Len;
    }
  }

  if (_IsFp(op)) {
    _FpMnemonic(in, &t);
    // Takes the register's name from the f or the x set according to its FpRegs bit. In a
    // conversion to an integer, for example, rd prints as an x register and rs1 as an f register.
    auto A = [&](int r, uint32_t bit) { return (in->FpRegs & bit) ? F(r) : R(r); };
    switch (op) {
      case RV_FLW: case RV_FLD:
        t.Printf("\t%s, %lld(%s)", F(rd), imm, R(rs1));
        break;
      case RV_FSW: case RV_FSD:
        t.Printf("\t%s, %lld(%s)", F(rs2), imm, R(rs1));
        break;
      case RV_FMADD: case RV_FMSUB: case RV_FNMSUB: case RV_FNMADD:
        t.Printf("\t%s, %s, %s, %s", F(rd), F(rs1), F(rs2), F(in->Rs3));
        rm_();
        break;
      default:
        t.Printf("\t%s, %s", A(rd, RV_FP_RD), A(rs1, RV_FP_RS1));
        // Square roots, conversions, moves and classification have Rs2 = -1 and print two
        // operands.
        if (rs2 >= 0) t.Printf(", %s", A(rs2, RV_FP_RS2));
        rm_();
        break;
    }
    return (int)t.Len;
  }

  switch (op) {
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
    case RV_SLLI: case RV_SRLI: case RV_SRAI: case RV_SLLIW: case RV_SRLIW: case RV_SRAIW:
      t.Mnemonic(m);
      t.Printf("\t%s, %s, 0x%llX", R(rd), R(rs1), imm);
      break;
    case RV_FENCE: {
      static const char io[] = "iorw";
      char pred[5], succ[5];
      int np = 0, nsu = 0;
      // Walks from the highest bit of each set to the lowest, in the order i, o, r, w. A Width of
      // 0x33 has bits 5 and 4 and bits 1 and 0 set, which prints as "rw, rw"; an empty set prints
      // as "unknown".
      for (int i = 0; i < 4; i++) {
        if ((in->Width >> (7 - i)) & 1) pred[np++] = io[i];
        if ((in->Width >> (3 - i)) & 1) succ[nsu++] = io[i];
      }
      pred[np] = succ[nsu] = 0;
      t.Mnemonic(m);
      t.Printf("\t%s, %s", np ? pred : "unknown", nsu ? succ : "unknown");
      break;
    }
    case RV_SFENCE_VMA:
      t.Mnemonic(m);
      // The alias form drops a trailing x0, and with both registers x0 just the mnemonic is left.
      if (ps && rs2 == 0) {
        if (rs1 != 0) t.Printf("\t%s", R(rs1));
      } else {
        t.Printf("\t%s, %s", R(rs1), R(rs2));
      }
      break;
    case RV_FENCE_TSO: case RV_FENCE_I: case RV_ECALL: case RV_EBREAK: case RV_URET: case RV_SRET:
    case RV_MRET: case RV_DRET: case RV_WFI: case RV_UNIMP:
      t.Mnemonic(m);
      break;
    case RV_CSRRW: case RV_CSRRS: case RV_CSRRC: case RV_CSRRWI: case RV_CSRRSI: case RV_CSRRCI:
      t.Mnemonic(m);
      t.Printf("\t%s, ", R(rd));
      csr_();
      if (op >= RV_CSRRWI) t.Printf(", %lld", imm);
      else t.Printf(", %s", R(rs1));
      break;
    case RV_LR: case RV_SC: case RV_AMOSWAP: case RV_AMOADD: case RV_AMOXOR: case RV_AMOAND:
    case RV_AMOOR: case RV_AMOMIN: case RV_AMOMAX: case RV_AMOMINU: case RV_AMOMAXU: {
      char mn[32];
      // both bits read ".aqrl", as assemblers write it
      snprintf(mn, sizeof mn, "%s.%s%s%s", m, in->Width == 8 ? "d" : "w", in->Aq ? ".aq" : "",
               in->Rl ? (in->Aq ? "rl" : ".rl") : "");
      t.Mnemonic(mn);
      // The address in rs1 comes last, in parentheses and without an offset, because these
      // instructions encode none.
      if (op == RV_LR) t.Printf("\t%s, (%s)", R(rd), R(rs1));
      else t.Printf("\t%s, %s, (%s)", R(rd), R(rs2), R(rs1));
      break;
    }
    default:
      t.Mnemonic(m);
      // Tells register forms from immediate ones by the presence of Rs2. x0 counts as present, so
      // add x5, x6, x0 still prints three registers.
      if (rs2 >= 0) t.Printf("\t%s, %s, %s", R(rd), R(rs1), R(rs2));
      else t.Printf("\t%s, %s, %lld", R(rd), R(rs1), imm);
      break;
  }
  return (int)t.Len;
}
