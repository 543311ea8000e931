// lzma.h: the LZMA codec: an encoder with its own match finders (hash chains,
// greedy at level 0 and lazy with rep matches up to 4; binary trees for the
// priced parse above), and a decoder stepped from a small input ring, many
// symbols per step.
#pragma once

#include <cstddef>

#include "foundation/types.h"

// Results shared with the compressed file streams (same numbers, same texts).
enum {
  LZMA_ERR_USAGE = -101,   // encoder called without output space or input
  LZMA_ERR_DATA = -102,    // bad or truncated bit stream
  LZMA_ERR_PARAM = -103    // parameters, properties or dictionary out of range
};

enum {
  LZMA_HEADER_SIZE = 13,         // properties, dictionary size, 64-bit size
  LZMA_DICT_MAX = 0x100000,      // 1 MiB: largest dictionary either side takes
  LZMA_MATCH_MIN = 2,
  LZMA_MATCH_MAX = 273,
  LZMA_LEVEL_MAX = 9,
  LZMA_LITCTX_MAX = 8,
  LZMA_LITPOS_MAX = 4,
  LZMA_POSBITS_MAX = 4,
  LZMA_IN_RING_SIZE = 128,       // decoder input ring
  LZMA_HASH_BITS_MAX = 20,       // match finder hash heads: at most 1 << 20, fewer for small dictionaries
  LZMA_HASH_SIZE = 1 << LZMA_HASH_BITS_MAX,
  LZMA_LIT_PROBS = 0x300 << 12,  // literal probabilities for lc + lp = 12
  LZMA_OVERFLOW_RUNS = 64,       // encoder overflow entries, see LZMA_OVERFLOW
  // The lazy parser looks one byte further ahead than the longest match, and
  // its ring repeats its first bytes after the end so that matches are
  // compared without wrapping (plus a word of slack for word compares).
  LZMA_OPT_MAX = 1024,            // bytes the optimal parser weighs at once
  LZMA_LOOKAHEAD_MAX = LZMA_MATCH_MAX + 2 + LZMA_OPT_MAX,
  LZMA_RING_MAX = LZMA_DICT_MAX + 1 + LZMA_LOOKAHEAD_MAX,
  LZMA_PAIRS_MAX = LZMA_MATCH_MAX   // matches of rising length found at one position
};

typedef U16 LZMA_PROB;

// What both directions exchange with their caller; the codec advances the
// pointers and lowers the counts.
struct LZMA_STREAM {
  U32 avail_in;        // input bytes still available
  const U8* next_in;   // next input byte
  U32 avail_out;       // free space left in the output
  U8* next_out;        // where the next output byte goes
};

struct LZMA_ENC_PARAMS {
  U32 lc;         // literal context bits, 0..8
  U32 lp;         // literal position bits, 0..4
  U32 pb;         // position bits, 0..4
  U32 minMatch;   // shortest match emitted, 2..273
  U32 maxMatch;   // longest match emitted, 2..273, below the dictionary size
  U32 dictSize;   // bytes, 1..1 MiB
  U32 level;      // 0: greedy, chain steps = dictSize >> 9; 1..4: lazy with
                  // rep matches, 5..9: priced optimal parse; chain steps 4 << level
};

// The length coder's probabilities (plain and rep lengths have one each).
struct LZMA_LEN_PROBS {
  LZMA_PROB choice;
  LZMA_PROB choice2;
  LZMA_PROB low[16][8];    // lengths 2..9, per position state
  LZMA_PROB mid[16][8];    // lengths 10..17, per position state
  LZMA_PROB high[256];     // lengths 18..273
};

// The whole adaptive model except the literal table.
struct LZMA_MODEL {
  LZMA_PROB isMatch[12][16];      // per state and position state
  LZMA_PROB isRep[12];
  LZMA_PROB isRepG0[12];
  LZMA_PROB isRepG1[12];
  LZMA_PROB isRepG2[12];
  LZMA_PROB isRep0Long[12][16];
  LZMA_PROB posSlot[4][64];       // per length state (min(len - 2, 3))
  LZMA_PROB posSpecial[115];      // reverse trees of distance slots 4..13
  LZMA_PROB align[16];            // low four bits of far distances
  LZMA_LEN_PROBS len;
  LZMA_LEN_PROBS repLen;
};

// The decoder's phases.
enum LZMA_DECODER_STATES {
  LZMA_DEC_HEADER = 0, LZMA_DEC_DECODING = 1, LZMA_DEC_COPYING = 2, LZMA_DEC_FINISHED = 3, LZMA_DEC_FAILED = 4
};

struct LZMA_DECODER {
  U32 state;              // LZMA_DECODER_STATES
  U32 lzmaState;          // 0..11
  U32 rep0, rep1, rep2, rep3;   // recent distances, each distance - 1
  U32 pendingLen;         // bytes of the current match still to copy
  U32 lc, lp, pb;
  U32 pbMask;             // (1 << pb) - 1
  U32 lpMask;             // (1 << lp) - 1
  U64 size;               // uncompressed size from the header
  U64 remaining;          // bytes still to produce
  U32 pos;                // window position, wraps at the window size
  U32 dictSize;           // dictionary size from the header
  U32 windowSize;         // where the window wraps: the dictionary size, at least 1
  U32 total;              // bytes produced, low 32 bits (pb and lp contexts)
  U32 range;              // range decoder
  U32 code;
  I32 error;              // 0, or LZMA_ERR_DATA / LZMA_ERR_PARAM
  U32 ringCount;          // input ring: bytes held
  U32 ringRead;           // index of the next byte to take
  U32 ringWrite;          // index where the caller appends
  U8 ring[LZMA_IN_RING_SIZE];
  LZMA_MODEL model;
  LZMA_PROB literal[LZMA_LIT_PROBS];
  U8 window[LZMA_DICT_MAX];
};

// The greedy parser's phases over its match finder.
enum LZMA_MATCHFINDER_STATES {
  LZMA_MF_FILLING = 0, LZMA_MF_SEARCHING = 1, LZMA_MF_ADVANCING = 2, LZMA_MF_AT_END = 3, LZMA_MF_END_CODED = 4
};

struct LZMA_MATCHFINDER {
  U32 state;        // LZMA_MATCHFINDER_STATES
  U32 cursor;       // ring index of the next byte to encode
  U32 insert;       // next ring index to enter into the hash chains
  U32 stepsLeft;    // advance steps left for the current symbol
  U32 lookahead;    // bytes stored ahead of the cursor
  U32 bestDist;     // last search: distance (1-based) and length
  U32 bestLen;
  U32 minMatch;     // copies of the parameters
  U32 dictSize;
  U32 maxMatch;
  U32 ringSize;     // dictSize + 1
  U32 level;
  U32 keyBytes;     // bytes a hash key covers: min(minMatch, 3)
  U32 hashBits;     // heads in use: 1 << hashBits, following the dictionary size
  U32 near3Bits;    // entries of the near table in use: 1 << near3Bits, at most 1 << 16
  // The lazy parser (level 1 and up): its ring is dictSize + lookahead + 1
  // bytes, the first `lookahead` of them repeated after the end.
  U32 lazy;         // 1: the lazy parser codes this stream, 2: the optimal one
  U32 need;         // lookahead it waits for before coding: maxMatch + 2
  U32 depth;        // chain steps per search
  U32 niceLen;      // a match this long is taken without looking further
  U32 pairCount;    // matches found at the cursor: (length, distance) of rising length
  U32 nextCount;    // matches found one byte ahead (valid while haveNext)
  U32 haveNext;
  U32 codePos;      // optimal parser: ring index of the next queued symbol
  // The optimal parser keys its chains by four bytes, which keeps them short
  // in code full of three-byte repeats, and finds three-byte matches through
  // the newest position of each three-byte key.
  U32 chainKey;     // bytes that key the chains: keyBytes, or 4
  U32 pairs[2 * LZMA_PAIRS_MAX];
  U32 next[2 * LZMA_PAIRS_MAX];
  // Tables sized by the parameters, laid one after the other in the
  // encoder's store (see LZMA_ENCODER).
  U32* near3;       // 1 << near3Bits newest positions of three-byte keys (four-byte chains only)
  U32* heads;       // 1 << hashBits newest ring indexes per hash, ~0 for none
  U32* chain;       // ringSize older ring indexes of the same hash, ~0 ends; the
                    // optimal parser's tree: two per index (before, after it)
  U8* ring;         // ringSize bytes, then the repeated start and a word of slack
};

// What the parsers yield; a rep match of length 1 at rep 0 is a short rep.
enum LZMA_SYMBOL_KINDS {
  LZMA_SYM_NONE = 0, LZMA_SYM_LITERAL = 1, LZMA_SYM_MATCH = 2, LZMA_SYM_END = 3, LZMA_SYM_REP = 4
};

struct LZMA_SYMBOL {
  U32 kind;       // LZMA_SYMBOL_KINDS
  U32 value;      // literal byte, match distance (1-based), or rep index 0..3
  U32 length;     // match length
  U8 prevByte;    // literal: the byte before it (literal context)
  U8 matchByte;   // literal: the byte rep0 + 1 behind it (matched literals)
};

// Compressed bytes that found the caller's output full. A range coder carry
// can release a long run of equal bytes at once, so the buffer holds runs
// (value, count) rather than single bytes: no byte is ever lost, however
// long the run.
struct LZMA_OVERFLOW {
  U32 head;                         // first run still to drain
  U32 count;                        // runs held
  U8 value[LZMA_OVERFLOW_RUNS];
  U32 run[LZMA_OVERFLOW_RUNS];      // bytes left of each run
};

// The optimal parser (levels 5 to 9): the cheapest way found to each of the
// next bytes, and the price tables it weighs them with.
struct LZMA_OPT_NODE {
  U32 price;        // sixteenths of a bit from the start of the stretch
  U32 prev;         // node the last symbol starts at
  U32 kind, value, length;   // that symbol, as LZMA_SYMBOL holds it
  U32 state;        // LZMA state and recent distances (each - 1) after it
  U32 reps[4];
};

struct LZMA_OPTIMUM {
  U32 count;        // symbols queued for coding
  U32 next;         // next one to code
  U32 priced;       // symbols coded since the tables were priced; ~0 before the first
  LZMA_SYMBOL queue[LZMA_OPT_MAX + 1];
  LZMA_OPT_NODE nodes[LZMA_OPT_MAX + LZMA_MATCH_MAX + 2];
  U32 lenPrices[16][LZMA_MATCH_MAX + 1];      // per position state, by length
  U32 repLenPrices[16][LZMA_MATCH_MAX + 1];
  U32 slotPrices[4][64];                      // per length state
  U32 nearPrices[4][128];                     // whole prices of distances - 1 below 128
  U32 alignPrices[16];
};

struct LZMA_ENCODER {
  U32 lzmaState;          // 0..11
  U32 rep0;               // distance - 1 of the last match
  U32 rep1, rep2, rep3;   // the three before it (rep matches of the lazy parser)
  U32 lc, lp, pb;
  U32 pbMask, lpMask;
  U32 dictSize;
  U64 total;              // bytes encoded
  LZMA_STREAM* out;       // byte writer: the caller's stream during a call
  U32 rcRange;            // range encoder
  U64 rcLow;
  U8 rcCache;
  U64 rcCacheSize;        // pending bytes: the cache and the 0xFF bytes behind it
  int ended;              // the end symbol has been coded
  LZMA_SYMBOL symbol;     // current symbol
  LZMA_OVERFLOW overflow;
  LZMA_MODEL model;
  LZMA_MATCHFINDER mf;
  LZMA_OPTIMUM opt;
  LZMA_PROB* literal;     // 0x300 << (lc + lp) literal probabilities, in the store
  // The literal table and the match finder's tables, sized by the parameters
  // and laid end to end from the start, so that what an encoder touches is
  // one stretch that follows its dictionary (on huge pages, as the streams
  // allocate, tables spread over a fixed layout would each touch a page).
  alignas(64) U8 store[LZMA_LIT_PROBS * sizeof(LZMA_PROB) + (LZMA_HASH_SIZE + (1 << 16)) * sizeof(U32) +
                       2 * LZMA_RING_MAX * sizeof(U32) + LZMA_RING_MAX + LZMA_LOOKAHEAD_MAX + 8 + 5 * 64];
};

int LZMA_EncoderInit(LZMA_ENCODER* enc, const LZMA_ENC_PARAMS* params);
// Bytes from the start of an encoder record that an encoder with these
// parameters touches, 0 when they are out of range: what a caller weighs
// when it chooses the pages of a record.
size_t LZMA_EncoderSpan(const LZMA_ENC_PARAMS* params);
// Returns 1 once finish was set and everything is out, 0 to be called again
// with fresh output space, LZMA_ERR_USAGE without output or without input
// while not finishing.
int LZMA_Encode(LZMA_ENCODER* enc, LZMA_STREAM* strm, int finish);

void LZMA_DecoderInit(LZMA_DECODER* dec);
// One step: the header, or symbols and match copies until the output is full,
// the stream ends or fails, or the ring holds less than the longest symbol
// may need (while more input is to come). Call only while state < 3, with a
// full input ring or input_finished, and output space. A symbol that fails
// puts out nothing; the bytes before it are out.
void LZMA_DecoderStep(LZMA_DECODER* dec, LZMA_STREAM* strm, int input_finished);
