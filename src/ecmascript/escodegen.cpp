// escodegen.cpp: bytecode for statements and expressions, back-patching of
// forward jumps, and the compile driver for programs and Function(...) texts.
#include "ecmascript/escompiler.h"

#include <pthread.h>

#include <cmath>
#include <exception>

static bool _IsLoop(int kind) { return kind == T_WHILE || kind == T_FOR || kind == N_FORIN || kind == T_DO; }

static bool _IsStatementKind(int kind) {
  switch (kind) {
  case N_LIST: case T_WHILE: case T_FOR: case N_FORIN: case T_DO: case T_IF: case T_SWITCH: case T_WITH:
  case T_BREAK: case T_CONTINUE: case T_RETURN: case N_LABEL:
    return true;
  }
  return false;
}

bool ES_IsPure(ESNode* n) { return !n || n->pure; }

[[noreturn]] static void _TooLarge() {
  throw ESFatalError{QStringLiteral("compiler error: ") + QStringLiteral("patch constant too large")};
}

void ESCompiler::Op(int op, I32 ln) {
  currentCode->Emit(static_cast<U8>(op), ln);
  // Jump operands are 16 bits and 0xFFFF ends a patch chain.
  if (currentCode->codeLength >= 0xFFFF) _TooLarge();
}

int ESCompiler::AtomOp(ESAtom* name) {
  I32 at = currentCode->AtomOperand(name);
  if (at < 0) SyntaxError(QStringLiteral("too many names and strings in one function"));
  return at;
}

void ESCompiler::EmitOp16(int op, int operand, I32 ln) {
  if (operand < 0 || operand > 0xFFFF) throw ESFatalError{QStringLiteral("compiler error: operand too large")};
  Op(op, ln);
  Op((operand >> 8) & 0xFF, ln);
  Op(operand & 0xFF, ln);
}

void ESCompiler::EmitOp16x2(int op, int a, int b, I32 ln) {
  EmitOp16(op, a, ln);
  if (b < 0 || b > 0xFFFF) throw ESFatalError{QStringLiteral("compiler error: operand too large")};
  Op((b >> 8) & 0xFF, ln);
  Op(b & 0xFF, ln);
}

void ESCompiler::EmitChainedJump(int op, I32* chain, I32 ln) {
  EmitOp16(op, *chain & 0xFFFF, ln);
  *chain = currentCode->codeLength - 2;
}

int ESCompiler::EmitForwardJump(int op, I32 ln) {
  EmitOp16(op, 0xFFFF, ln);
  return currentCode->codeLength - 2;
}

void ESCompiler::Patch(I32 chain, int target) {
  if (chain >= 0x10000 || target >= 0xFFFF) _TooLarge();
  U8* code = currentCode->code;
  while (chain != 0xFFFF) {
    if (chain < 0 || chain + 1 >= currentCode->codeLength) _TooLarge();
    int next = (code[chain] << 8) | code[chain + 1];
    code[chain] = static_cast<U8>(target >> 8);
    code[chain + 1] = static_cast<U8>(target & 0xFF);
    chain = next;
  }
}

void ESCompiler::ResetChains(ESNode* root) {
  std::vector<ESNode*> work;
  if (root) work.push_back(root);
  while (!work.empty()) {
    ESNode* n = work.back();
    work.pop_back();
    n->breakChain = n->continueChain = 0xFFFF;
    for (ESNode* c : {n->first, n->second, n->third, n->fourth})
      if (c) work.push_back(c);
  }
}

// Variable opcodes by resolution kind: a global slot, a formal argument, a local.
int ESCompiler::OpFor(int base, int kind) {
  const bool act = currentCode->needsActivation;
  // The opcode for a global slot, an argument, an argument held in an
  // activation object, a local, a local held in an activation object.
  auto pick = [&](int global, int arg, int argAct, int local, int localAct) {
    return kind == RESOLVE_GLOBAL ? global : kind == RESOLVE_ARG ? (act ? argAct : arg) : (act ? localAct : local);
  };
  switch (base) {
  case OP_GETG: return pick(OP_GETG, OP_GETA, OP_GETAM, OP_GETL, OP_GETLM);
  case OP_PUTG: return pick(OP_PUTG, OP_PUTA, OP_PUTAM, OP_PUTL, OP_PUTLM);
  case OP_INCG: return pick(OP_INCG, OP_INCA, OP_INCM, OP_INCL, OP_INCLM);
  case OP_DECG: return pick(OP_DECG, OP_DECA, OP_DECAM, OP_DECL, OP_DECLM);
  case OP_CALLG: return pick(OP_CALLG, OP_CALLA, OP_CALLAM, OP_CALLL, OP_CALLLM);
  }
  return base;
}

// ---- statements ----

void ESCompiler::GenStatement(ESNode* n, bool value) {
  if (!n) {
    if (value) Op(OP_UNDEFINED, 0);
    return;
  }
  if (!_IsStatementKind(n->kind)) {
    GenExpression(n, value);
    return;
  }
  statementStack.push_back(n);
  GenStatementBody(n, value);
  Patch(n->breakChain, currentCode->codeLength);
  n->breakChain = 0xFFFF;
  if (value) Op(OP_UNDEFINED, n->line);
  statementStack.pop_back();
}

void ESCompiler::GenJumpOut(ESNode* n, bool isBreak) {
  int targetAt = -1;
  ESNode* target = nullptr;
  for (int i = static_cast<int>(statementStack.size()) - 2; i >= 0; i--) {
    ESNode* s = statementStack[i];
    if (!n->name) {
      if (_IsLoop(s->kind) || (isBreak && s->kind == T_SWITCH)) {
        target = s;
        targetAt = i;
        break;
      }
    } else if (s->kind == N_LABEL && s->name == n->name) {
      target = s->first;
      targetAt = i + 1;
      while (target && target->kind == N_LABEL) {
        target = target->first;
        targetAt++;
      }
      if (!target) SyntaxError(QStringLiteral("can't find label ") + n->name->text);
      if (!isBreak && !_IsLoop(target->kind)) SyntaxError(QStringLiteral("labeled 'continue' doesn't mark a loop"));
      break;
    }
  }
  if (!target) {
    if (n->name) SyntaxError(QStringLiteral("can't find label ") + n->name->text);
    if (isBreak) SyntaxError(QStringLiteral("'break' not in a 'for' or 'while' loop"));
    SyntaxError(QStringLiteral("'continue' not in a 'for' or 'while' loop"));
  }
  // Leaving with bodies on the way out takes their objects off the scope chain.
  for (size_t i = static_cast<size_t>(targetAt) + 1; i < statementStack.size(); i++)
    if (statementStack[i]->kind == T_WITH) Op(OP_ENDWITH, n->line);
  EmitChainedJump(OP_J, isBreak ? &target->breakChain : &target->continueChain, n->line);
}

// One line per statement kind, each generated by a function of its own.
void ESCompiler::GenStatementBody(ESNode* n, bool value) {
  (void)value;
  switch (n->kind) {
  case N_LIST:     GenStatementList(n); break;
  case T_IF:       GenIf(n); break;
  case T_WHILE:    GenWhile(n); break;
  case T_DO:       GenDo(n); break;
  case T_FOR:      GenFor(n); break;
  case N_FORIN:    GenForIn(n); break;
  case T_SWITCH:   GenSwitch(n); break;
  case T_WITH:     GenWith(n); break;
  case T_RETURN:   GenReturn(n); break;
  case T_BREAK:    GenJumpOut(n, true); break;
  case T_CONTINUE: GenJumpOut(n, false); break;
  case N_LABEL:    GenStatement(n->first, false); break;
  }
}

// The list is chained backwards through `first`: its statements in source
// order.
void ESCompiler::GenStatementList(ESNode* n) {
  std::vector<ESNode*> items;
  ESNode* p = n;
  while (p && p->kind == N_LIST) {
    if (p->second) items.push_back(p->second);
    if (p->first && p->first->kind != N_LIST) {
      items.push_back(p->first);
      break;
    }
    p = p->first;
  }
  for (auto it = items.rbegin(); it != items.rend(); ++it) GenStatement(*it, false);
}

void ESCompiler::GenIf(ESNode* n) {
  I32 ln = n->line;
  ESCode* u = currentCode;
  GenExpression(n->first, true);
  int jf = EmitForwardJump(OP_JF, ln);
  GenStatement(n->second, false);
  if (n->third) {
    int j = EmitForwardJump(OP_J, ln);
    Patch(jf, u->codeLength);
    GenStatement(n->third, false);
    Patch(j, u->codeLength);
  } else {
    Patch(jf, u->codeLength);
  }
}

void ESCompiler::GenWhile(ESNode* n) {
  I32 ln = n->line;
  ESCode* u = currentCode;
  int top = u->codeLength;
  GenExpression(n->first, true);
  EmitChainedJump(OP_JF, &n->breakChain, ln);
  GenStatement(n->second, false);
  EmitOp16(OP_J, top, ln);
  Patch(n->continueChain, top);
  n->continueChain = 0xFFFF;
}

void ESCompiler::GenDo(ESNode* n) {
  I32 ln = n->line;
  ESCode* u = currentCode;
  int top = u->codeLength;
  GenStatement(n->first, false);
  // continue goes to the condition, so a loop that continues still ends.
  Patch(n->continueChain, u->codeLength);
  n->continueChain = 0xFFFF;
  GenExpression(n->second, true);
  EmitOp16(OP_JT, top, ln);
}

void ESCompiler::GenFor(ESNode* n) {
  I32 ln = n->line;
  ESCode* u = currentCode;
  GenExpression(n->first, false);
  int jtest = EmitForwardJump(OP_J, ln);
  int body = u->codeLength;
  GenStatement(n->fourth, false);
  Patch(n->continueChain, u->codeLength);
  n->continueChain = 0xFFFF;
  GenExpression(n->third, false);
  Patch(jtest, u->codeLength);
  ESNode* c = n->second;
  if (!c) {
    EmitOp16(OP_J, body, ln);
  } else if (c->kind == '<') {
    GenExpression(c->first, true);
    GenExpression(c->second, true);
    EmitOp16(OP_JLT, body, ln);
  } else {
    GenExpression(c, true);
    EmitOp16(OP_JT, body, ln);
  }
}

void ESCompiler::GenForIn(ESNode* n) {
  I32 ln = n->line;
  ESCode* u = currentCode;
  ESAtom* tmpName = HiddenName();
  Declare(tmpName, ESP_DONTENUM | ESP_DONTDELETE, false);
  ESNode tmp = *n;
  tmp.kind = T_IDENT;
  tmp.name = tmpName;
  tmp.first = tmp.second = tmp.third = tmp.fourth = nullptr;
  if (n->third) GenExpression(n->third, false);
  GenExpression(n->second, true);
  Op(OP_ENUM, ln);
  GenStore(&tmp, ln);
  int jnext = EmitForwardJump(OP_J, ln);
  int body = u->codeLength;
  GenStore(n->first, ln);
  GenStatement(n->fourth, false);
  Patch(jnext, u->codeLength);
  Patch(n->continueChain, u->codeLength);
  n->continueChain = 0xFFFF;
  GenLoad(&tmp, ln);
  EmitOp16(OP_NEXT, body, ln);
}

// The case tests in source order, each jumping to its body; then the bodies
// in order, falling through.
void ESCompiler::GenSwitch(ESNode* n) {
  I32 ln = n->line;
  ESCode* u = currentCode;
  GenExpression(n->first, true);
  std::vector<ESNode*> clauses;
  for (ESNode* c = n->third; c; c = c->first) clauses.push_back(c);
  for (auto it = clauses.rbegin(); it != clauses.rend(); ++it) {
    ESNode* c = *it;
    if (c->kind != T_CASE) continue;
    Op(OP_DUP, c->line);
    GenExpression(c->second, true);
    Op(OP_IDENTITY, c->line);
    EmitChainedJump(OP_JT_DROP, &c->continueChain, c->line);
  }
  Op(OP_DROP, ln);
  if (n->second) EmitChainedJump(OP_J, &n->second->continueChain, ln);
  else EmitChainedJump(OP_J, &n->breakChain, ln);
  for (auto it = clauses.rbegin(); it != clauses.rend(); ++it) {
    ESNode* c = *it;
    Patch(c->continueChain, u->codeLength);
    c->continueChain = 0xFFFF;
    GenStatement(c->third, false);
  }
}

void ESCompiler::GenWith(ESNode* n) {
  I32 ln = n->line;
  GenExpression(n->first, true);
  Op(OP_WITH, ln);
  withDepth++;
  GenStatement(n->second, false);
  withDepth--;
  Op(OP_ENDWITH, ln);
}

void ESCompiler::GenReturn(ESNode* n) {
  I32 ln = n->line;
  if (n->first) {
    GenExpression(n->first, true);
    Op(OP_RET, ln);
  } else {
    Op(OP_RETU, ln);
  }
}

// ---- expressions ----

void ESCompiler::GenLoad(ESNode* id, I32 ln) {
  int kind, index;
  Resolve(id->name, &kind, &index);
  if (kind == RESOLVE_BY_NAME) EmitOp16(OP_GETW, AtomOp(id->name), ln);
  else EmitOp16(OpFor(OP_GETG, kind), index, ln);
}

void ESCompiler::GenStore(ESNode* t, I32 ln) {
  switch (t->kind) {
  case T_IDENT: {
    int kind, index;
    Resolve(t->name, &kind, &index);
    if (kind == RESOLVE_BY_NAME) EmitOp16(OP_PUTW, AtomOp(t->name), ln);
    else EmitOp16(OpFor(OP_PUTG, kind), index, ln);
    break;
  }
  case N_MEMBER:
    GenExpression(t->first, true);
    EmitOp16(OP_PUTF, AtomOp(t->second->name), ln);
    break;
  case N_INDEX:
    GenExpression(t->first, true);
    GenExpression(t->second, true);
    Op(OP_PUTX, ln);
    break;
  default:
    SyntaxError(QStringLiteral("not lsh?"));
  }
}

static int _BinaryOp(int kind) {
  switch (kind) {
  case '<': return OP_LT;
  case T_LE: return OP_LE;
  case T_EQ: return OP_EQ;
  case T_NE: return OP_NE;
  case '+': case T_ADDEQ: return OP_ADD;
  case '-': case T_SUBEQ: return OP_SUB;
  case '*': case T_MULEQ: return OP_MUL;
  case '/': case T_DIVEQ: return OP_DIV;
  case '%': case T_MODEQ: return OP_MOD;
  case '&': case T_ANDEQ: return OP_BITAND;
  case '|': case T_OREQ: return OP_BITOR;
  case '^': case T_XOREQ: return OP_BITXOR;
  case T_SHL: case T_SHLEQ: return OP_SHL;
  case T_SHR: case T_SHREQ: return OP_SHR;
  case T_USHR: case T_USHREQ: return OP_USHR;
  }
  return -1;
}

void ESCompiler::GenCompoundAssign(ESNode* n, bool value) {
  I32 ln = n->line;
  ESNode* t = n->first;
  int op = _BinaryOp(n->kind);
  if (t->kind == T_IDENT) {
    GenLoad(t, ln);
    GenExpression(n->second, true);
    Op(op, ln);
    if (value) Op(OP_DUP, ln);
    GenStore(t, ln);
  } else if (t->kind == N_MEMBER || t->kind == N_INDEX) {
    GenExpression(n->second, true);
    GenExpression(t->first, true);
    if (t->kind == N_MEMBER) EmitOp16(OP_STR, AtomOp(t->second->name), ln);
    else GenExpression(t->second, true);
    Op(op + 1, ln);
    if (!value) Op(OP_DROP, ln);
  } else {
    SyntaxError(QStringLiteral("not lsh?"));
  }
}

void ESCompiler::GenIncDec(ESNode* n, bool value) {
  I32 ln = n->line;
  ESNode* t = n->first;
  bool inc = n->kind == T_INC || n->kind == N_POSTINC;
  bool post = n->kind == N_POSTINC || n->kind == N_POSTDEC;
  if (t->kind == T_IDENT) {
    int kind, index;
    Resolve(t->name, &kind, &index);
    if (kind == RESOLVE_BY_NAME) {
      EmitOp16(OP_STR, AtomOp(t->name), ln);
      Op(inc ? (post ? OP_POSTINCX : OP_PREINCX) : (post ? OP_POSTDECX : OP_PREDECX), ln);
      if (!value) Op(OP_DROP, ln);
      return;
    }
    int step = OpFor(inc ? OP_INCG : OP_DECG, kind);
    int get = OpFor(OP_GETG, kind);
    if (post) {
      if (value) EmitOp16(get, index, ln);
      EmitOp16(step, index, ln);
    } else {
      EmitOp16(step, index, ln);
      if (value) EmitOp16(get, index, ln);
    }
    return;
  }
  if (t->kind == N_MEMBER || t->kind == N_INDEX) {
    GenExpression(t->first, true);
    if (t->kind == N_MEMBER) EmitOp16(OP_STR, AtomOp(t->second->name), ln);
    else GenExpression(t->second, true);
    Op(inc ? (post ? OP_POSTINCP : OP_PREINCP) : (post ? OP_POSTDECP : OP_PREDECP), ln);
    if (!value) Op(OP_DROP, ln);
    return;
  }
  SyntaxError(QStringLiteral("not lsh?"));
}

void ESCompiler::GenDelete(ESNode* n, bool value) {
  I32 ln = n->line;
  ESNode* t = n->first;
  switch (t->kind) {
  case T_IDENT: {
    int kind, index;
    Resolve(t->name, &kind, &index);
    if (kind == RESOLVE_BY_NAME) {
      EmitOp16(OP_DELETEW, AtomOp(t->name), ln);
      if (!value) Op(OP_DROP, ln);
    } else if (value) {
      Op(OP_FALSE, ln);
    }
    break;
  }
  case N_MEMBER:
    GenExpression(t->first, true);
    EmitOp16(OP_STR, AtomOp(t->second->name), ln);
    Op(OP_DELETEX, ln);
    if (!value) Op(OP_DROP, ln);
    break;
  case N_INDEX:
    GenExpression(t->first, true);
    GenExpression(t->second, true);
    Op(OP_DELETEX, ln);
    if (!value) Op(OP_DROP, ln);
    break;
  default:
    SyntaxError(QStringLiteral("not lsh?"));
  }
}

void ESCompiler::GenCall(ESNode* n, bool value) {
  I32 ln = n->line;
  int count = 0;
  for (ESNode* a = n->second; a; a = a->second) {
    GenExpression(a->first, true);
    count++;
  }
  ESNode* callee = n->first;
  if (callee->kind == N_MEMBER) {
    GenExpression(callee->first, true);
    EmitOp16x2(OP_CALLF, AtomOp(callee->second->name), count, ln);
  } else if (callee->kind == N_INDEX) {
    GenExpression(callee->first, true);
    GenExpression(callee->second, true);
    EmitOp16(OP_CALLX, count, ln);
  } else if (callee->kind == T_IDENT) {
    int kind, index;
    Resolve(callee->name, &kind, &index);
    if (kind == RESOLVE_BY_NAME) EmitOp16x2(OP_CALLW, AtomOp(callee->name), count, ln);
    else EmitOp16x2(OpFor(OP_CALLG, kind), index, count, ln);
  } else {
    // A computed callee: (function () {...})(), f()().
    GenExpression(callee, true);
    EmitOp16(OP_CALLV, count, ln);
  }
  if (!value) Op(OP_DROP, ln);
}

void ESCompiler::GenArrayElements(ESNode* list, int* count) {
  std::vector<ESNode*> items;
  for (ESNode* p = list; p; p = p->first) items.push_back(p->second);
  for (auto it = items.rbegin(); it != items.rend(); ++it) GenExpression(*it, true);
  *count = static_cast<int>(items.size());
}

void ESCompiler::GenObjectEntries(ESNode* list) {
  std::vector<ESNode*> items;
  for (ESNode* p = list; p; p = p->first) items.push_back(p);
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    GenExpression((*it)->second, true);
    EmitOp16(OP_INITF, AtomOp((*it)->name), (*it)->line);
  }
}

void ESCompiler::GenExpression(ESNode* n, bool v) {
  if (!v && ES_IsPure(n)) return;
  if (!n) {
    Op(OP_UNDEFINED, 0);
    return;
  }
  I32 ln = n->line;
  auto drop = [&]() { if (!v) Op(OP_DROP, ln); };
  switch (n->kind) {
  case T_NUMBER: {
    double d = currentCode->numbers[n->constant];
    if (d == 0 && !std::signbit(d)) Op(OP_NUM_0, ln);
    else if (d == 1) Op(OP_NUM_1, ln);
    else if (d == 2) Op(OP_NUM_2, ln);
    else if (d == 3) Op(OP_NUM_3, ln);
    else if (d == 4) Op(OP_NUM_4, ln);
    else if (d == -1) Op(OP_NUM_M1, ln);
    else EmitOp16(OP_NUM, static_cast<int>(n->constant), ln);
    break;
  }
  case T_STRING: EmitOp16(OP_STR, AtomOp(n->name), ln); break;
  case T_THIS: Op(OP_THIS, ln); break;
  case T_TRUE: Op(OP_TRUE, ln); break;
  case T_FALSE: Op(OP_FALSE, ln); break;
  case T_NULL: Op(OP_NULL, ln); break;
  case N_ELISION: Op(OP_UNDEFINED, ln); break;
  case T_IDENT: GenLoad(n, ln); break;
  case N_MEMBER:
    GenExpression(n->first, true);
    EmitOp16(OP_GETF, AtomOp(n->second->name), ln);
    drop();
    break;
  case N_INDEX:
    GenExpression(n->first, true);
    GenExpression(n->second, true);
    Op(OP_GETX, ln);
    drop();
    break;
  case N_COMMA:
    GenExpression(n->first, false);
    GenExpression(n->second, v);
    break;
  case '=':
    GenExpression(n->second, true);
    if (v) Op(OP_DUP, ln);
    GenStore(n->first, ln);
    break;
  case T_ANDEQ: case T_OREQ: case T_XOREQ: case T_SHLEQ: case T_SHREQ: case T_USHREQ:
  case T_ADDEQ: case T_SUBEQ: case T_MULEQ: case T_DIVEQ: case T_MODEQ:
    GenCompoundAssign(n, v);
    break;
  case N_COND: {
    GenExpression(n->first, true);
    int jf = EmitForwardJump(OP_JF, ln);
    GenExpression(n->second, true);
    int j = EmitForwardJump(OP_J, ln);
    Patch(jf, currentCode->codeLength);
    GenExpression(n->third, true);
    Patch(j, currentCode->codeLength);
    drop();
    break;
  }
  case T_OROR: case T_ANDAND: {
    GenExpression(n->first, true);
    int j = EmitForwardJump(n->kind == T_ANDAND ? OP_LOGAND : OP_LOGOR, ln);
    GenExpression(n->second, true);
    Patch(j, currentCode->codeLength);
    drop();
    break;
  }
  case '!': case '~':
    GenExpression(n->first, true);
    Op(v ? (n->kind == '!' ? OP_LOGNOT : OP_BITNOT) : OP_DROP, ln);
    break;
  case N_NEG: case N_POS:
    GenExpression(n->first, true);
    Op(n->kind == N_NEG ? OP_NEG : OP_POS, ln);
    drop();
    break;
  case T_TYPEOF:
    GenExpression(n->first, true);
    Op(OP_TYPEOF, ln);
    drop();
    break;
  case T_VOID:
    if (ES_IsPure(n->first)) {
      if (v) Op(OP_UNDEFINED, ln);
    } else {
      GenExpression(n->first, v);
      if (v) Op(OP_VOID, ln);
    }
    break;
  case T_DELETE: GenDelete(n, v); break;
  case T_INC: case T_DEC: case N_POSTINC: case N_POSTDEC: GenIncDec(n, v); break;
  case N_CALL: GenCall(n, v); break;
  case T_NEW:
    if (n->first->kind == N_CALL) {
      int count = 0;
      for (ESNode* a = n->first->second; a; a = a->second) {
        GenExpression(a->first, true);
        count++;
      }
      GenExpression(n->first->first, true);
      EmitOp16(OP_NEWA, count, ln);
    } else {
      GenExpression(n->first, true);
      Op(OP_NEW, ln);
    }
    drop();
    break;
  case T_FUNCTION:
    EmitOp16(OP_CLOSURE, currentCode->NestedOperand(n->code), ln);
    drop();
    break;
  case N_ARRAYINIT: {
    int count = 0;
    GenArrayElements(n->first, &count);
    EmitOp16(OP_MKARRAY, count, ln);
    drop();
    break;
  }
  case N_OBJECTINIT:
    Op(OP_NEWOBJ, ln);
    GenObjectEntries(n->first);
    drop();
    break;
  default:
    GenBinary(n, v);
    break;
  }
}

// `>` and `>=` are `<` and `<=` with the operands swapped, so the right
// operand is evaluated first.
// A chain such as a + b + c is a tree that leans left; its left operands are
// walked by a loop, so only true nesting recurses.
void ESCompiler::GenBinary(ESNode* n, bool value) {
  bool swapped = n->kind == '>' || n->kind == T_GE;
  if (swapped) {
    GenExpression(n->second, true);
    GenExpression(n->first, true);
    Op(n->kind == '>' ? OP_LT : OP_LE, n->line);
  } else {
    std::vector<ESNode*> spine;
    ESNode* m = n;
    while (m && !(m->kind >= T_ANDEQ && m->kind <= T_MODEQ) && _BinaryOp(m->kind) >= 0) {
      spine.push_back(m);
      m = m->first;
    }
    if (spine.empty()) SyntaxError(QStringLiteral("not lsh?"));
    GenExpression(m, true);
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
      GenExpression((*it)->second, true);
      Op(_BinaryOp((*it)->kind), (*it)->line);
    }
  }
  if (!value) Op(OP_DROP, n->line);
}

// ---- driver ----

// A body is generated once; when that shows its variables must live in an
// activation object (or that it stores `arguments`), or when the caller asks
// for it, it is generated again with the final variable forms.
void ESCompiler::CompileBody(ESNode* fn, I32 ln, bool alwaysTwice) {
  ESNode* body = fn->first;
  currentFunction = fn;
  currentCode = fn->code;
  pass = 1;
  GenStatement(body, false);
  Op(OP_RETU, ln);
  pass = 2;
  ESCode* u = currentCode;
  // Text given to eval may name this body's own variables and those of every
  // enclosing function: a body that does and that names enclosing variables
  // keeps all of them in activation objects.
  if (u->outerNames && u->namesEval) MarkActivation(fn);
  if (!alwaysTwice && !u->needsActivation && !u->storesArguments) {
    u->atomSlots = QHash<ESAtom*, I32>();
    return;
  }
  ResetChains(body);
  u->codeLength = 0;
  if (u->storesArguments) {
    // The store goes to this function's own `arguments`, never to a global.
    Declare(context->atomArguments, ESP_DONTENUM, false);
    ESNode id = *fn;
    id.kind = T_IDENT;
    id.name = context->atomArguments;
    id.first = id.second = id.third = id.fourth = nullptr;
    Op(OP_UNDEFINED, ln);
    GenStore(&id, ln);
  }
  GenStatement(body, false);
  Op(OP_RETU, ln);
  u->atomSlots = QHash<ESAtom*, I32>();
}

void ESCompiler::CompilePendingFunctions(I32 ln) {
  for (size_t i = 0; i < pending.size(); i++) {
    ESNode* fn = pending[i];
    CompileBody(fn, ln, false);
  }
  pending.clear();
}

// ---- host stack ----

// Compiling on the caller's stack uses at most this much of it; a deeper
// program is compiled on a thread of its own with kLargeStack.
static const size_t kInlineStack = 256 * 1024;
static const size_t kLargeStack = 64 * 1024 * 1024;
static const size_t kLargeStackUse = kLargeStack - 4 * 1024 * 1024;
// Room a compilation leaves for what the caller runs on the same stack.
static const size_t kStackReserve = 128 * 1024;
static thread_local bool _onLargeStack = false;
static thread_local const char* _stackLow = nullptr;   // lowest usable address of this thread's stack

// Unwinds a compilation that needs the large stack.
struct ESNeedsLargeStack {};

static const char* _StackLow() {
  if (!_stackLow) {
    pthread_attr_t attr;
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstack(&attr, &addr, &size);
      pthread_attr_destroy(&attr);
    }
    _stackLow = static_cast<const char*>(addr) + kStackReserve;
  }
  return _stackLow;
}

void ESCompiler::CheckStack() {
  char here = 0;
  const char* at = &here;
  size_t used = stackStart > at ? static_cast<size_t>(stackStart - at) : 0;
  size_t budget = _onLargeStack ? kLargeStackUse : kInlineStack;
  if (used <= budget && at > _StackLow()) return;
  if (!_onLargeStack) throw ESNeedsLargeStack{};
  SyntaxError(QStringLiteral("program too deeply nested"));
}

template <typename F>
static void _OnLargeStack(F&& work) {
  struct Job {
    F* work;
    std::exception_ptr error;
  } job{&work, nullptr};
  auto run = [](void* p) -> void* {
    Job* j = static_cast<Job*>(p);
    _onLargeStack = true;
    try {
      (*j->work)();
    } catch (...) {
      j->error = std::current_exception();
    }
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kLargeStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, run, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw ESFatalError{QStringLiteral("compiler error: no thread for a deeply nested program")};
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

// The caller's thread waits while the other one compiles, so the context and
// the atom table still see one thread at a time.
template <typename R, typename F>
static R _Compile(F&& compile) {
  try {
    return compile();
  } catch (const ESNeedsLargeStack&) {
  }
  R result = nullptr;
  _OnLargeStack([&]() { result = compile(); });
  return result;
}

ESCode* ES_CompileProgram(ESContext* cx, const QString& text) {
  return _Compile<ESCode*>([&]() {
    ESCompiler compiler(cx);
    return compiler.CompileProgram(text);
  });
}

ESObject* ES_CompileFunction(ESContext* cx, const QString& params, const QString& body) {
  return _Compile<ESObject*>([&]() {
    ESCompiler compiler(cx);
    return compiler.CompileFunctionText(params, body);
  });
}

// ---- compile entry points ----

ESCode* ESCompiler::CompileProgram(const QString& text) {
  struct Guard {
    ESCode* unit;
    ~Guard() { if (unit) unit->Free(); }
  } guard{ES_NewCode()};
  SetSource(text);
  currentFunction = nullptr;
  currentCode = guard.unit;
  functionDepth = withDepth = 0;
  ESNode* top = ParseStatements(T_EOF);
  CompilePendingFunctions(line);
  currentFunction = nullptr;
  currentCode = guard.unit;
  pass = 1;
  ESNode* n = top;
  while (n && n->kind == N_LIST) {
    GenStatement(n->first, false);
    n = n->second;
  }
  GenStatement(n, true);
  Op(OP_RET, line);
  pass = 2;
  committed = true;
  ESCode* unit = guard.unit;
  guard.unit = nullptr;
  return unit;
}

ESObject* ESCompiler::CompileFunctionText(const QString& params, const QString& body) {
  struct Guard {
    ESCode* unit;
    ~Guard() { if (unit) unit->Free(); }
  } guard{ES_NewCode()};
  ESCode* savedCode = currentCode;
  ESNode* fn = MakeNode(T_FUNCTION);
  fn->code = guard.unit;
  currentFunction = fn;
  currentCode = guard.unit;
  SetSource(params);
  ParseParameters(T_EOF);
  SetSource(body);
  functionDepth++;
  fn->first = ParseStatements(T_EOF);
  functionDepth--;
  Expect(T_EOF);
  CompilePendingFunctions(line);
  CompileBody(fn, line, true);

  ESObject* f = context->NewScriptFunction(guard.unit);
  guard.unit = nullptr;
  f->value = ES_AtomValue(ES_Intern(QStringLiteral("anonymous")));
  currentCode = savedCode;
  currentFunction = nullptr;
  committed = true;
  return f;
}
