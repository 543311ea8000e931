// lzma_rcenc.h: the LZMA encoder's range coder and symbol coder, which turn
// the parsers' symbols into bytes. Any thread; one encoder per thread at a time.
#pragma once

#include "foundation/compress/lzma.h"

// Moves overflow runs to the caller's output while it has room.
void LZMARC_Drain(LZMA_OVERFLOW* ov, LZMA_STREAM* s);
// The distance slot of a distance - 1.
U32 LZMARC_DistSlot(U32 dist);
// Each codes one symbol and moves the LZMA state, the recent distances and
// the byte count on.
void LZMARC_EncodeLiteral(LZMA_ENCODER* enc, const LZMA_SYMBOL* sym);
void LZMARC_EncodeMatch(LZMA_ENCODER* enc, U32 distance, U32 len);   // distance 1-based
void LZMARC_EncodeRep(LZMA_ENCODER* enc, U32 index, U32 len);        // index 0..3; len 1 at 0: short rep
// The end marker and the range coder's last bytes.
void LZMARC_EncodeEnd(LZMA_ENCODER* enc);
