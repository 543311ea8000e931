// mxml.h: the small XML reader for simple element-and-attribute files such
// as memory maps. The whole tree lives in one arena and is freed at once.
#pragma once

#include "foundation/os/alloc.h"
#include "foundation/types.h"

enum { MXML_MAX_NAME = 511, MXML_MAX_DEPTH = 100 };

// Result codes of MXML_ParseElements.
enum {
  MXML_OK = 0,
  MXML_ERR_CHARACTER_DATA = -1,   // text where markup was expected
  MXML_ERR_NO_NAME = -2,          // tag without a name (also "<?")
  MXML_ERR_TAG_MISMATCH = -3,     // closing tag of another element
  MXML_ERR_BAD_CLOSE = -4,        // closing tag at top level, or no '>'
  MXML_ERR_NO_MEMORY = -5,        // the arena could not supply memory
  MXML_ERR_NO_TAG_END = -7,       // no '>' after a start tag
  MXML_ERR_TOO_DEEP = -8,         // nesting above MXML_MAX_DEPTH
};

struct MXML_ATTRIBUTE {
  char* name;               // NUL-terminated copy
  char* value;              // NUL-terminated copy
  U32 nameLength;           // characters kept, at most 511
  U32 valueLength;          // characters kept, at most 511
  MXML_ATTRIBUTE* prev;     // previous attribute (document order)
  MXML_ATTRIBUTE* next;     // next attribute
};

struct MXML_ELEMENT {
  char* name;                   // NUL-terminated copy
  U32 nameLength;               // characters kept, at most 511
  MXML_ATTRIBUTE* attributes;   // first attribute, null for none
  MXML_ELEMENT* parent;         // null for a top-level element
  MXML_ELEMENT* next;           // next sibling, null for the last
  MXML_ELEMENT* firstChild;     // null for none
};

struct MXML_DOCUMENT {
  MXML_ELEMENT* root;       // the first top-level element
  I32 lineCount;            // line feeds passed while reading
  SYS_MEM_ARENA* arena;     // first block of the document's arena
};

// A read position in the text of a document being loaded.
struct MXML_CURSOR {
  const char* p;            // next character
  const char* end;          // end of the text
  MXML_DOCUMENT* doc;       // document being built
};

MXML_DOCUMENT* MXML_LoadFile(const char* path);
// Loads from memory; the same rules as a file.
MXML_DOCUMENT* MXML_LoadBuffer(const char* text, U32 length);
void MXML_Free(MXML_DOCUMENT* document);   // frees the arena
I32 MXML_ParseElements(MXML_CURSOR* cursor, MXML_ELEMENT* parent, int depth);
MXML_ATTRIBUTE* MXML_ParseAttributes(MXML_CURSOR* cursor);
I32 MXML_SkipMisc(MXML_CURSOR* cursor);
// The value of an element's attribute, null when it has none of that name.
const char* MXML_GetAttribute(const MXML_ELEMENT* element, const char* name);

// A growable array of pointers.
struct PTR_ARRAY {
  void** items;     // allocated with the standard allocator
  U64 capacity;     // number of slots
};
I32 UTIL_SetPtrArrayCapacity(PTR_ARRAY* array, U64 count);
