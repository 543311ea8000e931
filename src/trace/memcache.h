// memcache.h: the target-memory cache: copies of target bytes per memory
// zone with a state per byte, in a flat variant for the 32-bit address space
// and a radix variant for 64-bit addresses, reached through one program-wide
// table that the core support installs. No locks; its users serialise calls.
#pragma once

#include "foundation/types.h"

// Byte states; a range's state is the worst of its bytes (3, 2, 1, 0).
enum { MEMCACHE_VALID = 0, MEMCACHE_UNREADABLE = 1, MEMCACHE_PENDING = 2, MEMCACHE_UNKNOWN = 3 };
enum { MEMCACHE_MAX_ZONES = 16, MEMCACHE_NAME_SIZE = 128 };

// Zone names may be null (the default zone, as the empty name).
struct MEMCACHE_OPS {
  void* (*start)(I32 bigEndian);                                          // the default zone
  void (*end)();
  void (*invalidateAll)();
  void (*invalidateZone)(const char* zone);
  I32 (*write)(const char* zone, U64 address, U32 length, const void* data, const U8* states);  // bytes, -1
  I32 (*writeValue)(const char* zone, U64 address, U32 width, const void* value);               // 0, -1
  I32 (*setStates)(const char* zone, U64 address, U32 length, I32 state);                       // bytes, 0
  I32 (*read)(const char* zone, U64 address, U32 length, void* data, U8* states);               // state
  I32 (*readValue)(const char* zone, U64 address, U32 width, void* value);                      // 0 or state
  I32 (*getState)(const char* zone, U64 address, U32 length);                                   // state
  // 0 with *found the first address in that state (-1 when none), or -1.
  I32 (*findState)(const char* zone, U64 address, U32 length, I32 state, U64* found);
  I32 (*combineStates)(I32 a, I32 b);
};

extern const MEMCACHE_OPS MEMCACHE_FlatOps;
extern const MEMCACHE_OPS MEMCACHE_RadixOps;
// The table every user calls through; the flat variant until installed.
extern MEMCACHE_OPS MEMCACHE_Ops;

// Installs the variant for an address width in bytes (at most 4: flat).
void MEMCACHE_Install(U32 addressWidth);

I32 MEMCACHE_CombineStates(I32 a, I32 b);

void* MEMCACHE_FlatStart(I32 bigEndian);
void MEMCACHE_FlatEnd();
void MEMCACHE_FlatInvalidateAll();
void MEMCACHE_FlatInvalidateZone(const char* zone);
I32 MEMCACHE_FlatWrite(const char* zone, U64 address, U32 length, const void* data, const U8* states);
I32 MEMCACHE_FlatWriteValue(const char* zone, U64 address, U32 width, const void* value);
I32 MEMCACHE_FlatSetStates(const char* zone, U64 address, U32 length, I32 state);
I32 MEMCACHE_FlatRead(const char* zone, U64 address, U32 length, void* data, U8* states);
I32 MEMCACHE_FlatReadValue(const char* zone, U64 address, U32 width, void* value);
I32 MEMCACHE_FlatGetState(const char* zone, U64 address, U32 length);
I32 MEMCACHE_FlatFindState(const char* zone, U64 address, U32 length, I32 state, U64* found);

void* MEMCACHE_RadixStart(I32 bigEndian);
void MEMCACHE_RadixEnd();
void MEMCACHE_RadixInvalidateAll();
void MEMCACHE_RadixInvalidateZone(const char* zone);
I32 MEMCACHE_RadixWrite(const char* zone, U64 address, U32 length, const void* data, const U8* states);
I32 MEMCACHE_RadixWriteValue(const char* zone, U64 address, U32 width, const void* value);
I32 MEMCACHE_RadixSetStates(const char* zone, U64 address, U32 length, I32 state);
I32 MEMCACHE_RadixRead(const char* zone, U64 address, U32 length, void* data, U8* states);
I32 MEMCACHE_RadixReadValue(const char* zone, U64 address, U32 width, void* value);
I32 MEMCACHE_RadixGetState(const char* zone, U64 address, U32 length);
I32 MEMCACHE_RadixFindState(const char* zone, U64 address, U32 length, I32 state, U64* found);
I32 MEMCACHE_RadixCombineStates(I32 a, I32 b);

// Shared by both variants: the stored form of a zone name and the state of a
// piece of state bytes (3 if any is 3, else 2, else 1, else 0).
void MEMCACHE_StoredName(const char* zone, char out[MEMCACHE_NAME_SIZE]);
I32 MEMCACHE_PieceState(const U8* states, U64 length);
// Reverses the first width bytes of an 8-byte buffer.
void MEMCACHE_Swap(U8* bytes, U32 width);
