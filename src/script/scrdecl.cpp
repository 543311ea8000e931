// scrdecl.cpp: the load-time pass over a script: constant definitions,
// variable declarations, function heads and the skipping of bodies.
#include <cstring>

#include "script/scrinterp.h"

namespace {

void _Append(SCR_IDENT** first, SCR_IDENT** last, SCR_IDENT* e) {
  e->next = nullptr;
  if (*last)
    (*last)->next = e;
  else
    *first = e;
  *last = e;
}

void* _Alloc(SCR_CONTEXT* ctx, U64 size, bool local) {
  return local ? SCR_AllocTop(ctx, size) : SCR_AllocBottom(ctx, size);
}

SCR_IDENT* _NewEntry(SCR_CONTEXT* ctx, U32 kind, bool local) {
  SCR_IDENT* e = (SCR_IDENT*)_Alloc(ctx, sizeof(SCR_IDENT), local);
  if (!e) return nullptr;
  memset(e, 0, sizeof *e);
  e->name = "";
  e->kind = kind;
  return e;
}

// An attachment from the scope's own region, so that a local declaration
// read again in a loop gives its memory back with the call.
int _AttachIn(SCR_CONTEXT* ctx, SCR_IDENT* entry, SCR_IDENT* owner, bool local) {
  if (!local) return SCR_Attach(ctx, entry, owner);
  SCR_ATTACHMENT* a = (SCR_ATTACHMENT*)SCR_AllocTop(ctx, sizeof(SCR_ATTACHMENT));
  if (!a) {
    SCR_SetError(&ctx->lex, "Out of memory.");
    return -1;
  }
  a->next = nullptr;
  a->entry = entry;
  SCR_ATTACHMENT** link = &owner->attach;
  while (*link) link = &(*link)->next;
  *link = a;
  return 0;
}

// A copy of the identifier at the position, from the scope's region.
const char* _CopyName(SCR_CONTEXT* ctx, int n, bool local) {
  if (!local) return SCR_CopyText(ctx, n);
  char* p = (char*)SCR_AllocTop(ctx, (U64)n + 1);
  if (!p) {
    SCR_SetError(&ctx->lex, "out of memory");
    return nullptr;
  }
  memcpy(p, ctx->lex.pos, (size_t)n);
  p[n] = 0;
  return p;
}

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

}  // namespace

int SCR_ParseConstant(SCR_CONTEXT* ctx) {
  SCR_LEXER* lex = &ctx->lex;
  if (SCR_SkipBlanks(lex)) return -1;
  if (SCR_IdentLength(lex->pos) != 10 || strncmp(lex->pos, "__constant", 10) != 0) return -1;
  lex->pos += 10;
  if (SCR_SkipBlanks(lex)) return -1;
  SCR_IDENT* word = SCR_Lookup(ctx, lex->pos, SCR_IdentLength(lex->pos));
  if (word && word->kind == SCR_KIND_BASETYPE) {
    lex->pos += SCR_IdentLength(lex->pos);
  } else if (word && word->kind == SCR_KIND_QUALIFIER) {
    lex->pos += SCR_IdentLength(lex->pos);
    do {
      if (SCR_SkipBlanks(lex)) return -1;
      if (!SCR_IdentLength(lex->pos)) {
        SCR_SetError(lex, "Syntax error. Expected identifier");
        return -1;
      }
      word = SCR_ParseIdentifier(ctx);
      if (!word) return -1;
    } while (word->kind == SCR_KIND_QUALIFIER);
  } else {
    SCR_SetError(lex, "Syntax error. Expected base type");
    return -1;
  }
  if (SCR_SkipBlanks(lex)) return -1;
  const int n = SCR_IdentLength(lex->pos);
  if (!n) {
    SCR_SetError(lex, "Syntax error. Expected identifier");
    return -1;
  }
  if (SCR_Lookup(ctx, lex->pos, n)) {
    SCR_SetError(lex, "Duplicate declaration of identifier");
    return -1;
  }
  const char* name = SCR_CopyText(ctx, n);
  if (!name) return -1;
  lex->pos += n;
  if (!_Expect(lex, '=')) return -1;
  SCR_IDENT* object = nullptr;
  I64 value = 0;
  const int kind = SCR_EvalExpression(ctx, false, &object, &value, SCR_EXPECT_ANY, false, false);
  if (kind < 0) {
    SCR_SetError(lex, "Syntax error when parsing value of variable/constant definition");
    return -1;
  }
  if (!_Expect(lex, ';')) return -1;
  SCR_IDENT* e = _NewEntry(ctx, SCR_KIND_CONSTANT, false);
  if (!e) return -1;
  e->name = name;
  e->value = kind == 1 ? 0 : value;
  _Append(&ctx->globalFirst, &ctx->globalLast, e);
  return 0;
}

int SCR_ParseDeclaration(SCR_CONTEXT* ctx, SCR_IDENT* first, bool local) {
  SCR_LEXER* lex = &ctx->lex;
  if (lex->error || lex->abort) return -1;
  if (!local) {
    const char* stop = strpbrk(lex->pos, ";(");
    if (!stop || *stop == '(') return -1;
  }
  SCR_IDENT* word = first;
  if (!word) {
    if (SCR_SkipBlanks(lex)) return -1;
    const int n = SCR_IdentLength(lex->pos);
    word = SCR_Lookup(ctx, lex->pos, n);
    if (!word || (word->kind != SCR_KIND_BASETYPE && word->kind != SCR_KIND_QUALIFIER)) return -1;
    lex->pos += n;
  } else if (word->kind != SCR_KIND_BASETYPE && word->kind != SCR_KIND_QUALIFIER) {
    return -1;
  }
  SCR_IDENT* var = _NewEntry(ctx, SCR_KIND_VARIABLE, local);
  if (!var) return -1;
  if (local)
    _Append(&ctx->localFirst, &ctx->localLast, var);
  else
    _Append(&ctx->globalFirst, &ctx->globalLast, var);
  while (word->kind == SCR_KIND_QUALIFIER) {
    if (_AttachIn(ctx, word, var, local) != 0) return -1;
    word = SCR_ParseIdentifier(ctx);
    if (!word) return -1;
  }
  if (word->kind != SCR_KIND_BASETYPE) return -1;
  SCR_IDENT* base = word;
  SCR_IDENT* type = base;
  bool pointer = false;
  if (_Take(lex, '*')) {
    pointer = true;
    type = _NewEntry(ctx, SCR_KIND_POINTER, local);
    if (!type) return -1;
    type->type = base;
  }
  if (SCR_SkipBlanks(lex)) return -1;
  const int n = SCR_IdentLength(lex->pos);
  if (!n) {
    SCR_SetError(lex, "expected an identifier");
    return -1;
  }
  const char* name = _CopyName(ctx, n, local);
  if (!name) return -1;
  lex->pos += n;
  U64 size = pointer ? 8 : (U64)base->value;
  if (_Take(lex, '[')) {
    const I64 count = SCR_ParseInteger(lex, false);
    if (lex->error) return -1;
    if (count < 0 || count > 0x7FFFFFFF) {
      SCR_SetError(lex, "invalid array size");
      return -1;
    }
    if (!_Take(lex, ']')) return -1;
    SCR_IDENT* array = _NewEntry(ctx, SCR_KIND_ARRAY, local);
    if (!array) return -1;
    // Elements are of the base type even when the declaration has a '*'.
    array->type = base;
    array->count = (I32)count;
    type = array;
    size = (U64)base->value * (U64)count;
  }
  U8* storage = size > SCR_HEAP_SIZE ? nullptr : (U8*)_Alloc(ctx, size ? size : 1, local);
  if (!storage) {
    SCR_SetError(lex, "out of memory");
    return -1;
  }
  if (!local) memset(storage, 0, size);
  var->name = name;
  var->type = type;
  var->storage = storage;
  if (!_Expect(lex, ';')) return -1;
  return 0;
}

SCR_IDENT* SCR_ParseFunctionHead(SCR_CONTEXT* ctx) {
  SCR_LEXER* lex = &ctx->lex;
  if (lex->error || lex->abort) return nullptr;
  SCR_IDENT* f = _NewEntry(ctx, SCR_KIND_FUNCTION, false);
  SCR_IDENT* ret = f ? _NewEntry(ctx, SCR_KIND_RETTYPE, false) : nullptr;
  if (!ret) return nullptr;
  f->type = ret;
  _Append(&ctx->globalFirst, &ctx->globalLast, f);
  SCR_IDENT* word;
  for (;;) {
    word = SCR_ParseIdentifier(ctx);
    if (!word) return nullptr;
    if (word->kind == SCR_KIND_ATTRIBUTE) {
      if (word->value != 0) {
        SCR_SetError(lex, "invalid function attribute");
        return nullptr;
      }
      if (SCR_Attach(ctx, word, f) != 0) return nullptr;
      f->apiAttr = 1;
      continue;
    }
    if (word->kind == SCR_KIND_QUALIFIER) continue;
    break;
  }
  if (word->kind != SCR_KIND_BASETYPE) return nullptr;
  ret->type = word;
  if (SCR_SkipBlanks(lex)) return nullptr;
  const int n = SCR_IdentLength(lex->pos);
  if (!n) {
    SCR_SetError(lex, "expected an identifier");
    return nullptr;
  }
  const char* name = SCR_CopyText(ctx, n);
  if (!name) return nullptr;
  lex->pos += n;
  if (!_Expect(lex, '(')) return nullptr;
  const char* save = lex->pos;
  if (SCR_MatchKeyword(lex, "void") == 0 && _Take(lex, ')')) {
    f->name = name;
    return f;
  }
  if (lex->error) return nullptr;
  lex->pos = save;
  SCR_IDENT* last = nullptr;
  int count = 0;
  while (!_Take(lex, ')')) {
    if (lex->error) return nullptr;
    SCR_IDENT* p = _NewEntry(ctx, SCR_KIND_VARIABLE, false);
    if (!p) return nullptr;
    word = SCR_ParseIdentifier(ctx);
    while (word && word->kind == SCR_KIND_QUALIFIER) {
      if (SCR_Attach(ctx, word, p) != 0) return nullptr;
      word = SCR_ParseIdentifier(ctx);
    }
    if (!word || word->kind != SCR_KIND_BASETYPE) return nullptr;
    p->type = word;
    if (_Take(lex, '*')) {
      SCR_IDENT* ptr = _NewEntry(ctx, SCR_KIND_POINTER, false);
      if (!ptr) return nullptr;
      ptr->type = word;
      p->type = ptr;
    }
    if (SCR_SkipBlanks(lex)) return nullptr;
    const int k = SCR_IdentLength(lex->pos);
    if (!k) {
      SCR_SetError(lex, "expected an identifier");
      return nullptr;
    }
    p->name = SCR_CopyText(ctx, k);
    if (!p->name) return nullptr;
    lex->pos += k;
    if (++count > SCR_MAX_PARAMS) {
      SCR_ReportError(lex, "more than %d parameters", (int)SCR_MAX_PARAMS);
      return nullptr;
    }
    if (last)
      last->next = p;
    else
      f->params = p;
    last = p;
    _Take(lex, ',');
  }
  f->name = name;
  return f;
}

int SCR_SkipBody(SCR_CONTEXT* ctx) {
  SCR_LEXER* lex = &ctx->lex;
  if (SCR_SkipBlanks(lex)) return -1;
  if (*lex->pos != '{') {
    SCR_SetError(lex, "expected '{'");
    return -1;
  }
  lex->pos++;
  int depth = 1;
  for (;;) {
    if (SCR_SkipBlanks(lex)) return -1;
    const char c = *lex->pos;
    if (!c) {
      SCR_SetError(lex, "unexpected end of file looking for '}'");
      return -1;
    }
    lex->pos++;
    if (c == '{') {
      depth++;
    } else if (c == '}') {
      if (--depth == 0) return 0;
    } else if (c == '"') {
      // A brace in a literal does not count; the literal ends at its quote
      // or, unclosed, at the line end (the error surfaces when it runs).
      const char* p = lex->pos;
      while (*p && *p != '"' && *p != '\n' && *p != '\r') {
        if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) p++;
        p++;
      }
      if (*p == '"') p++;
      lex->pos = p;
    }
  }
}

int SCR_ParseScript(SCR_CONTEXT* ctx) {
  if (!ctx || !ctx->lex.text) return -1;
  SCR_LEXER* lex = &ctx->lex;
  while (!lex->error && !lex->abort) {
    if (SCR_SkipBlanks(lex)) break;
    if (!*lex->pos) return 0;
    const char* start = lex->pos;
    if (SCR_ParseConstant(ctx) == 0) continue;
    if (lex->error) break;
    lex->pos = start;
    if (SCR_ParseDeclaration(ctx, nullptr, false) == 0) continue;
    if (lex->error) break;
    if (lex->pos == start) {
      if (!SCR_ParseIdentifier(ctx)) break;
      lex->pos = start;
      SCR_IDENT* f = SCR_ParseFunctionHead(ctx);
      if (!f) {
        if (lex->error) break;
        if (lex->pos == start) lex->pos += SCR_IdentLength(start);
        continue;
      }
      if (f->apiAttr) {
        SCR_SetError(lex, "a script cannot define a function with the attribute __api__");
        break;
      }
      f->body = lex->pos;
      f->lineStart = lex->lineStart;
      f->line = lex->line;
      if (SCR_SkipBody(ctx) != 0) break;
    }
  }
  return -1;
}
