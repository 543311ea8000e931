// lzma_match.cpp: the LZMA encoder's match finders: hash chains for the
// greedy and lazy parsers, binary trees for the optimal one.
#include "foundation/compress/lzma_match.h"

#include <cstring>

#include "foundation/compress/lzma_model.h"

// The key's bytes hashed into the heads in use: two bytes map exactly, three
// are spread by a multiplication (a chain may then hold other keys, which the
// search tells apart by comparing bytes).
static inline U32 _Hash(const LZMA_MATCHFINDER* mf, U32 pos) {
  U32 k = mf->ring[pos];
  pos = LZMAMF_Wrap(pos + 1, mf->ringSize);
  k |= (U32)mf->ring[pos] << 8;
  if (mf->keyBytes < 3) return k >> (16 - mf->hashBits);
  k |= (U32)mf->ring[LZMAMF_Wrap(pos + 1, mf->ringSize)] << 16;
  return (k * 2654435761u) >> (32 - mf->hashBits);
}

void LZMAMF_Search(LZMA_MATCHFINDER* mf) {
  const U8* ring = mf->ring;
  U32 R = mf->ringSize, cur = mf->cursor;
  U32 limit = mf->lookahead < mf->maxMatch ? mf->lookahead : mf->maxMatch;
  U32 steps = mf->dictSize >> (9 - mf->level);
  if (steps < 2) steps = 2;
  U32 bestLen = 0, bestDist = 0;
  U32 farthest = mf->dictSize - mf->maxMatch;   // this far back the ring is overwritten
  U32 h = _Hash(mf, cur);
  U32 p = mf->heads[h];
  U32 foreign = 0;
  while (--steps > 0 && p != kNone) {
    U32 next = mf->chain[p];
    U32 dist = cur >= p ? cur - p : cur + R - p;
    if (p == cur || dist >= farthest) {
      p = next;
      continue;
    }
    // Another key: passed over without using up a step (a few of them at
    // most) when it shares the hash, so the search finds what an exact key
    // would.
    bool other = false;
    for (U32 k = 0, a = p, b = cur; k < mf->keyBytes && !other; k++) {
      other = ring[a] != ring[b];
      a = LZMAMF_Wrap(a + 1, R);
      b = LZMAMF_Wrap(b + 1, R);
    }
    if (other) {
      // A candidate of another hash is a link into a ring slot that has
      // since been reused: the chain ends there, as an exact key's chain
      // ends at a candidate whose bytes differ.
      if (_Hash(mf, p) != h) break;
      if (foreign++ < 32) steps++;
      p = next;
      continue;
    }
    if (bestLen > 0 && ring[LZMAMF_Wrap(p + bestLen - 1, R)] != ring[LZMAMF_Wrap(cur + bestLen - 1, R)]) {
      p = next;
      continue;
    }
    U32 len = 0;
    for (U32 a = p, b = cur; len < limit && ring[a] == ring[b]; len++) {
      a = LZMAMF_Wrap(a + 1, R);
      b = LZMAMF_Wrap(b + 1, R);
    }
    if (len >= mf->maxMatch) {
      bestLen = len;
      bestDist = dist;
      break;
    }
    if (len > bestLen || (len == bestLen && dist < bestDist)) {
      bestLen = len;
      bestDist = dist;
    }
    p = next;
  }
  mf->bestLen = bestLen;
  mf->bestDist = bestDist;
}

void LZMAMF_Advance(LZMA_MATCHFINDER* mf, U32 value) {
  U32 R = mf->ringSize;
  if (value < 256) {
    U32 h = _Hash(mf, mf->insert);
    mf->chain[mf->insert] = mf->heads[h];
    mf->heads[h] = mf->insert;
    mf->insert = LZMAMF_Wrap(mf->insert + 1, R);
    mf->ring[LZMAMF_Wrap(mf->cursor + mf->maxMatch + 1, R)] = (U8)value;
  } else {
    mf->lookahead--;
  }
  mf->cursor = LZMAMF_Wrap(mf->cursor + 1, R);
  if (--mf->stepsLeft == 0) mf->state = LZMA_MF_SEARCHING;
}
static inline U32 _HashAt(const LZMA_MATCHFINDER* mf, U32 pos) {
  const U8* p = mf->ring + pos;
  U32 k = (U32)p[0] | (U32)p[1] << 8;
  if (mf->chainKey < 3) return k >> (16 - mf->hashBits);
  k |= (U32)p[2] << 16;
  if (mf->chainKey > 3) k ^= ((U32)p[3] << 24) + ((U32)p[3] << 5);
  return (k * 2654435761u) >> (32 - mf->hashBits);
}

static inline U32 _Hash3(const LZMA_MATCHFINDER* mf, const U8* p) {
  return (((U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16) * 2654435761u) >> (32 - mf->near3Bits);
}

// The optimal parser's match finder: each hash head is the root of a binary
// tree of the older positions with that hash, ordered by their next nice-length
// bytes. Entering a position walks down from the root, hangs the nodes it
// passes left and right of the new root, and meets the longest matches on the
// way, where a chain would visit every position of the hash. Links lead to
// ever older positions, so a distance that does not grow is a slot the ring
// has since reused and ends the walk, as one past the dictionary does. Every
// length is measured from the first byte: a tree cut short by such a slot
// costs ratio, never a wrong match. Returns count plus the matches put in out
// (longer than bestLen, rising); with out null it only enters pos.
static U32 _TreeMatches(LZMA_MATCHFINDER* mf, U32 pos, U32 limit, U32 bestLen, U32* out, U32 count) {
  U32 R = mf->ringSize;
  const U8* cur = mf->ring + pos;
  U32 h = _HashAt(mf, pos);
  U32 p = mf->heads[h];
  mf->heads[h] = pos;
  U32* smaller = mf->chain + 2 * pos;      // where the next node ordered before pos hangs
  U32* larger = mf->chain + 2 * pos + 1;   // and the next one after it
  U32 smallerLen = 0, largerLen = 0, lastDist = 0;
  for (U32 steps = mf->depth;; steps--) {
    U32 dist = pos > p ? pos - p : pos + R - p;
    if (p == kNone || steps == 0 || dist <= lastDist || dist > mf->dictSize) {
      *smaller = *larger = kNone;
      return count;
    }
    lastDist = dist;
    U32* pair = mf->chain + 2 * p;
    const U8* cand = mf->ring + p;
    U32 len = smallerLen < largerLen ? smallerLen : largerLen;
    if (len < mf->chainKey && _HashAt(mf, p) != h) {
      // Another hash: a reused ring slot, or a head left from long ago.
      *smaller = *larger = kNone;
      return count;
    }
    if (cand[len] == cur[len]) {
      len = LZMAMF_CommonLen(cand, cur, limit);
      if (len > bestLen) {
        bestLen = len;
        if (out) {
          out[2 * count] = len;
          out[2 * count + 1] = dist;
        }
        count++;
      }
      if (len >= limit) {
        // Equal as far as the tree orders: pos takes the node's place.
        *smaller = pair[0];
        *larger = pair[1];
        return count;
      }
    }
    if (cand[len] < cur[len]) {
      *smaller = p;
      smaller = pair + 1;
      p = *smaller;
      smallerLen = len;
    } else {
      *larger = p;
      larger = pair;
      p = *larger;
      largerLen = len;
    }
  }
}

// Enters ring index pos (avail bytes stored from it on) into its chain or
// tree and gathers the matches it has, each longer than the one before, into
// out. Returns their number. Chains are followed while the distances grow and
// stay within the dictionary: a larger or equal one is a link the ring has
// since overwritten.
U32 LZMAMF_FindMatches(LZMA_MATCHFINDER* mf, U32 pos, U32 avail, U32* out) {
  if (avail < mf->keyBytes) return 0;   // too near the end to key: never a match source either
  U32 limit = avail < mf->maxMatch ? avail : mf->maxMatch;
  U32 nice = mf->niceLen < limit ? mf->niceLen : limit;
  U32 R = mf->ringSize, count = 0, bestLen = 1, lastDist = 0;
  const U8* cur = mf->ring + pos;
  if (mf->chainKey > 3) {
    U32 h3 = _Hash3(mf, cur);
    U32 p3 = mf->near3[h3];
    mf->near3[h3] = pos;
    U32 dist = pos > p3 ? pos - p3 : pos + R - p3;
    if (p3 != kNone && dist <= mf->dictSize) {
      U32 len = LZMAMF_CommonLen(mf->ring + p3, cur, limit);
      if (len >= 3) {
        bestLen = len;
        out[0] = len;
        out[1] = dist;
        count = 1;
      }
    }
    if (avail < 4) return count;
  }
  if (mf->lazy == 2) {
    count = _TreeMatches(mf, pos, nice, bestLen, out, count);
    // The tree compares no further than the nice length: the longest match
    // found there goes on as far as the bytes agree.
    if (count && out[2 * count - 2] == nice && nice < limit) {
      U32 dist = out[2 * count - 1];
      out[2 * count - 2] = LZMAMF_CommonLen(mf->ring + (pos >= dist ? pos - dist : pos + R - dist), cur, limit);
    }
    return count;
  }
  if (count && bestLen >= nice) {
    // Still entered into the chains, as every position is.
    U32 h = _HashAt(mf, pos);
    mf->chain[pos] = mf->heads[h];
    mf->heads[h] = pos;
    return count;
  }
  U32 h = _HashAt(mf, pos);
  U32 p = mf->heads[h];
  mf->chain[pos] = p;
  mf->heads[h] = pos;
  for (U32 steps = mf->depth; steps && p != kNone; steps--) {
    U32 dist = pos > p ? pos - p : pos + R - p;
    if (dist <= lastDist || dist > mf->dictSize) break;
    lastDist = dist;
    U32 at = p;
    const U8* cand = mf->ring + p;
    p = mf->chain[p];
    // The next candidate's bytes are far away in a large dictionary: ask
    // for them while this one is compared.
    if (p != kNone) __builtin_prefetch(mf->ring + p + bestLen);
    if (cand[bestLen] != cur[bestLen] || cand[0] != cur[0]) {
      // A candidate of another hash is a link into a ring slot that has
      // since been reused (a head left from long ago leads there too): the
      // chain ends.
      if (_HashAt(mf, at) != h) break;
      continue;
    }
    U32 len = LZMAMF_CommonLen(cand, cur, limit);
    if (len > bestLen) {
      bestLen = len;
      out[2 * count] = len;
      out[2 * count + 1] = dist;
      count++;
      if (len >= nice) break;
    }
  }
  return count;
}

void LZMAMF_Skip(LZMA_MATCHFINDER* mf, U32 pos, U32 avail, U32 n) {
  U32 R = mf->ringSize;
  for (U32 i = 0; i < n; i++) {
    U32 left = avail - i;
    if (left >= mf->keyBytes) {
      if (mf->chainKey > 3) mf->near3[_Hash3(mf, mf->ring + pos)] = pos;
      if (left >= mf->chainKey) {
        if (mf->lazy == 2) {
          U32 limit = left < mf->niceLen ? left : mf->niceLen;
          _TreeMatches(mf, pos, limit, kNone, nullptr, 0);
        } else {
          U32 h = _HashAt(mf, pos);
          mf->chain[pos] = mf->heads[h];
          mf->heads[h] = pos;
        }
      }
    }
    pos = LZMAMF_Wrap(pos + 1, R);
  }
}
