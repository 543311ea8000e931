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

// The LZMA state after a symbol of a kind.
enum { LZMA_AFTER_LITERAL = 0, LZMA_AFTER_MATCH = 1, LZMA_AFTER_REP = 2, LZMA_AFTER_SHORT_REP = 3 };
inline U32 LZMA_NextState(U32 st, U32 kind) {
  switch (kind) {
    case LZMA_AFTER_LITERAL: return st < 4 ? 0 : st < 10 ? st - 3 : st - 6;
    case LZMA_AFTER_MATCH: return st < 7 ? 7 : 10;
    case LZMA_AFTER_REP: return st < 7 ? 8 : 11;
    default: return st < 7 ? 9 : 11;
  }
}
