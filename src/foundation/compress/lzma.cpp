// lzma.cpp: the LZMA codec. The decoder follows the published bit stream
// exactly. The encoder is greedy at level 0 (longest match or literal, never
// reps); above, a lazy parser also weighs the four recent distances and the
// match one byte further on, as a larger dictionary offers far more choice.
#include "foundation/compress/lzma.h"

#include <cmath>
#include <cstddef>
#include <cstring>

enum {
  kTopValue = 1u << 24,   // range coder renormalises below this
  kProbBits = 11,
  kProbInit = 1 << (kProbBits - 1),
  kMoveBits = 5,
  kNone = 0xFFFFFFFFu     // empty hash head / end of chain
};

static void _ResetModel(LZMA_MODEL* m, LZMA_PROB* literal, U32 literalCount) {
  LZMA_PROB* p = reinterpret_cast<LZMA_PROB*>(m);
  for (size_t i = 0; i < sizeof(LZMA_MODEL) / sizeof(LZMA_PROB); i++) p[i] = kProbInit;
  for (U32 i = 0; i < literalCount; i++) literal[i] = kProbInit;
}

static inline U32 _NextState(U32 st, U32 kind) {
  switch (kind) {
    case 0: return st < 4 ? 0 : st < 10 ? st - 3 : st - 6;  // literal
    case 1: return st < 7 ? 7 : 10;                          // match
    case 2: return st < 7 ? 8 : 11;                          // rep match
    default: return st < 7 ? 9 : 11;                         // short rep
  }
}

// ===========================================================================
// Decoder
// ===========================================================================

// Each decoded bit shifts at most one input byte into the code (the range
// never falls by more than 2^8 in one bit), and the longest symbol, a match
// of the longest length at a far distance, has 48 bits: with this many
// bytes ahead a symbol can never run out of input.
enum { kSymbolBytesMax = 48 };

// The range decoder lives in locals for a whole run of symbols; its input is
// the ring laid out in one line, so a byte is read without a bound check (the
// run checks the bound once per symbol, before it starts one).
struct _RangeDec {
  U32 range;
  U32 code;
  const U8* in;   // next input byte
};

#define LZMA_ALWAYS_INLINE inline __attribute__((always_inline))

static LZMA_ALWAYS_INLINE U32 _DecBit(_RangeDec& rc, LZMA_PROB* prob) {
  U32 p = *prob;
  U32 bound = (rc.range >> kProbBits) * p;
  U32 bit;
  if (rc.code < bound) {
    rc.range = bound;
    *prob = (LZMA_PROB)(p + (((1u << kProbBits) - p) >> kMoveBits));
    bit = 0;
  } else {
    rc.range -= bound;
    rc.code -= bound;
    *prob = (LZMA_PROB)(p - (p >> kMoveBits));
    bit = 1;
  }
  if (rc.range < kTopValue) {
    rc.range <<= 8;
    rc.code = (rc.code << 8) | *rc.in++;
  }
  return bit;
}

static LZMA_ALWAYS_INLINE U32 _DecDirect(_RangeDec& rc, U32 n) {
  U32 res = 0;
  while (n--) {
    rc.range >>= 1;
    // All ones when the code is below the range (bit 0), else zero.
    U32 mask = 0u - (U32)(rc.code < rc.range);
    rc.code -= rc.range & ~mask;
    res = (res << 1) | (mask + 1);
    if (rc.range < kTopValue) {
      rc.range <<= 8;
      rc.code = (rc.code << 8) | *rc.in++;
    }
  }
  return res;
}

static LZMA_ALWAYS_INLINE U32 _DecTree(_RangeDec& rc, LZMA_PROB* probs, U32 bits) {
  U32 m = 1;
  for (U32 i = 0; i < bits; i++) m = (m << 1) | _DecBit(rc, probs + m);
  return m - (1u << bits);
}

static LZMA_ALWAYS_INLINE U32 _DecReverseTree(_RangeDec& rc, LZMA_PROB* probs, U32 bits) {
  U32 m = 1, sym = 0;
  for (U32 i = 0; i < bits; i++) {
    U32 bit = _DecBit(rc, probs + m);
    m = (m << 1) | bit;
    sym |= bit << i;
  }
  return sym;
}

// Length minus 2.
static LZMA_ALWAYS_INLINE U32 _DecLen(_RangeDec& rc, LZMA_LEN_PROBS* lp, U32 posState) {
  if (!_DecBit(rc, &lp->choice)) return _DecTree(rc, lp->low[posState], 3);
  if (!_DecBit(rc, &lp->choice2)) return 8 + _DecTree(rc, lp->mid[posState], 3);
  return 16 + _DecTree(rc, lp->high, 8);
}

// Distance minus 1; 0xFFFFFFFF is the end marker.
static U32 _DecDist(_RangeDec& rc, LZMA_MODEL* m, U32 len) {
  U32 lenState = len - 2 < 3 ? len - 2 : 3;
  U32 slot = _DecTree(rc, m->posSlot[lenState], 6);
  if (slot < 4) return slot;
  U32 direct = (slot >> 1) - 1;
  U32 dist = (2 | (slot & 1)) << direct;
  if (slot < 14) return dist + _DecReverseTree(rc, m->posSpecial + dist - slot, direct);
  dist += _DecDirect(rc, direct - 4) << 4;
  return dist + _DecReverseTree(rc, m->align, 4);
}

void LZMA_DecoderInit(LZMA_DECODER* dec) {
  dec->state = 0;
  dec->lzmaState = 0;
  dec->rep0 = dec->rep1 = dec->rep2 = dec->rep3 = 0;
  dec->pendingLen = 0;
  dec->lc = dec->lp = dec->pb = 0;
  dec->pbMask = dec->lpMask = 0;
  dec->size = dec->remaining = 0;
  dec->pos = 0;
  dec->dictSize = 0;
  dec->windowSize = 1;
  dec->total = 0;
  dec->range = 0xFFFFFFFFu;
  dec->code = 0;
  dec->error = 0;
  dec->ringCount = dec->ringRead = dec->ringWrite = 0;
  // The literal table and the window are reset once the header tells how
  // much of them the stream uses: opening a stream stays cheap.
  _ResetModel(&dec->model, dec->literal, 0);
}

static void _DecodeHeader(LZMA_DECODER* dec, int input_finished) {
  if (dec->ringCount < LZMA_HEADER_SIZE + 5) {
    if (input_finished) dec->error = LZMA_ERR_DATA;
    return;   // called too early: wait for the rest of the header
  }
  U8 b[LZMA_HEADER_SIZE + 5];
  for (U32 i = 0; i < sizeof(b); i++) b[i] = dec->ring[(dec->ringRead + i) & (LZMA_IN_RING_SIZE - 1)];
  U32 dict = (U32)b[1] | (U32)b[2] << 8 | (U32)b[3] << 16 | (U32)b[4] << 24;
  U64 size = 0;
  for (int i = 7; i >= 0; i--) size = (size << 8) | b[5 + i];
  dec->dictSize = dict;
  dec->size = dec->remaining = size;
  U32 props = b[0];
  dec->lc = props % 9;
  dec->lp = (props / 9) % 5;
  dec->pb = props / 45;
  if (dec->pb > LZMA_POSBITS_MAX) {
    dec->error = LZMA_ERR_PARAM;
    return;
  }
  dec->pbMask = (1u << dec->pb) - 1;
  dec->lpMask = (1u << dec->lp) - 1;
  dec->code = (U32)b[14] << 24 | (U32)b[15] << 16 | (U32)b[16] << 8 | b[17];
  if (b[13] != 0 || dec->code == dec->range) dec->error = LZMA_ERR_DATA;
  dec->ringCount -= sizeof(b);
  dec->ringRead = (dec->ringRead + sizeof(b)) & (LZMA_IN_RING_SIZE - 1);
  if (dict > LZMA_DICT_MAX) {
    dec->error = LZMA_ERR_PARAM;
    return;
  }
  // A zero dictionary admits no match at all (every distance exceeds it),
  // but literals still need one window byte to wrap around.
  dec->windowSize = dict ? dict : 1;
  for (U32 i = 0, n = 0x300u << (dec->lc + dec->lp); i < n; i++) dec->literal[i] = kProbInit;
  memset(dec->window, 0, dec->windowSize);
  if (!dec->error) dec->state = 1;
}

// Copies n bytes of a match from back bytes behind pos in the window to the
// window and to out; n is at most what the window holds. Returns the new
// window position.
static LZMA_ALWAYS_INLINE U32 _CopyFromWindow(U8* win, U32 size, U32 pos, U32 back, U8* out, U32 n) {
  U32 src = pos >= back ? pos - back : pos + size - back;
  if (pos + n <= size && src + n <= size) {
    // Neither side wraps. A long source wholly behind the destination, or
    // ahead of it across the wrap, copies in one go; a short one, or one the
    // copy runs into (it repeats its last back bytes, as the format defines),
    // byte by byte.
    if (n >= 32 && (src > pos || pos - src >= n)) {
      memmove(win + pos, win + src, n);
      memcpy(out, win + pos, n);
    } else {
      U32 i = 0;
      // Eight bytes at a time where the source lies that far behind: none of
      // them is written before it is read.
      if (src < pos && pos - src >= 8) {
        for (; i + 8 <= n; i += 8) {
          U64 w;
          memcpy(&w, win + src + i, 8);
          memcpy(win + pos + i, &w, 8);
          memcpy(out + i, &w, 8);
        }
      }
      for (; i < n; i++) {
        U8 b = win[src + i];
        win[pos + i] = b;
        out[i] = b;
      }
    }
    pos += n;
    return pos == size ? 0 : pos;
  }
  for (U32 i = 0; i < n; i++) {
    U8 b = win[src];
    win[pos] = b;
    out[i] = b;
    if (++src == size) src = 0;
    if (++pos == size) pos = 0;
  }
  return pos;
}

// Decodes symbols and copies matches until the output is full, the stream
// is complete, an error turns up, or (input still to come) fewer input bytes
// are left than a symbol may need. The ring is laid out in one line with
// zero bytes behind it: a symbol that runs past the input reads zeros and
// fails after it, and puts out nothing.
static void _DecodeRun(LZMA_DECODER* dec, LZMA_STREAM* strm, int input_finished) {
  U8 line[LZMA_IN_RING_SIZE + kSymbolBytesMax];
  U32 count = dec->ringCount, read = dec->ringRead;
  U32 first = LZMA_IN_RING_SIZE - read < count ? LZMA_IN_RING_SIZE - read : count;
  memcpy(line, dec->ring + read, first);
  memcpy(line + first, dec->ring, count - first);
  memset(line + count, 0, kSymbolBytesMax);
  const U8* end = line + count;
  // A symbol starts only at or before the last byte that leaves it room.
  const bool canStart = input_finished || count >= kSymbolBytesMax;
  const U8* last = input_finished ? end : canStart ? end - kSymbolBytesMax : line;

  _RangeDec rc = {dec->range, dec->code, line};
  LZMA_MODEL* m = &dec->model;
  LZMA_PROB* literal = dec->literal;
  U8* win = dec->window;
  const U32 size = dec->windowSize, dictSize = dec->dictSize;
  const U32 pbMask = dec->pbMask, lpMask = dec->lpMask, lc = dec->lc;
  U32 st = dec->lzmaState, pos = dec->pos, total = dec->total;
  U32 rep0 = dec->rep0, rep1 = dec->rep1, rep2 = dec->rep2, rep3 = dec->rep3;
  U32 pending = dec->state == 2 ? dec->pendingLen : 0;
  U8* const start = strm->next_out;
  U8* out = start;
  // Output ends where the caller's space or the stream ends, whichever is
  // first: one compare per symbol stands for both.
  U8* const limit = dec->remaining < strm->avail_out ? start + dec->remaining : start + strm->avail_out;
  U32 prev = win[pos ? pos - 1 : size - 1];   // the byte before the position
  I32 error = 0;

  if (pending) {
    U32 n = pending < (U32)(limit - out) ? pending : (U32)(limit - out);
    pos = _CopyFromWindow(win, size, pos, rep0 + 1, out, n);
    out += n;
    total += n;
    pending -= n;
    if (n) prev = out[-1];
  }
  while (!pending && out < limit && canStart && rc.in <= last) {
    U32 posState = total & pbMask;
    if (!_DecBit(rc, &m->isMatch[st][posState])) {
      LZMA_PROB* probs = literal + 0x300 * ((prev >> (8 - lc)) | ((total & lpMask) << lc));
      U32 sym = 1;
      if (st < 7) {
#pragma GCC unroll 8
        for (int i = 0; i < 8; i++) sym = (sym << 1) | _DecBit(rc, probs + sym);
      } else {
        // A matched literal: the probabilities follow the bits of the byte
        // rep0 + 1 behind as long as the decoded bits agree with them
        // (offset 0x100), then the plain ones (offset 0).
        U32 back = rep0 + 1;
        U32 matchByte = win[pos >= back ? pos - back : pos + size - back];
        U32 offset = 0x100;
#pragma GCC unroll 8
        for (int i = 0; i < 8; i++) {
          matchByte <<= 1;
          U32 matchBit = matchByte & offset;
          U32 bit = _DecBit(rc, probs + offset + matchBit + sym);
          sym = (sym << 1) | bit;
          offset &= bit ? matchBit : ~matchBit;
        }
      }
      if (rc.in > end) {
        error = LZMA_ERR_DATA;   // input ended inside the literal
        break;
      }
      prev = sym & 0xFF;
      win[pos] = (U8)prev;
      if (++pos == size) pos = 0;
      *out++ = (U8)prev;
      total++;
      st = st < 4 ? 0 : st < 10 ? st - 3 : st - 6;
      continue;
    }
    U32 len;
    if (!_DecBit(rc, &m->isRep[st])) {
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      len = _DecLen(rc, &m->len, posState) + 2;
      st = st < 7 ? 7 : 10;
      rep0 = _DecDist(rc, m, len);
      if (rep0 == 0xFFFFFFFFu) error = LZMA_ERR_DATA;   // end marker: not allowed
    } else if (!_DecBit(rc, &m->isRepG0[st])) {
      if (!_DecBit(rc, &m->isRep0Long[st][posState])) {
        len = 1;   // short rep
        st = st < 7 ? 9 : 11;
      } else {
        len = _DecLen(rc, &m->repLen, posState) + 2;
        st = st < 7 ? 8 : 11;
      }
    } else {
      U32 dist;
      if (!_DecBit(rc, &m->isRepG1[st])) {
        dist = rep1;
      } else {
        if (!_DecBit(rc, &m->isRepG2[st])) {
          dist = rep2;
        } else {
          dist = rep3;
          rep3 = rep2;
        }
        rep2 = rep1;
      }
      rep1 = rep0;
      rep0 = dist;
      len = _DecLen(rc, &m->repLen, posState) + 2;
      st = st < 7 ? 8 : 11;
    }
    U64 left = dec->remaining - (U64)(out - start);
    if (rc.in > end || len > left || (U64)rep0 + 1 > dictSize) error = LZMA_ERR_DATA;
    if (error) break;
    U32 n = len < (U32)(limit - out) ? len : (U32)(limit - out);
    pos = _CopyFromWindow(win, size, pos, rep0 + 1, out, n);
    out += n;
    total += n;
    pending = len - n;
    prev = out[-1];
  }

  U32 used = (U32)(rc.in - line);
  if (used > count) used = count;
  dec->ringCount = count - used;
  dec->ringRead = (read + used) & (LZMA_IN_RING_SIZE - 1);
  dec->range = rc.range;
  dec->code = rc.code;
  dec->lzmaState = st;
  dec->pos = pos;
  dec->total = total;
  dec->rep0 = rep0;
  dec->rep1 = rep1;
  dec->rep2 = rep2;
  dec->rep3 = rep3;
  dec->pendingLen = pending;
  dec->remaining -= (U64)(out - start);
  dec->state = pending ? 2 : dec->remaining == 0 ? 3 : 1;
  strm->avail_out -= (U32)(out - start);
  strm->next_out = out;
  if (error) dec->error = error;
}

void LZMA_DecoderStep(LZMA_DECODER* dec, LZMA_STREAM* strm, int input_finished) {
  if (dec->state >= 3 || strm->avail_out == 0) return;
  if (dec->state == 0) {
    _DecodeHeader(dec, input_finished);
  } else {
    _DecodeRun(dec, strm, input_finished);
  }
  if (dec->error < 0) dec->state = 4;
}

// ===========================================================================
// Encoder
// ===========================================================================

static void _OverflowDrain(LZMA_OVERFLOW* ov, LZMA_STREAM* s) {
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

static U32 _DistSlot(U32 dist) {
  if (dist < 4) return dist;
  U32 top = 31 - (U32)__builtin_clz(dist);
  return (top << 1) | ((dist >> (top - 1)) & 1);
}

static void _EncodeLiteral(LZMA_ENCODER* enc, const LZMA_SYMBOL* sym) {
  U32 st = enc->lzmaState;
  U32 posState = (U32)enc->total & enc->pbMask;
  _EncBit(enc, &enc->model.isMatch[st][posState], 0);
  LZMA_PROB* probs = enc->literal +
      0x300 * (((U32)sym->prevByte >> (8 - enc->lc)) | (((U32)enc->total & enc->lpMask) << enc->lc));
  U32 byte = sym->value;
  U32 m = 1;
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
  enc->lzmaState = _NextState(st, 0);
  enc->total++;
}

static void _EncodeMatch(LZMA_ENCODER* enc, U32 distance, U32 len) {
  U32 st = enc->lzmaState;
  U32 posState = (U32)enc->total & enc->pbMask;
  _EncBit(enc, &enc->model.isMatch[st][posState], 1);
  _EncBit(enc, &enc->model.isRep[st], 0);
  _EncLen(enc, &enc->model.len, len - 2, posState);
  U32 dist = distance - 1;
  U32 lenState = len - 2 < 3 ? len - 2 : 3;
  U32 slot = _DistSlot(dist);
  _EncTree(enc, enc->model.posSlot[lenState], 6, slot);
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
  enc->lzmaState = _NextState(st, 1);
  enc->rep3 = enc->rep2;
  enc->rep2 = enc->rep1;
  enc->rep1 = enc->rep0;
  enc->rep0 = dist;
  enc->total += len;
}

// A match at one of the four recent distances (index 0..3); length 1 at
// rep0 is the short rep.
static void _EncodeRep(LZMA_ENCODER* enc, U32 index, U32 len) {
  U32 st = enc->lzmaState;
  U32 posState = (U32)enc->total & enc->pbMask;
  LZMA_MODEL* m = &enc->model;
  _EncBit(enc, &m->isMatch[st][posState], 1);
  _EncBit(enc, &m->isRep[st], 1);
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
    enc->lzmaState = _NextState(st, 3);
  } else {
    _EncLen(enc, &m->repLen, len - 2, posState);
    enc->lzmaState = _NextState(st, 2);
  }
  enc->total += len;
}

static void _EncodeEnd(LZMA_ENCODER* enc) {
  for (int i = 0; i < 5; i++) _ShiftLow(enc);
  enc->ended = 1;
}

// --- match finder ----------------------------------------------------------

static inline U32 _Wrap(U32 index, U32 size) { return index >= size ? index - size : index; }

// The key's bytes hashed into the heads in use: two bytes map exactly, three
// are spread by a multiplication (a chain may then hold other keys, which the
// search tells apart by comparing bytes).
static inline U32 _Hash(const LZMA_MATCHFINDER* mf, U32 pos) {
  U32 k = mf->ring[pos];
  pos = _Wrap(pos + 1, mf->ringSize);
  k |= (U32)mf->ring[pos] << 8;
  if (mf->keyBytes < 3) return k >> (16 - mf->hashBits);
  k |= (U32)mf->ring[_Wrap(pos + 1, mf->ringSize)] << 16;
  return (k * 2654435761u) >> (32 - mf->hashBits);
}

static void _Search(LZMA_MATCHFINDER* mf) {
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
      a = _Wrap(a + 1, R);
      b = _Wrap(b + 1, R);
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
    if (bestLen > 0 && ring[_Wrap(p + bestLen - 1, R)] != ring[_Wrap(cur + bestLen - 1, R)]) {
      p = next;
      continue;
    }
    U32 len = 0;
    for (U32 a = p, b = cur; len < limit && ring[a] == ring[b]; len++) {
      a = _Wrap(a + 1, R);
      b = _Wrap(b + 1, R);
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

static void _Advance(LZMA_MATCHFINDER* mf, U32 value) {
  U32 R = mf->ringSize;
  if (value < 256) {
    U32 h = _Hash(mf, mf->insert);
    mf->chain[mf->insert] = mf->heads[h];
    mf->heads[h] = mf->insert;
    mf->insert = _Wrap(mf->insert + 1, R);
    mf->ring[_Wrap(mf->cursor + mf->maxMatch + 1, R)] = (U8)value;
  } else {
    mf->lookahead--;
  }
  mf->cursor = _Wrap(mf->cursor + 1, R);
  if (--mf->stepsLeft == 0) mf->state = 1;
}

// Feeds one byte (or 256 at the end of input) through the match finder and
// codes the symbol it yields, if any.
static void _Process(LZMA_ENCODER* enc, U32 value) {
  LZMA_MATCHFINDER* mf = &enc->mf;
  U32 R = mf->ringSize;
  switch (mf->state) {
    case 0:
      if (value < 256 && mf->lookahead <= mf->maxMatch) {
        mf->ring[_Wrap(mf->cursor + mf->lookahead, R)] = (U8)value;
        mf->lookahead++;
        return;
      }
      mf->state = 1;
      // fall through
    case 1: {
      if (mf->lookahead == 0) {
        mf->state = 3;
        return;
      }
      _Search(mf);
      LZMA_SYMBOL* sym = &enc->symbol;
      if (mf->bestLen < mf->minMatch || (mf->bestLen == 3 && mf->bestDist >= 512)) {
        U32 cur = mf->cursor;
        sym->kind = 1;
        sym->value = mf->ring[cur];
        sym->length = 1;
        sym->prevByte = mf->ring[cur ? cur - 1 : R - 1];
        U32 back = enc->rep0 + 1;
        sym->matchByte = mf->ring[cur >= back ? cur - back : cur + R - back];
        _EncodeLiteral(enc, sym);
      } else {
        sym->kind = 2;
        sym->value = mf->bestDist;
        sym->length = mf->bestLen;
        _EncodeMatch(enc, mf->bestDist, mf->bestLen);
      }
      mf->stepsLeft = sym->length;
      mf->state = 2;
      _Advance(mf, value);
      return;
    }
    case 2:
      _Advance(mf, value);
      return;
    case 3:
      enc->symbol.kind = 3;
      mf->state = 4;
      _EncodeEnd(enc);
      return;
    default:
      return;
  }
}

// --- lazy parser (levels 1..9) ---------------------------------------------

// Prices in sixteenths of a bit, of a bit coded with a probability: only to
// weigh a literal against a short rep, where both are a few bits.
static U32 _bitPrices[128];   // filled by the first encoder that needs it

static void _InitPrices() {
  if (_bitPrices[0]) return;
  for (U32 i = 0; i < 128; i++) _bitPrices[i] = (U32)(-std::log2((i * 16 + 8) / 2048.0) * 16 + 0.5);
}

static inline U32 _BitPrice(U32 prob, U32 bit) { return _bitPrices[(bit ? (1u << kProbBits) - prob : prob) >> 4]; }

static U32 _LiteralPrice(const LZMA_ENCODER* enc, U32 st, U32 byte, U32 prevByte, U32 matchByte, U64 at) {
  const LZMA_PROB* probs = enc->literal +
      0x300 * ((prevByte >> (8 - enc->lc)) | (((U32)at & enc->lpMask) << enc->lc));
  U32 price = 0, m = 1;
  bool matched = st >= 7;
  for (int i = 7; i >= 0; i--) {
    U32 bit = (byte >> i) & 1;
    if (matched) {
      U32 matchBit = (matchByte >> i) & 1;
      price += _BitPrice(probs[((1 + matchBit) << 8) + m], bit);
      matched = matchBit == bit;
    } else {
      price += _BitPrice(probs[m], bit);
    }
    m = (m << 1) | bit;
  }
  return price;
}

// Writes one byte at a ring index, and into the copy after the end when the
// index is among the first ones.
static inline void _RingPut(LZMA_MATCHFINDER* mf, U32 at, U8 b) {
  mf->ring[at] = b;
  if (at < mf->need) mf->ring[mf->ringSize + at] = b;
}

// Common length of the bytes at a and b, at most limit: a word at a time,
// over the repeated start of the ring, never wrapping.
static inline U32 _CommonLen(const U8* a, const U8* b, U32 limit) {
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
      len = _CommonLen(cand, cur, limit);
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
static U32 _FindMatches(LZMA_MATCHFINDER* mf, U32 pos, U32 avail, U32* out) {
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
      U32 len = _CommonLen(mf->ring + p3, cur, limit);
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
      out[2 * count - 2] = _CommonLen(mf->ring + (pos >= dist ? pos - dist : pos + R - dist), cur, limit);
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
    U32 len = _CommonLen(cand, cur, limit);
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

static void _Skip(LZMA_MATCHFINDER* mf, U32 pos, U32 avail, U32 n) {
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
    pos = _Wrap(pos + 1, R);
  }
}

// Length of the match at recent distance dist from ring index pos, 0 when
// the distance reaches before the data.
static inline U32 _RepLen(const LZMA_ENCODER* enc, U32 pos, U32 dist, U64 before, U32 limit) {
  const LZMA_MATCHFINDER* mf = &enc->mf;
  if (dist > before || limit < 2) return 0;
  U32 src = pos >= dist ? pos - dist : pos + mf->ringSize - dist;
  const U8* a = mf->ring + src;
  const U8* b = mf->ring + pos;
  if (a[0] != b[0] || a[1] != b[1]) return 0;
  return _CommonLen(a, b, limit);
}

// A shorter match at a far smaller distance usually codes in fewer bits.
static inline bool _FarBetter(U32 shortDist, U32 longDist) { return (longDist >> 7) > shortDist; }

// Codes one symbol at the cursor and moves past it.
static void _LazyStep(LZMA_ENCODER* enc) {
  LZMA_MATCHFINDER* mf = &enc->mf;
  U32 R = mf->ringSize, cur = mf->cursor, avail = mf->lookahead;
  U32 limit = avail < mf->maxMatch ? avail : mf->maxMatch;
  U32 reps[4] = {enc->rep0 + 1, enc->rep1 + 1, enc->rep2 + 1, enc->rep3 + 1};
  if (mf->haveNext) {
    mf->pairCount = mf->nextCount;
    memcpy(mf->pairs, mf->next, sizeof(U32) * 2 * mf->nextCount);
    mf->haveNext = 0;
  } else {
    mf->pairCount = _FindMatches(mf, cur, avail, mf->pairs);
  }
  U32 count = mf->pairCount;
  U32 mainLen = count ? mf->pairs[2 * count - 2] : 0;
  U32 mainDist = count ? mf->pairs[2 * count - 1] : 0;
  U32 minLen = mf->minMatch;

  U32 kind = 1, value = 0, len = 1;   // a literal unless something better turns up
  U32 repLen = 0, repIndex = 0;
  for (U32 i = 0; i < 4; i++) {
    U32 l = _RepLen(enc, cur, reps[i], enc->total, limit);
    if (l > repLen) {
      repLen = l;
      repIndex = i;
    }
  }
  if (repLen < minLen) repLen = 0;
  if (repLen >= mf->niceLen) {
    kind = 4, value = repIndex, len = repLen;
  } else if (mainLen >= mf->niceLen) {
    kind = 2, value = mainDist, len = mainLen;
  } else {
    while (count > 1 && mf->pairs[2 * count - 4] + 1 == mainLen && _FarBetter(mf->pairs[2 * count - 3], mainDist)) {
      count--;
      mainLen = mf->pairs[2 * count - 2];
      mainDist = mf->pairs[2 * count - 1];
    }
    if (mainLen < minLen || (mainLen == 2 && mainDist >= 0x80) || (mainLen == 3 && mainDist >= 0x40000)) mainLen = 0;
    if (repLen >= 2 && (repLen + 1 >= mainLen || (repLen + 2 >= mainLen && mainDist >= (1u << 9)) ||
                        (repLen + 3 >= mainLen && mainDist >= (1u << 15)))) {
      kind = 4, value = repIndex, len = repLen;
    } else if (mainLen >= 2 && avail > 2) {
      kind = 2, value = mainDist, len = mainLen;
      // The match one byte further on may be better: then a literal now.
      U32 next = _Wrap(cur + 1, R);
      mf->nextCount = _FindMatches(mf, next, avail - 1, mf->next);
      mf->haveNext = 1;
      if (mf->nextCount) {
        U32 newLen = mf->next[2 * mf->nextCount - 2], newDist = mf->next[2 * mf->nextCount - 1];
        if ((newLen >= mainLen && newDist < mainDist) || (newLen == mainLen + 1 && !_FarBetter(mainDist, newDist)) ||
            newLen > mainLen + 1 || (newLen + 1 >= mainLen && mainLen >= 3 && _FarBetter(newDist, mainDist)))
          kind = 1;
      }
      if (kind == 2) {
        U32 want = mainLen - 1 > 2 ? mainLen - 1 : 2;
        U32 nextLimit = limit < avail - 1 ? limit : avail - 1;
        for (U32 i = 0; i < 4 && kind == 2; i++)
          if (_RepLen(enc, next, reps[i], enc->total + 1, nextLimit) >= want) kind = 1;
      }
      if (kind == 1) len = 1;
    }
  }

  LZMA_SYMBOL* sym = &enc->symbol;
  if (kind == 1) {
    U32 prev = cur ? cur - 1 : R - 1;
    U32 back = reps[0];
    U32 matchAt = cur >= back ? cur - back : cur + R - back;
    U32 byte = mf->ring[cur];
    sym->value = byte;
    sym->prevByte = mf->ring[prev];
    sym->matchByte = mf->ring[matchAt];
    // A byte equal to the one at rep0 may go as a short rep.
    if (byte == sym->matchByte && reps[0] <= enc->total) {
      U32 st = enc->lzmaState, posState = (U32)enc->total & enc->pbMask;
      const LZMA_MODEL* m = &enc->model;
      U32 shortRep = _BitPrice(m->isRep[st], 1) + _BitPrice(m->isRepG0[st], 0) +
                     _BitPrice(m->isRep0Long[st][posState], 0);
      if (shortRep < _LiteralPrice(enc, st, byte, sym->prevByte, sym->matchByte, enc->total)) kind = 4, value = 0;
    }
  }
  sym->kind = kind;
  sym->length = len;
  if (kind == 1) _EncodeLiteral(enc, sym);
  else if (kind == 2) _EncodeMatch(enc, value, len);
  else _EncodeRep(enc, value, len);
  if (kind != 1) sym->value = value;
  // Every position the cursor passes is entered into the chains; those the
  // searches above entered are not entered again.
  U32 entered = mf->haveNext ? 2 : 1;
  if (len > 1) mf->haveNext = 0;   // the search one byte on stays for the next step only
  if (len > entered) _Skip(mf, _Wrap(cur + entered, R), avail - entered, len - entered);
  mf->cursor = _Wrap(cur + len, R);
  mf->lookahead = avail - len;
}

// --- optimal parser (levels 5..9) -------------------------------------------

static U32 _ReverseTreePrice(const LZMA_PROB* probs, U32 bits, U32 sym) {
  U32 price = 0, m = 1;
  for (U32 i = 0; i < bits; i++) {
    U32 bit = (sym >> i) & 1;
    price += _BitPrice(probs[m], bit);
    m = (m << 1) | bit;
  }
  return price;
}

// Prices of every symbol of a bit tree, base added: each node's price is
// its parent's and one bit, so the whole tree costs two lookups per node
// rather than `bits` per symbol.
static void _TreePrices(const LZMA_PROB* probs, U32 bits, U32 base, U32* out) {
  U32 node[512];
  node[1] = base;
  for (U32 m = 1; m < (1u << (bits - 1)); m++) {
    node[2 * m] = node[m] + _BitPrice(probs[m], 0);
    node[2 * m + 1] = node[m] + _BitPrice(probs[m], 1);
  }
  for (U32 m = 1u << (bits - 1), k = 0; m < (1u << bits); m++, k += 2) {
    out[k] = node[m] + _BitPrice(probs[m], 0);
    out[k + 1] = node[m] + _BitPrice(probs[m], 1);
  }
}

static void _PriceLengths(const LZMA_LEN_PROBS* lp, U32 posStates, U32 maxLen, U32 (*out)[LZMA_MATCH_MAX + 1]) {
  U32 c0 = _BitPrice(lp->choice, 0), c1 = _BitPrice(lp->choice, 1);
  U32 c10 = c1 + _BitPrice(lp->choice2, 0), c11 = c1 + _BitPrice(lp->choice2, 1);
  U32 high[256];
  if (maxLen >= 18) _TreePrices(lp->high, 8, c11, high);
  for (U32 ps = 0; ps < posStates; ps++) {
    U32 low[8], mid[8];
    _TreePrices(lp->low[ps], 3, c0, low);
    _TreePrices(lp->mid[ps], 3, c10, mid);
    for (U32 len = 2; len <= maxLen; len++) {
      U32 l = len - 2;
      out[ps][len] = l < 8 ? low[l] : l < 16 ? mid[l - 8] : high[l - 16];
    }
  }
}

static void _PriceTables(LZMA_ENCODER* enc) {
  LZMA_OPTIMUM* o = &enc->opt;
  const LZMA_MODEL* m = &enc->model;
  _PriceLengths(&m->len, enc->pbMask + 1, enc->mf.maxMatch, o->lenPrices);
  _PriceLengths(&m->repLen, enc->pbMask + 1, enc->mf.maxMatch, o->repLenPrices);
  // The low bits of distances below 128 are priced the same for every
  // length state: once.
  U32 special[128] = {0};
  for (U32 d = 4; d < 128; d++) {
    U32 slot = _DistSlot(d);
    U32 direct = (slot >> 1) - 1;
    U32 base = (2 | (slot & 1)) << direct;
    special[d] = _ReverseTreePrice(m->posSpecial + base - slot, direct, d - base);
  }
  for (U32 ls = 0; ls < 4; ls++) {
    U32 all[64];
    _TreePrices(m->posSlot[ls], 6, 0, all);
    for (U32 slot = 0; slot < 64; slot++) {
      U32 price = all[slot];
      if (slot >= 14) price += (((slot >> 1) - 1) - 4) << 4;   // direct bits: one bit each
      o->slotPrices[ls][slot] = price;
    }
    for (U32 d = 0; d < 128; d++) o->nearPrices[ls][d] = o->slotPrices[ls][_DistSlot(d)] + special[d];
  }
  for (U32 i = 0; i < 16; i++) o->alignPrices[i] = _ReverseTreePrice(m->align, 4, i);
  o->priced = 0;
}

// Price of a plain match of length len at distance dist (1-based).
static inline U32 _MatchPrice(const LZMA_OPTIMUM* o, U32 dist, U32 len, U32 posState) {
  U32 d = dist - 1, ls = len - 2 < 3 ? len - 2 : 3;
  U32 price = o->lenPrices[posState][len];
  if (d < 128) return price + o->nearPrices[ls][d];
  return price + o->slotPrices[ls][_DistSlot(d)] + o->alignPrices[d & 15];
}

static inline U32 _RepPrice(const LZMA_MODEL* m, U32 index, U32 st, U32 posState) {
  U32 price = _BitPrice(m->isMatch[st][posState], 1) + _BitPrice(m->isRep[st], 1);
  if (index == 0) return price + _BitPrice(m->isRepG0[st], 0) + _BitPrice(m->isRep0Long[st][posState], 1);
  price += _BitPrice(m->isRepG0[st], 1);
  if (index == 1) return price + _BitPrice(m->isRepG1[st], 0);
  return price + _BitPrice(m->isRepG1[st], 1) + _BitPrice(m->isRepG2[st], index - 2);
}

// Weighs every way through the next bytes (literals, short reps, rep and
// plain matches at each position, priced with the model as it stands) and
// queues the cheapest. Every position it passes is entered into the chains
// once, in order, as the searches go.
static void _OptimalParse(LZMA_ENCODER* enc) {
  LZMA_MATCHFINDER* mf = &enc->mf;
  LZMA_OPTIMUM* o = &enc->opt;
  const LZMA_MODEL* m = &enc->model;
  if (o->priced >= 64) _PriceTables(enc);
  U32 R = mf->ringSize, cur = mf->cursor, avail = mf->lookahead;
  U32 minLen = mf->minMatch < 2 ? 2 : mf->minMatch;
  LZMA_OPT_NODE* nodes = o->nodes;
  nodes[0].price = 0;
  nodes[0].state = enc->lzmaState;
  nodes[0].reps[0] = enc->rep0;
  nodes[0].reps[1] = enc->rep1;
  nodes[0].reps[2] = enc->rep2;
  nodes[0].reps[3] = enc->rep3;
  U32 lenEnd = 0;   // farthest node reached
  U32 end = 0;      // node the queued stretch ends at
  U32 tailKind = 0, tailValue = 0, tailLen = 0;   // a long match taken after it
  for (U32 i = 0;; i++) {
    if (i > 0) {
      // Nothing reaches past here: every way meets at this node.
      if (i == lenEnd || i >= LZMA_OPT_MAX) {
        end = i;
        break;
      }
      // The state and distances on the cheapest way here.
      LZMA_OPT_NODE* n = &nodes[i];
      const LZMA_OPT_NODE* p = &nodes[n->prev];
      memcpy(n->reps, p->reps, sizeof n->reps);
      if (n->kind == 1) {
        n->state = _NextState(p->state, 0);
      } else if (n->kind == 2) {
        n->state = _NextState(p->state, 1);
        n->reps[3] = p->reps[2];
        n->reps[2] = p->reps[1];
        n->reps[1] = p->reps[0];
        n->reps[0] = n->value - 1;
      } else if (n->length == 1) {
        n->state = _NextState(p->state, 3);
      } else {
        n->state = _NextState(p->state, 2);
        U32 r = n->value;
        U32 d = p->reps[r];
        for (U32 k = r; k > 0; k--) n->reps[k] = p->reps[k - 1];
        n->reps[0] = d;
      }
    }
    const LZMA_OPT_NODE* n = &nodes[i];
    U32 pos = _Wrap(cur + i, R), left = avail - i;
    if (left == 0) {
      end = i;
      break;
    }
    U64 at = enc->total + i;
    U32 posState = (U32)at & enc->pbMask, st = n->state;
    U32 count = _FindMatches(mf, pos, left, mf->pairs);
    U32 limit = left < mf->maxMatch ? left : mf->maxMatch;
    // Recent distances.
    U32 repLens[4], bestRep = 0;
    for (U32 r = 0; r < 4; r++) {
      repLens[r] = _RepLen(enc, pos, n->reps[r] + 1, at, limit);
      if (repLens[r] > repLens[bestRep]) bestRep = r;
    }
    U32 mainLen = count ? mf->pairs[2 * count - 2] : 0;
    if (repLens[bestRep] >= mf->niceLen || mainLen >= mf->niceLen) {
      // Long enough to take without weighing: the stretch ends here.
      end = i;
      if (repLens[bestRep] >= mf->niceLen && repLens[bestRep] + 1 >= mainLen)
        tailKind = 4, tailValue = bestRep, tailLen = repLens[bestRep];
      else
        tailKind = 2, tailValue = mf->pairs[2 * count - 1], tailLen = mainLen;
      break;
    }
    auto reach = [&](U32 j, U32 price, U32 kind, U32 value, U32 len) {
      while (lenEnd < j) nodes[++lenEnd].price = 0xFFFFFFFFu;
      if (price < nodes[j].price) {
        nodes[j].price = price;
        nodes[j].prev = i;
        nodes[j].kind = kind;
        nodes[j].value = value;
        nodes[j].length = len;
      }
    };
    // A literal, or a short rep.
    U32 byte = mf->ring[pos];
    U32 prevByte = mf->ring[pos ? pos - 1 : R - 1];
    U32 back = n->reps[0] + 1;
    U32 matchByte = mf->ring[pos >= back ? pos - back : pos + R - back];
    U32 isMatch0 = _BitPrice(m->isMatch[st][posState], 0);
    U32 isMatch1 = _BitPrice(m->isMatch[st][posState], 1);
    reach(i + 1, n->price + isMatch0 + _LiteralPrice(enc, st, byte, prevByte, matchByte, at), 1, byte, 1);
    if (byte == matchByte && back <= at)
      reach(i + 1, n->price + isMatch1 + _BitPrice(m->isRep[st], 1) + _BitPrice(m->isRepG0[st], 0) +
                       _BitPrice(m->isRep0Long[st][posState], 0), 4, 0, 1);
    for (U32 r = 0; r < 4; r++) {
      if (repLens[r] < minLen) continue;
      U32 base = n->price + _RepPrice(m, r, st, posState);
      for (U32 len = minLen; len <= repLens[r]; len++) reach(i + len, base + o->repLenPrices[posState][len], 4, r, len);
    }
    if (count) {
      U32 base = n->price + isMatch1 + _BitPrice(m->isRep[st], 0);
      U32 len = minLen;
      for (U32 k = 0; k < count; k++) {
        U32 upTo = mf->pairs[2 * k], dist = mf->pairs[2 * k + 1];
        for (; len <= upTo; len++) reach(i + len, base + _MatchPrice(o, dist, len, posState), 2, dist, len);
      }
    }
  }
  // Back from the end to the start, then into the queue in order.
  U32 n = 0;
  for (U32 j = end; j > 0; j = nodes[j].prev) n++;
  o->count = n + (tailKind ? 1 : 0);
  o->next = 0;
  for (U32 j = end, k = n; j > 0; j = nodes[j].prev) {
    LZMA_SYMBOL* s = &o->queue[--k];
    s->kind = nodes[j].kind;
    s->value = nodes[j].value;
    s->length = nodes[j].length;
  }
  U32 parsed = end;
  if (tailKind) {
    LZMA_SYMBOL* s = &o->queue[n];
    s->kind = tailKind;
    s->value = tailValue;
    s->length = tailLen;
    // The tail's first position was searched; the rest only entered.
    _Skip(mf, _Wrap(cur + end + 1, R), avail - end - 1, tailLen - 1);
    parsed += tailLen;
  }
  mf->cursor = _Wrap(cur + parsed, R);
  mf->lookahead = avail - parsed;
}

// Codes the next queued symbol at ring index pos.
static void _CodeQueued(LZMA_ENCODER* enc) {
  LZMA_OPTIMUM* o = &enc->opt;
  LZMA_MATCHFINDER* mf = &enc->mf;
  LZMA_SYMBOL* sym = &enc->symbol;
  *sym = o->queue[o->next++];
  U32 R = mf->ringSize, pos = mf->codePos;
  if (sym->kind == 1) {
    U32 back = enc->rep0 + 1;
    sym->prevByte = mf->ring[pos ? pos - 1 : R - 1];
    sym->matchByte = mf->ring[pos >= back ? pos - back : pos + R - back];
    _EncodeLiteral(enc, sym);
  } else if (sym->kind == 2) {
    _EncodeMatch(enc, sym->value, sym->length);
  } else {
    _EncodeRep(enc, sym->value, sym->length);
  }
  mf->codePos = _Wrap(pos + sym->length, R);
  if (sym->kind != 1) o->priced++;
}

// Moves input into the ring until the parser has its full lookahead.
static void _LazyFill(LZMA_MATCHFINDER* mf, LZMA_STREAM* strm) {
  U32 R = mf->ringSize;
  while (mf->lookahead < mf->need && strm->avail_in) {
    U32 at = _Wrap(mf->cursor + mf->lookahead, R);
    U32 n = mf->need - mf->lookahead;
    if (n > strm->avail_in) n = strm->avail_in;
    if (n > R - at) n = R - at;
    memcpy(mf->ring + at, strm->next_in, n);
    if (at < mf->need) {
      U32 m = mf->need - at < n ? mf->need - at : n;
      memcpy(mf->ring + R + at, strm->next_in, m);
    }
    strm->next_in += n;
    strm->avail_in -= n;
    mf->lookahead += n;
  }
}

static void _LazyEncode(LZMA_ENCODER* enc, LZMA_STREAM* strm, int finish) {
  LZMA_MATCHFINDER* mf = &enc->mf;
  while (strm->avail_out && !enc->ended) {
    if (enc->opt.next < enc->opt.count) {
      _CodeQueued(enc);
      continue;
    }
    _LazyFill(mf, strm);
    if (mf->lookahead < mf->need && !finish) return;
    if (mf->lookahead == 0) {
      enc->symbol.kind = 3;
      mf->state = 4;
      _EncodeEnd(enc);
      return;
    }
    if (mf->lazy == 2) {
      mf->codePos = mf->cursor;
      _OptimalParse(enc);
    } else {
      _LazyStep(enc);
    }
  }
}

static bool _ParamsValid(const LZMA_ENC_PARAMS* p) {
  return p && p->lc <= LZMA_LITCTX_MAX && p->lp <= LZMA_LITPOS_MAX && p->pb <= LZMA_POSBITS_MAX &&
         p->minMatch >= LZMA_MATCH_MIN && p->minMatch <= LZMA_MATCH_MAX &&
         p->maxMatch >= LZMA_MATCH_MIN && p->maxMatch <= LZMA_MATCH_MAX && p->minMatch <= p->maxMatch &&
         p->dictSize >= 1 && p->dictSize <= LZMA_DICT_MAX && p->maxMatch < p->dictSize &&
         p->level <= LZMA_LEVEL_MAX;
}

// The parser, the match finder's sizes and where its tables lie in the
// store, from valid parameters. Returns the store bytes they use; the table
// pointers are set only with a store.
static size_t _Layout(const LZMA_ENC_PARAMS* p, LZMA_MATCHFINDER* mf, U8* store, LZMA_PROB** literal) {
  mf->lazy = p->level == 0 ? 0 : p->level < 5 ? 1 : 2;
  mf->need = p->maxMatch + 2 + (mf->lazy == 2 ? (U32)LZMA_OPT_MAX : 0);
  // The lazy parsers keep room for the whole dictionary behind the cursor
  // and the lookahead before it; starting at 1 leaves the cleared byte 0 as
  // the byte before the data, as in a fresh decoder window.
  mf->ringSize = p->dictSize + 1 + (mf->lazy ? mf->need : 0);
  mf->keyBytes = p->minMatch < 3 ? p->minMatch : 3;
  // About 4 heads per dictionary byte (between 1 << 16 and the maximum),
  // and no more than a key of this width can tell apart: the memory the
  // encoder touches follows the dictionary.
  U32 bits = 16;
  while (bits < LZMA_HASH_BITS_MAX && (1u << bits) < (p->dictSize << 2)) bits++;
  if (mf->lazy == 1) {
    // The lazy parser does with half a head per dictionary byte: a few more
    // keys of one hash share a chain (the ratio moves by a few in ten
    // thousand), and a large dictionary leaves out megabytes of heads.
    bits = 16;
    while (bits < LZMA_HASH_BITS_MAX && (1u << bits) < (p->dictSize >> 1)) bits++;
  } else if (mf->lazy == 2) {
    // A tree tells keys of one hash apart at little cost, so two heads per
    // dictionary byte do; in a small dictionary that keeps the heads and
    // the near table in the first-level cache.
    bits = 10;
    while (bits < LZMA_HASH_BITS_MAX && (1u << bits) < (p->dictSize << 1)) bits++;
  }
  mf->hashBits = bits < 8 * mf->keyBytes ? bits : 8 * mf->keyBytes;
  mf->near3Bits = bits < 16 ? bits : 16;
  mf->chainKey = mf->lazy == 2 && mf->keyBytes == 3 ? 4 : mf->keyBytes;
  U32 links = mf->lazy == 2 ? 2 : 1;   // a tree node has two
  size_t at = 0;
  auto take = [&at, store](size_t bytes) {
    U8* start = store ? store + at : nullptr;
    at += (bytes + 63) & ~size_t(63);
    return start;
  };
  U8* lit = take(sizeof(LZMA_PROB) * (0x300u << (p->lc + p->lp)));
  mf->near3 = reinterpret_cast<U32*>(take(mf->chainKey > 3 ? sizeof(U32) << mf->near3Bits : 0));
  mf->heads = reinterpret_cast<U32*>(take(sizeof(U32) << mf->hashBits));
  mf->chain = reinterpret_cast<U32*>(take(sizeof(U32) * links * mf->ringSize));
  mf->ring = take(mf->ringSize + (mf->lazy ? mf->need + 8 : 0));
  if (literal) *literal = reinterpret_cast<LZMA_PROB*>(lit);
  return at;
}

size_t LZMA_EncoderSpan(const LZMA_ENC_PARAMS* params) {
  if (!_ParamsValid(params)) return 0;
  LZMA_MATCHFINDER mf;
  return offsetof(LZMA_ENCODER, store) + _Layout(params, &mf, nullptr, nullptr);
}

int LZMA_EncoderInit(LZMA_ENCODER* enc, const LZMA_ENC_PARAMS* p) {
  if (!enc || !_ParamsValid(p)) return LZMA_ERR_PARAM;
  enc->lzmaState = 0;
  enc->rep0 = enc->rep1 = enc->rep2 = enc->rep3 = 0;
  enc->lc = p->lc;
  enc->lp = p->lp;
  enc->pb = p->pb;
  enc->pbMask = (1u << p->pb) - 1;
  enc->lpMask = (1u << p->lp) - 1;
  enc->dictSize = p->dictSize;
  enc->total = 0;
  enc->out = nullptr;
  enc->rcRange = 0xFFFFFFFFu;
  enc->rcLow = 0;
  enc->rcCache = 0;
  enc->rcCacheSize = 1;
  enc->ended = 0;
  memset(&enc->symbol, 0, sizeof(enc->symbol));
  memset(&enc->overflow, 0, sizeof(enc->overflow));
  LZMA_MATCHFINDER* mf = &enc->mf;
  mf->state = 0;
  mf->cursor = 1;
  mf->insert = 1;
  mf->stepsLeft = 0;
  mf->lookahead = 0;
  mf->bestDist = mf->bestLen = 0;
  mf->minMatch = p->minMatch;
  mf->dictSize = p->dictSize;
  mf->maxMatch = p->maxMatch;
  mf->level = p->level;
  _Layout(p, mf, enc->store, &enc->literal);
  enc->opt.count = enc->opt.next = 0;
  enc->opt.priced = 0xFFFFFFFFu;
  if (mf->lazy) _InitPrices();
  mf->depth = mf->lazy == 2 ? 1u << (p->level - 1) : 4u << p->level;
  mf->niceLen = p->level < 3 ? 32u << p->level : p->level < 5 ? (U32)LZMA_MATCH_MAX : 32u << (p->level - 4);
  if (mf->niceLen > p->maxMatch) mf->niceLen = p->maxMatch;
  mf->pairCount = mf->nextCount = mf->haveNext = 0;
  _ResetModel(&enc->model, enc->literal, 0x300u << (p->lc + p->lp));
  U32 links = mf->lazy == 2 ? 2 : 1;
  if (mf->chainKey > 3) memset(mf->near3, 0xFF, sizeof(U32) << mf->near3Bits);
  // Only the heads in use, and only the ring and chain entries of this
  // dictionary, are ever read.
  memset(mf->heads, 0xFF, sizeof(U32) << mf->hashBits);
  memset(mf->chain, 0xFF, sizeof(U32) * links * mf->ringSize);
  memset(mf->ring, 0, mf->ringSize + (mf->lazy ? mf->need + 8 : 0));
  return 0;
}

int LZMA_Encode(LZMA_ENCODER* enc, LZMA_STREAM* strm, int finish) {
  if (!strm->avail_out || (!strm->avail_in && !finish)) return LZMA_ERR_USAGE;
  enc->out = strm;
  _OverflowDrain(&enc->overflow, strm);
  if (enc->mf.lazy) _LazyEncode(enc, strm, finish);
  while (!enc->mf.lazy && strm->avail_out && !enc->ended) {
    U32 value;
    if (strm->avail_in) {
      value = *strm->next_in++;
      strm->avail_in--;
    } else if (finish) {
      value = 256;
    } else {
      break;
    }
    _Process(enc, value);
  }
  enc->out = nullptr;
  return enc->ended && enc->overflow.count == 0 ? 1 : 0;
}
