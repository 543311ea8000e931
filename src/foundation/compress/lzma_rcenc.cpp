// lzma_rcenc.cpp: the LZMA encoder's range coder and symbol coder: bits,
// bit trees, lengths and distances into bytes, with the overflow runs.
#include "foundation/compress/lzma_rcenc.h"

#include <cstring>

#include "foundation/compress/lzma_model.h"

// Turns literals, matches and repeated matches into adaptive binary decisions, and those into
// bytes through a range coder. Each symbol function codes its bits, then moves the LZMA state and
// byte total on, and these select the probabilities for the next symbol. Finished bytes leave
// through _ShiftLow and _PutRun, into the caller's buffer or, once that is full, into a ring of
// byte runs. Draining takes the oldest run first and may stop partway through one, keeping its
// remaining length for the next call.
void LZMARC_Drain(LZMA_OVERFLOW* ov, LZMA_STREAM* s) {
  while (ov->count && s->avail_out) {
    U32 i = ov->head;
    U32 n = ov->run[i] < s->avail_out ? ov->run[i] : s->avail_out;
    memset(s->next_out, ov->value[i], n);
    s->next_out += n;
    s->avail_out -= n;
    ov->run[i] -= n;
    if (ov->run[i] == 0) {
      ov->head = (ov->head + 1) % LZMA_OVERFLOW_RUNS;
      ov->count--;
    }
  }
}

// Writes count bytes of one value: to the caller while it has room and
// nothing is queued ahead, the rest into the overflow runs.
static void _PutRun(LZMA_ENCODER* enc, U8 value, U64 count) {
  LZMA_OVERFLOW* ov = &enc->overflow;
  LZMA_STREAM* s = enc->out;
  // Writing past queued runs would put bytes out of order, so the direct path needs an empty
  // queue.
  if (ov->count == 0 && s->avail_out) {
    U32 n = count < s->avail_out ? (U32)count : s->avail_out;
    memset(s->next_out, value, n);
    s->next_out += n;
    s->avail_out -= n;
    count -= n;
  }
  while (count) {
    U32 part = count > 0xFFFFFFFFu ? 0xFFFFFFFFu : (U32)count;
    U32 last = (ov->head + ov->count + LZMA_OVERFLOW_RUNS - 1) % LZMA_OVERFLOW_RUNS;
    // The last comparison keeps the 32-bit run length from wrapping when two runs are joined.
    if (ov->count && ov->value[last] == value && ov->run[last] <= 0xFFFFFFFFu - part) {
      ov->run[last] += part;
    } else {
      // One symbol releases at most about two dozen runs and the encoder only
      // starts a symbol with the overflow empty, so this never fills up.
      U32 slot = (ov->head + ov->count) % LZMA_OVERFLOW_RUNS;
      ov->value[slot] = value;
      ov->run[slot] = part;
      ov->count++;
    }
    count -= part;
  }
}

// A later carry can still raise bytes already shifted out of rcLow, so one byte is cached and the
// 0xFF bytes after it are only counted. With cache 0x12, cache size 3 and a carry, the output is
// 0x13 0x00 0x00; without one it is 0x12 0xFF 0xFF.
static void _ShiftLow(LZMA_ENCODER* enc) {
  if ((U32)enc->rcLow < 0xFF000000u || (enc->rcLow >> 32) != 0) {
    U8 carry = (U8)(enc->rcLow >> 32);
    _PutRun(enc, (U8)(enc->rcCache + carry), 1);
    if (enc->rcCacheSize > 1) _PutRun(enc, (U8)(0xFF + carry), enc->rcCacheSize - 1);
    enc->rcCacheSize = 0;
    enc->rcCache = (U8)(enc->rcLow >> 24);
  }
  enc->rcCacheSize++;
  enc->rcLow = (enc->rcLow & 0x00FFFFFFu) << 8;
}

static inline void _EncBit(LZMA_ENCODER* enc, LZMA_PROB* p, U32 bit) {
  // The probability is that of a 0 bit, in 1/2048ths. At 1024 the range splits in half, and the
  // value then becomes 1056 after a 0 or 992 after a 1.
  U32 bound = (enc->rcRange >> kProbBits) * *p;
  if (bit == 0) {
    enc->rcRange = bound;
    *p = (LZMA_PROB)(*p + (((1 << kProbBits) - *p) >> kMoveBits));
  } else {
    enc->rcLow += bound;
    enc->rcRange -= bound;
    *p = (LZMA_PROB)(*p - (*p >> kMoveBits));
  }
  if (enc->rcRange < kTopValue) {
    enc->rcRange <<= 8;
    _ShiftLow(enc);
  }
}

// Codes equally likely bits, highest first, by halving the range; no probability is read or
// adapted.
static void _EncDirect(LZMA_ENCODER* enc, U32 value, U32 bits) {
  while (bits--) {
    enc->rcRange >>= 1;
    if ((value >> bits) & 1) enc->rcLow += enc->rcRange;
    if (enc->rcRange < kTopValue) {
      enc->rcRange <<= 8;
      _ShiftLow(enc);
    }
  }
}

// The node index is a leading one followed by the bits coded so far: symbol 5 in 3 bits uses nodes
// 1, 3 and 6.
static void _EncTree(LZMA_ENCODER* enc, LZMA_PROB* probs, U32 bits, U32 sym) {
  U32 m = 1;
  while (bits--) {
    U32 bit = (sym >> bits) & 1;
    _EncBit(enc, probs + m, bit);
    m = (m << 1) | bit;
  }
}

static void _EncReverseTree(LZMA_ENCODER* enc, LZMA_PROB* probs, U32 bits, U32 sym) {
  U32 m = 1;
  for (U32 i = 0; i < bits; i++) {
    U32 bit = (sym >> i) & 1;
    _EncBit(enc, probs + m, bit);
    m = (m << 1) | bit;
  }
}

// len2 = length minus 2.
static void _EncLen(LZMA_ENCODER* enc, LZMA_LEN_PROBS* lp, U32 len2, U32 posState) {
  // Lengths 2..9, 10..17 and 18..273 have separate trees; length 12 arrives as 10 and is symbol 2
  // of the middle one.
  if (len2 < 8) {
    _EncBit(enc, &lp->choice, 0);
    _EncTree(enc, lp->low[posState], 3, len2);
  } else if (len2 < 16) {
    _EncBit(enc, &lp->choice, 1);
    _EncBit(enc, &lp->choice2, 0);
    _EncTree(enc, lp->mid[posState], 3, len2 - 8);
  } else {
    _EncBit(enc, &lp->choice, 1);
    _EncBit(enc, &lp->choice2, 1);
    _EncTree(enc, lp->high, 8, len2 - 16);
  }
}

U32 LZMARC_DistSlot(U32 dist) {
  // Small distances are their own slot, which also keeps zero away from __builtin_clz. Above them
  // a slot is the top bit's position and the bit below it: 100 has top bit 6 and a set bit 5,
  // giving slot 13.
  if (dist < 4) return dist;
  U32 top = 31 - (U32)__builtin_clz(dist);
  return (top << 1) | ((dist >> (top - 1)) & 1);
}

void LZMARC_EncodeLiteral(LZMA_ENCODER* enc, const LZMA_SYMBOL* sym) {
  U32 st = enc->lzmaState;
  U32 posState = (U32)enc->total & enc->pbMask;
  _EncBit(enc, &enc->model.isMatch[st][posState], 0);
  LZMA_PROB* probs = enc->literal +
      0x300 * (((U32)sym->prevByte >> (8 - enc->lc)) | (((U32)enc->total & enc->lpMask) << enc->lc));
  U32 byte = sym->value;
  U32 m = 1;
  // States from 7 up follow a match or rep. The byte at rep0 then helps predict this one, until
  // the first bit where they differ.
  bool matched = st >= 7;
  for (int i = 7; i >= 0; i--) {
    U32 bit = (byte >> i) & 1;
    if (matched) {
      U32 matchBit = ((U32)sym->matchByte >> i) & 1;
      _EncBit(enc, probs + ((1 + matchBit) << 8) + m, bit);
      matched = matchBit == bit;
    } else {
      _EncBit(enc, probs + m, bit);
    }
    m = (m << 1) | bit;
  }
  enc->lzmaState = LZMA_NextState(st, LZMA_AFTER_LITERAL);
  enc->total++;
}

void LZMARC_EncodeMatch(LZMA_ENCODER* enc, U32 distance, U32 len) {
  U32 st = enc->lzmaState;
  U32 posState = (U32)enc->total & enc->pbMask;
  _EncBit(enc, &enc->model.isMatch[st][posState], 1);
  _EncBit(enc, &enc->model.isRep[st], 0);
  _EncLen(enc, &enc->model.len, len - 2, posState);
  U32 dist = distance - 1;
  U32 lenState = len - 2 < 3 ? len - 2 : 3;
  U32 slot = LZMARC_DistSlot(dist);
  _EncTree(enc, enc->model.posSlot[lenState], 6, slot);
  // The slot fixes the top two bits and the rest is coded apart. Distance value 1000 has slot 19
  // and base 768, leaving 232: direct bits 14, then align symbol 8.
  if (slot >= 4) {
    U32 direct = (slot >> 1) - 1;
    U32 base = (2 | (slot & 1)) << direct;
    U32 reduced = dist - base;
    if (slot < 14) {
      _EncReverseTree(enc, enc->model.posSpecial + base - slot, direct, reduced);
    } else {
      _EncDirect(enc, reduced >> 4, direct - 4);
      _EncReverseTree(enc, enc->model.align, 4, reduced & 15);
    }
  }
  enc->lzmaState = LZMA_NextState(st, LZMA_AFTER_MATCH);
  enc->rep3 = enc->rep2;
  enc->rep2 = enc->rep1;
  enc->rep1 = enc->rep0;
  enc->rep0 = dist;
  enc->total += len;
}

// A match at one of the four recent distances (index 0..3); length 1 at
// rep0 is the short rep.
void LZMARC_EncodeRep(LZMA_ENCODER* enc, U32 index, U32 len) {
  U32 st = enc->lzmaState;
  U32 posState = (U32)enc->total & enc->pbMask;
  LZMA_MODEL* m = &enc->model;
  _EncBit(enc, &m->isMatch[st][posState], 1);
  _EncBit(enc, &m->isRep[st], 1);
  // The chosen distance moves to the front and those ahead of it shift back one. Length 1 is valid
  // only at index 0, the one branch with a flag for it.
  if (index == 0) {
    _EncBit(enc, &m->isRepG0[st], 0);
    _EncBit(enc, &m->isRep0Long[st][posState], len == 1 ? 0 : 1);
  } else {
    _EncBit(enc, &m->isRepG0[st], 1);
    U32 dist;
    if (index == 1) {
      _EncBit(enc, &m->isRepG1[st], 0);
      dist = enc->rep1;
    } else {
      _EncBit(enc, &m->isRepG1[st], 1);
      _EncBit(enc, &m->isRepG2[st], index == 3 ? 1 : 0);
      if (index == 3) {
        dist = enc->rep3;
        enc->rep3 = enc->rep2;
      } else {
        dist = enc->rep2;
      }
      enc->rep2 = enc->rep1;
    }
    enc->rep1 = enc->rep0;
    enc->rep0 = dist;
  }
  if (len == 1) {
    enc->lzmaState = LZMA_NextState(st, LZMA_AFTER_SHORT_REP);
  } else {
    _EncLen(enc, &m->repLen, len - 2, posState);
    enc->lzmaState = LZMA_NextState(st, LZMA_AFTER_REP);
  }
  enc->total += len;
}

void LZMARC_EncodeEnd(LZMA_ENCODER* enc) {
  // Five shifts push out the cached byte and the four bytes of rcLow.
  for (int i = 0; i < 5; i++) _ShiftLow(enc);
  enc->ended = 1;
}
