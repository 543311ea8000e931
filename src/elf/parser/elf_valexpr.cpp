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
  if (n == 3 && b[2] == DW_OP_deref) {
    *size = addrSize;
    return b[0] - DW_OP_breg0;
  }
  if (n == 4 && b[2] == DW_OP_deref_size && b[3] >= 1 && b[3] <= 8) {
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
  const I64 encoding = ELFAPI_GetDieAttrValue(die, DW_AT_encoding, &hasEncoding);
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
    case DW_OP_const1u: case DW_OP_const1s: case DW_OP_deref_size: return l.offset + 2;
    case DW_OP_const2u: case DW_OP_const2s: return l.offset + 3;
    case DW_OP_const4u: case DW_OP_const4s: return l.offset + 5;
    default:
      if (l.atom >= DW_OP_lit0 && l.atom <= DW_OP_reg31) return l.offset + 1;
      if (l.atom >= DW_OP_dup && l.atom <= DW_OP_ne && l.atom != DW_OP_pick && l.atom != DW_OP_plus_uconst && l.atom != DW_OP_bra)
        return l.offset + 1;
      if (l.atom == DW_OP_deref || l.atom == DW_OP_nop || l.atom == DW_OP_stack_value || l.atom == DW_OP_call_frame_cfa)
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

namespace {

// The operation families of the machine, each computed by a method of its own.
enum _Family {
  kFamConstant, kFamRegister, kFamBaseReg, kFamFrame, kFamDeref, kFamTyped, kFamBranch, kFamStack,
  kFamUnary, kFamBinary, kFamNop, kFamLocation, kFamPiece, kFamUnknown
};

_Family _FamilyOf(U8 a) {
  if (a >= DW_OP_lit0 && a <= DW_OP_lit31) return kFamConstant;
  if ((a >= DW_OP_reg0 && a <= DW_OP_reg31) || a == DW_OP_regx) return kFamRegister;
  if ((a >= DW_OP_breg0 && a <= DW_OP_breg31) || a == DW_OP_bregx) return kFamBaseReg;
  switch (a) {
    case DW_OP_addr: case DW_OP_const1u: case DW_OP_const2u: case DW_OP_const4u: case DW_OP_const8u:
    case DW_OP_constu: case DW_OP_const1s: case DW_OP_const2s: case DW_OP_const4s: case DW_OP_const8s:
    case DW_OP_consts: case DW_OP_addrx: case DW_OP_constx: case DW_OP_GNU_addr_index: case DW_OP_GNU_const_index:
      return kFamConstant;
    case DW_OP_fbreg: case DW_OP_call_frame_cfa: case DW_OP_entry_value: case DW_OP_GNU_entry_value:
      return kFamFrame;
    case DW_OP_deref: case DW_OP_deref_size: return kFamDeref;
    case DW_OP_const_type: case DW_OP_GNU_const_type: case DW_OP_regval_type: case DW_OP_GNU_regval_type:
    case DW_OP_deref_type: case DW_OP_GNU_deref_type: case DW_OP_convert: case DW_OP_GNU_convert:
    case DW_OP_reinterpret: case DW_OP_GNU_reinterpret:
      return kFamTyped;
    case DW_OP_skip: case DW_OP_bra: return kFamBranch;
    case DW_OP_dup: case DW_OP_drop: case DW_OP_over: case DW_OP_pick: case DW_OP_swap: case DW_OP_rot:
      return kFamStack;
    case DW_OP_abs: case DW_OP_neg: case DW_OP_not: case DW_OP_plus_uconst: return kFamUnary;
    case DW_OP_and: case DW_OP_div: case DW_OP_minus: case DW_OP_mod: case DW_OP_mul: case DW_OP_or:
    case DW_OP_plus: case DW_OP_shl: case DW_OP_shr: case DW_OP_shra: case DW_OP_xor: case DW_OP_eq:
    case DW_OP_ge: case DW_OP_gt: case DW_OP_le: case DW_OP_lt: case DW_OP_ne:
      return kFamBinary;
    case DW_OP_nop: return kFamNop;
    case DW_OP_stack_value: case DW_OP_implicit_value: case DW_OP_implicit_pointer: case DW_OP_GNU_implicit_pointer:
      return kFamLocation;
    case DW_OP_piece: case DW_OP_bit_piece: return kFamPiece;
    default: return kFamUnknown;
  }
}

const char* const kTooFew = "too few values on the stack";
const char* const kRegUnreadable = "a register of the expression cannot be read";
const char* const kMemUnreadable = "memory of the expression cannot be read";

// The stack machine of one expression against one frame. Each family's
// method returns null when its operation is done, or why the expression
// fails; Run dispatches one line per family and Finish says what the
// operations named.
class _ValueMachine {
 public:
  _ValueMachine(const ELF_VALUE_EXPR& ops, const ELF_EXPR_ENV& env, ELF_EXPR_RESULT* out)
      : ops_(ops), env_(env), out_(out), count_((int)ops.size()),
        width_(env.addrSize == 0 || env.addrSize > 8 ? 8 : env.addrSize),
        mask_(width_ >= 8 ? ~0ull : (1ull << (width_ * 8)) - 1) {}

  I32 Run() {
    *out_ = ELF_EXPR_RESULT();
    // Branches may go back: a bound on the operations done ends a loop.
    const U64 kMaxSteps = 100000;
    U64 steps = 0;
    for (i_ = 0; i_ < count_; i_++) {
      if (++steps > kMaxSteps) return Fail("the expression runs without end");
      const ELF_VALUE_OP& op = ops_[i_];
      bool done = false;
      const char* why = nullptr;
      switch (_FamilyOf(op.atom)) {
        case kFamConstant: why = Constant(op); break;
        case kFamRegister: why = Register(op); break;
        case kFamBaseReg:  why = BaseRegister(op); break;
        case kFamFrame:    why = FrameValue(op); break;
        case kFamDeref:    why = Deref(op); break;
        case kFamTyped:    why = Typed(op); break;
        case kFamBranch:   why = Branch(op); break;
        case kFamStack:    why = StackOp(op); break;
        case kFamUnary:    why = Unary(op); break;
        case kFamBinary:   why = Binary(op.atom); break;
        case kFamNop:      break;
        case kFamLocation: why = Location(op, &done); break;
        case kFamPiece:    why = Piece(op); break;
        case kFamUnknown:  why = "an operation this debugger does not compute"; break;
      }
      if (why) return Fail(why);
      if (done) return 0;
      if (st_.size() > 4096) return Fail("the expression's stack grows without end");
    }
    return Finish();
  }

 private:
  // A value on the stack: its bits and its base type (0: the generic type
  // of an address's size). A typed integer is kept extended to 64 bits as
  // its encoding says; a floating one keeps its bits.
  struct StackValue {
    U64 v = 0;
    U32 type = 0;
  };
  // What the operations since the last piece name: a register, an implicit
  // value, a computed value, or (the default) the address on the stack.
  enum Place { kAddress, kRegister, kImplicit, kStack };

  I32 Fail(const char* why) {
    *out_ = ELF_EXPR_RESULT();
    out_->error = why;
    return -1;
  }

  // A value as a signed number of its type's width, and the mask of its width.
  I64 Signed(const StackValue& s) const {
    const U32 n = s.type ? _TypeSize(s.type) : width_;
    return n >= 8 ? (I64)s.v : (I64)((s.v) << (64 - n * 8)) >> (64 - n * 8);
  }
  U64 WidthMask(const StackValue& s) const {
    const U32 n = s.type ? _TypeSize(s.type) : width_;
    return n >= 8 ? ~0ull : (1ull << (n * 8)) - 1;
  }
  bool Reg(I32 r, U64* v) const { return r >= 0 && env_.reg && env_.reg(env_.user, r, v); }
  bool Mem(U64 a, U32 n, U64* v) const {
    return n >= 1 && n <= 8 && env_.readMem && env_.readMem(env_.user, a & mask_, n, v);
  }
  void Push(U64 v, U32 type = 0) { st_.push_back(StackValue{v, type}); }
  bool Pop(StackValue* v) {
    if (st_.empty()) return false;
    *v = st_.back();
    st_.pop_back();
    return true;
  }
  bool IsLast() const { return i_ + 1 == count_; }
  bool BeforePiece() const {
    return !IsLast() && (ops_[i_ + 1].atom == DW_OP_piece || ops_[i_ + 1].atom == DW_OP_bit_piece);
  }

  // The value of the place named so far, as a number (no bigger than 8 bytes).
  bool PlaceValue(U32 n, U64* v) const {
    switch (place_) {
      case kRegister: return Reg(placeReg_, v);
      case kImplicit: {
        if (n > implicitSize_) return false;
        U8 b[8] = {};
        memcpy(b, &implicitBytes_, 8);
        *v = _Get(b, n, env_.bigEndian);
        return true;
      }
      case kStack: if (st_.empty()) return false; *v = st_.back().v; return true;
      default: return !st_.empty() && Mem(st_.back().v, n, v);
    }
  }

  // Literals, constants, addresses and indexed ones.
  const char* Constant(const ELF_VALUE_OP& op) {
    const U8 a = op.atom;
    if (a >= DW_OP_lit0 && a <= DW_OP_lit31) Push(a - DW_OP_lit0);
    else if (a == DW_OP_const1s) Push((U64)(I64)(I8)op.operand1);
    else if (a == DW_OP_const2s) Push((U64)(I64)(I16)op.operand1);
    else if (a == DW_OP_const4s) Push((U64)(I64)(I32)op.operand1);
    else if (a == DW_OP_addrx || a == DW_OP_constx || a == DW_OP_GNU_addr_index || a == DW_OP_GNU_const_index)
      Push(op.operand2);
    else Push(op.operand1);   // addr, constNu, const8s, constu, consts
    return nullptr;
  }

  // A register last or before a piece is the place itself (its value is
  // read where it is used); within a computation, its value.
  const char* Register(const ELF_VALUE_OP& op) {
    const I32 r = op.atom == DW_OP_regx ? (I32)op.operand1 : op.atom - DW_OP_reg0;
    if (IsLast() || BeforePiece()) {
      place_ = kRegister;
      placeReg_ = r;
      return nullptr;
    }
    U64 x = 0;
    if (!Reg(r, &x)) return kRegUnreadable;
    Push(x);
    return nullptr;
  }

  const char* BaseRegister(const ELF_VALUE_OP& op) {
    const bool x = op.atom == DW_OP_bregx;
    const I32 r = x ? (I32)op.operand1 : op.atom - DW_OP_breg0;
    U64 v = 0;
    if (!Reg(r, &v)) return kRegUnreadable;
    Push(v + (x ? op.operand2 : op.operand1));
    return nullptr;
  }

  // The frame base, the canonical frame address and values on entry.
  const char* FrameValue(const ELF_VALUE_OP& op) {
    U64 x = 0;
    switch (op.atom) {
      case DW_OP_fbreg:
        if (!env_.frameBase || !env_.frameBase(env_.user, &x)) return "the frame base is not known";
        Push(x + op.operand1);
        return nullptr;
      case DW_OP_call_frame_cfa:
        if (!env_.cfa || !env_.cfa(env_.user, &x)) return "the canonical frame address is not known";
        Push(x);
        return nullptr;
      default:   // entry_value
        if (op.entryReg < 0 ||
            (op.operand2 ? !env_.entryDataValue || !env_.entryDataValue(env_.user, op.entryReg, (U32)op.operand2, &x)
                         : !env_.entryValue || !env_.entryValue(env_.user, op.entryReg, &x)))
          return "the value on entry is not known";
        Push(op.operand2 && op.operand2 < 8 ? x & ((1ull << (op.operand2 * 8)) - 1) : x);
        return nullptr;
    }
  }

  const char* Deref(const ELF_VALUE_OP& op) {
    const U32 n = op.atom == DW_OP_deref ? width_ : (U32)std::min<U64>(op.operand1, 9);
    StackValue sx;
    U64 x = 0;
    if (!Pop(&sx)) return kTooFew;
    if (!Mem(sx.v, n, &x)) return kMemUnreadable;
    Push(n >= 8 ? x : x & ((1ull << (n * 8)) - 1));
    return nullptr;
  }

  // Typed constants, register values and reads, conversions and
  // reinterpretations.
  const char* Typed(const ELF_VALUE_OP& op) {
    StackValue sx;
    U64 x = 0;
    switch (op.atom) {
      case DW_OP_const_type: case DW_OP_GNU_const_type: {
        const U32 n = (U32)op.operand1;
        if (op.type == ELF_VALUE_TYPE_UNKNOWN || !op.type || n != _TypeSize(op.type))
          return "a typed constant of no known base type";
        U8 b[8] = {};
        memcpy(b, &op.operand2, 8);
        Push(_Fit(_Get(b, n, env_.bigEndian), op.type, mask_), op.type);
        return nullptr;
      }
      case DW_OP_regval_type: case DW_OP_GNU_regval_type:
        if (op.type == ELF_VALUE_TYPE_UNKNOWN || !op.type) return "a register value of no known base type";
        if (!Reg((I32)op.operand1, &x)) return kRegUnreadable;
        Push(_Fit(x, op.type, mask_), op.type);
        return nullptr;
      case DW_OP_deref_type: case DW_OP_GNU_deref_type: {
        const U32 n = (U32)op.operand1;
        if (op.type == ELF_VALUE_TYPE_UNKNOWN || !op.type || n < 1 || n > 8) return "a typed read of no known base type";
        if (!Pop(&sx)) return kTooFew;
        if (!Mem(sx.v, n, &x)) return kMemUnreadable;
        Push(_Fit(x, op.type, mask_), op.type);
        return nullptr;
      }
      default:
        return Convert(op);
    }
  }

  const char* Convert(const ELF_VALUE_OP& op) {
    if (op.type == ELF_VALUE_TYPE_UNKNOWN) return "a conversion to no known base type";
    StackValue sx;
    if (!Pop(&sx)) return kTooFew;
    const U32 to = op.type;
    const bool reinterpret = op.atom == DW_OP_reinterpret || op.atom == DW_OP_GNU_reinterpret;
    if (reinterpret || _IsFloat(sx.type) == _IsFloat(to)) {
      if (_IsFloat(sx.type) && !reinterpret) {  // between floating sizes
        Push(_FromDouble(_AsDouble(sx.v, _TypeSize(sx.type)), _TypeSize(to)), to);
      } else {
        Push(_Fit(reinterpret || !_IsSigned(sx.type) ? sx.v & WidthMask(sx) : sx.v, to, mask_), to);
      }
    } else if (_IsFloat(to)) {  // integer to floating
      const double d = _IsSigned(sx.type) ? (double)Signed(sx) : (double)(sx.v & WidthMask(sx));
      Push(_FromDouble(d, _TypeSize(to)), to);
    } else {  // floating to integer
      const double d = _AsDouble(sx.v, _TypeSize(sx.type));
      Push(_Fit(_IsSigned(to) || !to ? (U64)(I64)d : (U64)d, to, mask_), to);
    }
    return nullptr;
  }

  const char* Branch(const ELF_VALUE_OP& op) {
    if (op.atom == DW_OP_bra) {
      StackValue sx;
      if (!Pop(&sx)) return kTooFew;
      if ((sx.v & WidthMask(sx)) == 0) return nullptr;
    }
    if (op.operand2 == ELF_VALUE_NO_TARGET || op.operand2 > (U64)count_) return "a branch to no operation of the expression";
    i_ = (int)op.operand2 - 1;  // the loop steps on to it
    return nullptr;
  }

  // dup, drop, over, pick, swap and rot.
  const char* StackOp(const ELF_VALUE_OP& op) {
    const size_t n = st_.size();
    switch (op.atom) {
      case DW_OP_dup: if (!n) return kTooFew; st_.push_back(st_.back()); return nullptr;
      case DW_OP_drop: if (!n) return kTooFew; st_.pop_back(); return nullptr;
      case DW_OP_over: if (n < 2) return kTooFew; st_.push_back(st_[n - 2]); return nullptr;
      case DW_OP_pick:
        if (op.operand1 >= n) return kTooFew;
        st_.push_back(st_[n - 1 - (size_t)op.operand1]);
        return nullptr;
      case DW_OP_swap: if (n < 2) return kTooFew; std::swap(st_.back(), st_[n - 2]); return nullptr;
      default: {  // rot
        if (n < 3) return kTooFew;
        const StackValue top = st_[n - 1];
        st_[n - 1] = st_[n - 2];
        st_[n - 2] = st_[n - 3];
        st_[n - 3] = top;
        return nullptr;
      }
    }
  }

  // abs, neg, not and plus_uconst.
  const char* Unary(const ELF_VALUE_OP& op) {
    const U8 a = op.atom;
    StackValue sx;
    if (!Pop(&sx)) return kTooFew;
    if (_IsFloat(sx.type)) {
      const double d = _AsDouble(sx.v, _TypeSize(sx.type));
      if (a == DW_OP_abs) Push(_FromDouble(d < 0 ? -d : d, _TypeSize(sx.type)), sx.type);
      else if (a == DW_OP_neg) Push(_FromDouble(-d, _TypeSize(sx.type)), sx.type);
      else return "a bit operation on a floating value";
      return nullptr;
    }
    U64 x;
    if (a == DW_OP_abs) x = Signed(sx) < 0 ? 0 - sx.v : sx.v;
    else if (a == DW_OP_neg) x = 0 - sx.v;
    else if (a == DW_OP_not) x = ~sx.v;
    else x = sx.v + op.operand1;
    Push(sx.type ? _Fit(x, sx.type, mask_) : x, sx.type);
    return nullptr;
  }

  // Floating values compute as their type does: arithmetic and comparisons
  // only.
  const char* FloatBinary(U8 a, const StackValue& sx, const StackValue& sy) {
    const double dx = _IsFloat(sx.type) ? _AsDouble(sx.v, _TypeSize(sx.type)) : (double)Signed(sx);
    const double dy = _IsFloat(sy.type) ? _AsDouble(sy.v, _TypeSize(sy.type)) : (double)Signed(sy);
    double d = 0;
    switch (a) {
      case DW_OP_div: if (dy == 0) return "a division by zero"; d = dx / dy; break;
      case DW_OP_minus: d = dx - dy; break;
      case DW_OP_mul: d = dx * dy; break;
      case DW_OP_plus: d = dx + dy; break;
      case DW_OP_eq: Push(dx == dy); return nullptr;
      case DW_OP_ge: Push(dx >= dy); return nullptr;
      case DW_OP_gt: Push(dx > dy); return nullptr;
      case DW_OP_le: Push(dx <= dy); return nullptr;
      case DW_OP_lt: Push(dx < dy); return nullptr;
      case DW_OP_ne: Push(dx != dy); return nullptr;
      default: return "a bit operation on a floating value";
    }
    const U32 t = _IsFloat(sx.type) ? sx.type : sy.type;
    Push(_FromDouble(d, _TypeSize(t)), t);
    return nullptr;
  }

  const char* Binary(U8 a) {
    StackValue sx, sy;
    if (!Pop(&sy) || !Pop(&sx)) return kTooFew;
    if (_IsFloat(sx.type) || _IsFloat(sy.type)) return FloatBinary(a, sx, sy);
    const bool compare = a >= DW_OP_eq && a <= DW_OP_ne;
    const I64 ix = Signed(sx), iy = Signed(sy);
    const U64 ux = sx.v & WidthMask(sx), uy = sy.v & WidthMask(sy);
    // Typed unsigned values compare and divide unsigned; the generic type
    // and signed types signed.
    const bool unsignedType = sx.type && !_IsSigned(sx.type);
    U64 x;
    switch (a) {
      case DW_OP_and: x = sx.v & sy.v; break;
      case DW_OP_div:
        if (uy == 0) return "a division by zero";
        x = unsignedType ? ux / uy : iy == -1 ? 0 - sx.v : (U64)(ix / iy);
        break;
      case DW_OP_minus: x = sx.v - sy.v; break;
      case DW_OP_mod: if (uy == 0) return "a division by zero"; x = ux % uy; break;
      case DW_OP_mul: x = sx.v * sy.v; break;
      case DW_OP_or: x = sx.v | sy.v; break;
      case DW_OP_plus: x = sx.v + sy.v; break;
      case DW_OP_shl: x = uy >= 64 ? 0 : sx.v << uy; break;
      case DW_OP_shr: x = uy >= 64 ? 0 : ux >> uy; break;
      case DW_OP_shra: x = (U64)(uy >= 64 ? (ix < 0 ? -1 : 0) : ix >> uy); break;
      case DW_OP_xor: x = sx.v ^ sy.v; break;
      case DW_OP_eq: x = unsignedType ? ux == uy : ix == iy; break;
      case DW_OP_ge: x = unsignedType ? ux >= uy : ix >= iy; break;
      case DW_OP_gt: x = unsignedType ? ux > uy : ix > iy; break;
      case DW_OP_le: x = unsignedType ? ux <= uy : ix <= iy; break;
      case DW_OP_lt: x = unsignedType ? ux < uy : ix < iy; break;
      default: x = unsignedType ? ux != uy : ix != iy; break;   // ne
    }
    if (compare) Push(x);
    else Push(sx.type ? _Fit(x, sx.type, mask_) : x, sx.type);
    return nullptr;
  }

  // stack_value, implicit_value and implicit pointers; an implicit pointer
  // is the whole result (done).
  const char* Location(const ELF_VALUE_OP& op, bool* done) {
    switch (op.atom) {
      case DW_OP_stack_value:
        if (st_.empty()) return kTooFew;
        place_ = kStack;
        return nullptr;
      case DW_OP_implicit_value:
        if (op.operand1 == 0 || op.operand1 > 8) return "an implicit value over 8 bytes";
        place_ = kImplicit;
        implicitBytes_ = op.operand2;
        implicitSize_ = (U32)op.operand1;
        return nullptr;
      default:
        // A pointer the program does not keep: the whole place, or a piece
        // of one that is optimised out.
        if (!IsLast()) return "a piece of the value is a pointer the program does not keep";
        out_->kind = ELF_EXPR_IMPLICIT_POINTER;
        out_->address = op.operand1;
        out_->offset = (I64)op.operand2;
        *done = true;
        return nullptr;
    }
  }

  const char* Piece(const ELF_VALUE_OP& op) {
    const bool bytes = op.atom == DW_OP_piece;
    const U64 bits = bytes ? op.operand1 * 8 : op.operand1;
    const U64 skip = bytes ? 0 : op.operand2;
    // A piece of no place (nothing named since the last one) is optimised
    // out, and so is the whole value.
    if (place_ == kAddress && st_.empty()) return "a piece of the value is optimised out";
    if (bits == 0 || op.operand1 > 64 || skip > 64 || compositeBits_ + bits > 64) return "a value of pieces over 8 bytes";
    const U32 n = (U32)((skip + bits + 7) / 8);
    if (n > 8) return "a value of pieces over 8 bytes";
    // A register or a computed value: its bits counted from the least
    // significant one. Memory and an implicit value: from the start of
    // their bytes, the most significant bit on a big-endian target.
    const bool whole = place_ == kRegister || place_ == kStack;
    U64 v = 0;
    if (!PlaceValue(whole ? width_ : n, &v)) return "a piece of the value cannot be read";
    if (env_.bigEndian && !whole) v >>= n * 8 - skip - bits;
    else v >>= skip;
    if (bits < 64) v &= (1ull << bits) - 1;
    for (U64 k = 0; k < bits; k++) {
      const U32 at = compositeBits_ + (U32)k;
      // Big-endian: the piece's most significant bit comes first.
      const bool set = env_.bigEndian ? (v >> (bits - 1 - k)) & 1 : (v >> k) & 1;
      if (set) composite_[at / 8] |= (U8)(env_.bigEndian ? 0x80u >> (at % 8) : 1u << (at % 8));
    }
    compositeBits_ += (U32)bits;
    pieces_ = true;
    st_.clear();
    place_ = kAddress;
    placeReg_ = -1;
    return nullptr;
  }

  I32 Finish() {
    if (pieces_) {
      if (place_ != kAddress || !st_.empty()) return Fail("operations after the last piece");
      const U32 n = (compositeBits_ + 7) / 8;
      out_->kind = ELF_EXPR_VALUE;
      out_->size = n;
      out_->value = _Get(composite_, n, env_.bigEndian);
      return 0;
    }
    switch (place_) {
      case kRegister:
        out_->kind = ELF_EXPR_REGISTER;
        out_->reg = placeReg_;
        return 0;
      case kImplicit: {
        out_->kind = ELF_EXPR_VALUE;
        out_->size = implicitSize_;
        U8 b[8] = {};
        memcpy(b, &implicitBytes_, 8);
        out_->value = _Get(b, implicitSize_, env_.bigEndian);
        return 0;
      }
      case kStack: {
        const StackValue& top = st_.back();
        out_->kind = ELF_EXPR_VALUE;
        out_->size = top.type ? _TypeSize(top.type) : width_;
        out_->value = top.v & WidthMask(top);
        return 0;
      }
      default:
        if (st_.empty()) return Fail("the expression names no place");
        out_->kind = ELF_EXPR_MEMORY;
        out_->address = st_.back().v & mask_;
        return 0;
    }
  }

  const ELF_VALUE_EXPR& ops_;
  const ELF_EXPR_ENV& env_;
  ELF_EXPR_RESULT* out_;
  const int count_;
  const U32 width_;      // bytes of the generic type: the stack's arithmetic width
  const U64 mask_;       // its mask
  int i_ = 0;            // the operation being done
  std::vector<StackValue> st_;
  Place place_ = kAddress;
  I32 placeReg_ = -1;
  U64 implicitBytes_ = 0;
  U32 implicitSize_ = 0;
  // The pieces so far, in the target's memory order; bits are counted from
  // the least significant bit of the first byte, or on a big-endian target
  // from its most significant one.
  U8 composite_[8] = {};
  U32 compositeBits_ = 0;
  bool pieces_ = false;
};

}  // namespace

I32 ELFAPI_EvalValueExpr(const ELF_VALUE_EXPR& ops, const ELF_EXPR_ENV& env, ELF_EXPR_RESULT* out) {
  if (!out) return -1;
  return _ValueMachine(ops, env, out).Run();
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
