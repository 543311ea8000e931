// lzma_match.h: the LZMA encoder's match finders over its ring: hash chains
// for the greedy and lazy parsers, binary trees for the optimal one. Any
// thread; one encoder per thread at a time.
#pragma once

#include <cstring>

#include "foundation/compress/lzma.h"

inline U32 LZMAMF_Wrap(U32 index, U32 size) { return index >= size ? index - size : index; }

// Writes one byte at a ring index, and into the copy after the end when the
// index is among the first ones.
inline void LZMAMF_RingPut(LZMA_MATCHFINDER* mf, U32 at, U8 b) {
  mf->ring[at] = b;
  if (at < mf->need) mf->ring[mf->ringSize + at] = b;
}

// Common length of the bytes at a and b, at most limit: a word at a time,
// over the repeated start of the ring, never wrapping.
inline U32 LZMAMF_CommonLen(const U8* a, const U8* b, U32 limit) {
  U32 len = 0;
  while (len + 8 <= limit) {
    U64 x, y;
    memcpy(&x, a + len, 8);
    memcpy(&y, b + len, 8);
    if (x != y) return len + ((U32)__builtin_ctzll(x ^ y) >> 3);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) len++;
  return len;
}


// Greedy parser: the longest match at the cursor into bestLen and bestDist.
void LZMAMF_Search(LZMA_MATCHFINDER* mf);
// Greedy parser: enters the cursor into the chains and moves past it; value
// is the next input byte, or 256 at the end of input.
void LZMAMF_Advance(LZMA_MATCHFINDER* mf, U32 value);
// Enters ring index pos (avail bytes stored from it on) and puts its matches,
// (length, distance) of rising length, into out. Returns their number.
U32 LZMAMF_FindMatches(LZMA_MATCHFINDER* mf, U32 pos, U32 avail, U32* out);
// Enters n ring indexes from pos on without gathering matches.
void LZMAMF_Skip(LZMA_MATCHFINDER* mf, U32 pos, U32 avail, U32 n);
