// lzma_decode.cpp: the LZMA decoder. It follows the published bit stream
// exactly, many symbols per step from a small input ring.
#include "foundation/compress/lzma.h"

#include <cstring>

#include "foundation/compress/lzma_model.h"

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

// The same bit without a branch on its value: both outcomes are worked out
// and the right one is selected. It serves the bits whose values the
// processor cannot guess, those of a plain literal and the low bits of a
// distance. The others (the flags, a matched literal's bits, which mostly
// follow the byte behind, the lengths and the distance slots) branch: their
// probabilities lean one way, and a branch guessed right costs less than
// the selection. The renormalisation branches in both.
static LZMA_ALWAYS_INLINE U32 _DecBitFlat(_RangeDec& rc, LZMA_PROB* prob) {
  U32 p = *prob;
  U32 bound = (rc.range >> kProbBits) * p;
  U32 bit = rc.code >= bound;
  U32 mask = 0u - bit;   // all ones for a 1
  U32 p0 = p + (((1u << kProbBits) - p) >> kMoveBits);
  U32 p1 = p - (p >> kMoveBits);
  *prob = (LZMA_PROB)((p1 & mask) | (p0 & ~mask));
  rc.code -= bound & mask;
  rc.range = bit ? rc.range - bound : bound;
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
    U32 bit = _DecBitFlat(rc, probs + m);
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
  dec->state = LZMA_DEC_HEADER;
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
  LZMA_ResetModel(&dec->model, dec->literal, 0);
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
  if (!dec->error) dec->state = LZMA_DEC_DECODING;
}

// One word of a match: from the window at src to the window at dst and to out.
template <typename WORD>
static LZMA_ALWAYS_INLINE void _Copy(U8* win, U32 src, U32 dst, U8* out) {
  WORD w;
  memcpy(&w, win + src, sizeof w);
  memcpy(win + dst, &w, sizeof w);
  memcpy(out, &w, sizeof w);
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
      // them is written before it is read. The bytes left over are copied as
      // a last eight, or two fours or twos, that overlap what is already
      // copied: every byte they read lies eight or more behind the ones they
      // write, so it holds its copied value.
      if (src < pos && pos - src >= 8) {
        for (; i + 8 <= n; i += 8) _Copy<U64>(win, src + i, pos + i, out + i);
        if (i < n) {
          if (n >= 8) {
            _Copy<U64>(win, src + n - 8, pos + n - 8, out + n - 8);
          } else if (n >= 4) {
            _Copy<U32>(win, src, pos, out);
            _Copy<U32>(win, src + n - 4, pos + n - 4, out + n - 4);
          } else if (n >= 2) {
            _Copy<U16>(win, src, pos, out);
            _Copy<U16>(win, src + n - 2, pos + n - 2, out + n - 2);
          } else {
            _Copy<U8>(win, src, pos, out);
          }
          i = n;
        }
      } else if (src < pos && n >= 16) {
        // A source fewer than eight bytes behind repeats a pattern of that
        // many bytes: eight of them, as far as whole patterns go, at a time.
        const U32 back = pos - src;
        const U32 step = 8 - 8 % back;
        U8 pattern[8];
        for (U32 k = 0; k < 8; k++) pattern[k] = win[src + k % back];
        U64 w;
        memcpy(&w, pattern, 8);
        for (; i + 8 <= n; i += step) {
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
  U32 pending = dec->state == LZMA_DEC_COPYING ? dec->pendingLen : 0;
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
        for (int i = 0; i < 8; i++) sym = (sym << 1) | _DecBitFlat(rc, probs + sym);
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
  dec->state = pending ? LZMA_DEC_COPYING : dec->remaining == 0 ? LZMA_DEC_FINISHED : LZMA_DEC_DECODING;
  strm->avail_out -= (U32)(out - start);
  strm->next_out = out;
  if (error) dec->error = error;
}

void LZMA_DecoderStep(LZMA_DECODER* dec, LZMA_STREAM* strm, int input_finished) {
  if (dec->state >= LZMA_DEC_FINISHED || strm->avail_out == 0) return;
  if (dec->state == LZMA_DEC_HEADER) {
    _DecodeHeader(dec, input_finished);
  } else {
    _DecodeRun(dec, strm, input_finished);
  }
  if (dec->error < 0) dec->state = LZMA_DEC_FAILED;
}
