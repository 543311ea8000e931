// exprvalue.cpp: value operators with C-like results: 64-bit integer
// arithmetic, doubles when either operand is a double, exact integer
// comparisons across signedness, bitwise work in 32 or 64 bits.
#include "expr/exprvalue.h"

#include <cmath>
#include <limits>

#include "expr/exprtoken.h"

EXPR_SCALAR EXPR_IntScalar(const CTypeDesc& type, I64 value) {
  EXPR_SCALAR s;
  s.type = type;
  s.i = value;
  return s;
}

EXPR_SCALAR EXPR_FloatScalar(const CTypeDesc& type, double value) {
  EXPR_SCALAR s;
  s.type = type;
  s.isFloat = true;
  s.d = value;
  return s;
}

static bool _Signed(const EXPR_SCALAR& s) { return !s.type.IsPointer() && s.type.isSigned; }

static double _AsDouble(const EXPR_SCALAR& s) {
  if (s.isFloat) return s.d;
  return _Signed(s) ? double(s.i) : double(U64(s.i));
}

static bool _IsDouble(const EXPR_SCALAR& s) { return s.isFloat && s.type.size != 4; }

static U32 _Class(const EXPR_SCALAR& l, const EXPR_SCALAR& r) {
  return l.type.elfClass ? l.type.elfClass : r.type.elfClass;
}

static void _SetInt(EXPR_SCALAR& out, U32 cls, U32 code, I64 value) {
  out = EXPR_IntScalar(CTypeDesc(cls, code), value);
}

static void _SetFloat(EXPR_SCALAR& out, U32 cls, bool asDouble, double value) {
  if (asDouble) {
    out = EXPR_FloatScalar(CTypeDesc(cls, U32(TB_DOUBLE)), value);
  } else {
    out = EXPR_FloatScalar(CTypeDesc(cls, U32(TB_FLOAT)), double(float(value)));
  }
}

// Truncation to a signed 64-bit integer that saturates and maps NaN to 0.
static I64 _Trunc(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<I64>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<I64>::min();
  return I64(v);
}

// -1 less, 0 equal, 1 greater; integers compared by their true values.
static int _CompareInts(const EXPR_SCALAR& l, const EXPR_SCALAR& r) {
  const bool ls = _Signed(l), rs = _Signed(r);
  if (ls && l.i < 0 && !(rs && r.i < 0)) return -1;
  if (rs && r.i < 0 && !(ls && l.i < 0)) return 1;
  if (ls && rs) return l.i < r.i ? -1 : l.i > r.i;
  const U64 a = U64(l.i), b = U64(r.i);
  return a < b ? -1 : a > b;
}

static int _Arithmetic(U32 op, const EXPR_SCALAR& l, const EXPR_SCALAR& r, EXPR_SCALAR& out, U32& bad) {
  const U32 cls = _Class(l, r);
  if (!l.isFloat && !r.isFloat) {
    const bool isSigned = _Signed(l) || _Signed(r);
    const U64 a = U64(l.i), b = U64(r.i);
    U64 v = 0;
    switch (op) {
      case EXPR_OP_ADD: v = a + b; break;
      case EXPR_OP_SUB: v = a - b; break;
      case EXPR_OP_MUL: v = a * b; break;
      case EXPR_OP_DIV:
      case EXPR_OP_MOD:
        if (b == 0) {
          bad = 1;
          return -3;
        }
        if (isSigned) {
          const I64 x = l.i, y = r.i;
          if (x == std::numeric_limits<I64>::min() && y == -1)
            v = op == EXPR_OP_DIV ? U64(x) : 0;
          else
            v = U64(op == EXPR_OP_DIV ? x / y : x % y);
        } else {
          v = op == EXPR_OP_DIV ? a / b : a % b;
        }
        break;
      default: return -1;
    }
    _SetInt(out, cls, isSigned ? TB_LLONG : TB_ULLONG, I64(v));
    return 0;
  }
  const double a = _AsDouble(l), b = _AsDouble(r);
  double v = 0.0;
  switch (op) {
    case EXPR_OP_ADD: v = a + b; break;
    case EXPR_OP_SUB: v = a - b; break;
    case EXPR_OP_MUL: v = a * b; break;
    case EXPR_OP_DIV: v = a / b; break;  // IEEE: infinity or NaN for 0.0
    case EXPR_OP_MOD: {
      const I64 divisor = _Trunc(b);
      if (divisor == 0) {
        bad = 1;
        return -3;
      }
      v = a - double(I64(U64(_Trunc(a / b)) * U64(divisor)));
      break;
    }
    default: return -1;
  }
  _SetFloat(out, cls, _IsDouble(l) || _IsDouble(r), v);
  return 0;
}

static int _Bitwise(U32 op, const EXPR_SCALAR& l, const EXPR_SCALAR& r, EXPR_SCALAR& out, U32& bad) {
  const U32 cls = _Class(l, r);
  const bool isSigned = _Signed(l);
  // A shift takes its width from the value shifted, not from the count.
  const bool shift = op == EXPR_OP_SHL || op == EXPR_OP_SHR;
  const bool wide = l.type.size > 4 || (!shift && r.type.size > 4);
  const unsigned bits = wide ? 64 : 32;
  U64 a = U64(l.i), b = U64(r.i);
  if ((op == EXPR_OP_SHL || op == EXPR_OP_SHR) && b >= bits) {
    bad = 1;
    return -3;
  }
  U64 v = 0;
  switch (op) {
    case EXPR_OP_AND: v = a & b; break;
    case EXPR_OP_OR: v = a | b; break;
    case EXPR_OP_XOR: v = a ^ b; break;
    case EXPR_OP_SHL: v = a << b; break;
    case EXPR_OP_SHR:
      if (!wide) a = isSigned ? U64(I64(I32(U32(a)))) : U64(U32(a));
      v = isSigned ? U64(I64(a) >> b) : a >> b;
      break;
    default: return -1;
  }
  if (!wide) v = isSigned ? U64(I64(I32(U32(v)))) : U64(U32(v));
  _SetInt(out, cls, isSigned ? TB_LLONG : TB_ULLONG, I64(v));
  return 0;
}

// An integer operand of at most 4 bytes: "~" and unary "-" work in 32 bits.
static bool _Narrow(const EXPR_SCALAR& s) { return !s.isFloat && s.type.size && s.type.size <= 4; }

// Signedness after C's integer promotion: narrower than 4 bytes is int.
static bool _PromotedSigned(const EXPR_SCALAR& s) { return s.type.size < 4 || _Signed(s); }

static I64 _Extend32(U64 v, bool isSigned) { return isSigned ? I64(I32(U32(v))) : I64(U64(U32(v))); }

static int _Relational(U32 op, const EXPR_SCALAR& l, const EXPR_SCALAR& r, EXPR_SCALAR& out) {
  const U32 cls = _Class(l, r);
  const bool lTrue = l.isFloat ? l.d != 0.0 : l.i != 0;
  const bool rTrue = r.isFloat ? r.d != 0.0 : r.i != 0;
  I64 v = 0;
  if (op == EXPR_OP_LAND) {
    v = lTrue && rTrue;
  } else if (op == EXPR_OP_LOR) {
    v = lTrue || rTrue;
  } else if (!l.isFloat && !r.isFloat) {
    const int c = _CompareInts(l, r);
    switch (op) {
      case EXPR_OP_EQ: v = c == 0; break;
      case EXPR_OP_NE: v = c != 0; break;
      case EXPR_OP_LT: v = c < 0; break;
      case EXPR_OP_GT: v = c > 0; break;
      case EXPR_OP_LE: v = c <= 0; break;
      case EXPR_OP_GE: v = c >= 0; break;
      default: return -1;
    }
  } else {
    const double a = _AsDouble(l), b = _AsDouble(r);
    switch (op) {
      case EXPR_OP_EQ: v = a == b; break;
      case EXPR_OP_NE: v = a != b; break;
      case EXPR_OP_LT: v = a < b; break;
      case EXPR_OP_GT: v = a > b; break;
      case EXPR_OP_LE: v = a <= b; break;
      case EXPR_OP_GE: v = a >= b; break;
      default: return -1;
    }
  }
  _SetInt(out, cls, TB_LLONG, v);
  return 0;
}

int EXPR_ApplyValueOperator(U32 opId, const EXPR_SCALAR& left, const EXPR_SCALAR& right, EXPR_SCALAR& out,
                            U32& badOperand) {
  badOperand = 0;
  switch (opId) {
    case EXPR_OP_ADD:
    case EXPR_OP_SUB:
    case EXPR_OP_MUL:
    case EXPR_OP_DIV:
    case EXPR_OP_MOD: return _Arithmetic(opId, left, right, out, badOperand);
    case EXPR_OP_AND:
    case EXPR_OP_OR:
    case EXPR_OP_XOR:
    case EXPR_OP_SHL:
    case EXPR_OP_SHR: return _Bitwise(opId, left, right, out, badOperand);
    case EXPR_OP_LAND:
    case EXPR_OP_LOR:
    case EXPR_OP_EQ:
    case EXPR_OP_NE:
    case EXPR_OP_LT:
    case EXPR_OP_GT:
    case EXPR_OP_LE:
    case EXPR_OP_GE: return _Relational(opId, left, right, out);
    case EXPR_OP_NOT:
      badOperand = 1;
      if (_Narrow(left)) {
        const bool isSigned = _PromotedSigned(left);
        _SetInt(out, left.type.elfClass, isSigned ? TB_LLONG : TB_ULLONG, _Extend32(~U64(left.i), isSigned));
        return 0;
      }
      _SetInt(out, left.type.elfClass, TB_ULLONG, ~left.i);
      return 0;
    case EXPR_OP_LNOT:
      badOperand = 1;
      _SetInt(out, left.type.elfClass, TB_LLONG, left.isFloat ? left.d == 0.0 : left.i == 0);
      return 0;
    case EXPR_OP_PLUS:
    case EXPR_OP_NEG: {
      badOperand = 1;
      const bool neg = opId == EXPR_OP_NEG;
      if (!left.isFloat && neg && _Narrow(left) && !_PromotedSigned(left)) {
        // A 4-byte unsigned value negates within its 32 bits, as in C.
        _SetInt(out, left.type.elfClass, TB_ULLONG, _Extend32(U64(0) - U64(left.i), false));
        return 0;
      }
      if (!left.isFloat) {
        _SetInt(out, left.type.elfClass, neg || _Signed(left) ? TB_LLONG : TB_ULLONG,
                neg ? I64(U64(0) - U64(left.i)) : left.i);
        return 0;
      }
      if (left.type.size != 4 && left.type.size != 8) return -3;
      _SetFloat(out, left.type.elfClass, left.type.size == 8, neg ? -left.d : left.d);
      return 0;
    }
    default: return -1;
  }
}
