// exprapply.cpp: operator application on symbols: dispatch, operand checks
// and reads, error texts, the value operators (computed by exprvalue.cpp),
// pointer addition, and the operators that select, relocate or reinterpret
// a symbol (member, index, dereference, address-of, sizeof, cast, scope).
#include <cstring>

#include "elf/dwarf/dwarf_const.h"
#include "expr/datamgr.h"
#include "expr/expr_services.h"
#include "expr/expression.h"
#include "expr/exprconst.h"
#include "expr/exprvalue.h"
#include "expr/symbol.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"

namespace {

bool _Base(const CTypeDesc& t) { return t.baseType != 0 && t.declarators.isEmpty(); }
bool _Named(const CTypeDesc& t) { return t.baseType == 0 && !t.typeText.isEmpty() && t.declarators.isEmpty(); }
bool _HasBytes(const CSymbol& s) { return !s.value.isEmpty() || !s.constValue.isEmpty(); }
// A pointer or an array: what "+" and "-" move in steps of its target.
bool _Steps(const CSymbol& s) { return s.typeTag == DW_TAG_pointer_type || s.typeTag == DW_TAG_array_type; }

// The value of an operand: integers (pointers, enumerations and every base
// type but float and double) as 64-bit numbers, the rest as doubles.
bool _Scalar(const CSymbol& s, EXPR_SCALAR& out) {
  bool ok = false;
  out = EXPR_SCALAR();
  out.type = s.type;
  // A type that tells no size (an enumeration) has the symbol's.
  if (!out.type.size) out.type.size = s.size;
  if (s.type.IsIntegral() || s.type.IsEnum()) {
    out.i = s.GetValueI64(ok);
    if (s.type.IsPointer()) out.type.isSigned = 0;
  } else {
    out.isFloat = true;
    out.d = s.GetValueDouble(ok);
  }
  return ok;
}

// The text that names a computed value: its operands' names around the
// operator, cut past a length a person reads, so that a chain of any length
// costs each step the same.
QString _ResultName(const QString& text) {
  enum { kMaxNameLength = 1000 };
  return text.size() <= kMaxNameLength ? text : text.left(kMaxNameLength - 3) + QStringLiteral("...");
}

// A result made from a scalar: a constant named by the operator text.
void _MakeResult(CSymbol& result, const QString& name, const EXPR_SCALAR& v) {
  U64 bits = 0;
  QByteArray bytes;
  if (v.isFloat) {
    if (v.type.size == 4) {
      const float f = (float)v.d;
      memcpy(&bits, &f, 4);
      bytes = QByteArray((const char*)&f, 4);
    } else {
      memcpy(&bits, &v.d, 8);
      bytes = QByteArray((const char*)&v.d, 8);
    }
  } else {
    bits = (U64)v.i;
    bytes = QByteArray((const char*)&bits, 8);
  }
  result = CSymbol(name, v.type, DATAMGR_ConstLocation(bits));
  result.SetValue(bytes);
}

// Size of what a pointer or array steps by: the pointee or element as the
// debug information or the type gives it; void steps by one byte.
U64 _StepSize(CSymbol& s) {
  // A multi-dimensional array steps by its rows, as C's m + 1 does.
  if (s.typeTag == DW_TAG_array_type && s.type.elemSize) {
    const U64 rows = s.type.dimCount > 1 ? s.type.dims[0] : 0;
    return rows && s.type.elemCount % rows == 0 ? s.type.elemSize * (s.type.elemCount / rows) : s.type.elemSize;
  }
  CSymbol& first = s.GetChild(0, true);
  if (first.IsValid() && first.size) return first.size;
  const CTypeDesc t = s.type.GetTargetType();
  if (t.size) return t.size;
  return 1;
}

// A value operator's result when an operand has no value to read (a
// running target that offers no memory access): its type follows from the
// operands' types alone, so the result still tells it, without a value.
void _TypedWithoutValue(U32 opId, EXPR_SCALAR l, EXPR_SCALAR r, const QString& name, CSymbol& result) {
  l.i = r.i = 1;
  l.d = r.d = 1.0;
  EXPR_SCALAR out;
  U32 bad = 0;
  if (EXPR_ApplyValueOperator(opId, l, r, out, bad) != 0) return;
  result = CSymbol(name, out.type, DATAMGR_ZeroLocation());
}

}  // namespace

bool EXPR_TOKEN::CheckLeftOperand(U32 op, const CSymbol& s) {
  badOperand = 0;
  if (!s.IsValid()) return false;
  const CTypeDesc& t = s.type;
  switch (op) {
    case 1: case 2: case 8: case 11: case 18: case 19: case 21: case 22: case 23: case 24: case 25: case 26:
      return t.IsScalar();
    case 7: return t.IsScalar() || t.IsArray();
    case 9: case 10: return _Base(t);
    case 13: case 14: case 15: case 16: case 17: return t.IsIntegral() || t.IsEnum();
    case 27: return t.IsPointer() || t.IsArray();
    case 32: return t.baseType == 0 && t.declarators.size() == 1 && t.declarators.first() == QLatin1String("*");
    case 33: return _Named(t);
    case 34: return t.IsPointer() || t.IsArray() || _Base(t);
    case 36: return true;
    default: return false;
  }
}

bool EXPR_TOKEN::CheckOperand(U32 op, const CSymbol& s) {
  badOperand = 1;
  if (!s.IsValid()) return false;
  const CTypeDesc& t = s.type;
  switch (op) {
    case 3: case 4: case 5: case 6: case 7: case 8: case 18: case 19: case 20: case 21: case 22: case 23:
    case 24: case 25: case 26:
      return t.IsScalar();
    case 9: case 10: return _Base(t);
    case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 27: return t.IsIntegral() || t.IsEnum();
    case 30: case 32: case 33: case 35: case 36: return true;
    case 31: return t.IsPointer() || t.IsArray();
    case 34: return t.IsIntegral() || t.IsEnum() || _Named(t) || t.IsArray() || t.IsScalar();
    default: return false;
  }
}

int EXPR_TOKEN::ReadOperand(CSymbol& s, int /*index*/) {
  const ELF_SYM_LOC l = s.GetDataLocation();
  if (l.count == 0) return 0;
  const U64 a = s.GetAddress();
  if (s.size != 0 && a != (U64)-1) {
    ADDR_RANGE* r = new ADDR_RANGE{a, a + s.size < a ? 0 : s.size};
    readRanges.append(r);
  }
  s.SetValue(s.ReadValueFromBlocks(a, s.size, operand));
  return 0;
}

QString EXPR_TOKEN::GetErrorText(int code, const CSymbol& left, const CSymbol& right) const {
  const CSymbol& s = badOperand == 0 ? left : right;
  const QString side = badOperand == 0 ? QStringLiteral("left") : QStringLiteral("right");
  QString detail;
  if (code == -2)
    detail = side + QStringLiteral(" operand has invalid type ") + STR_QuoteString(s.type.GetName(2));
  else if (code == -3)
    detail = side + QStringLiteral(" operand has invalid value ") + s.GetValueText(10, true, true, true, true) +
             QStringLiteral(" ") + STR_Parenthesize(s.GetValueText(16, true, true, true, true));
  else
    detail = QStringLiteral("unknown error");
  return QStringLiteral("Error evaluating operator ") + text + QStringLiteral(" : ") + detail;
}

int EXPR_TOKEN::Apply(CSymbol& left, CSymbol& right, CSymbol& result) {
  ClearReadRanges();
  staticLocation = 1;
  switch (opId) {
    case 7:
      if (_Steps(left)) return ApplyPointerAdd(left, right, result, false, false);
      if (_Steps(right) && left.IsValid() && (left.type.IsIntegral() || left.type.IsEnum()) && !left.type.IsPointer())
        return ApplyPointerAdd(right, left, result, false, true);
      return ApplyValue(left, right, result, false);
    case 8:
      if (_Steps(left) && _Steps(right)) return ApplyPointerDifference(left, right, result);
      if (_Steps(left)) return ApplyPointerAdd(left, right, result, true, false);
      return ApplyValue(left, right, result, false);
    case 9: case 10: case 11: case 13: case 14: case 15: case 16: case 17: case 18: case 19:
    case 21: case 22: case 23: case 24: case 25: case 26:
      return ApplyValue(left, right, result, false);
    case 5: case 6: case 12: case 20:
      return ApplyValue(left, right, result, true);
    case 27: return ApplyIndex(left, right, result);
    case 30: return ApplyAddressOf(left, result);
    case 31: return ApplyDereference(left, result);
    case 32: return ApplyMemberOfPointer(left, right, result);
    case 33: return ApplyMember(left, right, result);
    case 34: return ApplyCast(left, right, result);
    case 35: return ApplySizeof(left, result);
    case 36: return ApplyScope(left, right, result);
    default: return -1;
  }
}

// Arithmetic, bitwise, relational and logical operators, "~", "!" and the
// unary signs: checked, read, computed on 64-bit integers or doubles.
int EXPR_TOKEN::ApplyValue(CSymbol& left, CSymbol& right, CSymbol& result, bool unary) {
  if (unary) {
    if (!CheckOperand(opId, left)) return -2;
  } else {
    if (!CheckLeftOperand(opId, left)) return -2;
    if (!CheckOperand(opId, right)) return -2;
  }
  if (!_HasBytes(left)) ReadOperand(left, unary ? 1 : 0);
  if (!unary && !_HasBytes(right)) ReadOperand(right, 1);
  EXPR_SCALAR l, r, out;
  const bool leftRead = _Scalar(left, l);
  const bool rightRead = unary || _Scalar(right, r);
  if (l.type.elfClass == 0) l.type.elfClass = unary ? left.elfClass : (right.elfClass ? right.elfClass : left.elfClass);
  if (!leftRead || !rightRead) {
    badOperand = !leftRead ? (unary ? 1 : 0) : 1;
    _TypedWithoutValue(opId, l, r,
                       _ResultName(unary ? text + left.GetExpression() : left.GetExpression() + text + right.GetExpression()),
                       result);
    return -3;
  }
  U32 bad = 0;
  const int rc = EXPR_ApplyValueOperator(opId, l, r, out, bad);
  if (rc != 0) {
    badOperand = unary ? 1 : bad;
    return rc;
  }
  const QString name =
      _ResultName(unary ? text + left.GetExpression() : left.GetExpression() + text + right.GetExpression());
  _MakeResult(result, name, out);
  return 0;
}

// A pointer or array moved by a number of what it steps over, as C does:
// "p + n", "n + p" and "p - n", with n of either sign. The address wraps at
// the target's address width.
int EXPR_TOKEN::ApplyPointerAdd(CSymbol& pointer, CSymbol& step, CSymbol& result, bool subtract, bool stepFirst) {
  const U32 pointerSide = stepFirst ? 1 : 0, stepSide = stepFirst ? 0 : 1;
  badOperand = pointerSide;
  if (!pointer.IsValid()) return -2;
  const bool stepOk = CheckOperand(7, step);
  badOperand = stepSide;
  if (!stepOk) return -2;
  if (pointer.typeTag == DW_TAG_pointer_type && !_HasBytes(pointer)) ReadOperand(pointer, (int)pointerSide);
  if (!_HasBytes(step)) ReadOperand(step, (int)stepSide);
  bool ok = false;
  U64 base;
  if (pointer.typeTag == DW_TAG_array_type) {
    base = pointer.GetAddress();
    ok = base != (U64)-1;
  } else {
    base = (U64)pointer.GetValueI64(ok);
  }
  if (!ok || (I64)base < 0) {
    badOperand = pointerSide;
    return -3;
  }
  ok = false;
  const I64 count = step.GetValueI64(ok);
  if (!ok) {
    badOperand = stepSide;
    return -3;
  }
  const I64 offset = subtract ? -count : count;
  // Scaled by the size of what the pointer points to, in 64 bits, then cut
  // to the address width.
  U64 sum = base + (U64)offset * _StepSize(pointer);
  const U64 width = pointer.typeTag == DW_TAG_pointer_type && pointer.size ? pointer.size
                    : pointer.type.elfClass == 1                           ? 4
                                                                           : 8;
  if (width < 8) sum &= (1ull << (8 * width)) - 1;
  if (!step.IsConstant()) staticLocation = 0;
  CSymbol out = pointer;
  out.SetParent(&CSymbol::GetEmptySymbol());
  out.heldParent.reset();
  out.children.clear();
  const QString sign = offset < 0 ? QStringLiteral("-") : QStringLiteral("+");
  const U64 magnitude = offset < 0 ? (U64)0 - (U64)offset : (U64)offset;
  out.SetName(_ResultName(STR_Parenthesize(pointer.GetExpression() + sign + QString::number(magnitude))));
  out.expression = out.name;
  out.constValue.clear();
  if (pointer.typeTag == DW_TAG_array_type) {
    out.value.clear();
    out.location = DATAMGR_MemLocation(sum);
  } else {
    out.SetDataLocation(DATAMGR_ConstLocation(sum));
    out.value = QByteArray((const char*)&sum, 8);
    out.value.truncate((qsizetype)(out.size && out.size <= 8 ? out.size : 8));
  }
  result = out;
  return 0;
}

// The distance of two pointers (or arrays) in what the left one steps
// over, signed, in C's long.
int EXPR_TOKEN::ApplyPointerDifference(CSymbol& left, CSymbol& right, CSymbol& result) {
  badOperand = left.IsValid() ? 1 : 0;
  if (!left.IsValid() || !right.IsValid()) return -2;
  if (left.typeTag == DW_TAG_pointer_type && !_HasBytes(left)) ReadOperand(left, 0);
  if (right.typeTag == DW_TAG_pointer_type && !_HasBytes(right)) ReadOperand(right, 1);
  U64 address[2] = {};
  CSymbol* sides[2] = {&left, &right};
  for (U32 i = 0; i < 2; ++i) {
    bool ok = false;
    CSymbol& s = *sides[i];
    if (s.typeTag == DW_TAG_array_type) {
      address[i] = s.GetAddress();
      ok = address[i] != (U64)-1;
    } else {
      address[i] = (U64)s.GetValueI64(ok);
    }
    if (!ok) {
      badOperand = i;
      return -3;
    }
  }
  const U32 cls = left.type.elfClass ? left.type.elfClass : right.type.elfClass;
  const U64 width = left.typeTag == DW_TAG_pointer_type && left.size ? left.size : cls == 1 ? 4 : 8;
  U64 bytes = address[0] - address[1];
  // The byte distance in the address width, as a signed number.
  if (width < 8) {
    bytes &= (1ull << (8 * width)) - 1;
    if ((bytes >> (8 * width - 1)) & 1) bytes |= ~((1ull << (8 * width)) - 1);
  }
  const I64 step = (I64)_StepSize(left);
  EXPR_SCALAR out = EXPR_IntScalar(CTypeDesc(cls, TB_LONG), (I64)bytes / (step ? step : 1));
  if (!left.IsConstant() || !right.IsConstant()) staticLocation = 0;
  _MakeResult(result, _ResultName(left.GetExpression() + text + right.GetExpression()), out);
  return 0;
}

int EXPR_TOKEN::ApplyDereference(CSymbol& operand, CSymbol& result) {
  if (!CheckOperand(opId, operand)) return -2;
  if (operand.typeTag == DW_TAG_pointer_type && !_HasBytes(operand)) ReadOperand(operand, 0);
  // As in C, *a is a[0]: the first row of a multi-dimensional array.
  CSymbol& child = operand.GetChild(0, false);
  if (!child.IsValid()) {
    result = CSymbol::GetEmptySymbol();
    return 0;
  }
  result = child;
  result.AdoptParent(operand);
  return 0;
}

int EXPR_TOKEN::ApplyAddressOf(CSymbol& operand, CSymbol& result) {
  // A bit-field has no address of its own (its storage unit's is another
  // object's).
  if (!CheckOperand(opId, operand) || operand.bitSize != 0) return -2;
  const U64 a = operand.GetAddress();
  if (a == (U64)-1) {
    badOperand = 1;
    return -3;
  }
  CTypeDesc t(operand.elfClass, operand.type.GetName(2) + QStringLiteral("*"), 0);
  result = CSymbol(QStringLiteral("@") + operand.GetExpression(), t, DATAMGR_ConstLocation(a));
  U32 w = EXPR_GetAddrWidth();
  if (w != 4 && w != 8) w = operand.elfClass == 2 ? 8 : 4;
  result.SetValue(QByteArray((const char*)&a, (qsizetype)w));
  result.children.clear();
  std::unique_ptr<CSymbol> target(new CSymbol(operand));
  ELF_SYM_LOC l = DATAMGR_ZeroLocation();
  l.count = 1;
  l.pieces[0].kind = LOC_PARENT_VALUE;
  target->SetDataLocation(l);
  target->parent = &result;
  target->explicitParent.clear();
  target->heldParent.reset();
  target->index = 0;
  result.children[0] = std::move(target);
  result.memberCount = 1;
  result.typeTag = DW_TAG_pointer_type;
  return 0;
}

int EXPR_TOKEN::ApplySizeof(CSymbol& operand, CSymbol& result) {
  if (!CheckOperand(opId, operand)) return -2;
  // A name that names nothing in the program has no size: sizeof(nosuch)
  // and sizeof(struct nosuch) fail as any other operator on it does.
  if (!operand.handle && operand.type.name.isEmpty()) return -2;
  // An array's own size when its type text gives none (a typedef element);
  // an enumeration variable's own size, which the compiler may have made
  // smaller than the core's enumeration size (short enumerations).
  U64 v = _Named(operand.type) ? operand.size : (operand.type.size ? operand.type.size : operand.size);
  if (operand.type.IsEnum() && operand.handle && operand.size) v = operand.size;
  // Typed int, as the debugger's C expressions type it.
  EXPR_SCALAR s = EXPR_IntScalar(CTypeDesc(operand.elfClass, (U32)TB_INT), (I64)v);
  _MakeResult(result, QStringLiteral("sizeof") + STR_Parenthesize(operand.GetExpression()), s);
  return 0;
}

int EXPR_TOKEN::AdoptAncestors(const CSymbol& left, CSymbol& symbol) {
  if (symbol.IsRoot()) return -1;
  bool descends = false;
  for (const CSymbol* p = symbol.GetParent(true); p; p = p->GetParent(true)) {
    if (p->instanceId == left.instanceId) {
      descends = true;
      break;
    }
    if (p->GetParent(true) == p) break;
  }
  if (!descends) return -1;
  const CSymbol* p = symbol.GetParent(true);
  CSymbol q = symbol;
  q.AdoptParent(*p);
  symbol = std::move(q);
  return 0;
}

int EXPR_TOKEN::ApplyMember(CSymbol& left, CSymbol& right, CSymbol& result) {
  if (!CheckLeftOperand(opId, left)) return -2;
  if (!CheckOperand(opId, right)) return -2;
  const CSymbol* p = left.GetParent(false);
  if ((left.typeTag == DW_TAG_reference_type || (p && p->typeTag == DW_TAG_pointer_type)) && !_HasBytes(left)) ReadOperand(left, 0);
  CSymbol& member = left.GetMemberByName(right.GetName());
  if (!member.IsValid()) {
    result = CSymbol::GetEmptySymbol();
    badOperand = 1;
    return -3;
  }
  CSymbol copy = member;
  if (AdoptAncestors(left, copy) == 0) {
    result = std::move(copy);
  } else {
    result = member;
    result.AdoptParent(left);
  }
  return 0;
}

int EXPR_TOKEN::ApplyMemberOfPointer(CSymbol& left, CSymbol& right, CSymbol& result) {
  if (!CheckLeftOperand(opId, left)) return -2;
  if (!CheckOperand(opId, right)) return -2;
  if (left.typeTag == DW_TAG_pointer_type && !_HasBytes(left)) ReadOperand(left, 0);
  CSymbol& target = left.GetChild(0, true);
  if (!target.IsValid()) {
    result = CSymbol::GetEmptySymbol();
    badOperand = 1;
    return -3;
  }
  CSymbol& member = target.GetMemberByName(right.GetName());
  if (!member.IsValid()) {
    result = CSymbol::GetEmptySymbol();
    badOperand = 1;
    return -3;
  }
  CSymbol copy = member;
  if (AdoptAncestors(left, copy) == 0) {
    result = std::move(copy);
  } else {
    result = member;
    result.AdoptParent(target);
  }
  return 0;
}

int EXPR_TOKEN::ApplyIndex(CSymbol& left, CSymbol& right, CSymbol& result) {
  if (!CheckLeftOperand(opId, left)) return -2;
  if (!CheckOperand(opId, right)) return -2;
  if (!right.IsConstant()) staticLocation = 0;
  ReadOperand(right, 1);
  bool ok = false;
  const U64 idx = right.GetValueU64(ok);
  if (!ok) {
    badOperand = 1;
    return -3;
  }
  if (left.typeTag == DW_TAG_pointer_type) {
    if (!_HasBytes(left)) ReadOperand(left, 0);
    ok = false;
    const U64 v = left.GetValueU64(ok);
    if (!ok || v == 0) {
      badOperand = 0;
      return -3;
    }
  }
  CSymbol& child = left.GetChild((U32)idx, false);
  if (!child.IsValid()) {
    result = CSymbol::GetEmptySymbol();
    badOperand = 1;
    return -3;
  }
  result = child;
  result.AdoptParent(left);
  return 0;
}

int EXPR_TOKEN::ApplyCast(CSymbol& left, CSymbol& right, CSymbol& result) {
  if (!CheckLeftOperand(opId, left)) return -2;
  if (!CheckOperand(opId, right)) return -2;
  ELF_SYM_LOC loc;
  const bool ptrArray = (left.typeTag == DW_TAG_pointer_type && right.typeTag == DW_TAG_array_type) || (left.typeTag == DW_TAG_array_type && right.typeTag == DW_TAG_pointer_type);
  const U64 addr = right.GetAddress();
  // A bit-field is no object of its own to reinterpret: its value converts.
  if (!ptrArray && addr != (U64)-1 && right.bitSize == 0) {
    // The object is reinterpreted where it lies.
    loc = DATAMGR_MemLocation(addr);
  } else {
    bool ok = false;
    U64 v = right.GetValueU64(ok);
    if (!ok) {
      right.SetValue(right.ReadValue());
      v = right.GetValueU64(ok);
    }
    if (!ok) {
      badOperand = 1;
      return -3;
    }
    if (left.typeTag == DW_TAG_array_type) {
      loc = DATAMGR_MemLocation(v);
    } else {
      // A value cast to a base type is converted as C converts it.
      if (_Base(left.type) && !right.type.IsPointer()) {
        EXPR_SCALAR s, conv;
        if (_Scalar(right, s) && EXPR_ConvertScalar(s, left.type, conv) == 0) {
          if (conv.isFloat) {
            if (left.type.size == 4) {
              const float f = (float)conv.d;
              v = 0;
              memcpy(&v, &f, 4);
            } else {
              memcpy(&v, &conv.d, 8);
            }
          } else {
            v = (U64)conv.i;
          }
        }
      }
      loc = DATAMGR_ConstLocation(v);
    }
  }
  CSymbol out = left;
  out.SetName(QStringLiteral("(") + left.type.GetName(2) + QStringLiteral(")") + right.GetName());
  out.constValue.clear();
  out.value.clear();
  out.children.clear();
  out.SetDataLocation(loc);
  result = out;
  return 0;
}

int EXPR_TOKEN::ApplyScope(CSymbol& left, CSymbol& right, CSymbol& result) {
  if (!CheckLeftOperand(opId, left)) return -2;
  if (!CheckOperand(opId, right)) return -2;
  const ELF_SYM_HANDLE scope = EXPR_GetSymbolScopeHandle(left);
  const QString scopeName = scope ? EXPR_GetScopeName(scope) : left.GetName();
  const QString member = right.GetName();
  const QString qualified = scopeName.isEmpty() ? member : scopeName + QStringLiteral("::") + member;
  result = CSymbol::GetEmptySymbol();
  bool found = false;
  for (ELF_SYM_HANDLE c : ELF_FindSymbolsByName(member, true, true, true, true, true)) {
    if (EXPR_GetScopeName(c) == qualified) {
      result = CSymbol(c, (U64)-1, -1, nullptr);
      found = true;
      break;
    }
  }
  if (!found) {
    // file.c::MACRO: the definition in force at the end of that file.
    const int file = ELF_GetFileNo(scopeName);
    const QString r = ELF_GetMacroValue(member, CSrcLoc((U32)file, 0x7FFFFFFF, 0));
    if (!r.isEmpty()) {
      CExpression e(r);
      if (e.Evaluate(CSrcLoc()) >= 0) result = e.GetResult();
    }
  }
  result.userFlags = QVariant(1u);
  return 0;
}
