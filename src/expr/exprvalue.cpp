// exprvalue.cpp: value operators with C's result types: the integer
// promotions and the usual arithmetic conversions choose int, long or long
// long (signed or not) as wide as the wider promoted operand, and the value
// wraps to that width; doubles when either operand is a double; exact
// integer comparisons across signedness, typed int.
#include "expr/exprvalue.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "expr/expr_services.h"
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

/* ---- C integer types ---- */

// The widths of int and long of a class, asked once per operator.
struct _CInts {
  U64 intSize, longSize;
  explicit _CInts(U32 cls) {
    const U32 i = EXPR_GetTypeSize(cls, TB_INT), l = EXPR_GetTypeSize(cls, TB_LONG);
    intSize = i ? i : 4;
    longSize = l ? l : (cls == 2 ? 8 : 4);
  }
};

static bool _UnsignedCode(U32 code) { return code == TB_UINT || code == TB_ULONG || code == TB_ULLONG; }

// The first of int, long and long long that holds a size: C's names for a
// promoted integer width, as a debugger's C expressions name them.
static U32 _IntCode(const _CInts& c, U64 size, bool isUnsigned) {
  if (size <= c.intSize) return isUnsigned ? TB_UINT : TB_INT;
  if (size <= c.longSize) return isUnsigned ? TB_ULONG : TB_LONG;
  return isUnsigned ? TB_ULLONG : TB_LLONG;
}

// Byte size of an integer operand; an unknown size counts as 64 bits.
static U64 _Size(const EXPR_SCALAR& s) { return s.type.size ? s.type.size : 8; }

// The integer promotion: narrower than int is int; a plain integer type
// stays itself, any other integral type (bool, enumeration, pointer, the
// size types) becomes the C integer type of its width and signedness.
static U32 _PromotedCode(const EXPR_SCALAR& s, const _CInts& c) {
  const U64 size = _Size(s);
  if (size < c.intSize) return TB_INT;
  const U32 code = s.type.baseType;
  if (!s.type.IsPointer() && code >= TB_INT && code <= TB_ULLONG) return code;
  return _IntCode(c, size, !_Signed(s));
}

// The usual arithmetic conversions of two integer operands: the wider
// promoted operand's signedness, unsigned when equally wide and either is.
static U32 _CommonCode(const EXPR_SCALAR& l, const EXPR_SCALAR& r, const _CInts& c) {
  const U32 a = _PromotedCode(l, c), b = _PromotedCode(r, c);
  const U64 sa = std::max<U64>(_Size(l), c.intSize), sb = std::max<U64>(_Size(r), c.intSize);
  if (sa != sb) return _IntCode(c, std::max(sa, sb), _UnsignedCode(sa > sb ? a : b));
  return _IntCode(c, sa, _UnsignedCode(a) || _UnsignedCode(b));
}

// Bits of a C integer type code.
static U64 _Bits(const _CInts& c, U32 code) {
  const U64 size = (code == TB_INT || code == TB_UINT) ? c.intSize : (code == TB_LONG || code == TB_ULONG) ? c.longSize : 8;
  return std::min<U64>(64, 8 * size);
}

// The bits of a value of a type code, sign- or zero-extended to 64 bits.
static I64 _Wrap(U64 v, const _CInts& c, U32 code) {
  const U64 bits = _Bits(c, code);
  if (bits >= 64) return I64(v);
  const U64 mask = (U64(1) << bits) - 1;
  v &= mask;
  if (!_UnsignedCode(code) && ((v >> (bits - 1)) & 1)) v |= ~mask;
  return I64(v);
}

U32 EXPR_IntLiteralCode(const QString& token, U64 value, U32 cls) {
  QString t = token.trimmed();
  bool isUnsigned = false;
  int longs = 0;
  while (!t.isEmpty()) {
    const QChar c = t.back().toLower();
    if (c == QLatin1Char('u')) isUnsigned = true;
    else if (c == QLatin1Char('l')) longs++;
    else break;
    t.chop(1);
  }
  const bool negative = t.startsWith(QLatin1Char('-'));
  if (negative) t.remove(0, 1);
  const bool decimal = !(t.size() > 1 && t[0] == QLatin1Char('0') && (t[1].isLetterOrNumber()));
  static const U32 order[] = {TB_INT, TB_UINT, TB_LONG, TB_ULONG, TB_LLONG, TB_ULLONG};
  const _CInts c(cls);
  for (U32 code : order) {
    const bool u = _UnsignedCode(code);
    if (isUnsigned && !u) continue;
    if (!isUnsigned && u && (decimal || negative)) continue;
    if ((longs >= 1 && (code == TB_INT || code == TB_UINT)) || (longs >= 2 && (code == TB_LONG || code == TB_ULONG)))
      continue;
    const U64 bits = _Bits(c, code);
    if (negative) {
      if (bits >= 64 || I64(value) >= -(I64(1) << (bits - 1))) return code;
    } else {
      const U64 max = bits >= 64 ? (u ? ~U64(0) : U64(std::numeric_limits<I64>::max()))
                                 : (u ? (U64(1) << bits) - 1 : (U64(1) << (bits - 1)) - 1);
      if (value <= max) return code;
    }
  }
  return negative ? TB_LLONG : TB_ULLONG;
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
    // Both operands converted to the common type first, as C does.
    const _CInts c(cls);
    const U32 code = _CommonCode(l, r, c);
    const bool isSigned = !_UnsignedCode(code);
    const U64 a = U64(_Wrap(U64(l.i), c, code)), b = U64(_Wrap(U64(r.i), c, code));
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
          const I64 x = I64(a), y = I64(b);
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
    _SetInt(out, cls, code, _Wrap(v, c, code));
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
  // A shift has the promoted type of the value shifted, whatever the count.
  const bool shift = op == EXPR_OP_SHL || op == EXPR_OP_SHR;
  const _CInts c(cls);
  const U32 code = shift ? _PromotedCode(l, c) : _CommonCode(l, r, c);
  const bool isSigned = !_UnsignedCode(code);
  const unsigned bits = unsigned(_Bits(c, code));
  const U64 a = U64(_Wrap(U64(l.i), c, code));
  const U64 b = shift ? U64(r.i) : U64(_Wrap(U64(r.i), c, code));
  if (shift && b >= bits) {
    bad = 1;
    return -3;
  }
  U64 v = 0;
  switch (op) {
    case EXPR_OP_AND: v = a & b; break;
    case EXPR_OP_OR: v = a | b; break;
    case EXPR_OP_XOR: v = a ^ b; break;
    case EXPR_OP_SHL: v = a << b; break;
    case EXPR_OP_SHR: v = isSigned ? U64(I64(a) >> b) : a >> b; break;
    default: return -1;
  }
  _SetInt(out, cls, code, _Wrap(v, c, code));
  return 0;
}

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
  _SetInt(out, cls, TB_INT, v);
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
    case EXPR_OP_NOT: {
      badOperand = 1;
      const U32 cls = left.type.elfClass;
      const _CInts c(cls);
      const U32 code = _PromotedCode(left, c);
      _SetInt(out, cls, code, _Wrap(~U64(left.i), c, code));
      return 0;
    }
    case EXPR_OP_LNOT:
      badOperand = 1;
      _SetInt(out, left.type.elfClass, TB_INT, left.isFloat ? left.d == 0.0 : left.i == 0);
      return 0;
    case EXPR_OP_PLUS:
    case EXPR_OP_NEG: {
      badOperand = 1;
      const bool neg = opId == EXPR_OP_NEG;
      if (!left.isFloat) {
        // The promoted operand, negated within its width.
        const U32 cls = left.type.elfClass;
        const _CInts c(cls);
        const U32 code = _PromotedCode(left, c);
        const U64 a = U64(_Wrap(U64(left.i), c, code));
        _SetInt(out, cls, code, _Wrap(neg ? U64(0) - a : a, c, code));
        return 0;
      }
      if (left.type.size != 4 && left.type.size != 8) return -3;
      _SetFloat(out, left.type.elfClass, left.type.size == 8, neg ? -left.d : left.d);
      return 0;
    }
    default: return -1;
  }
}
