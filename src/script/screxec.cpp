// screxec.cpp: runs function bodies: statements, expressions (strictly left
// to right, 64-bit wrapping), string literals, script and native calls.
#include <QString>
#include <cstring>

#include "script/scrinterp.h"
#include "script/scrservices.h"

// Runs script functions straight from their source text; there is no syntax tree, so loops and
// calls move the reader in ctx->lex back and forth. SCR_CallScriptFunction() binds the parameters
// and starts SCR_RunBody(), which feeds SCR_ExecStatement(); statements evaluate through
// SCR_EvalExpression(), which may call functions again. The execute flag separates reading from
// doing: code that must not run is still read, to find its end. ctx->skipRest has the same effect
// for the rest of one statement after a bad argument. Other errors stay in ctx->lex and end the
// enclosing statements with -1.
static int _Watch(SCR_CONTEXT* ctx, bool counted);

namespace {

// Counts one level of nesting for the life of a scope; past the limit the
// script fails with an error instead of exhausting the stack.
struct _Nest {
  SCR_CONTEXT* ctx;
  bool ok;
  // The level is counted even when it is refused, because the destructor runs either way and takes
  // it back. Whoever creates a _Nest must test ok and return.
  explicit _Nest(SCR_CONTEXT* c) : ctx(c), ok(++c->nesting <= SCR_MAX_NESTING) {
    if (!ok) SCR_SetError(&c->lex, "script nesting too deep");
  }
  ~_Nest() { ctx->nesting--; }
};

// The three belong together: going back with pos alone would leave line and lineStart at the later
// place.
struct _ReaderPos {
  const char* pos;
  const char* lineStart;
  I32 line;
};
_ReaderPos _Save(const SCR_LEXER* lex) { return {lex->pos, lex->lineStart, lex->line}; }
void _Restore(SCR_LEXER* lex, const _ReaderPos& p) {
  lex->pos = p.pos;
  lex->lineStart = p.lineStart;
  lex->line = p.line;
}

// Blanks before the character stay consumed even if it is not there. A failure while skipping them
// also gives false, which is why _Expect() looks at lex->error before it reports.
bool _Take(SCR_LEXER* lex, char c) {
  if (SCR_SkipBlanks(lex) || *lex->pos != c) return false;
  lex->pos++;
  return true;
}

bool _Expect(SCR_LEXER* lex, char c) {
  if (_Take(lex, c)) return true;
  if (!lex->error) SCR_ReportError(lex, "Expected a '%c'", c);
  return false;
}

// Moves the reader only on a full match and skips no blanks. The text's terminator differs from
// every operator character, so the comparison cannot run past the end.
inline bool _Match(SCR_LEXER* lex, const char* op) {
  const char* p = lex->pos;
  int n = 0;
  for (; op[n]; n++)
    if (p[n] != op[n]) return false;
  lex->pos += n;
  return true;
}

// Characters that can start an operator; any other ends the search at once.
inline bool _MayStartOperator(char c) {
  // Must admit the first character of each entry in _UnaryOps and _InfixOps; an operator starting
  // with another one would never be tried.
  switch (c) {
    case '>': case '<': case '&': case '|': case '=': case '!': case '*': case '/': case '+': case '-':
    case '^': case '~':
      return true;
  }
  return false;
}

// The first match wins, so "++" and "--" stand before "+" and "-". One prefix is read per operand;
// a second needs parentheses, as in !(!x).
const char* const _UnaryOps[] = {"++", "--", "!", "~", "-", "+"};
// Longer operators come first here too. With ">" ahead of ">>", the text 8 >> 1 would be read as 8
// > and fail on the second >.
const char* const _InfixOps[] = {">=", "<=", "&&", "||", "==", "!=", "<<", ">>", "*",
                                  "/",  "+",  "-",  ">",  "<",  "&",  "|",  "^"};
// Tried only by _ExecAssignment(), so an assignment cannot stand inside an expression.
const char* const _AssignOps[] = {"+=", "-=", "*=", "/=", "&=", "|=", "^=", "<<=", ">>=", "="};

// Applies an infix operator on 64-bit two's complement values; false for a
// division by zero (only reported while executing).
bool _Apply(const char* op, I64 a, I64 b, I64* out) {
  // Sums, differences and products are computed unsigned, where overflow wraps by definition; in
  // signed arithmetic it would be undefined.
  const U64 ua = (U64)a, ub = (U64)b;
  switch (op[0]) {
    case '+': *out = (I64)(ua + ub); return true;
    case '-': *out = (I64)(ua - ub); return true;
    case '*': *out = (I64)(ua * ub); return true;
    case '/':
      // Division by -1 is done as a negation, because the smallest 64-bit value divided by -1
      // overflows; this way it wraps to itself.
      if (b == 0) return false;
      *out = (b == -1) ? (I64)((U64)0 - ua) : a / b;
      return true;
    case '^': *out = (I64)(ua ^ ub); return true;
    case '!': *out = a != b; return true;
    case '=': *out = a == b; return true;
    // The caller has evaluated both operands by now, so && and || do not short-circuit: a call on
    // the right runs whatever the left side is.
    case '&': *out = op[1] == '&' ? (a && b) : (I64)(ua & ub); return true;
    case '|': *out = op[1] == '|' ? (a || b) : (I64)(ua | ub); return true;
    case '<':
      // The count is cut to its low six bits, so 1 << 65 gives 2; C++ leaves shifts by 64 or more
      // undefined.
      if (op[1] == '<') *out = (I64)(ua << (ub & 63));
      else if (op[1] == '=') *out = a <= b;
      else *out = a < b;
      return true;
    case '>':
      // For -8 >> 1 the unsigned shift clears the top bit and the or sets it again, giving -4.
      // Without that step a negative value would become a huge positive one.
      if (op[1] == '>') {
        // arithmetic shift: the sign bit repeats
        const unsigned s = (unsigned)(ub & 63);
        *out = (I64)((ua >> s) | (a < 0 && s ? ~(~(U64)0 >> s) : 0));
      } else if (op[1] == '=') {
        *out = a >= b;
      } else {
        *out = a > b;
      }
      return true;
  }
  return false;
}

// Works on the value alone: ++x yields x + 1 and stores nothing in x. A null op means that no
// prefix was read.
I64 _Unary(const char* op, I64 v) {
  const U64 u = (U64)v;
  if (!op) return v;
  if (!strcmp(op, "++")) return (I64)(u + 1);
  if (!strcmp(op, "--")) return (I64)(u - 1);
  if (!strcmp(op, "!")) return v == 0;
  if (!strcmp(op, "~")) return (I64)~u;
  if (!strcmp(op, "-")) return (I64)((U64)0 - u);
  return v;
}

// String literals: the entry made the first time a text position was read
// in an escape mode is used again, so that a loop does not use up the heap.
SCR_LITERAL* _FindLiteral(SCR_CONTEXT* ctx, const char* pos, bool escapes, unsigned* bucket) {
  *bucket = (unsigned)(((U64)pos >> 1) ^ ((U64)pos >> 11)) & (SCR_LITERAL_BUCKETS - 1);
  // The escape mode is part of the key because it decides where a literal ends. The bucket is
  // handed back on a miss as well, for _ReadLiteral() to insert into; its mask needs
  // SCR_LITERAL_BUCKETS to be a power of two.
  for (SCR_LITERAL* l = ctx->literals[*bucket]; l; l = l->next)
    if (l->pos == pos && l->escaped == (U8)escapes) return l;
  return nullptr;
}

// Yields a variable whose type is an array of constChar and whose storage is the copied text. Its
// entries come from the bottom region, which SCR_CallScriptFunction() does not reset, so they can
// be used again after the call that made them.
int _ReadLiteral(SCR_CONTEXT* ctx, bool escapes, SCR_IDENT** object) {
  SCR_LEXER* lex = &ctx->lex;
  const char* start = lex->pos;  // the opening quote
  unsigned bucket;
  if (SCR_LITERAL* l = _FindLiteral(ctx, start, escapes, &bucket)) {
    // The stored count is the text length plus one. For "abc" it is 4, and the reader moves 5
    // characters: three letters and two quotes.
    lex->pos = start + 1 + (l->entry->type->count - 1) + 1;
    *object = l->entry;
    return 0;
  }
  const char* p = start + 1;
  while (*p != '"') {
    // A literal must end on its own line. The reader is moved to where the text broke off before
    // the error is set.
    if (!*p || *p == '\n') {
      lex->pos = p;
      SCR_SetError(lex, "illegal character in string");
      return -1;
    }
    // Steps over the backslash so that an escaped quote does not end the literal. A doubled
    // backslash must be covered too, or at the end of a text its second half would be taken to
    // escape the closing quote.
    if (escapes && *p == '\\' && (p[1] == '"' || p[1] == '\\')) p++;
    p++;
  }
  const int len = (int)(p - start - 1);
  // SCR_CopyText() is given only a length, so the reader is put on the first character for it and
  // past the closing quote afterwards.
  lex->pos = start + 1;
  char* copy = SCR_CopyText(ctx, len);
  if (!copy) return -1;
  lex->pos = p + 1;
  // A failed allocation makes the following ones null as well, so testing the last is enough. The
  // record joins its bucket only once it is filled in.
  SCR_IDENT* array = (SCR_IDENT*)SCR_AllocBottom(ctx, sizeof(SCR_IDENT));
  SCR_IDENT* var = array ? (SCR_IDENT*)SCR_AllocBottom(ctx, sizeof(SCR_IDENT)) : nullptr;
  SCR_LITERAL* rec = var ? (SCR_LITERAL*)SCR_AllocBottom(ctx, sizeof(SCR_LITERAL)) : nullptr;
  if (!rec) return -1;
  memset(array, 0, sizeof *array);
  memset(var, 0, sizeof *var);
  array->name = var->name = "";
  array->kind = SCR_KIND_ARRAY;
  array->type = ctx->constChar;
  array->count = len + 1;
  var->kind = SCR_KIND_VARIABLE;
  var->type = array;
  var->storage = (U8*)copy;
  rec->pos = start;
  rec->escaped = (U8)escapes;
  rec->entry = var;
  rec->next = ctx->literals[bucket];
  ctx->literals[bucket] = rec;
  *object = var;
  return 0;
}

int _CountParams(const SCR_IDENT* f) {
  int n = 0;
  for (const SCR_IDENT* p = f->params; p; p = p->next) n++;
  return n;
}

// Reads a call's argument list up to (not including) its ')' and makes the
// call when executing.
int _Call(SCR_CONTEXT* ctx, SCR_IDENT* f, bool execute, I64* result) {
  // A result of 0 also covers a dropped call: the value is then 0 and ctx->skipRest is set, and
  // the caller must still read the ')'.
  SCR_LEXER* lex = &ctx->lex;
  *result = 0;
  if (!_Expect(lex, '(')) return -1;
  U64 argSlots[SCR_MAX_PARAMS] = {0};
  bool failed = false;
  int i = 0;
  // The parameter list, not the text, decides how many arguments are read. A surplus one is left
  // standing and fails the caller's check for ')'.
  for (const SCR_IDENT* p = f->params; p && i < SCR_MAX_PARAMS; p = p->next, i++) {
    const int expected = f->untyped ? SCR_EXPECT_ANY
                                    : (p->type && p->type->kind == SCR_KIND_POINTER ? SCR_EXPECT_STRING
                                                                                     : SCR_EXPECT_NUMBER);
    SCR_IDENT* obj = nullptr;
    I64 v = 0;
    // After a bad argument the others are still read, to get past their text, but not executed, so
    // calls inside them do not run.
    const int r = SCR_EvalExpression(ctx, execute && !failed, &obj, &v, expected, false, f->escaped != 0);
    if (r < 0) {
      if (lex->abort) return -1;
      // The error has been reported; the call is dropped and the statement
      // reads on without effect.
      lex->error = false;
      failed = true;
    }
    argSlots[i] = (U64)v;
    _Take(lex, ',');
  }
  if (lex->error) return -1;
  if (failed) {
    // No error for the caller: the flag takes the effect from the rest of the statement. In
    // a(b(bad)) b is dropped here; a then finds the flag set and is dropped too.
    ctx->skipRest = true;
    return 0;
  }
  if (!execute || ctx->skipRest) return 0;
  if (SCR_IsNativeFunction(f)) {
    // One native call can take long within a single statement, so the time is checked right after
    // it instead of waiting for the statement count.
    const int r = SCR_CallNative(f, argSlots, result);
    return _Watch(ctx, false) != 0 ? -1 : r;
  }
  // The slots are lent, not copied: the callee's parameters point into this array, which lives
  // until the call is over.
  return SCR_CallScriptFunction(ctx, f, argSlots, result);
}

// Reads "[index]" of an array variable; the index is checked when executing.
int _ArrayIndex(SCR_CONTEXT* ctx, SCR_IDENT* var, bool execute, I64* index) {
  SCR_LEXER* lex = &ctx->lex;
  if (!_Expect(lex, '[')) return -1;
  SCR_IDENT* obj = nullptr;
  const int r = SCR_EvalExpression(ctx, execute, &obj, index, SCR_EXPECT_ANY, false, false);
  if (r < 0) return -1;
  if (r == 1) {
    SCR_SetError(lex, "expected a value");
    return -1;
  }
  if (!_Expect(lex, ']')) return -1;
  // In code that is only read, or after a dropped call, calls give 0 and the index means nothing,
  // so a range error would be a false alarm.
  if (execute && !ctx->skipRest && (*index < 0 || *index >= var->type->count)) {
    SCR_SetError(lex, "array index out of range");
    return -1;
  }
  return 0;
}

// Joins the bytes from the highest address down: 34 12 in memory reads as 0x1234, with the upper
// bytes zero. The index is tested again because _ArrayIndex() lets an unchecked one through while
// ctx->skipRest is set.
I64 _ReadElement(const SCR_IDENT* var, I64 index) {
  const SCR_IDENT* elem = var->type->type;
  const I64 size = elem ? elem->value : 0;
  if (size < 1 || size > 8 || index < 0 || index >= var->type->count) return 0;
  U64 v = 0;
  const U8* p = var->storage + index * size;
  for (I64 i = size - 1; i >= 0; i--) v = (v << 8) | p[i];
  return (I64)v;
}

}  // namespace

// What makes a function native is an attribute with the value 0 among its attachments; without one
// it runs from its script body.
bool SCR_IsNativeFunction(const SCR_IDENT* func) {
  for (const SCR_ATTACHMENT* a = func->attach; a; a = a->next)
    if (a->entry->kind == SCR_KIND_ATTRIBUTE && a->entry->value == 0) return true;
  return false;
}

// Returns -1 on failure, which an 8-byte variable can also hold, so callers must test lex->error.
I64 SCR_LoadValue(SCR_CONTEXT* ctx, SCR_IDENT* var) {
  const SCR_IDENT* t = var->type;
  if (!t || t->kind != SCR_KIND_BASETYPE) {
    SCR_SetError(&ctx->lex, "expected a base type");
    return -1;
  }
  if (t->value < 1 || t->value > 8) {
    SCR_SetError(&ctx->lex, "unsupported base type size");
    return -1;
  }
  U64 v = 0;
  for (I64 i = t->value - 1; i >= 0; i--) v = (v << 8) | var->storage[i];
  return (I64)v;
}

// Writes the low bytes of the value, lowest first, and drops the rest: 0x1FF in a one-byte
// variable is kept as 0xFF. The index matters for arrays alone.
int SCR_StoreValue(SCR_CONTEXT* ctx, SCR_IDENT* var, I64 index, I64 value) {
  const SCR_IDENT* t = var->type;
  const bool array = t && t->kind == SCR_KIND_ARRAY;
  const SCR_IDENT* elem = array ? t->type : t;
  if (!elem || elem->kind != SCR_KIND_BASETYPE) {
    SCR_SetError(&ctx->lex, "assignments are allowed for base types only");
    return -1;
  }
  if (elem->value > 8) {
    SCR_SetError(&ctx->lex, "base type size exceeds 8 bytes");
    return -1;
  }
  if (elem->value < 1) {
    SCR_SetError(&ctx->lex, "base type size must be at least 1 byte");
    return -1;
  }
  if (array && (index < 0 || index >= t->count)) {
    SCR_SetError(&ctx->lex, "array index out of range");
    return -1;
  }
  U8* p = var->storage + (array ? index * elem->value : 0);
  U64 v = (U64)value;
  for (I64 i = 0; i < elem->value; i++, v >>= 8) p[i] = (U8)v;
  return 0;
}

// Returns 0 for a number, 1 for a string, with object and value describing it, and -1 for an
// error. With single set it stops after one operand and its prefix. With execute false functions
// are not called, but syntax, names and types are still checked.
int SCR_EvalExpression(SCR_CONTEXT* ctx, bool execute, SCR_IDENT** object, I64* value, int expected, bool single,
                       bool escapes) {
  SCR_LEXER* lex = &ctx->lex;
  *value = 0;
  *object = nullptr;
  if (lex->error || lex->abort) return -1;
  _Nest nest(ctx);
  if (!nest.ok) return -1;
  if (SCR_SkipBlanks(lex)) return -1;
  const char* unary = nullptr;
  if (_MayStartOperator(*lex->pos))
    for (const char* op : _UnaryOps)
      if (_Match(lex, op)) {
        unary = op;
        break;
      }
  if (SCR_SkipBlanks(lex)) return -1;
  I64 v = 0;
  bool isString = false;
  const char c = *lex->pos;
  if (c == '(') {
    lex->pos++;
    // The inner call fills object itself, so a string in parentheses passes through as it is.
    const int r = SCR_EvalExpression(ctx, execute, object, &v, expected, false, escapes);
    if (r < 0 || !_Expect(lex, ')')) return -1;
    if (r == 1) {
      *value = v;
      return 1;
    }
  } else if (c == '"') {
    if (expected == SCR_EXPECT_NUMBER) {
      SCR_SetError(lex, "wrong identifier type");
      return -1;
    }
    if (_ReadLiteral(ctx, escapes, object) != 0) return -1;
    *value = (I64)(U64)(uintptr_t)(*object)->storage;
    return 1;
  } else if (c >= '0' && c <= '9') {
    v = SCR_ParseInteger(lex, true);
  } else {
    const int n = SCR_IdentLength(lex->pos);
    if (!n) {
      SCR_SetError(lex, "expected a value or an identifier");
      return -1;
    }
    SCR_IDENT* e = SCR_Lookup(ctx, lex->pos, n);
    if (!e) {
      char name[256];
      const int k = n < 255 ? n : 255;
      memcpy(name, lex->pos, (size_t)k);
      name[k] = 0;
      // The reader passes the name before the error is reported. _Call() may clear that error and
      // read on, and would otherwise meet the same name again as its next argument.
      lex->pos += n;
      SCR_ReportError(lex, "unknown identifier \"%s\"", name);
      return -1;
    }
    lex->pos += n;
    if (e->kind == SCR_KIND_CONSTANT) {
      v = e->value;
    } else if (e->kind == SCR_KIND_VARIABLE && e->type && e->type->kind == SCR_KIND_BASETYPE) {
      v = SCR_LoadValue(ctx, e);
      if (lex->error) return -1;
    } else if (e->kind == SCR_KIND_VARIABLE && e->type && e->type->kind == SCR_KIND_POINTER) {
      U64 p = 0;
      // Copied bytewise because storage is a plain byte pointer with no promised alignment.
      memcpy(&p, e->storage, 8);
      v = (I64)p;
      isString = true;
      *object = e;
    } else if (e->kind == SCR_KIND_VARIABLE && e->type && e->type->kind == SCR_KIND_ARRAY) {
      I64 index = 0;
      if (_ArrayIndex(ctx, e, execute, &index) != 0) return -1;
      v = execute ? _ReadElement(e, index) : 0;
    } else if (e->kind == SCR_KIND_FUNCTION) {
      if (_Call(ctx, e, execute, &v) != 0 || !_Expect(lex, ')')) return -1;
    } else {
      SCR_ReportError(lex, "unexpected identifier \"%s\"", e->name);
      return -1;
    }
  }
  if ((isString && expected == SCR_EXPECT_NUMBER) || (!isString && expected == SCR_EXPECT_STRING)) {
    SCR_SetError(lex, "wrong identifier type");
    return -1;
  }
  if (isString) {
    *value = v;
    return 1;
  }
  v = _Unary(unary, v);
  if (single) {
    *value = v;
    return 0;
  }
  // All infix operators have the same rank. 1 + 2 * 3 gives 9: the first round makes 3 of 1 + 2,
  // the second multiplies it by 3.
  for (;;) {
    if (SCR_SkipBlanks(lex)) return -1;
    const char* op = nullptr;
    if (_MayStartOperator(*lex->pos))
      for (const char* o : _InfixOps)
        if (_Match(lex, o)) {
          op = o;
          break;
        }
    if (!op) break;
    SCR_IDENT* robj = nullptr;
    I64 rv = 0;
    // The single flag keeps the right operand from taking in the operators after it, which this
    // loop has to apply itself.
    const int r = SCR_EvalExpression(ctx, execute, &robj, &rv, SCR_EXPECT_ANY, true, false);
    if (r < 0) return -1;
    if (r == 1) {
      SCR_SetError(lex, "expected a base type");
      return -1;
    }
    I64 out = 0;
    if (!_Apply(op, v, rv, &out)) {
      // Calls give 0 in code that is only read, so 1 / f() in a branch not taken would look like a
      // division by zero. The result is set to 0 there and reading goes on.
      if (execute && !ctx->skipRest) {
        SCR_SetError(lex, "division by zero");
        return -1;
      }
      out = 0;
    }
    v = out;
  }
  *value = v;
  return 0;
}

// A non-zero askAtMs is what marks the watch as on. The name is kept as a pointer and must stay
// valid until SCR_UnwatchCall().
void SCR_WatchCall(SCR_CONTEXT* ctx, const char* name) {
  ctx->statements = 0;
  ctx->watchedName = name;
  ctx->asking = false;
  ctx->stopRequested = false;
  ctx->watchStartMs = SCR_NowMs();
  ctx->askAtMs = ctx->watchStartMs + SCR_ASK_STOP_MS;
}

void SCR_UnwatchCall(SCR_CONTEXT* ctx) {
  ctx->askAtMs = 0;
  ctx->watchedName = nullptr;
  ctx->stopRequested = false;
}

// The question runs a modal box, so the window stays alive while it is
// open; its event loop may come back here, and is then not asked again.
bool SCR_PollWatch(SCR_CONTEXT* ctx) {
  // A stop holds until the next SCR_WatchCall() or SCR_UnwatchCall(), so later polls return true
  // without a second question.
  if (ctx->stopRequested) return true;
  if (!ctx->askAtMs || ctx->asking) return false;
  const U64 now = SCR_NowMs();
  if (now < ctx->askAtMs) return false;
  ctx->asking = true;
  const char* name = ctx->watchedName ? ctx->watchedName : "";
  const bool stop = SCR_AskStopScript(QString::fromUtf8(name), (U32)((now - ctx->watchStartMs) / 1000));
  ctx->asking = false;
  // After a refusal the waiting time starts at the answer, so the time the box stood open does not
  // count.
  if (stop) ctx->stopRequested = true;
  else ctx->askAtMs = SCR_NowMs() + SCR_ASK_STOP_MS;
  return stop;
}

// Every few thousand statements (counted) or after a native call: the
// watch, and a stop turned into the call's error.
static int _Watch(SCR_CONTEXT* ctx, bool counted) {
  if (!ctx->askAtMs) return 0;
  // A pending stop bypasses the counter and takes effect at the next executed statement.
  if (counted && !ctx->stopRequested && ++ctx->statements % SCR_WATCH_STATEMENTS != 0) return 0;
  if (!SCR_PollWatch(ctx)) return 0;
  SCR_ReportError(&ctx->lex, "script function %s stopped by the user", ctx->watchedName ? ctx->watchedName : "");
  return -1;
}

// Each statement kind has a function: it starts after the keyword (or, for
// a block, the brace) and returns 0 when done, 1 after an executed return
// (its value in result), -1 on an error.
typedef int (*_STATEMENT_FN)(SCR_CONTEXT* ctx, SCR_IDENT* func, I64* result, bool execute);

static int _ExecBlock(SCR_CONTEXT* ctx, SCR_IDENT* func, I64* result, bool execute) {
  SCR_LEXER* lex = &ctx->lex;
  for (;;) {
    if (SCR_SkipBlanks(lex)) return -1;
    if (*lex->pos == '}') {
      lex->pos++;
      return 0;
    }
    if (!*lex->pos) {
      SCR_ReportError(lex, "Expected a '%c'", '}');
      return -1;
    }
    const int r = SCR_ExecStatement(ctx, func, result, execute);
    // A result of 1 or -1 leaves the reader inside the block. After a return that needs no repair,
    // as SCR_CallScriptFunction() sets the reader back to the call.
    if (r != 0) return r;
  }
}

static int _ExecReturn(SCR_CONTEXT* ctx, SCR_IDENT*, I64* result, bool execute) {
  SCR_LEXER* lex = &ctx->lex;
  SCR_IDENT* obj = nullptr;
  I64 v = 0;
  ctx->skipRest = false;
  const int r = SCR_EvalExpression(ctx, execute, &obj, &v, SCR_EXPECT_ANY, false, false);
  if (r < 0 || !_Expect(lex, ';')) return -1;
  // The flag belongs to one statement, so it is noted here and then cleared. If a call in the
  // expression was dropped, the return does not take place and the next statement follows.
  const bool effective = execute && !ctx->skipRest;
  ctx->skipRest = false;
  if (!effective) return 0;
  if (result) *result = v;
  return 1;
}

static int _ExecIf(SCR_CONTEXT* ctx, SCR_IDENT* func, I64* result, bool execute) {
  SCR_LEXER* lex = &ctx->lex;
  SCR_IDENT* obj = nullptr;
  I64 v = 0;
  ctx->skipRest = false;
  if (!_Expect(lex, '(')) return -1;
  const int r = SCR_EvalExpression(ctx, execute, &obj, &v, SCR_EXPECT_ANY, false, false);
  if (r < 0 || !_Expect(lex, ')')) return -1;
  // Noted before the flag is cleared, since both branches depend on it: after a dropped call in
  // the condition neither of them runs, though both are read.
  const bool run = execute && !ctx->skipRest;
  ctx->skipRest = false;
  const int t = SCR_ExecStatement(ctx, func, result, run && v != 0);
  if (t != 0) return t;
  if (SCR_MatchKeyword(lex, "else") == 0) return SCR_ExecStatement(ctx, func, result, run && v == 0);
  return lex->error ? -1 : 0;
}

// _ExecIf() reads the else that belongs to it, so one that arrives here has no if.
static int _ExecElse(SCR_CONTEXT* ctx, SCR_IDENT*, I64*, bool) {
  SCR_SetError(&ctx->lex, "keyword \"else\" is not allowed without \"if\"");
  return -1;
}

static int _ExecFor(SCR_CONTEXT* ctx, SCR_IDENT*, I64*, bool) {
  SCR_SetError(&ctx->lex, "keyword \"for\" is not yet supported");
  return -1;
}

// The condition and the body are read again from the start for each round.
static int _ExecWhile(SCR_CONTEXT* ctx, SCR_IDENT* func, I64* result, bool execute) {
  SCR_LEXER* lex = &ctx->lex;
  SCR_IDENT* obj = nullptr;
  I64 v = 0;
  // This place is right after the keyword, so each round begins at the opening parenthesis.
  const _ReaderPos start = _Save(lex);
  for (;;) {
    _Restore(lex, start);
    ctx->skipRest = false;
    if (!_Expect(lex, '(')) return -1;
    if (SCR_EvalExpression(ctx, execute, &obj, &v, SCR_EXPECT_ANY, false, false) < 0 || !_Expect(lex, ')')) return -1;
    const bool run = execute && !ctx->skipRest && v != 0;
    ctx->skipRest = false;
    // When the condition turns false the body is read once more without executing, which brings
    // the reader to the statement after the loop.
    const int r = SCR_ExecStatement(ctx, func, result, run);
    if (r != 0) return r;
    if (!run) return 0;
    if (lex->abort) return -1;
  }
}

// The body comes first and so is executed once even if the condition is false. When not executing,
// body and condition are read a single time.
static int _ExecDo(SCR_CONTEXT* ctx, SCR_IDENT* func, I64* result, bool execute) {
  SCR_LEXER* lex = &ctx->lex;
  SCR_IDENT* obj = nullptr;
  I64 v = 0;
  const _ReaderPos start = _Save(lex);
  bool run = execute;
  for (;;) {
    _Restore(lex, start);
    const int r = SCR_ExecStatement(ctx, func, result, run);
    if (r != 0) return r;
    if (SCR_MatchKeyword(lex, "while") != 0) {
      if (!lex->error) SCR_ReportError(lex, "Missing \"while\" at line %d", (int)lex->line);
      return -1;
    }
    ctx->skipRest = false;
    if (!_Expect(lex, '(')) return -1;
    if (SCR_EvalExpression(ctx, run, &obj, &v, SCR_EXPECT_ANY, false, false) < 0 || !_Expect(lex, ')') ||
        !_Expect(lex, ';'))
      return -1;
    const bool again = run && !ctx->skipRest && v != 0;
    ctx->skipRest = false;
    if (!again) return 0;
    if (lex->abort) return -1;
    run = true;
  }
}

// `name = value;`, `name op= value;` and the same on an array element; a
// variable without an operator is a statement that does nothing.
static int _ExecAssignment(SCR_CONTEXT* ctx, SCR_IDENT* e, bool execute) {
  SCR_LEXER* lex = &ctx->lex;
  SCR_IDENT* obj = nullptr;
  I64 v = 0;
  I64 index = 0;
  const bool array = e->type && e->type->kind == SCR_KIND_ARRAY;
  if (array && _ArrayIndex(ctx, e, execute, &index) != 0) return -1;
  if (SCR_SkipBlanks(lex)) return -1;
  const char* op = nullptr;
  for (const char* o : _AssignOps)
    if (_Match(lex, o)) {
      op = o;
      break;
    }
  if (!op) return 0;
  const int r = SCR_EvalExpression(ctx, execute, &obj, &v, SCR_EXPECT_ANY, false, false);
  if (r < 0) return -1;
  if (r == 1) {
    SCR_SetError(lex, "expected a base type");
    return -1;
  }
  if (!_Expect(lex, ';')) return -1;
  // If a call in the index or on the right side was dropped, the variable keeps its old value.
  const bool effective = execute && !ctx->skipRest;
  ctx->skipRest = false;
  if (!effective) return 0;
  I64 nv = v;
  if (op[0] != '=') {
    // Read only after the right side is worked out, so a change made by a function called there is
    // taken into account. The right side counts as one operand: x *= 2 + 3 multiplies by 5.
    const I64 old = SCR_LoadValue(ctx, e);
    if (lex->error) return -1;
    // Cuts off the trailing =: "+=" becomes "+" and "<<=" becomes "<<".
    const char infix[3] = {op[0], op[1] == '=' ? '\0' : op[1], '\0'};
    if (!_Apply(infix, old, v, &nv)) {
      SCR_SetError(lex, "division by zero");
      return -1;
    }
  }
  return SCR_StoreValue(ctx, e, index, nv);
}

// Takes no execute flag: names must be known in code that is only read as well, because
// SCR_EvalExpression() reports an unknown identifier there too.
static int _ExecDeclaration(SCR_CONTEXT* ctx, SCR_IDENT* e) {
  if (SCR_ParseDeclaration(ctx, e, true) == 0) return 0;
  if (!ctx->lex.error) SCR_SetError(&ctx->lex, "invalid declaration");
  return -1;
}

static int _ExecCall(SCR_CONTEXT* ctx, SCR_IDENT* e, bool execute) {
  SCR_LEXER* lex = &ctx->lex;
  I64 v = 0;
  const int r = _Call(ctx, e, execute, &v);
  // Cleared here so that a dropped call does not disable the next statement. The function's value
  // in v is discarded.
  ctx->skipRest = false;
  if (r != 0 || !_Expect(lex, ')') || !_Expect(lex, ';')) return -1;
  return 0;
}

// A statement that starts with an identifier: what it names decides.
static int _ExecIdentifierStatement(SCR_CONTEXT* ctx, bool execute) {
  SCR_IDENT* e = SCR_ParseIdentifier(ctx);
  if (!e) return -1;
  ctx->skipRest = false;
  switch (e->kind) {
  case SCR_KIND_VARIABLE:  return _ExecAssignment(ctx, e, execute);
  case SCR_KIND_BASETYPE:
  case SCR_KIND_QUALIFIER: return _ExecDeclaration(ctx, e);
  case SCR_KIND_FUNCTION:  return _ExecCall(ctx, e, execute);
  default:                 return 0;
  }
}

// Tried in this order by SCR_ExecStatement() after a test of the first letter; a keyword with a
// new first letter must be added to that test as well.
static const struct {
  const char* word;
  _STATEMENT_FN exec;
} _Keywords[] = {
  {"return", _ExecReturn},
  {"if", _ExecIf},
  {"else", _ExecElse},
  {"for", _ExecFor},
  {"while", _ExecWhile},
  {"do", _ExecDo},
};

int SCR_ExecStatement(SCR_CONTEXT* ctx, SCR_IDENT* func, I64* result, bool execute) {
  SCR_LEXER* lex = &ctx->lex;
  if (lex->error || lex->abort) return -1;
  _Nest nest(ctx);
  if (!nest.ok) return -1;
  // Only executed statements count towards the watch; passing over text does not.
  if (execute && _Watch(ctx, true) != 0) return -1;
  if (SCR_SkipBlanks(lex)) return -1;
  if (*lex->pos == '{') {
    lex->pos++;
    return _ExecBlock(ctx, func, result, execute);
  }
  // keywords start with one of these letters; other statements skip the tests
  const char k = *lex->pos;
  if (k == 'r' || k == 'i' || k == 'e' || k == 'f' || k == 'w' || k == 'd')
    for (const auto& kw : _Keywords)
      if (SCR_MatchKeyword(lex, kw.word) == 0) return kw.exec(ctx, func, result, execute);
  if (lex->error) return -1;
  return _ExecIdentifierStatement(ctx, execute);
}

// The result stays -1 unless a return is executed, so the status must be used to tell failure: a
// body that ends without return gives status 0 and result -1.
int SCR_RunBody(SCR_CONTEXT* ctx, SCR_IDENT* func, I64* result) {
  SCR_LEXER* lex = &ctx->lex;
  I64 r = -1;
  if (lex->error || lex->abort || !func->body) return -1;
  lex->pos = func->body;
  lex->lineStart = func->lineStart;
  lex->line = func->line;
  if (!_Expect(lex, '{')) return -1;
  int status = 0;
  for (;;) {
    if (SCR_SkipBlanks(lex)) {
      status = -1;
      break;
    }
    if (*lex->pos == '}') {
      lex->pos++;
      break;
    }
    if (!*lex->pos) {
      SCR_ReportError(lex, "Expected a '%c'", '}');
      status = -1;
      break;
    }
    const int s = SCR_ExecStatement(ctx, func, &r, true);
    if (s < 0) {
      status = -1;
      break;
    }
    if (s == 1) break;
  }
  if (result) *result = r;
  return status;
}

int SCR_BindParams(SCR_CONTEXT* ctx, SCR_IDENT* func, const U64* args) {
  int i = 0;
  for (const SCR_IDENT* p = func->params; p && i < SCR_MAX_PARAMS; p = p->next, i++) {
    // An unnamed parameter gets no variable but still uses up its argument: i moves on with the
    // list, so later names keep their own slots.
    if (!p->name || !p->name[0]) continue;
    SCR_IDENT* v = (SCR_IDENT*)SCR_AllocTop(ctx, sizeof(SCR_IDENT));
    if (!v) {
      SCR_SetError(&ctx->lex, "out of memory");
      return -1;
    }
    memset(v, 0, sizeof *v);
    v->name = p->name;
    v->kind = SCR_KIND_VARIABLE;
    v->attach = p->attach;
    v->type = p->type;
    // The parameter lives in the caller's slot itself. An assignment to it changes args, which
    // must outlast the call.
    v->storage = (U8*)(args + i);
    v->next = nullptr;
    if (ctx->localLast)
      ctx->localLast->next = v;
    else
      ctx->localFirst = v;
    ctx->localLast = v;
  }
  return 0;
}

int SCR_CallScriptFunction(SCR_CONTEXT* ctx, SCR_IDENT* func, const U64* args, I64* result) {
  SCR_LEXER* lex = &ctx->lex;
  // Set before the first exit, so that a refused or failed call leaves -1.
  if (result) *result = -1;
  if (ctx->callDepth >= SCR_MAX_CALL_DEPTH) {
    SCR_ReportError(lex, "maximum script call depth (%d) exceeded", (int)SCR_MAX_CALL_DEPTH);
    return -1;
  }
  // the callee's parameters live in a copy of the argSlots on the top region
  SCR_IDENT* const first = ctx->localFirst;
  SCR_IDENT* const last = ctx->localLast;
  const _ReaderPos pos = _Save(lex);
  U8* const top = ctx->top;
  ctx->callDepth++;
  // The callee begins with an empty list of locals; the caller's list is set aside and put back
  // below.
  ctx->localFirst = ctx->localLast = nullptr;
  int status = SCR_BindParams(ctx, func, args);
  if (status == 0) status = SCR_RunBody(ctx, func, result);
  // From here on the state is put back after success and failure alike. Resetting top frees the
  // parameters and whatever else was taken from that region during the call. lex->error is left
  // alone, so a failure still reaches the caller.
  ctx->callDepth--;
  ctx->localFirst = first;
  ctx->localLast = last;
  if (last) last->next = nullptr;
  ctx->top = top;
  _Restore(lex, pos);
  return status;
}

int SCR_CallNative(SCR_IDENT* func, const U64* args, I64* result) {
  int n = _CountParams(func);
  *result = 0;
  // Such a function is not called; the result is 0 and no error is set.
  if (n > SCR_MAX_NATIVE_ARGS || !func->native) return 0;
  // The native function gets an array of its own, zero beyond the arguments, so it can change
  // slots without touching the caller's.
  U64 argSlots[SCR_MAX_NATIVE_ARGS] = {0};
  for (int i = 0; i < n; i++) argSlots[i] = args[i];
  *result = (I64)func->native(argSlots);
  return 0;
}
