// mxml.cpp: the small XML reader: a recursive reader of elements and
// attributes over 8-bit text, building its tree in an arena.
#include "foundation/files/mxml.h"

#include <cstdlib>
#include <cstring>

#include "foundation/os/sys.h"

static const char kArenaTag[] = "MXML arena";

static bool _AtEnd(const MXML_CURSOR* c) { return c->p >= c->end; }

static bool _IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

static void _SkipBlanks(MXML_CURSOR* c) {
  while (!_AtEnd(c) && _IsBlank(*c->p)) {
    if (*c->p == '\n') c->doc->lineCount++;
    c->p++;
  }
}

static bool _StartsWith(const MXML_CURSOR* c, const char* s) {
  size_t n = strlen(s);
  return (size_t)(c->end - c->p) >= n && memcmp(c->p, s, n) == 0;
}

static bool _IsNameChar(char ch, bool first) {
  if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) return true;
  if (ch == '_' || ch == '!') return true;
  return ch == '-' && !first;
}

// Reads a name; keeps at most MXML_MAX_NAME characters in out.
static U32 _ReadName(MXML_CURSOR* c, char* out) {
  U32 kept = 0;
  bool first = true;
  while (!_AtEnd(c) && _IsNameChar(*c->p, first)) {
    if (kept < MXML_MAX_NAME) out[kept++] = *c->p;
    c->p++;
    first = false;
  }
  out[kept] = 0;
  return kept;
}

static char* _CopyToArena(MXML_CURSOR* c, const char* text, U32 length) {
  char* s = (char*)SYS_MEM_ArenaAlloc(c->doc->arena, length + 1);
  if (!s) return nullptr;
  memcpy(s, text, length);
  s[length] = 0;
  return s;
}

I32 MXML_SkipMisc(MXML_CURSOR* c) {
  for (;;) {
    _SkipBlanks(c);
    if (!_StartsWith(c, "<!--")) break;
    c->p += 4;
    while (!_AtEnd(c) && !_StartsWith(c, "-->")) {
      if (*c->p == '\n') c->doc->lineCount++;
      c->p++;
    }
    if (!_AtEnd(c)) c->p += 3;
  }
  if (_StartsWith(c, "<!DOC")) {
    while (!_AtEnd(c) && *c->p != '>') c->p++;
    if (!_AtEnd(c)) c->p++;
    return 1;
  }
  return 0;
}

MXML_ATTRIBUTE* MXML_ParseAttributes(MXML_CURSOR* c) {
  MXML_ATTRIBUTE* first = nullptr;
  MXML_ATTRIBUTE* last = nullptr;
  char name[MXML_MAX_NAME + 1];
  char value[MXML_MAX_NAME + 1];
  for (;;) {
    _SkipBlanks(c);
    if (_AtEnd(c) || *c->p == '/' || *c->p == '>') return first;
    U32 nameLength = _ReadName(c, name);
    _SkipBlanks(c);
    if (_AtEnd(c) || *c->p != '=') return nullptr;
    c->p++;
    _SkipBlanks(c);
    U32 valueLength = 0;
    if (!_AtEnd(c) && *c->p == '"') {
      c->p++;
      while (!_AtEnd(c) && *c->p != '"') {
        if (valueLength < MXML_MAX_NAME) value[valueLength++] = *c->p;
        c->p++;
      }
      if (_AtEnd(c)) valueLength = 0;
      else c->p++;
    }
    value[valueLength] = 0;
    MXML_ATTRIBUTE* a = (MXML_ATTRIBUTE*)SYS_MEM_ArenaAlloc(c->doc->arena, sizeof(MXML_ATTRIBUTE));
    char* n = a ? _CopyToArena(c, name, nameLength) : nullptr;
    char* v = n ? _CopyToArena(c, value, valueLength) : nullptr;
    if (!v) return nullptr;
    a->name = n;
    a->value = v;
    a->nameLength = nameLength;
    a->valueLength = valueLength;
    a->prev = last;
    a->next = nullptr;
    if (last) last->next = a;
    else first = a;
    last = a;
  }
}

static bool _SameName(const char* a, U32 al, const char* b, U32 bl) {
  if (al != bl) return false;
  for (U32 i = 0; i < al; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

I32 MXML_ParseElements(MXML_CURSOR* c, MXML_ELEMENT* parent, int depth) {
  if (depth > MXML_MAX_DEPTH) return MXML_ERR_TOO_DEEP;
  I32 code = MXML_OK;
  MXML_ELEMENT* previous = nullptr;
  char name[MXML_MAX_NAME + 1];
  for (;;) {
    while (MXML_SkipMisc(c) == 1) {
    }
    if (_AtEnd(c)) return code;
    if (*c->p != '<') return MXML_ERR_CHARACTER_DATA;
    c->p++;
    _SkipBlanks(c);
    bool closing = false;
    if (!_AtEnd(c) && *c->p == '/') {
      closing = true;
      c->p++;
    }
    _SkipBlanks(c);
    U32 nameLength = _ReadName(c, name);
    if (nameLength == 0) return MXML_ERR_NO_NAME;

    if (closing) {
      if (!parent) return MXML_ERR_BAD_CLOSE;
      if (!_SameName(name, nameLength, parent->name, parent->nameLength)) return MXML_ERR_TAG_MISMATCH;
      _SkipBlanks(c);
      if (_AtEnd(c) || *c->p != '>') return MXML_ERR_BAD_CLOSE;
      c->p++;
      return MXML_OK;
    }

    char* copy = _CopyToArena(c, name, nameLength);
    MXML_ELEMENT* e = copy ? (MXML_ELEMENT*)SYS_MEM_ArenaAlloc(c->doc->arena, sizeof(MXML_ELEMENT)) : nullptr;
    if (!e) return MXML_ERR_NO_MEMORY;
    e->name = copy;
    e->nameLength = nameLength;
    e->attributes = MXML_ParseAttributes(c);
    e->parent = parent;
    e->next = nullptr;
    e->firstChild = nullptr;
    if (!c->doc->root) c->doc->root = e;
    if (previous) previous->next = e;
    if (parent && !parent->firstChild) parent->firstChild = e;
    previous = e;

    _SkipBlanks(c);
    if (!_AtEnd(c) && *c->p == '/') {
      c->p++;
      _SkipBlanks(c);
      if (_AtEnd(c) || *c->p != '>') return MXML_ERR_NO_TAG_END;
      c->p++;
    } else {
      if (_AtEnd(c) || *c->p != '>') return MXML_ERR_NO_TAG_END;
      c->p++;
      code = MXML_ParseElements(c, e, depth + 1);
    }
    if (code < 0 || _AtEnd(c)) return code;
  }
}

MXML_DOCUMENT* MXML_LoadBuffer(const char* text, U32 length) {
  if (!text || length == 0) return nullptr;
  SYS_MEM_ARENA* arena = SYS_MEM_NewArenaBlock(nullptr, SYS_MEM_ARENA_BLOCK_SIZE, 0);
  if (!arena) return nullptr;
  MXML_DOCUMENT* doc = (MXML_DOCUMENT*)SYS_MEM_ArenaAlloc(arena, sizeof(MXML_DOCUMENT));
  if (!doc) {
    SYS_MEM_FreeArena(arena);
    return nullptr;
  }
  doc->root = nullptr;
  doc->lineCount = 0;
  doc->arena = arena;
  MXML_CURSOR c = {text, text + length, doc};
  I32 code = MXML_ParseElements(&c, nullptr, 0);
  if (code < 0 || !doc->root) {
    SYS_MEM_FreeArena(arena);
    return nullptr;
  }
  return doc;
}

MXML_DOCUMENT* MXML_LoadFile(const char* path) {
  SYS_FILE_HANDLE h = SYS_FILE_Open(path, SYS_FILE_READ | SYS_FILE_SHARE_READ);
  if (h == SYS_INVALID_FILE_HANDLE) return nullptr;
  I64 size = SYS_FILE_GetSize(h);
  MXML_DOCUMENT* doc = nullptr;
  if (size > 0 && size < 0x7FFFFFFF) {
    char* text = (char*)SYS_MEM_Alloc((U32)size + 1, kArenaTag);
    if (text) {
      if (SYS_FILE_Read(h, text, (U64)size) == size) {
        text[size] = 0;
        doc = MXML_LoadBuffer(text, (U32)size);
      }
      SYS_MEM_Free(text);
    }
  }
  SYS_FILE_Close(h);
  return doc;
}

void MXML_Free(MXML_DOCUMENT* document) {
  if (document) SYS_MEM_FreeArena(document->arena);
}

const char* MXML_GetAttribute(const MXML_ELEMENT* element, const char* name) {
  if (!element || !name) return nullptr;
  for (const MXML_ATTRIBUTE* a = element->attributes; a; a = a->next)
    if (strcmp(a->name, name) == 0) return a->value;
  return nullptr;
}

I32 UTIL_SetPtrArrayCapacity(PTR_ARRAY* array, U64 count) {
  if (!array) return -1;
  void** items = (void**)realloc(array->items, (size_t)count * sizeof(void*));
  if (!items && count) return -1;
  array->items = items;
  array->capacity = count;
  return 0;
}
