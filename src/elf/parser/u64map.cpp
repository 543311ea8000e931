// u64map.cpp: the 64-bit keyed hash map of the parser's name index.

#include "elf/parser/u64map.h"

#include <cstdlib>

// Entries under this key are dropped when the map grows.
static const U64 DROPPED_KEY = 0xfe3ff3ff21ff0f9fULL;

// Fills a caller-owned struct, which may be a local as in U64MAP_Grow. calloc leaves each bucket
// with null arrays and a count of 0, so the first realloc in _try_insert acts as a plain
// allocation.
static bool _init(U64MAP* m, U64 n, U32 capacity, U8 noReplace) {
  m->buckets = (U64MAP_BUCKET*)calloc(n, sizeof(U64MAP_BUCKET));
  if (!m->buckets) return false;
  m->bucketCount = n;
  m->capacity = capacity;
  m->count = 0;
  m->noReplace = noReplace;
  return true;
}

// Zero asks for the defaults, 1021 buckets of 10 entries. Bucket counts 1 to 3 are raised to 4
// because the probe step divides by n - 2, which would be zero for n = 2.
U64MAP* U64MAP_Create(U64 bucketCount, U32 capacity, U8 noReplace) {
  if (bucketCount == 0) bucketCount = 1021;
  if (bucketCount < 4) bucketCount = 4;
  if (capacity == 0) capacity = 10;
  U64MAP* m = (U64MAP*)calloc(1, sizeof(U64MAP));
  if (!m) return nullptr;
  if (!_init(m, bucketCount, capacity, noReplace)) {
    free(m);
    return nullptr;
  }
  return m;
}

static void _free_buckets(U64MAP_BUCKET* b, U64 n) {
  for (U64 i = 0; i < n; i++) {
    free(b[i].keys);
    free(b[i].values);
  }
  free(b);
}

void U64MAP_Free(U64MAP* map) {
  if (!map) return;
  _free_buckets(map->buckets, map->bucketCount);
  free(map);
}

// Gives a count larger than n: 1021 doubles to 2042 and yields 9967, and the next growths yield
// 99991 and 999983. Beyond that the count grows by about 2.67 times.
static U64 _next_count(U64 n) {
  U64 m = 2 * n;
  if (m < 100) return 97;
  if (m < 1000) return 997;
  if (m <= 9999) return 9967;
  if (m <= 99999) return 99991;
  if (m <= 999999) return 999983;
  return (U64)((double)m * 1.33333);
}

// 1 inserted or replaced, 0 every bucket of the probe sequence is full,
// -1 out of memory.
static int _try_insert(U64MAP* m, U64 value, U64 key) {
  U64 n = m->bucketCount;
  // For n = 1021 and key 5000 the first bucket is 916 and the step 925, so the next bucket is (916
  // + 925) % 1021 = 820. U64MAP_Find must use the same two formulas.
  U64 b = key % n, step = key % (n - 2) + 1;
  for (U64 visited = 0; visited < n; visited++, b = (b + step) % n) {
    U64MAP_BUCKET& k = m->buckets[b];
    if (!m->noReplace)
      for (U32 i = 0; i < k.count; i++)
        if (k.keys[i] == key) { k.values[i] = value; return 1; }
    if (k.count < m->capacity) {
      U64* nk = (U64*)realloc(k.keys, (k.count + 1) * sizeof(U64));
      if (!nk) return -1;
      k.keys = nk;
      U64* nv = (U64*)realloc(k.values, (k.count + 1) * sizeof(U64));
      if (!nv) return -1;
      k.values = nv;
      k.keys[k.count] = key;
      k.values[k.count] = value;
      k.count++;
      m->count++;
      return 1;
    }
  }
  return 0;
}

void U64MAP_Insert(U64MAP* map, U64 value, U64 key) {
  if (!map) return;
  if (map->count >= map->bucketCount * map->capacity) U64MAP_Grow(map);
  for (int attempt = 0; attempt < 64; attempt++) {
    int r = _try_insert(map, value, key);
    if (r != 0) return;
    U64 before = map->bucketCount;
    U64MAP_Grow(map);
    if (map->bucketCount == before) return;   // could not grow
  }
}

U64 U64MAP_Find(const U64MAP* map, U64 key) {
  if (!map || map->count == 0) return 0;
  U64 n = map->bucketCount;
  U64 b = key % n, step = key % (n - 2) + 1;
  for (U64 visited = 0; visited < n; visited++, b = (b + step) % n) {
    const U64MAP_BUCKET& k = map->buckets[b];
    for (U32 i = 0; i < k.count; i++)
      if (k.keys[i] == key) return k.values[i];
    // An insertion takes the first bucket with room, so a bucket that is not full ends the search:
    // the key cannot lie further along its probe sequence.
    if (k.count < map->capacity) return 0;
  }
  return 0;
}

void U64MAP_Grow(U64MAP* map) {
  if (!map) return;
  U64MAP grown;
  // The larger table is built completely in a local before the old one is freed, so a failed
  // allocation or insertion leaves the map as it was.
  if (!_init(&grown, _next_count(map->bucketCount), map->capacity, map->noReplace)) return;
  for (U64 b = 0; b < map->bucketCount; b++) {
    const U64MAP_BUCKET& k = map->buckets[b];
    for (U32 i = 0; i < k.count; i++) {
      if (k.keys[i] == DROPPED_KEY) continue;
      if (_try_insert(&grown, k.values[i], k.keys[i]) <= 0) {
        _free_buckets(grown.buckets, grown.bucketCount);
        return;
      }
    }
  }
  _free_buckets(map->buckets, map->bucketCount);
  map->buckets = grown.buckets;
  map->bucketCount = grown.bucketCount;
  map->count = grown.count;
}
