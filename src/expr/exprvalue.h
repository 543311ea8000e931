// exprvalue.h: the value operators of the evaluator (arithmetic, bitwise,
// relational and logical, complement, not, unary sign) on operand values
// that have already been read. The symbol-level operator application
// checks and reads its operands and then computes here.
// Any thread; no shared state besides the type cache.
#pragma once

#include <QString>

#include "expr/typedesc.h"
#include "foundation/types.h"

/* One operand or result value. */
struct EXPR_SCALAR {
  CTypeDesc type;   // the operand's type: signedness, size, class
  bool isFloat = false;  // d holds the value, else i
  I64 i = 0;        // integer value; an unsigned type's bits as they are
  double d = 0.0;   // floating value
};

// Integer operand of a type (a pointer counts as unsigned).
EXPR_SCALAR EXPR_IntScalar(const CTypeDesc& type, I64 value);
EXPR_SCALAR EXPR_FloatScalar(const CTypeDesc& type, double value);

// The type code C gives an integer literal of a value: a decimal one the
// first of int, long and long long that holds it; a hexadecimal, octal or
// binary one also the unsigned type after each; a "u" suffix only the
// unsigned ones; "l" starts from long, "ll" from long long. A value no type
// holds is unsigned long long.
U32 EXPR_IntLiteralCode(const QString& token, U64 value, U32 elfClass);

// Applies a value operator (ids of the operator table: 5-26 except the
// bracket and member ids). The single operand of a unary operator is
// `left`. Returns 0 with `out` set, -1 for an id that is no value operator,
// -3 for a value the operator cannot take (division by zero, shift count
// too large) with `badOperand` 0 for the left and 1 for the right or single
// operand.
int EXPR_ApplyValueOperator(U32 opId, const EXPR_SCALAR& left, const EXPR_SCALAR& right, EXPR_SCALAR& out,
                            U32& badOperand);
