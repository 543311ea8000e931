// scrlex.cpp: the script heap with its two regions, the reader (blanks,
// comments, lines, identifiers, keywords, integers, errors) and the
// identifier table with its seeded words.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "script/scrinterp.h"

namespace {

// Both regions hand out space in multiples of 8 bytes, so entries, attachments and variable
// storage stay aligned as long as the heap block itself starts on such a boundary.
const U64 _ALIGN = 8;

// The terminating zero is not a blank, so the scanning loops built on this test stop at the end of
// the text.
bool _IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool _IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool _IsDigit(char c) { return c >= '0' && c <= '9'; }
int _HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Keeps list order and needs no walk, because the last entry is remembered. Both pointers must
// start as null. A lookup runs from the first entry, so of two entries with the same name the
// earlier one is found.
void _Append(SCR_IDENT** first, SCR_IDENT** last, SCR_IDENT* e) {
  e->next = nullptr;
  if (*last)
    (*last)->next = e;
  else
    *first = e;
  *last = e;
}

// Records an error with the column taken at `at` (the reading position, or
// the start of an unclosed comment).
void _Record(SCR_LEXER* lex, const char* message, const char* at) {
  // The message is kept as a pointer, not copied, so it must be a literal or the lexer's own
  // buffer. All fields are set before the callback runs, since the callback gets just the lexer
  // and reads them from there.
  lex->error = true;
  lex->message = message;
  // lineStart points at the line feed itself, so the first character of a later line has column 1.
  // On the first line there is no line feed yet and the column is 0.
  lex->errorColumn = lex->lineStart ? (I32)(at - lex->lineStart) : 0;
  if (lex->onError) lex->onError(lex);
}

struct _SEED {
  const char* word;
  U32 kind;
  I64 value;
};
// For base types the value is the size in bytes, so I32 and U32 both carry 4 and void carries 0.
// These words enter the global list before anything else, so a lookup that reaches that list meets
// them ahead of a later entry of the same name.
const _SEED _Seeds[] = {
    {"volatile", SCR_KIND_QUALIFIER, 1}, {"static", SCR_KIND_QUALIFIER, 5}, {"const", SCR_KIND_QUALIFIER, 2},
    {"signed", SCR_KIND_QUALIFIER, 3},   {"unsigned", SCR_KIND_QUALIFIER, 4}, {"__api__", SCR_KIND_ATTRIBUTE, 0},
    {"char", SCR_KIND_BASETYPE, 1},      {"int", SCR_KIND_BASETYPE, 4},       {"__int64", SCR_KIND_BASETYPE, 8},
    {"__int32", SCR_KIND_BASETYPE, 4},   {"__int16", SCR_KIND_BASETYPE, 2},   {"__int8", SCR_KIND_BASETYPE, 1},
    {"I64", SCR_KIND_BASETYPE, 8},       {"I32", SCR_KIND_BASETYPE, 4},       {"I16", SCR_KIND_BASETYPE, 2},
    {"I8", SCR_KIND_BASETYPE, 1},        {"U64", SCR_KIND_BASETYPE, 8},       {"U32", SCR_KIND_BASETYPE, 4},
    {"U16", SCR_KIND_BASETYPE, 2},       {"U8", SCR_KIND_BASETYPE, 1},        {"void", SCR_KIND_BASETYPE, 0},
    {"__const_char", SCR_KIND_BASETYPE, 1},
};

}  // namespace

void* SCR_AllocBottom(SCR_CONTEXT* ctx, U64 size) {
  // Rounds up to the next multiple of 8: a size of 10 gives 17 & ~7 = 16, and a size of 16 stays
  // 16.
  const U64 n = (size + _ALIGN - 1) & ~(_ALIGN - 1);
  // The size is tested on its own because a huge one would wrap in the rounding and give a small n
  // that seems to fit.
  if (size > SCR_HEAP_SIZE || (U64)(ctx->top - ctx->bottom) < n) return nullptr;
  void* p = ctx->bottom;
  ctx->bottom += n;
  return p;
}

// Takes space from the upper end downwards. The two regions share the gap between bottom and top,
// and either one fails with null once the gap is too small. The memory is not cleared.
void* SCR_AllocTop(SCR_CONTEXT* ctx, U64 size) {
  const U64 n = (size + _ALIGN - 1) & ~(_ALIGN - 1);
  if (size > SCR_HEAP_SIZE || (U64)(ctx->top - ctx->bottom) < n) return nullptr;
  ctx->top -= n;
  return ctx->top;
}

SCR_CONTEXT* SCR_InitInterpreter(U8* heap, const char* text, SCR_ERROR_FUNC onError) {
  if (!heap || !text) return nullptr;
  // The context lives at the start of the heap it manages, and the value initialisation zeroes its
  // lists, literal buckets and counters. The block must hold SCR_HEAP_SIZE bytes. The text is
  // referenced, not copied, so it has to outlive the context.
  SCR_CONTEXT* ctx = new (heap) SCR_CONTEXT();
  ctx->heapStart = heap;
  ctx->heapEnd = heap + SCR_HEAP_SIZE;
  ctx->bottom = heap + ((sizeof(SCR_CONTEXT) + _ALIGN - 1) & ~(_ALIGN - 1));
  ctx->top = ctx->heapEnd;
  ctx->lex.text = text;
  ctx->lex.pos = text;
  ctx->lex.lineStart = nullptr;
  ctx->lex.line = 1;
  ctx->lex.onError = onError;
  ctx->lex.message = "";
  for (const _SEED& s : _Seeds) {
    // The kind must be tested too, because char and other base types also have the value 1.
    SCR_IDENT* e = (s.kind == SCR_KIND_QUALIFIER && s.value == 1)
                       ? &ctx->volatileWord
                       : (SCR_IDENT*)SCR_AllocBottom(ctx, sizeof(SCR_IDENT));
    if (!e) return nullptr;
    memset(e, 0, sizeof *e);
    e->name = s.word;
    e->kind = s.kind;
    e->value = s.value;
    _Append(&ctx->globalFirst, &ctx->globalLast, e);
    if (!strcmp(s.word, "const")) ctx->constQual = e;
    if (!strcmp(s.word, "__const_char")) ctx->constChar = e;
  }
  // Has to wait until the loop has entered both words, as it links the two entries found there.
  if (SCR_Attach(ctx, ctx->constQual, ctx->constChar) != 0) return nullptr;
  return ctx;
}

// True means an error, either an earlier one or an unclosed comment, and callers give up on it.
// False means the position is at the next significant character or at the end of the text.
bool SCR_SkipBlanks(SCR_LEXER* lex) {
  if (lex->error) return true;
  const char c0 = *lex->pos;
  if (!_IsBlank(c0) && c0 != '/') return false;  // the common case: nothing to skip
  for (;;) {
    bool comment = false;
    const char* p = lex->pos;
    // The first pass takes blanks and one line comment, the second the blanks after it. The line
    // feed ending a line comment is left to the second pass, which counts it.
    for (int pass = 0; pass < 2; pass++) {
      while (_IsBlank(*p)) {
        if (*p == '\n') {
          lex->line++;
          lex->lineStart = p;
        }
        p++;
      }
      if (pass == 0 && p[0] == '/' && p[1] == '/') {
        comment = true;
        while (*p && *p != '\r' && *p != '\n') p++;
      }
    }
    if (p[0] == '/' && p[1] == '*') {
      comment = true;
      const char* start = p;
      p += 2;
      while (*p && !(p[0] == '*' && p[1] == '/')) {
        if (*p == '\n') {
          lex->line++;
          lex->lineStart = p;
        }
        p++;
      }
      if (!*p) {
        lex->pos = p;
        _Record(lex, "C-comment has not been closed properly", start);
        return true;
      }
      p += 2;
    }
    lex->pos = p;
    // After a comment the outer loop starts again, since more blanks or another comment may follow
    // it.
    if (!comment) return false;
  }
}

bool SCR_IsIdentChar(char c) { return _IsLetter(c) || _IsDigit(c) || c == '_' || c == '.'; }

// A dot counts as an identifier character after the first one, so a dotted name such as
// Debug.Start is read as one identifier of 11 characters.
int SCR_IdentLength(const char* pos) {
  if (!pos || !(_IsLetter(*pos) || *pos == '_')) return 0;
  int n = 1;
  while (SCR_IsIdentChar(pos[n])) n++;
  return n;
}

// Returns 0 and moves past the word on a match. Otherwise it returns -1 and records no error, so
// the caller can try another word; skipped blanks stay skipped.
int SCR_MatchKeyword(SCR_LEXER* lex, const char* word) {
  if (SCR_SkipBlanks(lex)) return -1;
  const char* p = lex->pos;
  int n = 0;
  for (; word[n]; n++)
    if (p[n] != word[n]) return -1;
  // Without this test the word int would match the start of a longer identifier such as int32x.
  if (SCR_IsIdentChar(p[n])) return -1;
  lex->pos += n;
  return 0;
}

// A result of -1 may be the number -1 or a failure. Unless quiet is set, a failure is recorded in
// the lexer; with quiet set, the position then stays at the text that is no number.
I64 SCR_ParseInteger(SCR_LEXER* lex, bool quiet) {
  if (SCR_SkipBlanks(lex)) return -1;
  const char* p = lex->pos;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p++;
  }
  U64 v = 0;
  // The hexadecimal prefix needs a lower-case x. With 0X10 the decimal branch reads the 0 and
  // stops at the X.
  if (p[0] == '0' && p[1] == 'x') {
    p += 2;
    if (_HexDigit(*p) < 0) {
      if (!quiet) SCR_SetError(lex, "expected an integer value");
      return -1;
    }
    while (_HexDigit(*p) >= 0) v = (v << 4) | (U64)_HexDigit(*p++);
  } else if (_IsDigit(*p)) {
    while (_IsDigit(*p)) v = v * 10 + (U64)(*p++ - '0');
  } else {
    if (!quiet) SCR_SetError(lex, "expected an integer value");
    return -1;
  }
  lex->pos = p;
  // Negating in unsigned arithmetic avoids signed overflow: -0x10 gives -16, and the smallest
  // 64-bit number can be written too. Longer numbers wrap modulo 2^64.
  return (I64)(negative ? (U64)0 - v : v);
}

SCR_IDENT* SCR_Lookup(SCR_CONTEXT* ctx, const char* text, int length) {
  if (length <= 0) return nullptr;
  // The local list comes first, so a parameter or local variable hides a global entry of the same
  // name.
  SCR_IDENT* const lists[2] = {ctx->localFirst, ctx->globalFirst};
  for (SCR_IDENT* first : lists)
    for (SCR_IDENT* e = first; e; e = e->next) {
      // the name ends at its NUL, which never equals a character of the text
      const char* n = e->name;
      int k = 0;
      while (k < length && n[k] == text[k]) k++;
      if (k == length && n[k] == 0) return e;
    }
  return nullptr;
}

SCR_IDENT* SCR_ParseIdentifier(SCR_CONTEXT* ctx) {
  SCR_LEXER* lex = &ctx->lex;
  if (SCR_SkipBlanks(lex)) return nullptr;
  const int n = SCR_IdentLength(lex->pos);
  if (!n) {
    SCR_SetError(lex, "expected an identifier");
    return nullptr;
  }
  SCR_IDENT* e = SCR_Lookup(ctx, lex->pos, n);
  if (!e) {
    char name[256];
    // Cuts the name for the message buffer; the lookup above used its full length. The position
    // has not moved yet, so the recorded column is that of the unknown name.
    const int k = n < 255 ? n : 255;
    memcpy(name, lex->pos, (size_t)k);
    name[k] = 0;
    SCR_ReportError(lex, "unknown identifier \"%s\"", name);
    return nullptr;
  }
  lex->pos += n;
  return e;
}

// Copies from the reading position without moving it; the caller must have measured the length and
// advances by itself. A negative length is reported like a full heap.
char* SCR_CopyText(SCR_CONTEXT* ctx, int length) {
  char* p = length >= 0 ? (char*)SCR_AllocBottom(ctx, (U64)length + 1) : nullptr;
  if (!p) {
    SCR_SetError(&ctx->lex, "out of memory");
    return nullptr;
  }
  memcpy(p, ctx->lex.pos, (size_t)length);
  p[length] = 0;
  return p;
}

int SCR_Attach(SCR_CONTEXT* ctx, SCR_IDENT* entry, SCR_IDENT* owner) {
  SCR_ATTACHMENT* a = (SCR_ATTACHMENT*)SCR_AllocBottom(ctx, sizeof(SCR_ATTACHMENT));
  if (!a) {
    SCR_SetError(&ctx->lex, "Out of memory.");
    return -1;
  }
  a->next = nullptr;
  a->entry = entry;
  // Walks to the final link so that attachments keep the order in which they were added.
  SCR_ATTACHMENT** link = &owner->attach;
  while (*link) link = &(*link)->next;
  *link = a;
  return 0;
}

// Entry and name share one allocation, with the name directly behind the entry, so the caller's
// string may go away afterwards. Duplicates are not checked. A full heap gives -1 without a
// recorded error.
int SCR_AddConstant(SCR_CONTEXT* ctx, const char* name, I64 value) {
  const size_t n = strlen(name);
  SCR_IDENT* e = (SCR_IDENT*)SCR_AllocBottom(ctx, sizeof(SCR_IDENT) + n + 1);
  if (!e) return -1;
  memset(e, 0, sizeof *e);
  char* copy = (char*)(e + 1);
  memcpy(copy, name, n + 1);
  e->name = copy;
  e->kind = SCR_KIND_CONSTANT;
  e->value = value;
  _Append(&ctx->globalFirst, &ctx->globalLast, e);
  return 0;
}

void SCR_SetError(SCR_LEXER* lex, const char* message) { _Record(lex, message, lex->pos); }

void SCR_ReportError(SCR_LEXER* lex, const char* format, ...) {
  // Formatting goes to a local buffer first because an argument may point into messageBuf, for
  // instance the previous message. Text beyond 319 characters is cut.
  char text[sizeof lex->messageBuf];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  memcpy(lex->messageBuf, text, sizeof text);
  _Record(lex, lex->messageBuf, lex->pos);
}
