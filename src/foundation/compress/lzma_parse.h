// lzma_parse.h: the LZMA encoder's parsers, which choose the symbols the
// range coder codes. Any thread; one encoder per thread at a time, except
// LZMAPARSE_InitPrices, which the first encoder of the process calls.
#pragma once

#include "foundation/compress/lzma.h"

// Level 0: feeds one byte (or 256 at the end of input) through the match
// finder and codes the symbol it yields, if any.
void LZMAPARSE_Greedy(LZMA_ENCODER* enc, U32 value);
// Levels 1..9: codes symbols from the input until the output is full, the
// end is coded, or (not finishing) the lookahead waits for more input.
void LZMAPARSE_Lazy(LZMA_ENCODER* enc, LZMA_STREAM* strm, int finish);
// Fills the bit price table the lazy and optimal parsers weigh with.
void LZMAPARSE_InitPrices();
