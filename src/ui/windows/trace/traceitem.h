// traceitem.h: the plain texts of the instruction trace: one traced
// instruction's line (address, encoding, disassembly and the source line
// that begins there) and the column where its source text starts. The
// trace window copies and exports with them and find in trace searches
// them. GUI thread only.
#pragma once

#include <QString>
#include "foundation/types.h"
#include "proginfo/srcloc.h"

// Addresses at or above this one are trace markers, not code.
constexpr U64 TRACEITEM_FIRST_MARKER = 0xFFFFFFF0ull;

// "????????", with the hex block separator after the fourth "?" when one is
// configured.
QString TRACEITEM_GetUnknownAddrText();
QString TRACEITEM_GetItemText(U64 addr);
// The trimmed text of a source line, from the source window's documents or
// the document loaded for it.
QString TRACEITEM_GetLineText(const CSrcLoc& loc);
QString TRACEITEM_GetSrcText(U64 addr);
I32 TRACEITEM_GetSrcColumn(U64 addr);
// Whether instruction encodings show in the trace.
bool TRACEITEM_ShowEncodings();
// Address width and maximum instruction length of the core, in bytes.
I32 TRACEITEM_AddrBytes();
I32 TRACEITEM_MaxInstLen();
// The column where the instruction text starts.
I32 TRACEITEM_InstColumn();
// Brings an address's disassembly into the text cache (its whole function
// when it can).
void TRACEITEM_EnsureCached(U64 addr);
