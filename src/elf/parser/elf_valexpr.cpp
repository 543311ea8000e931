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

// The register whose target in memory an entry value's block reads
// (DW_OP_bregN 0 then DW_OP_deref or DW_OP_deref_size), and the bytes it
// reads; -1 for any other block.
I32 _EntryTarget(const U8* b, U64 n, U32 addrSize, U32* size) {
  if (!b || n < 3 || b[0] < DW_OP_breg0 || b[0] > DW_OP_breg31 || b[1] != 0) return -1;
  if (n == 3 && b[2] == 0x06) {  // deref
    *size = addrSize;
    return b[0] - DW_OP_breg0;
  }
  if (n == 4 && b[2] == 0x94 && b[3] >= 1 && b[3] <= 8) {  // deref_size
    *size = b[3];
    return b[0] - DW_OP_breg0;
  }
  return -1;
}

}  // namespace

I32 ELFAPI_EntryValueRegister(const U8* b, U64 n) {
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

namespace {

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
    k.append((const char*)&o.type, 4);
  }
  return k;
}

// The base type at an offset in a unit, as typed operations name it.
U32 _BaseType(DwarfCu* unit, U64 offset) {
  if (!unit || !unit->dbg || !offset || offset >= unit->length + unit->lengthSize) return ELF_VALUE_TYPE_UNKNOWN;
  U8 notFound = 0;
  DwarfDie* die = ELFAPI_LoadDie(unit->dbg, unit->offset + offset, unit->isInfo != 0, false, &notFound);
  if (!die) return ELF_VALUE_TYPE_UNKNOWN;
  U8 hasSize = 0, hasEncoding = 0;
  const I64 size = ELFAPI_GetDieAttrValue(die, DW_AT_byte_size, &hasSize);
  const I64 encoding = ELFAPI_GetDieAttrValue(die, 0x3e, &hasEncoding);  // DW_AT_encoding
  const bool base = ELFAPI_DieTag(die) == 0x24;                        // DW_TAG_base_type
  ELFAPI_ReleaseTempDie(die);
  if (!base || !hasSize || size < 1 || size > 8) return ELF_VALUE_TYPE_UNKNOWN;
  return ELF_VALUE_TYPE((U32)size, hasEncoding ? (U32)encoding : 0);
}

// The byte offset just past the last operation of a description.
U64 _EndOffset(const DwarfLocdesc* d) {
  if (!d->opCount) return 0;
  const DwarfLoc& l = d->ops[d->opCount - 1];
  // Operations a branch can end before: those of fixed length, and the
  // branch itself.
  switch (l.atom) {
    case DW_OP_skip: case DW_OP_bra: return l.offset + 3;
    case 0x08: case 0x09: case 0x94: return l.offset + 2;  // const1u, const1s, deref_size
    case 0x0a: case 0x0b: return l.offset + 3;              // const2u, const2s
    case 0x0c: case 0x0d: return l.offset + 5;              // const4u, const4s
    default:
      if (l.atom >= DW_OP_lit0 && l.atom <= DW_OP_reg31) return l.offset + 1;
      if (l.atom >= 0x12 && l.atom <= 0x2e && l.atom != 0x15 && l.atom != DW_OP_plus_uconst && l.atom != DW_OP_bra)
        return l.offset + 1;
      if (l.atom == 0x06 || l.atom == 0x96 || l.atom == DW_OP_stack_value || l.atom == DW_OP_call_frame_cfa)
        return l.offset + 1;
      return ~0ull;
  }
}

// A number from bytes in the target's order (the low n bytes).
U64 _Get(const U8* from, U32 n, bool big) {
  U64 v = 0;
  for (U32 i = 0; i < n; i++) v |= (U64)from[big ? n - 1 - i : i] << (8 * i);
  return v;
}

}  // namespace

void ELFAPI_ToValueOps(const DwarfLocdesc* desc, ELF_VALUE_EXPR* out, DwarfCu* unit) {
  out->clear();
  if (!desc) return;
  for (U16 i = 0; i < desc->opCount; i++) {
    const DwarfLoc& l = desc->ops[i];
    ELF_VALUE_OP op;
    op.atom = l.atom;
    op.operand1 = l.operand1;
    op.operand2 = l.operand2;
    switch (l.atom) {
      case DW_OP_entry_value: case DW_OP_GNU_entry_value: {
        const U8* block = (const U8*)(uintptr_t)l.operand2;
        U32 size = 0;
        op.entryReg = ELFAPI_EntryValueRegister(block, l.operand1);
        if (op.entryReg < 0) op.entryReg = _EntryTarget(block, l.operand1, unit && unit->addressSize ? unit->addressSize : 4, &size);
        op.operand2 = size;
        break;
      }
      case DW_OP_implicit_value: case DW_OP_const_type: case DW_OP_GNU_const_type:
        op.operand2 = 0;
        if (l.operand1 <= 8 && l.operand2) memcpy(&op.operand2, (const U8*)(uintptr_t)l.operand2, (size_t)l.operand1);
        if (l.atom != DW_OP_implicit_value) op.type = _BaseType(unit, l.operand3);
        break;
      case DW_OP_addr: op.operand1 = ELFAPI_RelocateAddr(l.operand1, 1, 0); break;
      case DW_OP_skip: case DW_OP_bra: {
        // The operand counts bytes from the end of the branch (3 bytes).
        const U64 to = l.offset + 3 + (U64)(I64)(I16)(U16)l.operand1;
        op.operand2 = ELF_VALUE_NO_TARGET;
        for (U16 k = 0; k < desc->opCount; k++)
          if (desc->ops[k].offset == to) op.operand2 = k;
        // Just past the last operation: the end of the expression.
        if (op.operand2 == ELF_VALUE_NO_TARGET && to == _EndOffset(desc)) op.operand2 = desc->opCount;
        break;
      }
      case DW_OP_regval_type: case DW_OP_GNU_regval_type: case DW_OP_deref_type: case DW_OP_GNU_deref_type:
        op.type = _BaseType(unit, l.operand2);
        break;
      case DW_OP_convert: case DW_OP_GNU_convert: case DW_OP_reinterpret: case DW_OP_GNU_reinterpret:
        op.type = l.operand1 ? _BaseType(unit, l.operand1) : 0;
        break;
      default: break;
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

namespace {

// A value on the stack: its bits and its base type (0: the generic type of
// an address's size). A typed integer is kept extended to 64 bits as its
// encoding says; a floating one keeps its bits.
struct StackValue {
  U64 v = 0;
  U32 type = 0;
};

U32 _TypeSize(U32 t) { return t & 0xff; }
U32 _TypeEncoding(U32 t) { return (t >> 8) & 0xff; }
bool _IsFloat(U32 t) { return t && _TypeEncoding(t) == 0x04; }                                  // DW_ATE_float
bool _IsSigned(U32 t) { return t && (_TypeEncoding(t) == 0x05 || _TypeEncoding(t) == 0x06); }  // signed, signed_char

double _AsDouble(U64 bits, U32 size) {
  if (size == 4) {
    float f;
    const U32 b = (U32)bits;
    memcpy(&f, &b, 4);
    return f;
  }
  double d;
  memcpy(&d, &bits, 8);
  return d;
}
U64 _FromDouble(double d, U32 size) {
  if (size == 4) {
    const float f = (float)d;
    U32 b;
    memcpy(&b, &f, 4);
    return b;
  }
  U64 b;
  memcpy(&b, &d, 8);
  return b;
}

// Bits as a typed value holds them: cut to the type's size, extended by
// its sign.
U64 _Fit(U64 v, U32 type, U64 genericMask) {
  if (!type) return v & genericMask;
  const U32 n = _TypeSize(type);
  if (n >= 8) return v;
  const U32 shift = 64 - n * 8;
  return _IsSigned(type) ? (U64)((I64)(v << shift) >> shift) : v & ((1ull << (n * 8)) - 1);
}

}  // namespace

I32 ELFAPI_EvalValueExpr(const ELF_VALUE_EXPR& ops, const ELF_EXPR_ENV& env, ELF_EXPR_RESULT* out) {
  if (!out) return -1;
  *out = ELF_EXPR_RESULT();
  auto fail = [out](const char* why) {
    *out = ELF_EXPR_RESULT();
    out->error = why;
    return -1;
  };
  const U32 width = env.addrSize == 0 || env.addrSize > 8 ? 8 : env.addrSize;
  const U64 mask = width >= 8 ? ~0ull : (1ull << (width * 8)) - 1;
  // A value as a signed number of its type's width.
  auto sext = [&](const StackValue& s) -> I64 {
    const U32 n = s.type ? _TypeSize(s.type) : width;
    return n >= 8 ? (I64)s.v : (I64)((s.v) << (64 - n * 8)) >> (64 - n * 8);
  };
  auto umask = [&](const StackValue& s) -> U64 {
    const U32 n = s.type ? _TypeSize(s.type) : width;
    return n >= 8 ? ~0ull : (1ull << (n * 8)) - 1;
  };
  auto reg = [&](I32 r, U64* v) { return r >= 0 && env.reg && env.reg(env.user, r, v); };
  auto mem = [&](U64 a, U32 n, U64* v) { return n >= 1 && n <= 8 && env.readMem && env.readMem(env.user, a & mask, n, v); };

  std::vector<StackValue> st;
  auto push = [&st](U64 v, U32 type = 0) { st.push_back(StackValue{v, type}); };
  auto pop = [&st](StackValue* v) {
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
  // The pieces so far, in the target's memory order; bits are counted from
  // the least significant bit of the first byte, or on a big-endian target
  // from its most significant one.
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
      case kStack: if (st.empty()) return false; *v = st.back().v; return true;
      default: return !st.empty() && mem(st.back().v, n, v);
    }
  };

  const int count = (int)ops.size();
  // Branches may go back: a bound on the operations done ends a loop.
  const U64 kMaxSteps = 100000;
  U64 steps = 0;
  for (int i = 0; i < count; i++) {
    if (++steps > kMaxSteps) return fail("the expression runs without end");
    const ELF_VALUE_OP& op = ops[i];
    const U8 a = op.atom;
    const bool last = i + 1 == count;
    const bool beforePiece = !last && (ops[i + 1].atom == DW_OP_piece || ops[i + 1].atom == DW_OP_bit_piece);
    U64 x = 0;
    StackValue sx, sy;
    if (a >= DW_OP_lit0 && a <= DW_OP_lit31) {
      push(a - DW_OP_lit0);
    } else if ((a >= DW_OP_reg0 && a <= DW_OP_reg31) || a == DW_OP_regx) {
      const I32 r = a == DW_OP_regx ? (I32)op.operand1 : a - DW_OP_reg0;
      if (last || beforePiece) {
        place = kRegister;  // the register itself: its value is read where it is used
        placeReg = r;
      } else {  // a register within a computation: its value
        if (!reg(r, &x)) return fail("a register of the expression cannot be read");
        push(x);
      }
    } else if ((a >= DW_OP_breg0 && a <= DW_OP_breg31) || a == DW_OP_bregx) {
      const I32 r = a == DW_OP_bregx ? (I32)op.operand1 : a - DW_OP_breg0;
      if (!reg(r, &x)) return fail("a register of the expression cannot be read");
      push(x + (a == DW_OP_bregx ? op.operand2 : op.operand1));
    } else {
      switch (a) {
        case DW_OP_addr: case 0x08: case 0x0a: case 0x0c: case 0x0e: case 0x10:  // constNu, constu
          push(op.operand1);
          break;
        case DW_OP_const1s: push((U64)(I64)(I8)op.operand1); break;
        case DW_OP_const2s: push((U64)(I64)(I16)op.operand1); break;
        case DW_OP_const4s: push((U64)(I64)(I32)op.operand1); break;
        case 0x0f: case DW_OP_consts: push(op.operand1); break;  // const8s, consts
        case 0xa1: case 0xa2: case 0xfb: case 0xfc: push(op.operand2); break;  // addrx, constx
        case DW_OP_fbreg:
          if (!env.frameBase || !env.frameBase(env.user, &x)) return fail("the frame base is not known");
          push(x + op.operand1);
          break;
        case DW_OP_call_frame_cfa:
          if (!env.cfa || !env.cfa(env.user, &x)) return fail("the canonical frame address is not known");
          push(x);
          break;
        case DW_OP_entry_value: case DW_OP_GNU_entry_value:
          if (op.entryReg < 0 ||
              (op.operand2 ? !env.entryDataValue || !env.entryDataValue(env.user, op.entryReg, (U32)op.operand2, &x)
                           : !env.entryValue || !env.entryValue(env.user, op.entryReg, &x)))
            return fail("the value on entry is not known");
          push(op.operand2 && op.operand2 < 8 ? x & ((1ull << (op.operand2 * 8)) - 1) : x);
          break;
        case 0x06: case 0x94: {  // deref, deref_size
          const U32 n = a == 0x06 ? width : (U32)std::min<U64>(op.operand1, 9);
          if (!pop(&sx)) return fail("too few values on the stack");
          if (!mem(sx.v, n, &x)) return fail("memory of the expression cannot be read");
          push(n >= 8 ? x : x & ((1ull << (n * 8)) - 1));
          break;
        }
        case DW_OP_const_type: case DW_OP_GNU_const_type: {
          const U32 n = (U32)op.operand1;
          if (op.type == ELF_VALUE_TYPE_UNKNOWN || !op.type || n != _TypeSize(op.type))
            return fail("a typed constant of no known base type");
          U8 b[8] = {};
          memcpy(b, &op.operand2, 8);
          push(_Fit(_Get(b, n, env.bigEndian), op.type, mask), op.type);
          break;
        }
        case DW_OP_regval_type: case DW_OP_GNU_regval_type:
          if (op.type == ELF_VALUE_TYPE_UNKNOWN || !op.type) return fail("a register value of no known base type");
          if (!reg((I32)op.operand1, &x)) return fail("a register of the expression cannot be read");
          push(_Fit(x, op.type, mask), op.type);
          break;
        case DW_OP_deref_type: case DW_OP_GNU_deref_type: {
          const U32 n = (U32)op.operand1;
          if (op.type == ELF_VALUE_TYPE_UNKNOWN || !op.type || n < 1 || n > 8) return fail("a typed read of no known base type");
          if (!pop(&sx)) return fail("too few values on the stack");
          if (!mem(sx.v, n, &x)) return fail("memory of the expression cannot be read");
          push(_Fit(x, op.type, mask), op.type);
          break;
        }
        case DW_OP_convert: case DW_OP_GNU_convert: case DW_OP_reinterpret: case DW_OP_GNU_reinterpret: {
          if (op.type == ELF_VALUE_TYPE_UNKNOWN) return fail("a conversion to no known base type");
          if (!pop(&sx)) return fail("too few values on the stack");
          const U32 to = op.type;
          const bool reinterpret = a == DW_OP_reinterpret || a == DW_OP_GNU_reinterpret;
          if (reinterpret || _IsFloat(sx.type) == _IsFloat(to)) {
            if (_IsFloat(sx.type) && !reinterpret) {  // between floating sizes
              push(_FromDouble(_AsDouble(sx.v, _TypeSize(sx.type)), _TypeSize(to)), to);
            } else {
              push(_Fit(reinterpret || !_IsSigned(sx.type) ? sx.v & umask(sx) : sx.v, to, mask), to);
            }
          } else if (_IsFloat(to)) {  // integer to floating
            const double d = _IsSigned(sx.type) ? (double)sext(sx) : (double)(sx.v & umask(sx));
            push(_FromDouble(d, _TypeSize(to)), to);
          } else {  // floating to integer
            const double d = _AsDouble(sx.v, _TypeSize(sx.type));
            push(_Fit(_IsSigned(to) || !to ? (U64)(I64)d : (U64)d, to, mask), to);
          }
          break;
        }
        case DW_OP_skip: case DW_OP_bra: {
          if (a == DW_OP_bra) {
            if (!pop(&sx)) return fail("too few values on the stack");
            if ((sx.v & umask(sx)) == 0) break;
          }
          if (op.operand2 == ELF_VALUE_NO_TARGET || op.operand2 > (U64)count)
            return fail("a branch to no operation of the expression");
          i = (int)op.operand2 - 1;  // the loop steps on to it
          break;
        }
        case 0x12: if (st.empty()) return fail("too few values on the stack"); st.push_back(st.back()); break;  // dup
        case 0x13: if (!pop(&sx)) return fail("too few values on the stack"); break;                           // drop
        case 0x14:                                                                                              // over
          if (st.size() < 2) return fail("too few values on the stack");
          st.push_back(st[st.size() - 2]);
          break;
        case 0x15:  // pick
          if (op.operand1 >= st.size()) return fail("too few values on the stack");
          st.push_back(st[st.size() - 1 - (size_t)op.operand1]);
          break;
        case 0x16:  // swap
          if (st.size() < 2) return fail("too few values on the stack");
          std::swap(st.back(), st[st.size() - 2]);
          break;
        case 0x17: {  // rot
          if (st.size() < 3) return fail("too few values on the stack");
          const size_t n = st.size();
          const StackValue top = st[n - 1];
          st[n - 1] = st[n - 2];
          st[n - 2] = st[n - 3];
          st[n - 3] = top;
          break;
        }
        case 0x19: case 0x1f: case 0x20: case DW_OP_plus_uconst: {  // abs, neg, not, plus_uconst
          if (!pop(&sx)) return fail("too few values on the stack");
          if (_IsFloat(sx.type)) {
            const double d = _AsDouble(sx.v, _TypeSize(sx.type));
            if (a == 0x19) push(_FromDouble(d < 0 ? -d : d, _TypeSize(sx.type)), sx.type);
            else if (a == 0x1f) push(_FromDouble(-d, _TypeSize(sx.type)), sx.type);
            else return fail("a bit operation on a floating value");
            break;
          }
          if (a == 0x19) x = sext(sx) < 0 ? 0 - sx.v : sx.v;
          else if (a == 0x1f) x = 0 - sx.v;
          else if (a == 0x20) x = ~sx.v;
          else x = sx.v + op.operand1;
          push(sx.type ? _Fit(x, sx.type, mask) : x, sx.type);
          break;
        }
        case 0x1a: case 0x1b: case 0x1c: case 0x1d: case 0x1e: case 0x21: case 0x22: case 0x24: case 0x25:
        case 0x26: case 0x27: case 0x29: case 0x2a: case 0x2b: case 0x2c: case 0x2d: case 0x2e: {
          if (!pop(&sy) || !pop(&sx)) return fail("too few values on the stack");
          const bool compare = a >= 0x29 && a <= 0x2e;
          if (_IsFloat(sx.type) || _IsFloat(sy.type)) {
            // Floating values compute as their type does: arithmetic and
            // comparisons only.
            const double dx = _IsFloat(sx.type) ? _AsDouble(sx.v, _TypeSize(sx.type)) : (double)sext(sx);
            const double dy = _IsFloat(sy.type) ? _AsDouble(sy.v, _TypeSize(sy.type)) : (double)sext(sy);
            double d = 0;
            switch (a) {
              case 0x1b: if (dy == 0) return fail("a division by zero"); d = dx / dy; break;
              case 0x1c: d = dx - dy; break;
              case 0x1e: d = dx * dy; break;
              case 0x22: d = dx + dy; break;
              case 0x29: push(dx == dy); continue;
              case 0x2a: push(dx >= dy); continue;
              case 0x2b: push(dx > dy); continue;
              case 0x2c: push(dx <= dy); continue;
              case 0x2d: push(dx < dy); continue;
              case 0x2e: push(dx != dy); continue;
              default: return fail("a bit operation on a floating value");
            }
            const U32 t = _IsFloat(sx.type) ? sx.type : sy.type;
            push(_FromDouble(d, _TypeSize(t)), t);
            break;
          }
          const I64 ix = sext(sx), iy = sext(sy);
          const U64 ux = sx.v & umask(sx), uy = sy.v & umask(sy);
          // Typed unsigned values compare and divide unsigned; the generic
          // type and signed types signed.
          const bool unsignedType = sx.type && !_IsSigned(sx.type);
          switch (a) {
            case 0x1a: x = sx.v & sy.v; break;                                                   // and
            case 0x1b:                                                                           // div
              if (uy == 0) return fail("a division by zero");
              x = unsignedType ? ux / uy : iy == -1 ? 0 - sx.v : (U64)(ix / iy);
              break;
            case 0x1c: x = sx.v - sy.v; break;                                                   // minus
            case 0x1d: if (uy == 0) return fail("a division by zero"); x = ux % uy; break;       // mod
            case 0x1e: x = sx.v * sy.v; break;                                                   // mul
            case 0x21: x = sx.v | sy.v; break;                                                   // or
            case 0x22: x = sx.v + sy.v; break;                                                   // plus
            case 0x24: x = uy >= 64 ? 0 : sx.v << uy; break;                                     // shl
            case 0x25: x = uy >= 64 ? 0 : ux >> uy; break;                                       // shr
            case 0x26: x = (U64)(uy >= 64 ? (ix < 0 ? -1 : 0) : ix >> uy); break;                // shra
            case 0x27: x = sx.v ^ sy.v; break;                                                   // xor
            case 0x29: x = unsignedType ? ux == uy : ix == iy; break;                            // eq
            case 0x2a: x = unsignedType ? ux >= uy : ix >= iy; break;                            // ge
            case 0x2b: x = unsignedType ? ux > uy : ix > iy; break;                              // gt
            case 0x2c: x = unsignedType ? ux <= uy : ix <= iy; break;                            // le
            case 0x2d: x = unsignedType ? ux < uy : ix < iy; break;                              // lt
            default: x = unsignedType ? ux != uy : ix != iy; break;                              // ne
          }
          if (compare) push(x);
          else push(sx.type ? _Fit(x, sx.type, mask) : x, sx.type);
          break;
        }
        case 0x96: break;  // nop
        case DW_OP_stack_value:
          if (st.empty()) return fail("too few values on the stack");
          place = kStack;
          break;
        case DW_OP_implicit_value:
          if (op.operand1 == 0 || op.operand1 > 8) return fail("an implicit value over 8 bytes");
          place = kImplicit;
          implicitBytes = op.operand2;
          implicitSize = (U32)op.operand1;
          break;
        case DW_OP_implicit_pointer: case DW_OP_GNU_implicit_pointer:
          // A pointer the program does not keep: the whole place, or a
          // piece of one that is optimised out.
          if (!last) return fail("a piece of the value is a pointer the program does not keep");
          out->kind = ELF_EXPR_IMPLICIT_POINTER;
          out->address = op.operand1;
          out->offset = (I64)op.operand2;
          return 0;
        case DW_OP_piece: case DW_OP_bit_piece: {
          const U64 bits = a == DW_OP_piece ? op.operand1 * 8 : op.operand1;
          const U64 skip = a == DW_OP_piece ? 0 : op.operand2;
          // A piece of no place (nothing named since the last one) is
          // optimised out, and so is the whole value.
          const bool named = place != kAddress || !st.empty();
          if (!named) return fail("a piece of the value is optimised out");
          if (bits == 0 || op.operand1 > 64 || skip > 64 || compositeBits + bits > 64)
            return fail("a value of pieces over 8 bytes");
          const U32 n = (U32)((skip + bits + 7) / 8);
          if (n > 8) return fail("a value of pieces over 8 bytes");
          // A register or a computed value: its bits counted from the least
          // significant one. Memory and an implicit value: from the start of
          // their bytes, the most significant bit on a big-endian target.
          const bool whole = place == kRegister || place == kStack;
          U64 v = 0;
          if (!placeValue(whole ? width : n, &v)) return fail("a piece of the value cannot be read");
          if (env.bigEndian && !whole) v >>= n * 8 - skip - bits;
          else v >>= skip;
          if (bits < 64) v &= (1ull << bits) - 1;
          for (U64 k = 0; k < bits; k++) {
            const U32 at = compositeBits + (U32)k;
            // Big-endian: the piece's most significant bit comes first.
            const bool set = env.bigEndian ? (v >> (bits - 1 - k)) & 1 : (v >> k) & 1;
            if (set) composite[at / 8] |= (U8)(env.bigEndian ? 0x80u >> (at % 8) : 1u << (at % 8));
          }
          compositeBits += (U32)bits;
          pieces = true;
          st.clear();
          place = kAddress;
          placeReg = -1;
          break;
        }
        default: return fail("an operation this debugger does not compute");
      }
    }
    if (st.size() > 4096) return fail("the expression's stack grows without end");
  }
  if (pieces) {
    if (place != kAddress || !st.empty()) return fail("operations after the last piece");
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
    case kStack: {
      const StackValue& top = st.back();
      out->kind = ELF_EXPR_VALUE;
      out->size = top.type ? _TypeSize(top.type) : width;
      out->value = top.v & umask(top);
      return 0;
    }
    default:
      if (st.empty()) return fail("the expression names no place");
      out->kind = ELF_EXPR_MEMORY;
      out->address = st.back().v & mask;
      return 0;
  }
}

namespace {

// One piece of a composite: its operations [from, to) and the bits it
// holds, taken from bit `skip` of its place.
struct CompositePiece {
  int from, to;
  U64 bits, skip;
};

// The pieces of a composite, in order; false for an expression that is no
// composite: one with no piece, operations after its last piece, or a
// branch (its operations cannot be cut apart).
bool _CompositePieces(const ELF_VALUE_EXPR& ops, std::vector<CompositePiece>* out) {
  out->clear();
  int from = 0;
  for (int i = 0; i < (int)ops.size(); i++) {
    const U8 a = ops[i].atom;
    if (a == DW_OP_skip || a == DW_OP_bra) return false;
    if (a != DW_OP_piece && a != DW_OP_bit_piece) continue;
    const U64 bits = a == DW_OP_piece ? ops[i].operand1 * 8 : ops[i].operand1;
    const U64 skip = a == DW_OP_piece ? 0 : ops[i].operand2;
    // Bounds far beyond any object keep the sums below from wrapping.
    if (bits == 0 || ops[i].operand1 > (1ull << 32) || skip > (1ull << 32)) return false;
    out->push_back(CompositePiece{from, i, bits, skip});
    from = i + 1;
  }
  return !out->empty() && from == (int)ops.size();
}

enum PieceKind { kPieceNone, kPieceRegister, kPieceMemory, kPieceImplicitPointer, kPieceValue };

// What a piece's operations name: nothing (the piece is optimised out), a
// register alone, a place in memory (the address they compute), the
// object of an implicit pointer, or a value.
PieceKind _PieceKind(const ELF_VALUE_EXPR& ops, const CompositePiece& p) {
  if (p.from == p.to) return kPieceNone;
  const U8 a = ops[p.to - 1].atom;
  if ((a >= DW_OP_reg0 && a <= DW_OP_reg31) || a == DW_OP_regx) return p.to - p.from == 1 ? kPieceRegister : kPieceValue;
  if (a == DW_OP_implicit_pointer || a == DW_OP_GNU_implicit_pointer) return kPieceImplicitPointer;
  if (a == DW_OP_stack_value || a == DW_OP_implicit_value) return kPieceValue;
  return kPieceMemory;
}

ELF_VALUE_OP _Op(U8 atom, U64 operand1 = 0, U64 operand2 = 0) {
  ELF_VALUE_OP op;
  op.atom = atom;
  op.operand1 = operand1;
  op.operand2 = operand2;
  return op;
}

// A piece's operations; memory from `bytes` further on.
void _AppendPlace(const ELF_VALUE_EXPR& ops, const CompositePiece& p, U64 bytes, ELF_VALUE_EXPR* out) {
  for (int i = p.from; i < p.to; i++) out->append(ops[i]);
  if (bytes) out->append(_Op(DW_OP_plus_uconst, bytes));
}

// A piece of `bits` bits from bit `skip` of the place just named.
void _AppendPiece(U64 bits, U64 skip, ELF_VALUE_EXPR* out) {
  if (skip == 0 && bits % 8 == 0) out->append(_Op(DW_OP_piece, bits / 8));
  else out->append(_Op(DW_OP_bit_piece, bits, skip));
}

}  // namespace

U64 ELFAPI_CompositeSize(const ELF_VALUE_EXPR& ops) {
  std::vector<CompositePiece> pieces;
  if (!_CompositePieces(ops, &pieces)) return 0;
  U64 bits = 0;
  for (const CompositePiece& p : pieces) bits += p.bits;
  return (bits + 7) / 8;
}

bool ELFAPI_IsCompositeKeptNowhere(const ELF_VALUE_EXPR& ops) {
  std::vector<CompositePiece> pieces;
  if (!_CompositePieces(ops, &pieces)) return false;
  for (const CompositePiece& p : pieces)
    if (_PieceKind(ops, p) != kPieceNone) return false;
  return true;
}

I32 ELFAPI_SliceComposite(const ELF_VALUE_EXPR& ops, U64 offset, U64 size, ELF_VALUE_EXPR* out) {
  out->clear();
  std::vector<CompositePiece> pieces;
  if (!size || size > (1ull << 32) || offset > (1ull << 32) || !_CompositePieces(ops, &pieces)) return -1;
  const U64 lo = offset * 8, hi = lo + size * 8;
  // The part lies wholly in one piece: that piece's place where it can be
  // named alone, so that a member kept in a register or in memory stays
  // one that can be written.
  U64 at = 0;
  for (const CompositePiece& p : pieces) {
    if (lo >= at && hi <= at + p.bits) {
      const U64 in = lo - at;
      const PieceKind kind = _PieceKind(ops, p);
      const bool whole = in == 0 && hi - lo == p.bits;
      if (kind == kPieceMemory && (p.skip + in) % 8 == 0) {
        _AppendPlace(ops, p, (p.skip + in) / 8, out);
        return 0;
      }
      if ((kind == kPieceRegister && in == 0 && p.skip == 0) || (kind == kPieceImplicitPointer && whole)) {
        _AppendPlace(ops, p, 0, out);
        return 0;
      }
    }
    at += p.bits;
  }
  // Else a composite of the parts of the pieces it overlaps; bits beyond
  // the last piece are optimised out, as a piece of no place.
  at = 0;
  U64 covered = lo;
  for (const CompositePiece& p : pieces) {
    const U64 from = std::max(lo, at), to = std::min(hi, at + p.bits);
    if (from < to) {
      const U64 in = from - at, bits = to - from;
      if (_PieceKind(ops, p) == kPieceMemory) {
        // Whole bytes of memory go into the address: a read stays within
        // the part.
        _AppendPlace(ops, p, (p.skip + in) / 8, out);
        _AppendPiece(bits, (p.skip + in) % 8, out);
      } else {
        _AppendPlace(ops, p, 0, out);
        _AppendPiece(bits, p.skip + in, out);
      }
      covered = to;
    }
    at += p.bits;
  }
  if (covered < hi) _AppendPiece(hi - covered, 0, out);
  return 0;
}
