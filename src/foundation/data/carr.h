// carr.h: chunked arrays: growable arrays of fixed-size elements kept in
// equal chunks, so that stored elements never move when the array grows.
#pragma once

#include "foundation/os/sys.h"
#include "foundation/types.h"

// (key, element): 0 equal, < 0 key smaller, > 0 key greater. When the key is
// greater the comparator records the element's address in its nearest slot.
typedef int (*CARR_COMPARE_FN)(const void* key, const void* element);

struct CARR_ARRAY {
  U8** chunks;               // table of chunk pointers, null while empty
  U64 capacity;              // elements the allocated chunks hold
  U64 count;                 // elements in use
  U32 chunkCount;            // allocated chunks
  U32 chunkSize;             // bytes per chunk, at least elementSize
  U32 elementSize;           // bytes per element, at least 1
  CARR_COMPARE_FN compare;   // the owner's comparator
  const void** nearest;      // where the comparator records a smaller element
};

// Tag of the saved form (followed by length, count and element size).
#define CARR_SAVE_TAG 0xfa347236356debaaULL
#define CARR_LOAD_MAX_COUNT 10000000000ULL

// The slot the stock comparators record into; arrays using them name it as
// their nearest slot.
extern const void* CARR_StockNearest;
int CARR_CompareI64(const void* key, const void* element);
int CARR_CompareI32(const void* key, const void* element);

int CARR_Reserve(CARR_ARRAY* a, U64 n);
int CARR_Append(CARR_ARRAY* a, U64 value);
int CARR_Insert(CARR_ARRAY* a, U64 index, U64 n, const void* source);
int CARR_Set(CARR_ARRAY* a, U64 index, const void* source);
I64 CARR_GetU64(const CARR_ARRAY* a, U64 index);
U64 CARR_ReadRange(const CARR_ARRAY* a, U64 first, U64 n, void* buffer);
I64 CARR_BinarySearch(CARR_ARRAY* a, const void* key, CARR_COMPARE_FN compare);
void CARR_Destroy(CARR_ARRAY* a);
int CARR_Save(const CARR_ARRAY* a, SYS_FILE_HANDLE stream);
int CARR_Load(CARR_ARRAY* a, SYS_FILE_HANDLE stream);
