// exprtoken.h: the expression token record, the operand data image that
// travels with it, and the fixed operator table with its look-up by text.
// Any thread: the table is read-only; the name cache is created once.
#pragma once

#include <QList>
#include <QString>
#include "foundation/types.h"

struct ADDR_RANGE {
  U64 start;
  U64 size;
};

/* Captured memory that operands are read from instead of the target. */
struct EXPR_OPERAND {
  QList<ADDR_RANGE*> ranges;  // ranges whose bytes lie one after another in buffer; owned
  QString text;               // carried along; no operator reads it
  U64 bufferSize = 0;         // bytes in buffer, the sum of the range sizes
  const U8* buffer = nullptr; // captured bytes; null: no image

  EXPR_OPERAND() = default;
  EXPR_OPERAND(const EXPR_OPERAND& other);
  EXPR_OPERAND& operator=(const EXPR_OPERAND& other);
  ~EXPR_OPERAND();
  void ClearRanges();
};

/* Operator ids; 0 is "no operator". */
enum EXPR_OP : U32 {
  EXPR_OP_NONE = 0,
  EXPR_OP_POSTINC = 1, EXPR_OP_POSTDEC = 2, EXPR_OP_PREINC = 3, EXPR_OP_PREDEC = 4,
  EXPR_OP_PLUS = 5, EXPR_OP_NEG = 6, EXPR_OP_ADD = 7, EXPR_OP_SUB = 8,
  EXPR_OP_MUL = 9, EXPR_OP_DIV = 10, EXPR_OP_MOD = 11, EXPR_OP_NOT = 12,
  EXPR_OP_AND = 13, EXPR_OP_OR = 14, EXPR_OP_XOR = 15, EXPR_OP_SHL = 16, EXPR_OP_SHR = 17,
  EXPR_OP_LAND = 18, EXPR_OP_LOR = 19, EXPR_OP_LNOT = 20, EXPR_OP_EQ = 21, EXPR_OP_NE = 22,
  EXPR_OP_LT = 23, EXPR_OP_GT = 24, EXPR_OP_LE = 25, EXPR_OP_GE = 26,
  EXPR_OP_INDEX = 27, EXPR_OP_LBRACKET = 28, EXPR_OP_RBRACKET = 29, EXPR_OP_ADDROF = 30,
  EXPR_OP_DEREF = 31, EXPR_OP_ARROW = 32, EXPR_OP_MEMBER = 33, EXPR_OP_CAST = 34,
  EXPR_OP_SIZEOF = 35, EXPR_OP_SCOPE = 36, EXPR_OP_LPAREN = 37, EXPR_OP_RPAREN = 38,
};

class CSymbol;

struct EXPR_TOKEN {
  U32 opId = 0;                   // EXPR_OP; 0 for a text that is no operator
  QList<ADDR_RANGE*> readRanges;  // memory read while the operator was applied; owned
  EXPR_OPERAND operand;           // data image of the expression being evaluated
  U8 isBinary = 0;                // takes two operands
  U8 leftAssoc = 0;               // groups left to right
  U8 staticLocation = 0;          // result location does not depend on target data
  U32 precedence = 0;             // 1 binds tightest, 14 loosest
  U32 badOperand = 0;             // operand that made the operator fail: 0 left, 1 right
  QString text;                   // the operator's text

  EXPR_TOKEN() = default;
  // Copies the operator's identity only; ranges and data image start empty.
  EXPR_TOKEN(const EXPR_TOKEN& other);
  EXPR_TOKEN& operator=(const EXPR_TOKEN& other);
  ~EXPR_TOKEN();

  // The first table row with this text, or the default token.
  static EXPR_TOKEN FromText(const QString& text);
  void ClearReadRanges();

  /* ---- operator application on symbols (exprapply.cpp) ---- */
  // 0 with the result, -1 no evaluation, -2 invalid operand type, -3
  // invalid operand value (badOperand names the operand).
  int Apply(CSymbol& left, CSymbol& right, CSymbol& result);
  bool CheckLeftOperand(U32 op, const CSymbol& operand);
  bool CheckOperand(U32 op, const CSymbol& operand);
  int ReadOperand(CSymbol& operand, int index);
  QString GetErrorText(int code, const CSymbol& left, const CSymbol& right) const;
  int ApplyValue(CSymbol& left, CSymbol& right, CSymbol& result, bool unary);
  int ApplyPointerAdd(CSymbol& pointer, CSymbol& step, CSymbol& result, bool subtract, bool stepFirst);
  int ApplyPointerDifference(CSymbol& left, CSymbol& right, CSymbol& result);
  int ApplyDereference(CSymbol& operand, CSymbol& result);
  int ApplyAddressOf(CSymbol& operand, CSymbol& result);
  int ApplySizeof(CSymbol& operand, CSymbol& result);
  int ApplyMember(CSymbol& left, CSymbol& right, CSymbol& result);
  int ApplyMemberOfPointer(CSymbol& left, CSymbol& right, CSymbol& result);
  int ApplyIndex(CSymbol& left, CSymbol& right, CSymbol& result);
  int ApplyCast(CSymbol& left, CSymbol& right, CSymbol& result);
  int ApplyScope(CSymbol& left, CSymbol& right, CSymbol& result);
  static int AdoptAncestors(const CSymbol& left, CSymbol& symbol);
};

enum { EXPR_OPERATOR_COUNT = 38 };
// Row of the operator table (0..37); null past the end.
const EXPR_TOKEN* EXPR_OperatorRow(int row);
