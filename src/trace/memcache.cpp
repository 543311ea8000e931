// memcache.cpp: what both target-memory cache variants share: the state
// rule, zone names, the table and its installer.
#include "trace/memcache.h"

#include <cstring>

const MEMCACHE_OPS MEMCACHE_FlatOps = {
    MEMCACHE_FlatStart,      MEMCACHE_FlatEnd,       MEMCACHE_FlatInvalidateAll, MEMCACHE_FlatInvalidateZone,
    MEMCACHE_FlatWrite,      MEMCACHE_FlatWriteValue, MEMCACHE_FlatSetStates,    MEMCACHE_FlatRead,
    MEMCACHE_FlatReadValue,  MEMCACHE_FlatGetState,   MEMCACHE_FlatFindState,    MEMCACHE_CombineStates};
const MEMCACHE_OPS MEMCACHE_RadixOps = {
    MEMCACHE_RadixStart,     MEMCACHE_RadixEnd,       MEMCACHE_RadixInvalidateAll, MEMCACHE_RadixInvalidateZone,
    MEMCACHE_RadixWrite,     MEMCACHE_RadixWriteValue, MEMCACHE_RadixSetStates,    MEMCACHE_RadixRead,
    MEMCACHE_RadixReadValue, MEMCACHE_RadixGetState,   MEMCACHE_RadixFindState,    MEMCACHE_RadixCombineStates};
MEMCACHE_OPS MEMCACHE_Ops = MEMCACHE_FlatOps;

void MEMCACHE_Install(U32 addressWidth) { MEMCACHE_Ops = addressWidth <= 4 ? MEMCACHE_FlatOps : MEMCACHE_RadixOps; }

I32 MEMCACHE_CombineStates(I32 a, I32 b) {
  if (a == b) return a;
  if (a == 3 || b == 3) return 3;
  if (a == 2 || b == 2) return 2;
  if (a == 1 || b == 1) return 1;
  return 0;
}

I32 MEMCACHE_RadixCombineStates(I32 a, I32 b) { return MEMCACHE_CombineStates(a, b); }

void MEMCACHE_StoredName(const char* zone, char out[MEMCACHE_NAME_SIZE]) {
  memset(out, 0, MEMCACHE_NAME_SIZE);
  if (zone) strncpy(out, zone, MEMCACHE_NAME_SIZE - 1);
}

I32 MEMCACHE_PieceState(const U8* states, U64 length) {
  if (memchr(states, 3, length)) return 3;
  if (memchr(states, 2, length)) return 2;
  if (memchr(states, 1, length)) return 1;
  return 0;
}

void MEMCACHE_Swap(U8* b, U32 width) {
  for (U32 i = 0; i < width / 2; i++) {
    U8 t = b[i];
    b[i] = b[width - 1 - i];
    b[width - 1 - i] = t;
  }
}
