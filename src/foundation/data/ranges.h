// ranges.h: merging and subtracting address ranges, merging memory blocks,
// round chart steps and the program's 32-bit text hash.
#pragma once

#include <QString>
#include "foundation/types.h"
#include "foundation/records.h"

void UTIL_MergeAddressRanges(QAddrRanges& ranges, U64 gap);
void UTIL_MergeMemBlocks(QMemBlocks& blocks);
// result: the parts of ranges not covered by removed, ascending, none empty.
void UTIL_SubtractAddressRanges(QAddrRanges& result, const QAddrRanges& ranges,
                                const QAddrRanges& removed);
double UTIL_RoundToNiceStep(bool up, double x);
int UTIL_DecimalExponent(U64 value);
// djb2 of the UTF-8 bytes (as signed chars); 5381 for an empty text.
U32 UTIL_HashString(const QString& text);
// The same hash over NUL-terminated bytes (0 for null).
U32 UTIL_HashBytes(const char* text);
