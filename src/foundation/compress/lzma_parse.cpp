// lzma_parse.cpp: the LZMA encoder's parsers, which choose the symbols: greedy
// at level 0, lazy with the recent distances at 1..4, priced optimal at 5..9.
#include "foundation/compress/lzma_parse.h"

#include <cmath>
#include <cstring>

#include "foundation/compress/lzma_match.h"
#include "foundation/compress/lzma_model.h"
#include "foundation/compress/lzma_rcenc.h"

// --- greedy parser (level 0) ------------------------------------------------

// Feeds one byte (or 256 at the end of input) through the match finder and
// codes the symbol it yields, if any.
void LZMAPARSE_Greedy(LZMA_ENCODER* enc, U32 value) {
  LZMA_MATCHFINDER* mf = &enc->mf;
  U32 R = mf->ringSize;
  switch (mf->state) {
    case LZMA_MF_FILLING:
      if (value < 256 && mf->lookahead <= mf->maxMatch) {
        mf->ring[LZMAMF_Wrap(mf->cursor + mf->lookahead, R)] = (U8)value;
        mf->lookahead++;
        return;
      }
      mf->state = LZMA_MF_SEARCHING;
      // fall through
    case LZMA_MF_SEARCHING: {
      if (mf->lookahead == 0) {
        mf->state = LZMA_MF_AT_END;
        return;
      }
      LZMAMF_Search(mf);
      LZMA_SYMBOL* sym = &enc->symbol;
      if (mf->bestLen < mf->minMatch || (mf->bestLen == 3 && mf->bestDist >= 512)) {
        U32 cur = mf->cursor;
        sym->kind = LZMA_SYM_LITERAL;
        sym->value = mf->ring[cur];
        sym->length = 1;
        sym->prevByte = mf->ring[cur ? cur - 1 : R - 1];
        U32 back = enc->rep0 + 1;
        sym->matchByte = mf->ring[cur >= back ? cur - back : cur + R - back];
        LZMARC_EncodeLiteral(enc, sym);
      } else {
        sym->kind = LZMA_SYM_MATCH;
        sym->value = mf->bestDist;
        sym->length = mf->bestLen;
        LZMARC_EncodeMatch(enc, mf->bestDist, mf->bestLen);
      }
      mf->stepsLeft = sym->length;
      mf->state = LZMA_MF_ADVANCING;
      LZMAMF_Advance(mf, value);
      return;
    }
    case LZMA_MF_ADVANCING:
      LZMAMF_Advance(mf, value);
      return;
    case LZMA_MF_AT_END:
      enc->symbol.kind = LZMA_SYM_END;
      mf->state = LZMA_MF_END_CODED;
      LZMARC_EncodeEnd(enc);
      return;
    default:
      return;
  }
}

// --- lazy parser (levels 1..9) ---------------------------------------------

// Prices in sixteenths of a bit, of a bit coded with a probability: only to
// weigh a literal against a short rep, where both are a few bits.
static U32 _bitPrices[128];   // filled by the first encoder that needs it

void LZMAPARSE_InitPrices() {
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

// Length of the match at recent distance dist from ring index pos, 0 when
// the distance reaches before the data.
static inline U32 _RepLen(const LZMA_ENCODER* enc, U32 pos, U32 dist, U64 before, U32 limit) {
  const LZMA_MATCHFINDER* mf = &enc->mf;
  if (dist > before || limit < 2) return 0;
  U32 src = pos >= dist ? pos - dist : pos + mf->ringSize - dist;
  const U8* a = mf->ring + src;
  const U8* b = mf->ring + pos;
  if (a[0] != b[0] || a[1] != b[1]) return 0;
  return LZMAMF_CommonLen(a, b, limit);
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
    mf->pairCount = LZMAMF_FindMatches(mf, cur, avail, mf->pairs);
  }
  U32 count = mf->pairCount;
  U32 mainLen = count ? mf->pairs[2 * count - 2] : 0;
  U32 mainDist = count ? mf->pairs[2 * count - 1] : 0;
  U32 minLen = mf->minMatch;

  U32 kind = LZMA_SYM_LITERAL, value = 0, len = 1;   // a literal unless something better turns up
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
    kind = LZMA_SYM_REP, value = repIndex, len = repLen;
  } else if (mainLen >= mf->niceLen) {
    kind = LZMA_SYM_MATCH, value = mainDist, len = mainLen;
  } else {
    while (count > 1 && mf->pairs[2 * count - 4] + 1 == mainLen && _FarBetter(mf->pairs[2 * count - 3], mainDist)) {
      count--;
      mainLen = mf->pairs[2 * count - 2];
      mainDist = mf->pairs[2 * count - 1];
    }
    if (mainLen < minLen || (mainLen == 2 && mainDist >= 0x80) || (mainLen == 3 && mainDist >= 0x40000)) mainLen = 0;
    if (repLen >= 2 && (repLen + 1 >= mainLen || (repLen + 2 >= mainLen && mainDist >= (1u << 9)) ||
                        (repLen + 3 >= mainLen && mainDist >= (1u << 15)))) {
      kind = LZMA_SYM_REP, value = repIndex, len = repLen;
    } else if (mainLen >= 2 && avail > 2) {
      kind = LZMA_SYM_MATCH, value = mainDist, len = mainLen;
      // The match one byte further on may be better: then a literal now.
      U32 next = LZMAMF_Wrap(cur + 1, R);
      mf->nextCount = LZMAMF_FindMatches(mf, next, avail - 1, mf->next);
      mf->haveNext = 1;
      if (mf->nextCount) {
        U32 newLen = mf->next[2 * mf->nextCount - 2], newDist = mf->next[2 * mf->nextCount - 1];
        if ((newLen >= mainLen && newDist < mainDist) || (newLen == mainLen + 1 && !_FarBetter(mainDist, newDist)) ||
            newLen > mainLen + 1 || (newLen + 1 >= mainLen && mainLen >= 3 && _FarBetter(newDist, mainDist)))
          kind = LZMA_SYM_LITERAL;
      }
      if (kind == LZMA_SYM_MATCH) {
        U32 want = mainLen - 1 > 2 ? mainLen - 1 : 2;
        U32 nextLimit = limit < avail - 1 ? limit : avail - 1;
        for (U32 i = 0; i < 4 && kind == LZMA_SYM_MATCH; i++)
          if (_RepLen(enc, next, reps[i], enc->total + 1, nextLimit) >= want) kind = LZMA_SYM_LITERAL;
      }
      if (kind == LZMA_SYM_LITERAL) len = 1;
    }
  }

  LZMA_SYMBOL* sym = &enc->symbol;
  if (kind == LZMA_SYM_LITERAL) {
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
      if (shortRep < _LiteralPrice(enc, st, byte, sym->prevByte, sym->matchByte, enc->total)) kind = LZMA_SYM_REP, value = 0;
    }
  }
  sym->kind = kind;
  sym->length = len;
  if (kind == LZMA_SYM_LITERAL) LZMARC_EncodeLiteral(enc, sym);
  else if (kind == LZMA_SYM_MATCH) LZMARC_EncodeMatch(enc, value, len);
  else LZMARC_EncodeRep(enc, value, len);
  if (kind != LZMA_SYM_LITERAL) sym->value = value;
  // Every position the cursor passes is entered into the chains; those the
  // searches above entered are not entered again.
  U32 entered = mf->haveNext ? 2 : 1;
  if (len > 1) mf->haveNext = 0;   // the search one byte on stays for the next step only
  if (len > entered) LZMAMF_Skip(mf, LZMAMF_Wrap(cur + entered, R), avail - entered, len - entered);
  mf->cursor = LZMAMF_Wrap(cur + len, R);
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
    U32 slot = LZMARC_DistSlot(d);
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
    for (U32 d = 0; d < 128; d++) o->nearPrices[ls][d] = o->slotPrices[ls][LZMARC_DistSlot(d)] + special[d];
  }
  for (U32 i = 0; i < 16; i++) o->alignPrices[i] = _ReverseTreePrice(m->align, 4, i);
  o->priced = 0;
}

// Price of a plain match of length len at distance dist (1-based).
static inline U32 _MatchPrice(const LZMA_OPTIMUM* o, U32 dist, U32 len, U32 posState) {
  U32 d = dist - 1, ls = len - 2 < 3 ? len - 2 : 3;
  U32 price = o->lenPrices[posState][len];
  if (d < 128) return price + o->nearPrices[ls][d];
  return price + o->slotPrices[ls][LZMARC_DistSlot(d)] + o->alignPrices[d & 15];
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
  U32 tailKind = LZMA_SYM_NONE, tailValue = 0, tailLen = 0;   // a long match taken after it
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
      if (n->kind == LZMA_SYM_LITERAL) {
        n->state = LZMA_NextState(p->state, LZMA_AFTER_LITERAL);
      } else if (n->kind == LZMA_SYM_MATCH) {
        n->state = LZMA_NextState(p->state, LZMA_AFTER_MATCH);
        n->reps[3] = p->reps[2];
        n->reps[2] = p->reps[1];
        n->reps[1] = p->reps[0];
        n->reps[0] = n->value - 1;
      } else if (n->length == 1) {
        n->state = LZMA_NextState(p->state, LZMA_AFTER_SHORT_REP);
      } else {
        n->state = LZMA_NextState(p->state, LZMA_AFTER_REP);
        U32 r = n->value;
        U32 d = p->reps[r];
        for (U32 k = r; k > 0; k--) n->reps[k] = p->reps[k - 1];
        n->reps[0] = d;
      }
    }
    const LZMA_OPT_NODE* n = &nodes[i];
    U32 pos = LZMAMF_Wrap(cur + i, R), left = avail - i;
    if (left == 0) {
      end = i;
      break;
    }
    U64 at = enc->total + i;
    U32 posState = (U32)at & enc->pbMask, st = n->state;
    U32 count = LZMAMF_FindMatches(mf, pos, left, mf->pairs);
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
        tailKind = LZMA_SYM_REP, tailValue = bestRep, tailLen = repLens[bestRep];
      else
        tailKind = LZMA_SYM_MATCH, tailValue = mf->pairs[2 * count - 1], tailLen = mainLen;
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
    reach(i + 1, n->price + isMatch0 + _LiteralPrice(enc, st, byte, prevByte, matchByte, at), LZMA_SYM_LITERAL, byte,
          1);
    if (byte == matchByte && back <= at)
      reach(i + 1, n->price + isMatch1 + _BitPrice(m->isRep[st], 1) + _BitPrice(m->isRepG0[st], 0) +
                       _BitPrice(m->isRep0Long[st][posState], 0), LZMA_SYM_REP, 0, 1);
    for (U32 r = 0; r < 4; r++) {
      if (repLens[r] < minLen) continue;
      U32 base = n->price + _RepPrice(m, r, st, posState);
      for (U32 len = minLen; len <= repLens[r]; len++) 
        reach(i + len, base + o->repLenPrices[posState][len], LZMA_SYM_REP, r, len);
    }
    if (count) {
      U32 base = n->price + isMatch1 + _BitPrice(m->isRep[st], 0);
      U32 len = minLen;
      for (U32 k = 0; k < count; k++) {
        U32 upTo = mf->pairs[2 * k], dist = mf->pairs[2 * k + 1];
        for (; len <= upTo; len++) 
          reach(i + len, base + _MatchPrice(o, dist, len, posState), LZMA_SYM_MATCH, dist, len);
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
    LZMAMF_Skip(mf, LZMAMF_Wrap(cur + end + 1, R), avail - end - 1, tailLen - 1);
    parsed += tailLen;
  }
  mf->cursor = LZMAMF_Wrap(cur + parsed, R);
  mf->lookahead = avail - parsed;
}

// Codes the next queued symbol at ring index pos.
static void _CodeQueued(LZMA_ENCODER* enc) {
  LZMA_OPTIMUM* o = &enc->opt;
  LZMA_MATCHFINDER* mf = &enc->mf;
  LZMA_SYMBOL* sym = &enc->symbol;
  *sym = o->queue[o->next++];
  U32 R = mf->ringSize, pos = mf->codePos;
  if (sym->kind == LZMA_SYM_LITERAL) {
    U32 back = enc->rep0 + 1;
    sym->prevByte = mf->ring[pos ? pos - 1 : R - 1];
    sym->matchByte = mf->ring[pos >= back ? pos - back : pos + R - back];
    LZMARC_EncodeLiteral(enc, sym);
  } else if (sym->kind == LZMA_SYM_MATCH) {
    LZMARC_EncodeMatch(enc, sym->value, sym->length);
  } else {
    LZMARC_EncodeRep(enc, sym->value, sym->length);
  }
  mf->codePos = LZMAMF_Wrap(pos + sym->length, R);
  if (sym->kind != LZMA_SYM_LITERAL) o->priced++;
}

// Moves input into the ring until the parser has its full lookahead.
static void _LazyFill(LZMA_MATCHFINDER* mf, LZMA_STREAM* strm) {
  U32 R = mf->ringSize;
  while (mf->lookahead < mf->need && strm->avail_in) {
    U32 at = LZMAMF_Wrap(mf->cursor + mf->lookahead, R);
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

void LZMAPARSE_Lazy(LZMA_ENCODER* enc, LZMA_STREAM* strm, int finish) {
  LZMA_MATCHFINDER* mf = &enc->mf;
  while (strm->avail_out && !enc->ended) {
    if (enc->opt.next < enc->opt.count) {
      _CodeQueued(enc);
      continue;
    }
    _LazyFill(mf, strm);
    if (mf->lookahead < mf->need && !finish) return;
    if (mf->lookahead == 0) {
      enc->symbol.kind = LZMA_SYM_END;
      mf->state = LZMA_MF_END_CODED;
      LZMARC_EncodeEnd(enc);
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
