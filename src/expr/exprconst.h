// exprconst.h: evaluation of expressions made only of constants: number
// literals, casts to base and pointer types, sizeof of a type, and every
// value operator. Breakpoint conditions and watch texts without names, and
// the tests against a reference debugger's static answers, use it; names
// give "unknown operand".
// Any thread.
#pragma once

#include <QString>
#include "expr/exprvalue.h"

// Integer literals are unsigned long long (a leading minus is the unary
// operator); real literals are double. 0 with the value, or -2 syntax
// error, -3 evaluation error, -6 unknown operand, with an error text.
int EXPR_EvaluateConstant(const QString& text, U32 elfClass, EXPR_SCALAR& out, QString& errorText);

// Converts a value to a type as a C cast does: integers cut to the type's
// size and extended by its signedness, floating values rounded to float for
// a 4-byte type. -2 for a type no value converts to (structures, arrays).
int EXPR_ConvertScalar(const EXPR_SCALAR& value, const CTypeDesc& type, EXPR_SCALAR& out);
