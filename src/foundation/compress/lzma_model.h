// lzma_model.h: what both directions of the LZMA codec share inside it: the
// range coder's constants, the model reset and the state machine. Any thread.
#pragma once

#include <cstddef>

#include "foundation/compress/lzma.h"

enum {
  kTopValue = 1u << 24,   // range coder renormalises below this
  kProbBits = 11,
  kProbInit = 1 << (kProbBits - 1),
  kMoveBits = 5,
  kNone = 0xFFFFFFFFu     // empty hash head / end of chain
};

inline void LZMA_ResetModel(LZMA_MODEL* m, LZMA_PROB* literal, U32 literalCount) {
  LZMA_PROB* p = reinterpret_cast<LZMA_PROB*>(m);
  for (size_t i = 0; i < sizeof(LZMA_MODEL) / sizeof(LZMA_PROB); i++) p[i] = kProbInit;
  for (U32 i = 0; i < literalCount; i++) literal[i] = kProbInit;
}

// The LZMA state after a symbol of a kind: 0 literal, 1 match, 2 rep match,
// 3 short rep.
inline U32 LZMA_NextState(U32 st, U32 kind) {
  switch (kind) {
    case 0: return st < 4 ? 0 : st < 10 ? st - 3 : st - 6;  // literal
    case 1: return st < 7 ? 7 : 10;                          // match
    case 2: return st < 7 ? 8 : 11;                          // rep match
    default: return st < 7 ? 9 : 11;                         // short rep
  }
}
