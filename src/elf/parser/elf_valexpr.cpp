// elf_valexpr.cpp: DWARF expressions as value operations, kept by number,
// and the stack machine that computes them against one frame's registers
// and memory (the places of variables that take several operations, the
// values call sites pass).

#include "elf/parser/elf_model.h"
#include "elf/dwarf/dwarf.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The register an entry value's block names alone (DW_OP_regN, DW_OP_regx,
// DW_OP_regval_type); -1 for any other block.
I32 _EntryRegister(const U8* b, U64 n) {
  if (!b || !n) return -1;
  if (b[0] >= DW_OP_reg0 && b[0] <= DW_OP_reg31) return n == 1 ? b[0] - DW_OP_reg0 : -1;
  if (b[0] != DW_OP_regx && b[0] != DW_OP_regval_type) return -1;
  U64 v = 0, i = 1;
  for (int shift = 0; i < n && shift < 63; shift += 7) {
    v |= (U64)(b[i] & 0x7f) << shift;
    if (!(b[i++] & 0x80)) break;
  }
  if (v > 0xffff) return -1;
  if (b[0] == DW_OP_regval_type) {  // the type's offset follows
    while (i < n && (b[i] & 0x80)) i++;
    i++;
  }
  return i == n ? (I32)v : -1;
}

struct Interned {
  std::mutex lock;
  std::vector<ELF_VALUE_EXPR> byId;  // id - 1
  std::unordered_map<std::string, U32> byBytes;
};
Interned& _Interned() {
  static Interned* t = new Interned;  // lives as long as the process
  return *t;
}

std::string _Key(const ELF_VALUE_EXPR& ops) {
  std::string k;
  for (const ELF_VALUE_OP& o : ops) {
    k.append((const char*)&o.atom, 1);
    k.append((const char*)&o.operand1, 8);
    k.append((const char*)&o.operand2, 8);
    k.append((const char*)&o.entryReg, 4);
  }
  return k;
}

// Bytes of a number in the target's order (the low n bytes).
void _Put(U8* to, U64 v, U32 n, bool big) {
  for (U32 i = 0; i < n; i++) to[big ? n - 1 - i : i] = (U8)(v >> (8 * i));
}
U64 _Get(const U8* from, U32 n, bool big) {
  U64 v = 0;
  for (U32 i = 0; i < n; i++) v |= (U64)from[big ? n - 1 - i : i] << (8 * i);
  return v;
}

}  // namespace

void ELFAPI_ToValueOps(const DwarfLocdesc* desc, ELF_VALUE_EXPR* out) {
  out->clear();
  if (!desc) return;
  for (U16 i = 0; i < desc->opCount; i++) {
    const DwarfLoc& l = desc->ops[i];
    ELF_VALUE_OP op;
    op.atom = l.atom;
    op.operand1 = l.operand1;
    op.operand2 = l.operand2;
    if (l.atom == DW_OP_entry_value || l.atom == DW_OP_GNU_entry_value) {
      op.entryReg = _EntryRegister((const U8*)(uintptr_t)l.operand2, l.operand1);
      op.operand2 = 0;
    } else if (l.atom == DW_OP_implicit_value) {
      op.operand2 = 0;
      if (l.operand1 <= 8 && l.operand2) memcpy(&op.operand2, (const U8*)(uintptr_t)l.operand2, (size_t)l.operand1);
    } else if (l.atom == DW_OP_addr) {
      op.operand1 = ELFAPI_RelocateAddr(l.operand1, 1, 0);
    }
    out->append(op);
  }
}

U32 ELFAPI_InternValueExpr(const ELF_VALUE_EXPR& ops) {
  Interned& t = _Interned();
  const std::string key = _Key(ops);
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.byBytes.find(key);
  if (it != t.byBytes.end()) return it->second;
  t.byId.push_back(ops);
  const U32 id = (U32)t.byId.size();
  t.byBytes.emplace(key, id);
  return id;
}

bool ELFAPI_GetInternedValueExpr(U32 id, ELF_VALUE_EXPR* out) {
  Interned& t = _Interned();
  std::lock_guard<std::mutex> g(t.lock);
  if (id == 0 || id > t.byId.size()) return false;
  *out = t.byId[id - 1];
  return true;
}

I32 ELFAPI_EvalValueExpr(const ELF_VALUE_EXPR& ops, const ELF_EXPR_ENV& env, ELF_EXPR_RESULT* out) {
  if (!out) return -1;
  *out = ELF_EXPR_RESULT();
  const U32 width = env.addrSize == 0 || env.addrSize > 8 ? 8 : env.addrSize;
  const U64 mask = width >= 8 ? ~0ull : (1ull << (width * 8)) - 1;
  auto sext = [&](U64 v) { return width >= 8 ? (I64)v : (I64)((v & mask) << (64 - width * 8)) >> (64 - width * 8); };
  auto reg = [&](I32 r, U64* v) { return r >= 0 && env.reg && env.reg(env.user, r, v); };
  auto mem = [&](U64 a, U32 n, U64* v) { return n >= 1 && n <= 8 && env.readMem && env.readMem(env.user, a & mask, n, v); };

  std::vector<U64> st;
  auto pop = [&st](U64* v) {
    if (st.empty()) return false;
    *v = st.back();
    st.pop_back();
    return true;
  };
  // What the operations since the last piece name: a register, an implicit
  // value, a computed value, or (the default) the address on the stack.
  enum Place { kAddress, kRegister, kImplicit, kStack } place = kAddress;
  I32 placeReg = -1;
  U64 implicitBytes = 0;
  U32 implicitSize = 0;
  // The pieces so far, in the target's memory order.
  U8 composite[8] = {};
  U32 compositeBits = 0;
  bool pieces = false;

  // The value of the place named so far, as a number (no bigger than 8 bytes).
  auto placeValue = [&](U32 n, U64* v) -> bool {
    switch (place) {
      case kRegister: return reg(placeReg, v);
      case kImplicit: {
        if (n > implicitSize) return false;
        U8 b[8] = {};
        memcpy(b, &implicitBytes, 8);
        *v = _Get(b, n, env.bigEndian);
        return true;
      }
      case kStack: if (st.empty()) return false; *v = st.back(); return true;
      default: return !st.empty() && mem(st.back(), n, v);
    }
  };

  for (int i = 0; i < ops.size(); i++) {
    const ELF_VALUE_OP& op = ops[i];
    const U8 a = op.atom;
    const bool last = i + 1 == ops.size();
    const bool beforePiece = !last && (ops[i + 1].atom == DW_OP_piece || ops[i + 1].atom == DW_OP_bit_piece);
    U64 x = 0, y = 0;
    if (a >= DW_OP_lit0 && a <= DW_OP_lit31) {
      st.push_back(a - DW_OP_lit0);
    } else if ((a >= DW_OP_reg0 && a <= DW_OP_reg31) || a == DW_OP_regx) {
      const I32 r = a == DW_OP_regx ? (I32)op.operand1 : a - DW_OP_reg0;
      if (last || beforePiece) {
        place = kRegister;  // the register itself: its value is read where it is used
        placeReg = r;
      } else {  // a register within a computation: its value
        if (!reg(r, &x)) return -1;
        st.push_back(x);
      }
    } else if ((a >= DW_OP_breg0 && a <= DW_OP_breg31) || a == DW_OP_bregx) {
      const I32 r = a == DW_OP_bregx ? (I32)op.operand1 : a - DW_OP_breg0;
      if (!reg(r, &x)) return -1;
      st.push_back(x + (a == DW_OP_bregx ? op.operand2 : op.operand1));
    } else {
      switch (a) {
        case DW_OP_addr: case 0x08: case 0x0a: case 0x0c: case 0x0e: case 0x10:  // constNu, constu
          st.push_back(op.operand1);
          break;
        case DW_OP_const1s: st.push_back((U64)(I64)(I8)op.operand1); break;
        case DW_OP_const2s: st.push_back((U64)(I64)(I16)op.operand1); break;
        case DW_OP_const4s: st.push_back((U64)(I64)(I32)op.operand1); break;
        case 0x0f: case DW_OP_consts: st.push_back(op.operand1); break;  // const8s, consts
        case 0xa1: case 0xa2: case 0xfb: case 0xfc: st.push_back(op.operand2); break;  // addrx, constx
        case DW_OP_fbreg:
          if (!env.frameBase || !env.frameBase(env.user, &x)) return -1;
          st.push_back(x + op.operand1);
          break;
        case DW_OP_call_frame_cfa:
          if (!env.cfa || !env.cfa(env.user, &x)) return -1;
          st.push_back(x);
          break;
        case DW_OP_entry_value: case DW_OP_GNU_entry_value:
          if (op.entryReg < 0 || !env.entryValue || !env.entryValue(env.user, op.entryReg, &x)) return -1;
          st.push_back(x);
          break;
        case 0x06: case 0x94: {  // deref, deref_size
          const U32 n = a == 0x06 ? width : (U32)std::min<U64>(op.operand1, 9);
          if (!pop(&x) || !mem(x, n, &y)) return -1;
          st.push_back(n >= 8 ? y : y & ((1ull << (n * 8)) - 1));
          break;
        }
        case 0x12: if (st.empty()) return -1; st.push_back(st.back()); break;             // dup
        case 0x13: if (!pop(&x)) return -1; break;                                        // drop
        case 0x14: if (st.size() < 2) return -1; st.push_back(st[st.size() - 2]); break;  // over
        case 0x15:                                                                        // pick
          if (op.operand1 >= st.size()) return -1;
          st.push_back(st[st.size() - 1 - (size_t)op.operand1]);
          break;
        case 0x16: if (st.size() < 2) return -1; std::swap(st.back(), st[st.size() - 2]); break;  // swap
        case 0x17: {                                                                               // rot
          if (st.size() < 3) return -1;
          const size_t n = st.size();
          const U64 top = st[n - 1];
          st[n - 1] = st[n - 2];
          st[n - 2] = st[n - 3];
          st[n - 3] = top;
          break;
        }
        case 0x19: if (!pop(&x)) return -1; st.push_back(sext(x) < 0 ? 0 - x : x); break;  // abs
        case 0x1f: if (!pop(&x)) return -1; st.push_back(0 - x); break;                     // neg
        case 0x20: if (!pop(&x)) return -1; st.push_back(~x); break;                        // not
        case DW_OP_plus_uconst: if (!pop(&x)) return -1; st.push_back(x + op.operand1); break;
        case 0x1a: case 0x1b: case 0x1c: case 0x1d: case 0x1e: case 0x21: case 0x22: case 0x24: case 0x25:
        case 0x26: case 0x27: case 0x29: case 0x2a: case 0x2b: case 0x2c: case 0x2d: case 0x2e: {
          if (!pop(&y) || !pop(&x)) return -1;
          const I64 sx = sext(x), sy = sext(y);
          switch (a) {
            case 0x1a: x &= y; break;                                                        // and
            case 0x1b: if (sy == 0) return -1; x = sy == -1 ? 0 - x : (U64)(sx / sy); break;  // div
            case 0x1c: x -= y; break;                                                        // minus
            case 0x1d: if ((y & mask) == 0) return -1; x = (x & mask) % (y & mask); break;   // mod
            case 0x1e: x *= y; break;                                                        // mul
            case 0x21: x |= y; break;                                                        // or
            case 0x22: x += y; break;                                                        // plus
            case 0x24: x = (y & mask) >= 64 ? 0 : x << (y & mask); break;                    // shl
            case 0x25: x = (y & mask) >= 64 ? 0 : (x & mask) >> (y & mask); break;           // shr
            case 0x26: x = (U64)((y & mask) >= 64 ? (sx < 0 ? -1 : 0) : sx >> (y & mask)); break;  // shra
            case 0x27: x ^= y; break;                                                        // xor
            case 0x29: x = sx == sy; break;                                                  // eq
            case 0x2a: x = sx >= sy; break;                                                  // ge
            case 0x2b: x = sx > sy; break;                                                   // gt
            case 0x2c: x = sx <= sy; break;                                                  // le
            case 0x2d: x = sx < sy; break;                                                   // lt
            default: x = sx != sy; break;                                                    // ne
          }
          st.push_back(x);
          break;
        }
        case 0x96: break;  // nop
        case DW_OP_stack_value:
          if (st.empty()) return -1;
          place = kStack;
          break;
        case DW_OP_implicit_value:
          if (op.operand1 == 0 || op.operand1 > 8) return -1;
          place = kImplicit;
          implicitBytes = op.operand2;
          implicitSize = (U32)op.operand1;
          break;
        case DW_OP_piece: case DW_OP_bit_piece: {
          const U64 bits = a == DW_OP_piece ? op.operand1 * 8 : op.operand1;
          const U64 skip = a == DW_OP_piece ? 0 : op.operand2;
          // A piece of no place (nothing named since the last one) is
          // optimised out, and so is the whole value.
          const bool named = place != kAddress || !st.empty();
          if (!named || bits == 0 || op.operand1 > 64 || skip > 64 || compositeBits + bits > 64) return -1;
          const U32 n = (U32)((skip + bits + 7) / 8);
          if (n > 8) return -1;
          U64 v = 0;
          if (!placeValue(place == kRegister || place == kStack ? width : n, &v)) return -1;
          v >>= skip;  // the piece's bits from the least significant one
          if (bits < 64) v &= (1ull << bits) - 1;
          if (env.bigEndian) {
            // Whole bytes only, laid down most significant first.
            if (bits % 8 || compositeBits % 8 || (skip && place == kAddress)) return -1;
            _Put(composite + compositeBits / 8, v, (U32)(bits / 8), true);
          } else {
            for (U64 k = 0; k < bits; k++) {
              const U32 at = compositeBits + (U32)k;
              if ((v >> k) & 1) composite[at / 8] |= (U8)(1u << (at % 8));
            }
          }
          compositeBits += (U32)bits;
          pieces = true;
          st.clear();
          place = kAddress;
          placeReg = -1;
          break;
        }
        default: return -1;  // an operation this machine does not compute
      }
    }
    if (st.size() > 4096) return -1;
  }
  if (pieces) {
    if (place != kAddress || !st.empty() || compositeBits == 0) return -1;  // operations after the last piece
    const U32 n = (compositeBits + 7) / 8;
    out->kind = ELF_EXPR_VALUE;
    out->size = n;
    out->value = _Get(composite, n, env.bigEndian);
    return 0;
  }
  switch (place) {
    case kRegister:
      out->kind = ELF_EXPR_REGISTER;
      out->reg = placeReg;
      return 0;
    case kImplicit:
      out->kind = ELF_EXPR_VALUE;
      out->size = implicitSize;
      {
        U8 b[8] = {};
        memcpy(b, &implicitBytes, 8);
        out->value = _Get(b, implicitSize, env.bigEndian);
      }
      return 0;
    case kStack:
      out->kind = ELF_EXPR_VALUE;
      out->size = width;
      out->value = st.back() & mask;
      return 0;
    default:
      if (st.empty()) return -1;
      out->kind = ELF_EXPR_MEMORY;
      out->address = st.back() & mask;
      return 0;
  }
}
