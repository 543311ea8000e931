/* instwalk.h - instruction walks: disassembling code item by item from a
 * known boundary, with a cache of the texts of walked addresses and a cache
 * of instruction counts per address range and per list of ranges.
 *
 * Thread rule: GUI thread only.
 */
#ifndef CORE_INSTWALK_H
#define CORE_INSTWALK_H

#include <QString>
#include <cstddef>

#include "foundation/records.h"
#include "foundation/types.h"

I32 INSTWALK_DisassembleInst(U64 addr);
I32 INSTWALK_GetInstAddrs(U64 start, U64 end, U32 count, U64* addrs);
I32 INSTWALK_DisassembleFunction(U64 addr);
U64 INSTWALK_CountInstructions(U64 start, U64 end);
U64 INSTWALK_CountInstructionsInRanges(const QAddrRanges& ranges);
U64 INSTWALK_GetDecodeStart(U64 addr);
bool INSTWALK_IsTextCached(U64 addr);
QString INSTWALK_GetCachedText(U64 addr);
/* The cached text as its UTF-8 bytes, without a copy: valid until the next
   text is cached or the caches are cleared. False (null, 0) when none. */
bool INSTWALK_GetCachedTextBytes(U64 addr, const char** text, size_t* size);
void INSTWALK_ClearCaches();
QString INSTWALK_ExpandTabs(const QString& text);

#endif
