// u64map.h: a map from 64-bit keys to 64-bit values, open addressing with
// double hashing over buckets of a fixed capacity.
#pragma once

#include "foundation/types.h"

struct U64MAP_BUCKET {
  U64* keys;        // count keys
  U64* values;      // value per key
  U32 count;        // entries in the bucket
};

struct U64MAP {
  U64MAP_BUCKET* buckets;
  U64 bucketCount;  // at least 4
  U32 capacity;     // most entries one bucket holds
  U64 count;        // entries in the map
  U8 noReplace;     // insertion skips the search for an existing key
};

U64MAP* U64MAP_Create(U64 bucketCount, U32 capacity, U8 noReplace);
void U64MAP_Free(U64MAP* map);
void U64MAP_Insert(U64MAP* map, U64 value, U64 key);
U64 U64MAP_Find(const U64MAP* map, U64 key);
void U64MAP_Grow(U64MAP* map);
