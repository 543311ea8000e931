// exprconst.cpp: constant expressions over the parse tree.
#include "expr/exprconst.h"

#include <QVarLengthArray>
#include <cmath>

#include "expr/exprparse.h"
#include "expr/exprtoken.h"

// Turns an expression text into one typed number without looking up a symbol or reading the
// target. EXPR_EvaluateConstant has the text split into postfix order and built into a tree, then
// lets a _ConstEval walk it. Leaves go through _Literal, casts through EXPR_ConvertScalar and
// other operators through EXPR_ApplyValueOperator. Values travel as EXPR_SCALAR, so each step sees
// the type that the step before it gave. A non-zero code ends the walk, except under sizeof, which
// then tries its operand as a type name.
static bool _Literal(const QString& token, U32 cls, EXPR_SCALAR& out, bool& malformed) {
  malformed = false;
  if (token.isEmpty() || !token[0].isDigit()) return false;
  QString t = token;
  // The suffix is kept here because it helps choose the type, while the number conversion accepts
  // digits only.
  const QString suffixed = token;
  while (!t.isEmpty() && QStringLiteral("lLuU").contains(t.back())) t.chop(1);
  // Decided before the test for a real number, since 0x1E holds an E that is a digit and not an
  // exponent.
  const bool hex = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
  const bool real = !hex && (t.contains(QLatin1Char('.')) || t.contains(QLatin1Char(',')) ||
                             t.contains(QLatin1Char('e')) || t.contains(QLatin1Char('E')));
  bool ok = false;
  if (real) {
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = t.toDouble(&ok);
    if (ok) out = EXPR_FloatScalar(CTypeDesc(cls, U32(TB_DOUBLE)), v);
  } else {
    // Base 0 follows C's prefixes: 010 gives 8, and 08 fails and is reported as malformed.
    const qulonglong v = t.toULongLong(&ok, 0);
    if (ok) out = EXPR_IntScalar(CTypeDesc(cls, EXPR_IntLiteralCode(suffixed, v, cls)), I64(v));
  }
  malformed = !ok;
  return true;
}

int EXPR_ConvertScalar(const EXPR_SCALAR& value, const CTypeDesc& type, EXPR_SCALAR& out) {
  const bool floatTarget = type.declarators.isEmpty() && (type.baseType == TB_FLOAT || type.baseType == TB_DOUBLE);
  if (floatTarget) {
    // The signedness decides how the 64 bits read: all ones give -1.0 when signed, about 1.8e19
    // when unsigned.
    double d = value.isFloat ? value.d : (value.type.isSigned ? double(value.i) : double(U64(value.i)));
    if (type.size == 4) d = double(float(d));
    out = EXPR_FloatScalar(type, d);
    return 0;
  }
  if (!type.IsIntegral()) return -2;
  U64 v;
  if (value.isFloat) {
    // C++ leaves converting NaN or an out-of-range double to an integer undefined, so these are
    // settled first. Negative values go through I64 for the same reason: -1.5 becomes -1.
    if (std::isnan(value.d)) v = 0;
    else if (value.d <= -9223372036854775808.0) v = U64(std::numeric_limits<I64>::min());
    else if (value.d >= 18446744073709551615.0) v = ~U64(0);
    else if (value.d < 0) v = U64(I64(value.d));
    else v = U64(value.d);
  } else {
    v = U64(value.i);
  }
  // Must come before the cut to size: 256 is true, but its low byte is 0. A float is tested
  // itself, as 0.5 has already become 0 in v.
  if (type.baseType == TB_BOOL && type.declarators.isEmpty()) v = value.isFloat ? value.d != 0.0 : v != 0;
  const U64 size = type.size;
  // A size of 8 is left out because a shift by 64 bits is undefined.
  if (size > 0 && size < 8) {
    const unsigned bits = unsigned(size * 8);
    v &= (U64(1) << bits) - 1;
    // Extends the sign to 64 bits: 200 as a signed one-byte type is 0xC8, bit 7 is set, and the
    // result is -56. Pointers stay zero-extended.
    if (type.isSigned && !type.IsPointer() && (v >> (bits - 1)) & 1) v |= ~((U64(1) << bits) - 1);
  }
  out = EXPR_IntScalar(type, I64(v));
  return 0;
}

struct _ConstEval {
  U32 elfClass;
  QString error;

  // An operator that evaluates its left operand, then its right one, then
  // itself (not a cast nor sizeof).
  static bool _Plain(const EXPR_PARSE_NODE* node) {
    const U32 op = EXPR_TOKEN::FromText(node->text).opId;
    return node->left && op != EXPR_OP_NONE && op != EXPR_OP_CAST && op != EXPR_OP_SIZEOF;
  }

  // The left operands of plain operators, innermost first, without
  // recursing: a flat chain of operators is as deep as it is long.
  int Eval(const EXPR_PARSE_NODE* node, EXPR_SCALAR& out) {
    // For 1 - 2 - 3 the spine holds the outer minus, then the inner one. Walking it backwards
    // gives 1 - 2 = -1, then -1 - 3 = -4.
    QVarLengthArray<const EXPR_PARSE_NODE*, 16> spine;
    for (; _Plain(node); node = node->left) spine.append(node);
    int rc = EvalOne(node, out);
    for (int i = int(spine.size()) - 1; rc == 0 && i >= 0; --i) {
      // A copy, because Apply takes the left value by reference while it writes to out.
      const EXPR_SCALAR left = out;
      rc = Apply(spine[i], left, out);
    }
    return rc;
  }

  int EvalOne(const EXPR_PARSE_NODE* node, EXPR_SCALAR& out) {
    const U32 op = EXPR_TOKEN::FromText(node->text).opId;
    if (op == EXPR_OP_NONE) {
      bool malformed = false;
      if (_Literal(node->text, elfClass, out, malformed)) {
        if (!malformed) return 0;
        error = QStringLiteral("invalid number %1").arg(node->text);
        return -3;
      }
      error = QStringLiteral("unknown operand %1").arg(node->text);
      return -6;
    }
    if (op == EXPR_OP_CAST) {
      // The left child of a cast is a type text and is never evaluated.
      const CTypeDesc type(elfClass, node->left->text, 0);
      EXPR_SCALAR value;
      const int rc = Eval(node->right, value);
      if (rc != 0) return rc;
      if (EXPR_ConvertScalar(value, type, out) != 0) {
        error = QStringLiteral("cannot cast to %1").arg(node->left->text);
        return -3;
      }
      return 0;
    }
    if (op == EXPR_OP_SIZEOF) {
      U64 size = 0;
      EXPR_SCALAR value;
      if (Eval(node->left, value) == 0) {
        size = value.type.size;
      } else {
        const CTypeDesc type(elfClass, node->left->text, 0);
        if (type.baseType == 0 && type.declarators.isEmpty()) return -6;
        size = type.size;
        // The failed try as an expression left its message, which would otherwise go out with a
        // successful result.
        error.clear();
      }
      out = EXPR_IntScalar(CTypeDesc(elfClass, U32(TB_INT)), I64(size));
      return 0;
    }
    return -2;  // a plain operator without its operand
  }

  // A plain operator over its left operand's value.
  int Apply(const EXPR_PARSE_NODE* node, const EXPR_SCALAR& left, EXPR_SCALAR& out) {
    const U32 op = EXPR_TOKEN::FromText(node->text).opId;
    EXPR_SCALAR right;
    int rc = 0;
    if (node->right) {
      rc = Eval(node->right, right);
      if (rc != 0) return rc;
    }
    // Pointer plus or minus an integer moves by whole elements.
    if ((op == EXPR_OP_ADD || op == EXPR_OP_SUB) && left.type.IsPointer() && node->right && !right.isFloat &&
        !right.type.IsPointer()) {
      const CTypeDesc target = left.type.GetTargetType();
      const U64 scale = target.size ? target.size : 1;
      // Unsigned arithmetic lets negative counts wrap correctly: an int pointer at 16 plus -1 adds
      // 2^64 - 4 and gives 12.
      const U64 offset = U64(right.i) * scale;
      out = EXPR_IntScalar(left.type, I64(op == EXPR_OP_ADD ? U64(left.i) + offset : U64(left.i) - offset));
      return 0;
    }
    U32 bad = 0;
    rc = EXPR_ApplyValueOperator(op, left, right, out, bad);
    if (rc != 0) {
      error = QStringLiteral("Error evaluating operator %1 : %2").arg(node->text,
                  rc == -3 ? (bad ? QStringLiteral("right operand has invalid value")
                                  : QStringLiteral("left operand has invalid value"))
                           : QStringLiteral("unknown error"));
      return rc == -1 ? -2 : -3;
    }
    return 0;
  }
};

int EXPR_EvaluateConstant(const QString& text, U32 elfClass, EXPR_SCALAR& out, QString& errorText) {
  QStringList infix, postfix;
  errorText.clear();
  if (EXPR_ParseText(text, infix, postfix, errorText) != 0) return -2;
  EXPR_PARSE_NODE* root = nullptr;
  if (EXPR_BuildTree(postfix, &root) != 0) {
    errorText = EXPR_ErrorText(EXPR_ERR_SYNTAX);
    return -2;
  }
  _ConstEval eval{elfClass, QString()};
  // On failure out may still hold a left operand's value, as the 1 of "1 + x", so it counts only
  // when rc is 0.
  const int rc = eval.Eval(root, out);
  delete root;
  errorText = eval.error;
  return rc;
}
