// expression.h: CExpression, one C-style expression parsed once from its
// text and evaluated again and again for a context: its operands resolved
// to symbols (numbers, locals, globals, types, macros, system variables,
// script constants), its operators applied, the result's bytes read from
// the target or from a captured data image. Copies share the result tree.
// Also the location-text functions built on it.
// One thread at a time (the GUI thread's windows and commands).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "expr/exprparse.h"
#include "expr/exprtoken.h"
#include "expr/symbol.h"
#include "proginfo/proginfo.h"
#include "proginfo/srcloc.h"

/* One node of a result tree; leaves are operands. Owns its children. */
struct EXPR_NODE {
  QString text;
  EXPR_NODE* left = nullptr;
  EXPR_NODE* right = nullptr;
  CSymbol value;
  // A leaf's symbol as a number, global or type name resolved it, with the
  // facts the resolution depended on; taken again while they stay the same.
  std::unique_ptr<CSymbol> resolved;
  U64 resolvedFacts[5] = {};
  ~EXPR_NODE();
};

class CExpression {
 public:
  QList<ADDR_RANGE> readRanges;   // target memory the last evaluation read
  EXPR_OPERAND dataImage;         // captured bytes read instead of the target
  EXPR_NODE* resultTree = nullptr;
  QStringList infixTokens;
  QStringList postfixTokens;
  QString errorText;
  QString text;
  CSrcLoc context;
  U64 serialNo = 0;
  I32 resultCode = 0;
  U8 cppNames = 0;
  U8 hasRegisterVariables = 0;
  U8 staticLocation = 1;

  CExpression();
  explicit CExpression(const QString& text);
  CExpression(const CExpression& other);
  CExpression& operator=(const CExpression& other);
  ~CExpression();

  int Parse(const QString& text);
  // The byte count of the result value (0 or more), or a negative EXPR_ERRORS code.
  int Evaluate(const CSrcLoc& context);
  CSymbol& GetResult();
  void SetError(I32 code);

  int EvaluateNode(EXPR_NODE* node, int depth = 0);
  int EvaluateOperand(EXPR_NODE* node);
  int EvaluateOperator(EXPR_NODE* node);

 private:
  void _ReleaseTree();
  int _EvaluateOperand(EXPR_NODE* node, bool memberName);
};

/* ---- operand resolution ---- */
typedef int (*EXPR_RESOLVER)(EXPR_NODE* node, U8 cppNames, const CSrcLoc& context);
int EXPR_ResolveNumber(EXPR_NODE* node, U8 cppNames, const CSrcLoc& context);
int EXPR_ResolveLocal(EXPR_NODE* node, U8 cppNames, const CSrcLoc& context);
int EXPR_ResolveGlobal(EXPR_NODE* node, U8 cppNames, const CSrcLoc& context);
int EXPR_ResolveTypeName(EXPR_NODE* node, U8 cppNames, const CSrcLoc& context);
int EXPR_ResolveMacro(EXPR_NODE* node, U8 cppNames, const CSrcLoc& context);
int EXPR_ResolveSysVar(EXPR_NODE* node, U8 cppNames, const CSrcLoc& context);
int EXPR_ResolveScriptConst(EXPR_NODE* node, U8 cppNames, const CSrcLoc& context);
extern const EXPR_RESOLVER EXPR_OperandResolvers[7];

QString EXPR_GetScopeName(ELF_SYM_HANDLE h);
ELF_SYM_HANDLE EXPR_GetScopeAtSrcLoc(const CSrcLoc& loc);
ELF_SYM_HANDLES EXPR_OrderByScope(const ELF_SYM_HANDLES& list, ELF_SYM_HANDLE scope);
ELF_SYM_HANDLES EXPR_OrderCandidates(const ELF_SYM_HANDLES& list, const CSrcLoc& context);
ELF_SYM_HANDLE EXPR_GetSymbolScopeHandle(const CSymbol& symbol);
// Forgets the resolved names of system variables (tests).
void EXPR_ClearNameCaches();

/* ---- location texts ---- */
QString EXPR_QualifyName(const QString& identifier, const CSrcLoc& loc);
bool EXPR_ResolveLocation(const QString& text, ELF_SYM_LOC& loc, I32& size, CSymbol* symbol = nullptr);
bool EXPR_IsAddressExpr(const QString& text);
int EXPR_EvaluateAddress(const QString& text, U64& address, I32& size);
QString EXPR_FormatNumericValue(U32 type, I32 size, bool isSigned, U32 context, int base, bool grouped, double value);
// The same for an integer kept whole: its 64 bits (an I64's or a U64's) as
// the given type, or for type 0 the base type of that size and sign.
QString EXPR_FormatIntegerValue(U32 type, I32 size, bool isSigned, U32 context, int base, bool grouped, U64 value);

// The handle an expression text evaluates to, 0 when none (the source
// locations' expression fallback).
ELF_SYM_HANDLE EXPR_ExpressionSymbol(const QString& text);
