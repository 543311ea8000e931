// esparser.cpp: recursive-descent parser for statements and expressions,
// building the syntax tree; also declarations and name resolution.
#include "ecmascript/escompiler.h"

#include <cmath>

// Bounds on nesting keep deep or hostile input from exhausting the host stack.
static const int kMaxNesting = 200;     // parser recursion (brackets, statements)
// Separate from kMaxNesting because a long a + a + a is built by a loop: the parser hardly
// recurses, yet the tree gets one level deeper with each operator.
static const int kMaxDepth = 1500;      // depth of an expression tree

// Cells of these kinds link siblings, so they add no depth. Otherwise a script with more than
// kMaxDepth statements in a row would be rejected as too deeply nested.
static bool _IsChain(int kind) { return kind == N_LIST || kind == N_COMMA || kind == N_ENTRY; }

ESNode* ESCompiler::MakeNode(int kind, ESNode* a, ESNode* b, ESNode* c, ESNode* d) {
  ESNode* n = new ESNode;
  // Registered at once, so that the node is already on the list if the depth check at the end
  // raises an error.
  allNodes.push_back(n);
  n->breakChain = 0xFFFF;
  n->continueChain = 0xFFFF;
  n->kind = kind;
  n->constant = 0;
  n->name = nullptr;
  n->functionIndex = -1;
  n->first = a;
  n->second = b;
  n->third = c;
  n->fourth = d;
  n->parentFunction = nullptr;
  n->code = nullptr;
  n->line = line;
  int depth = 0;
  for (ESNode* ch : {a, b, c, d})
    if (ch && ch->depth > depth) depth = ch->depth;
  // Depth and purity are worked out from the children passed in. A child attached later, such as a
  // function body or a switch clause body, does not count in either.
  n->depth = _IsChain(kind) ? depth : depth + 1;
  static const int kImpure[] = {'=', T_INC, T_DEC, T_DELETE, N_POSTINC, N_POSTDEC, N_CALL};
  // The compound assignments are recognised as a token range, here and in ParseAssignment, so
  // their token values must stay contiguous.
  bool pure = !(kind >= T_ANDEQ && kind <= T_MODEQ) && kind != T_NEW;
  for (int k : kImpure)
    if (kind == k) pure = false;
  for (ESNode* ch : {a, b, c, d})
    if (ch && !ch->pure) pure = false;
  // new runs a constructor: the value-dropping rule keeps it only when it is a call.
  if (kind == T_NEW) pure = a && a->kind != N_CALL && a->pure;
  // Evaluating a function literal does not run its body, so it is pure whatever the body does.
  n->pure = kind == T_FUNCTION ? true : pure;
  if (n->depth > kMaxDepth) SyntaxError(QStringLiteral("expression too deeply nested"));
  return n;
}

void ESCompiler::Enter() {
  // Each Enter is paired with a Leave on the normal path. One bracket level costs three: the
  // bracket, ParseAssignment and ParseBinary. A plain expression statement outside any other
  // nesting can therefore hold about 65 nested brackets before the limit of 200.
  if (++nesting > kMaxNesting) SyntaxError(QStringLiteral("program too deeply nested"));
}

// ---- declarations and names ----

ESAtom* ESCompiler::HiddenName() {
  // The counter is shared by all compilers in the process and never reset, so each call makes a
  // new number.
  static int counter = 0;
  return ES_Intern(QStringLiteral("CG%1").arg(counter++));
}

void ESCompiler::Declare(ESAtom* name, I32 flags, bool hiding) {
  if (!currentFunction) {
    // A global that exists already keeps its value and flags.
    if (!ES_FindOwn(context->global, name)) ES_AppendProperty(context->global, name, flags, ES_Undefined());
  }
  std::vector<ESProperty>& names = currentCode->names;
  bool exists = false;
  for (ESProperty& p : names)
    if (p.name == name) exists = true;
  if (exists && !hiding) return;
  // The older entry is renamed but keeps its position, so the slots of the other names do not
  // move. In function f(a, a) the first parameter stays in slot 0 under a hidden name, and a now
  // means slot 1.
  if (hiding)
    for (ESProperty& p : names)
      if (p.name == name) p.name = HiddenName();
  names.push_back(ESProperty{name, flags, ES_Undefined()});
  if (currentFunction) {
    // Resolve subtracts formalCount to number the locals, which works only while every parameter
    // stands before the first local in names. ParseFunction keeps to this by reading the
    // parameters before the body.
    if (flags & ESP_ARGUMENT) currentCode->formalCount++;
    else currentCode->localCount++;
  }
}

void ESCompiler::MarkActivation(ESNode* fn) {
  // Walks outward, so every function enclosing fn is marked as well.
  for (; fn; fn = fn->parentFunction) fn->code->needsActivation = 1;
}

void ESCompiler::Resolve(ESAtom* name, int* kind, int* index) {
  // Names are added to the function here in pass 1 only; other passes find the entry that it left.
  if (pass == 1 && currentFunction) {
    if (name == context->atomArguments) {
      MarkActivation(currentFunction);
      bool have = false;
      for (ESProperty& p : currentCode->names)
        if (p.name == name) have = true;
      if (!have) Declare(name, ESP_DONTENUM, true);
    } else if (name == context->atomEval) {
      if (currentFunction->parentFunction) currentFunction->parentFunction->code->storesArguments = 1;
      bool have = false;
      for (ESProperty& p : currentCode->names)
        if (p.name == context->atomArguments) have = true;
      if (!have) Declare(context->atomArguments, ESP_DONTENUM, true);
    }
  }
  *index = 0;
  // Inside with, any name may turn out to be a property of the object, so even a local gets no
  // fixed slot. Kind 3 with index 0 says so, and this test must come before the search for locals.
  if (withDepth > 0) {
    *kind = 3;
    if (currentFunction) MarkActivation(currentFunction);
    return;
  }
  if (currentFunction) {
    std::vector<ESProperty>& names = currentCode->names;
    // For function f(a, b) { var c; } the names are a, b, c: b gives kind 1 with index 1, and c
    // gives kind 2 with index 2 - 2 = 0. Declare leaves at most one entry under a given name, so
    // the first match is the right one.
    for (size_t i = 0; i < names.size(); i++) {
      if (names[i].name == name) {
        if (names[i].flags & ESP_ARGUMENT) {
          *kind = 1;
          *index = static_cast<int>(i);
        } else {
          *kind = 2;
          *index = static_cast<int>(i) - currentCode->formalCount;
        }
        return;
      }
    }
    // A name of an enclosing function has no slot in this one, so it is reported as kind 3 too,
    // and the chain of functions is marked.
    for (ESNode* f = currentFunction->parentFunction; f; f = f->parentFunction) {
      for (const ESProperty& p : f->code->names) {
        if (p.name == name) {
          *kind = 3;
          MarkActivation(currentFunction);
          return;
        }
      }
    }
  }
  ESObject* g = context->global;
  for (I32 i = 0; i < g->propCount; i++) {
    if (g->props[i].name == name) {
      *kind = 0;
      *index = i;
      return;
    }
  }
  // A name found nowhere is added to the global object as undefined, so that it also gets kind 0
  // and an index into props.
  ES_AppendProperty(g, name, 0, ES_Undefined());
  *kind = 0;
  *index = g->propCount - 1;
}

// ---- statements ----

ESNode* ESCompiler::ParseStatements(int endToken) {
  // Function declarations become assignments kept in a list of their own, which stands before the
  // other statements. That is why f(); function f() {} finds f already set. Hoisting reaches the
  // start of the enclosing block, since ParseBlock comes through here as well.
  ESNode* hoisted = nullptr;
  ESNode* list = nullptr;
  for (;;) {
    int t = Peek();
    // The end of the text stops the loop too; a missing brace is then reported by the Expect in
    // the caller.
    if (t == endToken || t == T_EOF) break;
    if (t == T_FUNCTION) {
      NextToken();
      ESNode* fn = ParseFunction(true);
      ESNode* id = MakeNode(T_IDENT);
      id->name = fn->name;
      ESNode* assign = MakeNode('=', id, fn);
      hoisted = hoisted ? MakeNode(N_LIST, hoisted, assign) : MakeNode(N_LIST, nullptr, assign);
      continue;
    }
    ESNode* s = ParseStatement();
    // An empty statement comes back as null and gets no cell.
    if (s) list = MakeNode(N_LIST, list, s);
  }
  return MakeNode(N_LIST, hoisted, list);
}

ESNode* ESCompiler::ParseBlock() {
  Expect('{');
  ESNode* n = ParseStatements('}');
  Expect('}');
  return n;
}

void ESCompiler::ExpectSemicolon() {
  int t = Peek();
  // Peek must come first, because newlineBefore describes the token just peeked.
  if (t == ';') {
    NextToken();
    return;
  }
  if (t == '}' || t == T_EOF || newlineBefore) return;
  // The next token is known not to be a semicolon, so this call serves to report the error.
  Expect(';');
}

ESNode* ESCompiler::ParseVarList() {
  ESNode* result = nullptr;
  for (;;) {
    ESAtom* name = ExpectIdentifier();
    // Declared without hiding, so a repeated var goes on using the slot of the first one.
    Declare(name, ESP_DONTENUM | ESP_DONTDELETE, false);
    ESNode* id = MakeNode(T_IDENT);
    id->name = name;
    ESNode* item = id;
    if (Peek() == '=') {
      NextToken();
      item = MakeNode('=', id, ParseAssignment());
    }
    // The shape of the result matters to for-in: a bare name is a T_IDENT node, one with an
    // initialiser is an '=' node, and two or more variables give N_COMMA.
    result = result ? MakeNode(N_COMMA, result, item) : item;
    if (Peek() != ',') break;
    NextToken();
  }
  return result;
}

// `( expression )` after the keyword of if, while, do, with and switch.
ESNode* ESCompiler::ParseParenthesized() {
  Expect('(');
  ESNode* e = ParseExpression();
  Expect(')');
  return e;
}

ESNode* ESCompiler::ParseStatement() {
  Enter();
  ESNode* n = nullptr;
  int t = Peek();
  switch (t) {
  case ';':
    NextToken();
    break;
  case '{':
    n = ParseBlock();
    break;
  case T_VAR:
    NextToken();
    n = ParseVarList();
    ExpectSemicolon();
    break;
  case T_IF: {
    NextToken();
    ESNode* c = ParseParenthesized();
    ESNode* s = ParseStatement();
    ESNode* e = nullptr;
    if (Peek() == T_ELSE) {
      NextToken();
      e = ParseStatement();
    }
    n = MakeNode(T_IF, c, s, e);
    break;
  }
  case T_WHILE: case T_WITH: {
    NextToken();
    ESNode* head = ParseParenthesized();
    n = MakeNode(t, head, ParseStatement());
    break;
  }
  case T_DO: {
    NextToken();
    // The body of do must be a block. A semicolon after the closing condition is not consumed here
    // and is parsed as an empty statement.
    ESNode* body = ParseBlock();
    Expect(T_WHILE);
    ESNode* c = ParseParenthesized();
    n = MakeNode(T_DO, body, c);
    break;
  }
  case T_FOR: {
    NextToken();
    int ln = line;
    Expect('(');
    ESNode* init = nullptr;
    if (Peek() == T_VAR) {
      NextToken();
      init = ParseVarList();
      if (Peek() == T_IN) {
        NextToken();
        if (init->kind == N_COMMA) SyntaxError(QStringLiteral("too many variables in for-in expression"));
        // In for (var i = 0 in o) the target is i, and the assignment i = 0 is handed on as the
        // prelude.
        ESNode* target = init->kind == '=' ? init->first : init;
        ESNode* prelude = init->kind == '=' ? init : nullptr;
        ESNode* obj = ParseExpression();
        Expect(')');
        ESNode* body = ParseStatement();
        n = MakeNode(N_FORIN, target, obj, prelude, body);
        break;
      }
    } else {
      init = ParseOptionalExpression();
      // The expression parser stops before in, because _Level does not list it as a binary
      // operator; so the target has been read in full here.
      if (init && Peek() == T_IN) {
        NextToken();
        ESNode* obj = ParseExpression();
        Expect(')');
        ESNode* body = ParseStatement();
        n = MakeNode(N_FORIN, init, obj, nullptr, body);
        break;
      }
    }
    Expect(';');
    ESNode* c = ParseOptionalExpression();
    Expect(';');
    ESNode* u = ParseOptionalExpression();
    Expect(')');
    ESNode* body = ParseStatement();
    n = MakeNode(T_FOR, init, c, u, body);
    // MakeNode took the line reached after the body, so the line of the loop head is put back.
    n->line = ln;
    break;
  }
  case T_BREAK: case T_CONTINUE: {
    NextToken();
    n = MakeNode(t);
    // A name on the next line is not a label but starts a new statement.
    if (Peek() == T_IDENT && !newlineBefore) {
      NextToken();
      n->name = ES_AtomAt(tokenValue);
    }
    ExpectSemicolon();
    break;
  }
  case T_RETURN: {
    NextToken();
    ESNode* v = nullptr;
    int p = Peek();
    // A line break straight after return ends the statement, so a value on the next line is not
    // returned.
    if (p != ';' && p != '}' && !newlineBefore && p != T_EOF) v = ParseExpression();
    ExpectSemicolon();
    if (functionDepth == 0) SyntaxError(QStringLiteral("return") + QStringLiteral(" not in a function"));
    n = MakeNode(T_RETURN, v);
    break;
  }
  case T_SWITCH: {
    NextToken();
    ESNode* e = ParseParenthesized();
    Expect('{');
    ESNode* last = nullptr;
    ESNode* def = nullptr;
    for (;;) {
      int k = Peek();
      if (k == '}' || k == T_EOF) break;
      NextToken();
      ESNode* clause;
      if (k == T_CASE) {
        ESNode* ce = ParseExpression();
        Expect(':');
        // Clauses are chained backwards, each one's first pointing to the clause before it. After
        // case 1, case 2 and default, last is the default clause, and source order is found by
        // following the chain to its end and reversing it.
        clause = MakeNode(T_CASE, last, ce);
      } else if (k == T_DEFAULT) {
        Expect(':');
        if (def) SyntaxError(QStringLiteral("default case already defined"));
        clause = MakeNode(T_DEFAULT, last);
        def = clause;
      } else {
        SyntaxError(QStringLiteral("expected 'case' or 'default' but found '") + ES_TokenName(k) + QStringLiteral("'"));
      }
      ESNode* body = nullptr;
      for (;;) {
        int b = Peek();
        if (b == '}' || b == T_CASE || b == T_DEFAULT || b == T_EOF) break;
        ESNode* s = ParseStatement();
        if (s) body = MakeNode(N_LIST, body, s);
      }
      clause->third = body;
      last = clause;
    }
    Expect('}');
    n = MakeNode(T_SWITCH, e, def, last);
    break;
  }
  case T_IDENT: {
    // A label is an identifier followed on its own line by a colon.
    int save = position;
    const QChar* s = source.constData();
    while (save < sourceLength && (s[save] == QLatin1Char(' ') || s[save] == QLatin1Char('\t') ||
                                   s[save].unicode() == 11 || s[save].unicode() == 12))
      save++;
    if (save < sourceLength && s[save] == QLatin1Char(':')) {
      NextToken();
      ESAtom* label = ES_AtomAt(tokenValue);
      NextToken();   // the colon
      ESNode* body = ParseStatement();
      n = MakeNode(N_LABEL, body);
      n->name = label;
      break;
    }
    n = ParseExpression();
    ExpectSemicolon();
    break;
  }
  default:
    n = ParseExpression();
    ExpectSemicolon();
    break;
  }
  Leave();
  return n;
}

// ---- expressions ----

ESNode* ESCompiler::ParseExpression() {
  ESNode* n = ParseAssignment();
  while (Peek() == ',') {
    NextToken();
    n = MakeNode(N_COMMA, n, ParseAssignment());
    n->depth++;   // a comma expression is evaluated recursively, unlike argument lists
  }
  return n;
}

ESNode* ESCompiler::ParseOptionalExpression() {
  int t = Peek();
  // Callers use this in the for head, where these two tokens mean that the part was left out. The
  // node is then null.
  if (t == ';' || t == ')') return nullptr;
  return ParseExpression();
}

ESNode* ESCompiler::ParseAssignment() {
  Enter();
  ESNode* n = ParseConditional();
  int t = Peek();
  if (t == '=' || (t >= T_ANDEQ && t <= T_MODEQ)) {
    NextToken();
    // Recursing on the right makes assignment group to the right: a = b = c becomes a = (b = c).
    n = MakeNode(t, n, ParseAssignment());
  }
  Leave();
  return n;
}

ESNode* ESCompiler::ParseConditional() {
  ESNode* c = ParseLogicalOr();
  if (Peek() != '?') return c;
  NextToken();
  ESNode* a = ParseAssignment();
  Expect(':');
  // The last arm takes in a further conditional, so a ? b : c ? d : e groups as a ? b : (c ? d :
  // e).
  ESNode* b = ParseAssignment();
  return MakeNode(N_COND, c, a, b);
}

ESNode* ESCompiler::ParseLogicalOr() {
  ESNode* n = ParseLogicalAnd();
  while (Peek() == T_OROR) {
    NextToken();
    n = MakeNode(T_OROR, n, ParseLogicalAnd());
  }
  return n;
}

ESNode* ESCompiler::ParseLogicalAnd() {
  ESNode* n = ParseBinary(0);
  while (Peek() == T_ANDAND) {
    NextToken();
    n = MakeNode(T_ANDAND, n, ParseBinary(0));
  }
  return n;
}

static int _Level(int t) {
  switch (t) {
  case '|': return 0;
  case '^': return 1;
  case '&': return 2;
  case T_EQ: case T_NE: return 3;
  case '<': case '>': case T_LE: case T_GE: return 4;
  case T_SHL: case T_SHR: case T_USHR: return 5;
  case '+': case '-': return 6;
  case '*': case '/': case '%': return 7;
  }
  // Below every real level, so any other token ends the loop in ParseBinary.
  return -1;
}

ESNode* ESCompiler::ParseBinary(int level) {
  Enter();
  ESNode* n = ParseUnary();
  for (;;) {
    int t = Peek();
    int l = _Level(t);
    if (l < level) break;
    NextToken();
    // The right operand takes only operators that bind tighter, which makes equal ones group to
    // the left. In a - b - c the operand is parsed at level 7, stops at the second minus of level
    // 6, and the loop builds (a - b) - c. In a + b * c the operand takes in b * c first.
    n = MakeNode(t, n, ParseBinary(l + 1));
  }
  Leave();
  return n;
}

ESNode* ESCompiler::ParseUnary() {
  int t = Peek();
  switch (t) {
  case T_DELETE: case T_VOID: case T_TYPEOF: case T_INC: case T_DEC: case '+': case '-': case '~': case '!': {
    NextToken();
    // A run of prefix operators such as !!!!x recurses without passing through ParseAssignment, so
    // it is counted here.
    Enter();
    ESNode* operand = ParseUnary();
    Leave();
    // The binary operators use the same token values, so the unary signs need kinds of their own.
    int kind = t == '-' ? N_NEG : t == '+' ? N_POS : t;
    return MakeNode(kind, operand);
  }
  default:
    break;
  }
  ESNode* n = ParsePostfix();
  int p = Peek();
  // With a line break between them, a and ++b are two statements, so the operator is left for the
  // next one.
  if (!newlineBefore && (p == T_INC || p == T_DEC)) {
    NextToken();
    n = MakeNode(p == T_INC ? N_POSTINC : N_POSTDEC, n);
  }
  return n;
}

ESAtom* ESCompiler::NumberKeyName(double d) {
  // Number keys become names, so that o[1], o["1"] and the key in {1: x} meet in one property.
  if (d >= 0 && d <= 99 && d == std::floor(d)) return ES_IndexName(static_cast<U32>(d));
  return ES_Intern(ES_NumberToString(d, 10));
}

ESNode* ESCompiler::ParsePostfix() { return ParseMemberChain(true); }

// `new` binds its operand's member chain and the argument list that follows
// it, so `new F(1).x` reads x of the new object, as scripts expect.
ESNode* ESCompiler::ParseMemberChain(bool allowCalls) {
  ESNode* n;
  if (Peek() == T_NEW) {
    NextToken();
    Enter();
    // Calls are switched off so that the argument list stays unread and goes to new. For new
    // F(1).x the target is F, (1) is taken below, and the loop then reads .x from the result.
    ESNode* target = ParseMemberChain(false);
    Leave();
    if (Peek() == '(') {
      ESNode* a = ParseArguments();
      n = MakeNode(T_NEW, MakeNode(N_CALL, target, a));
    } else {
      n = MakeNode(T_NEW, target);
    }
  } else {
    n = ParsePrimary();
  }
  for (;;) {
    int t = Peek();
    if (t == '(' && allowCalls) {
      ESNode* a = ParseArguments();
      n = MakeNode(N_CALL, n, a);
    } else if (t == '.') {
      NextToken();
      ESAtom* name = ExpectIdentifier();
      ESNode* id = MakeNode(T_IDENT);
      id->name = name;
      n = MakeNode(N_MEMBER, n, id);
    } else if (t == '[') {
      NextToken();
      Enter();
      ESNode* key = ParseExpression();
      Leave();
      Expect(']');
      // A constant key turns into the same node as a dotted name, so o["x"] and o.x compile alike.
      // Other keys keep their expression in N_INDEX.
      if (key->kind == T_STRING || key->kind == T_NUMBER) {
        ESNode* id = MakeNode(T_IDENT);
        id->name = key->kind == T_STRING ? key->name : NumberKeyName(currentCode->numbers[key->constant]);
        n = MakeNode(N_MEMBER, n, id);
      } else {
        n = MakeNode(N_INDEX, n, key);
      }
    } else {
      break;
    }
  }
  return n;
}

ESNode* ESCompiler::ParseArguments() {
  Expect('(');
  if (Peek() == ')') {
    NextToken();
    return nullptr;
  }
  // Argument cells chain through `second` in source order.
  ESNode* head = nullptr;
  ESNode* tail = nullptr;
  int count = 0;
  for (;;) {
    // Each cell holds its argument in first and the next cell in second, the reverse of the chains
    // that ParsePrimary builds for array and object literals.
    ESNode* cell = MakeNode(N_COMMA, ParseAssignment());
    if (++count > 0xFFFF) SyntaxError(QStringLiteral("too many arguments"));
    if (!head) head = cell;
    else tail->second = cell;
    tail = cell;
    int t = NextToken();
    if (t == ')') break;
    if (t != ',') SyntaxError(QStringLiteral("expected ") + ES_TokenName(',') + QStringLiteral(" found ") + ES_TokenName(t));
  }
  return head;
}

ESNode* ESCompiler::ParsePrimary() {
  int t = NextToken();
  ESNode* n;
  switch (t) {
  case '(':
    Enter();
    n = ParseExpression();
    Leave();
    Expect(')');
    return n;
  case '[': {
    ESNode* list = nullptr;
    bool afterElement = false;
    for (;;) {
      int p = Peek();
      // afterElement tells whether a comma ends an element or stands for a gap: [1,,2] gives 1, an
      // N_ELISION and 2.
      if (!afterElement) {
        if (p == ',') {
          NextToken();
          list = MakeNode(N_COMMA, list, MakeNode(N_ELISION));
          if (Peek() == ']') {
            NextToken();
            list = MakeNode(N_COMMA, list, MakeNode(N_ELISION));
            break;
          }
          continue;
        }
        if (p == ']') {
          NextToken();
          break;
        }
        list = MakeNode(N_COMMA, list, ParseAssignment());
        afterElement = true;
      } else {
        int k = NextToken();
        if (k == ']') break;
        if (k != ',') SyntaxError(QStringLiteral("']' or ',' expected, found ") + ES_TokenName(k));
        afterElement = false;
        if (Peek() == ']') {
          NextToken();
          list = MakeNode(N_COMMA, list, MakeNode(N_ELISION));
          break;
        }
      }
    }
    return MakeNode(N_ARRAYINIT, list);
  }
  case '{': {
    ESNode* list = nullptr;
    if (Peek() == '}') {
      NextToken();
      return MakeNode(N_OBJECTINIT, nullptr);
    }
    for (;;) {
      int k = NextToken();
      ESAtom* key;
      if (k == T_NUMBER) key = NumberKeyName(currentCode->numbers[tokenValue]);
      else if (k == T_IDENT || k == T_STRING) key = ES_AtomAt(tokenValue);
      else SyntaxError(QStringLiteral("number, string, or identifier expected in object initialiser"));
      Expect(':');
      ESNode* v = ParseAssignment();
      list = MakeNode(N_ENTRY, list, v);
      list->name = key;
      // A comma may stand before the closing brace, so {a: 1,} is accepted with one entry.
      if (Peek() != '}') Expect(',');
      if (Peek() == '}') {
        NextToken();
        break;
      }
    }
    return MakeNode(N_OBJECTINIT, list);
  }
  case T_NUMBER:
    n = MakeNode(T_NUMBER);
    n->constant = tokenValue;
    return n;
  case T_IDENT: case T_STRING:
    n = MakeNode(t);
    n->name = ES_AtomAt(tokenValue);
    return n;
  case T_THIS: case T_TRUE: case T_FALSE: case T_NULL:
    return MakeNode(t);
  case T_FUNCTION: {
    ESNode* fn = ParseFunction(false);
    if (fn->name) {
      ESNode* id = MakeNode(T_IDENT);
      id->name = fn->name;
      // The value of a named function literal is an assignment to its name, which ParseFunction
      // has declared in the enclosing scope.
      return MakeNode('=', id, fn);
    }
    return fn;
  }
  default:
    SyntaxError(QStringLiteral("expected an expression, found ") + ES_TokenName(t));
  }
}

ESAtom* ESCompiler::ExpectIdentifier() {
  Expect(T_IDENT);
  return ES_AtomAt(tokenValue);
}

// Formal parameters up to and including the end token: `)` in a function
// literal, the end of the text for Function(...).
void ESCompiler::ParseParameters(int endToken) {
  if (Peek() != endToken) {
    for (;;) {
      // Declared with hiding, so that of two parameters with the same name the later one is seen
      // by the body while both keep their positions.
      Declare(ExpectIdentifier(), ESP_ARGUMENT | ESP_DONTDELETE, true);
      if (Peek() == endToken) break;
      Expect(',');
    }
  }
  Expect(endToken);
}

ESNode* ESCompiler::ParseFunction(bool declaration) {
  Enter();
  functionStack.push_back({currentFunction, currentCode});
  ESAtom* name = nullptr;
  if (declaration) {
    name = ExpectIdentifier();
  } else if (Peek() == T_IDENT) {
    NextToken();
    name = ES_AtomAt(tokenValue);
  }
  // This must happen before currentFunction changes, since the name belongs to the enclosing
  // scope.
  if (name) Declare(name, 0, true);
  Expect('(');
  ESCode* code = ES_NewCode();
  context->functions.push_back(code);
  ESNode* fn = MakeNode(T_FUNCTION);
  fn->name = name;
  fn->code = code;
  fn->parentFunction = currentFunction;
  // Taken before the body is parsed, because nested functions append their own code to the same
  // list.
  fn->functionIndex = static_cast<I32>(context->functions.size() - 1);
  currentFunction = fn;
  currentCode = code;
  ParseParameters(')');
  Expect('{');
  functionDepth++;
  fn->first = ParseStatements('}');
  functionDepth--;
  Expect('}');
  // Number tokens index currentCode->numbers, so the outer code must be back in place before the
  // token after the closing brace is read.
  currentFunction = functionStack.back().first;
  currentCode = functionStack.back().second;
  functionStack.pop_back();
  // Inner functions finish first, so they stand in pending before the function that encloses them.
  pending.push_back(fn);
  Leave();
  return fn;
}
