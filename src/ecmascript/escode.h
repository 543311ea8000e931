// escode.h: the compiled code unit, the opcode numbers and the instruction
// lister shared by the compiler and the virtual machine.
#pragma once

#include "ecmascript/es.h"

struct ESCode {
  U8* code;                 // instruction bytes
  I32 codeLength;           // bytes in use
  I32 codeCapacity;         // allocated bytes of code and entries of lines
  I32* lines;               // source line of every byte
  std::vector<double> numbers;   // number constants
  I32 formalCount;          // formal parameters
  I32 localCount;           // other variables
  U8 storesArguments;       // body starts with a store into `arguments`
  U8 needsActivation;       // variables live in an activation object
  U8 outerNames;            // compiling: the body names variables of enclosing functions
  U8 namesEval;             // compiling: the body names eval
  std::vector<ESProperty> names;  // formals, then locals
  // Atom operands index this unit's own list, so what bytecode can name does
  // not depend on how many names the process or the context has made.
  std::vector<ESAtom*> atoms;     // names and string constants of the unit
  std::vector<ESCode*> nested;    // units of the function literals, the CLOSURE operands
  QHash<ESAtom*, I32> atomSlots;  // atom -> operand, while the unit is compiled
  U8 ownedByContext;              // in the context's function list: function objects share it

  void Emit(U8 byte, I32 line);
  I32 AtomOperand(ESAtom* atom);  // -1 when the unit is full
  I32 NestedOperand(ESCode* unit);
  ESCode* Clone() const;
  void Free();
};

ESCode* ES_NewCode();

enum ESOpcode {
  OP_NUM = 0, OP_NUM_0, OP_NUM_1, OP_NUM_2, OP_NUM_3, OP_NUM_4, OP_NUM_M1,
  OP_NULL = 7, OP_TRUE, OP_FALSE, OP_UNDEFINED, OP_THIS, OP_STR,
  OP_NEW = 13, OP_NEWA, OP_DROP, OP_DUP, OP_VOID, OP_TYPEOF, OP_ENUM, OP_NEXT,
  OP_CLOSURE = 21, OP_MKARRAY, OP_NEWOBJ, OP_WITH, OP_ENDWITH, OP_INITF,
  OP_CALLW = 27, OP_CALLF, OP_CALLG, OP_CALLA, OP_CALLAM, OP_CALLL, OP_CALLLM, OP_CALLX,
  OP_GETW = 35, OP_GETF, OP_GETG, OP_GETA, OP_GETL, OP_GETAM, OP_GETLM, OP_GETX,
  OP_PUTW = 43, OP_PUTF, OP_PUTG, OP_PUTA, OP_PUTL, OP_PUTAM, OP_PUTLM, OP_PUTX,
  OP_ADD = 51, OP_ADDX, OP_SUB, OP_SUBX, OP_MUL, OP_MULX, OP_DIV, OP_DIVX, OP_MOD, OP_MODX,
  OP_BITAND = 61, OP_BITANDX, OP_BITOR, OP_BITORX, OP_BITXOR, OP_BITXORX,
  OP_SHL = 67, OP_SHLX, OP_SHR, OP_SHRX, OP_USHR, OP_USHRX,
  OP_INC = 73, OP_INCG, OP_INCA, OP_INCL, OP_INCM, OP_INCLM,
  OP_DEC = 79, OP_DECG, OP_DECA, OP_DECL, OP_DECAM, OP_DECLM,
  OP_PREINCX = 85, OP_POSTINCX, OP_PREDECX, OP_POSTDECX,
  OP_DELETEW = 89, OP_DELETEX,
  OP_LT = 91, OP_LE, OP_EQ, OP_NE, OP_IDENTITY,
  OP_LOGNOT = 97, OP_BITNOT, OP_POS, OP_NEG, OP_LOGAND, OP_LOGOR,
  OP_J = 103, OP_JT, OP_JF, OP_JT_DROP, OP_JLT, OP_RET, OP_RETU,
  // Added after the original set: increments of properties (object, key ->
  // value) and calls of a computed function value (arguments, callee -> result).
  OP_PREINCP = 110, OP_POSTINCP, OP_PREDECP, OP_POSTDECP, OP_CALLV,
  OP_LAST = OP_CALLV
};

const char* ES_OpName(int op);   // null for bytes that are no instruction
int ES_ListInstruction(ESObject* global, const ESCode* unit, int offset, QString* out = nullptr);
