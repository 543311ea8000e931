// lzma.cpp: the LZMA codec. The decoder follows the published bit stream
// exactly. The encoder is greedy at level 0 (longest match or literal, never
// reps); above, a lazy parser also weighs the four recent distances and the
// match one byte further on, as a larger dictionary offers far more choice.
// This file sets an encoder up and runs it; the decoder, the range coder,
// the match finders and the parsers each have a file of their own.
#include "foundation/compress/lzma.h"

#include <cstddef>
#include <cstring>

#include "foundation/compress/lzma_match.h"
#include "foundation/compress/lzma_model.h"
#include "foundation/compress/lzma_parse.h"
#include "foundation/compress/lzma_rcenc.h"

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
  mf->state = LZMA_MF_FILLING;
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
  if (mf->lazy) LZMAPARSE_InitPrices();
  mf->depth = mf->lazy == 2 ? 1u << (p->level - 1) : 4u << p->level;
  mf->niceLen = p->level < 3 ? 32u << p->level : p->level < 5 ? (U32)LZMA_MATCH_MAX : 32u << (p->level - 4);
  if (mf->niceLen > p->maxMatch) mf->niceLen = p->maxMatch;
  mf->pairCount = mf->nextCount = mf->haveNext = 0;
  LZMA_ResetModel(&enc->model, enc->literal, 0x300u << (p->lc + p->lp));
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
  LZMARC_Drain(&enc->overflow, strm);
  if (enc->mf.lazy) LZMAPARSE_Lazy(enc, strm, finish);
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
    LZMAPARSE_Greedy(enc, value);
  }
  enc->out = nullptr;
  return enc->ended && enc->overflow.count == 0 ? 1 : 0;
}
