// itview.h: the trace view layout: the instruction-trace store grouped into
// view blocks (one per stretch of execution between two halts, split at
// 10,000 sections) and, inside them, function sections that are expanded or
// collapsed, with the pixel heights and running totals that map layout
// indexes, content distances and rows onto each other by binary search.
// Layout index 0 is the halt row (the current PC), index i >= 1 is store
// instruction i - 1. One program-wide layout. GUI thread only.
#pragma once

#include <QMetaType>
#include <QString>
#include <vector>

#include "foundation/types.h"

typedef U64 ITVIEW_FUNC;  // a function's symbol handle, 0 for none

// A position in the trace window: global section, row (-1 the header),
// character column; all -1 is no position.
struct TRIPLE {
  I32 section = -1;
  I32 row = -1;
  I32 column = -1;
  bool operator==(const TRIPLE& o) const { return section == o.section && row == o.row && column == o.column; }
  bool operator!=(const TRIPLE& o) const { return !(*this == o); }
  bool IsNone() const { return section == -1 && row == -1 && column == -1; }
};
Q_DECLARE_METATYPE(TRIPLE)

struct ITVIEW_SECTION {
  U8 expanded;        // 1: the rows show, 0: only the header
  I32 firstInst;      // offset of the newest row from the block's first row
  I32 yOffset;        // pixels from the bottom of the block's sections
  ITVIEW_FUNC func;   // the function of the section's addresses, 0 none
};

enum { ITVIEW_KIND_CONTINUATION = 11, ITVIEW_MAX_BLOCK_SECTIONS = 10000 };

struct ITVIEW_BLOCK {
  I32 kind;            // halt reason of the read that opened it, or 11
  I32 firstInst;       // layout index of the newest row
  I32 firstSection;    // global index of the first section
  I32 yOffset;         // pixels from the bottom of the content
  I32 height;          // sections plus the header unless kind 11
  I32 instCount;       // rows of the block
  std::vector<ITVIEW_SECTION> sections;  // newest first
};

// What the layout asks of the program and the target; tests put fakes in.
struct ITVIEW_PROGRAM {
  ITVIEW_FUNC (*funcAt)(U64 addr);           // the function holding an address, 0 none
  void (*funcRange)(ITVIEW_FUNC f, U64* start, U64* size);  // its address range
  QString (*funcName)(ITVIEW_FUNC f);        // display name
  U64 (*currentPC)();                        // the halt row's address, ~0 when none
};
// Null restores the program's own (symbols and the device).
void ITVIEW_SetProgram(const ITVIEW_PROGRAM* program);
const ITVIEW_PROGRAM& ITVIEW_GetProgram();

// The state of building that the window keeps.
struct ITVIEW_BUILDER {
  I32 currentBlock = 0;        // the block further parts of a read go to
  bool newCollapsed = false;   // new sections start collapsed (Collapse All)
  bool mergedTail = false;     // the current block took the older block's first rows
};

// Heights follow the fonts: H the header font height, L the row height.
void ITVIEW_SetMetrics(I32 headerHeight, I32 rowHeight);
I32 ITVIEW_HeaderRowHeight();     // H + 3
I32 ITVIEW_BlockHeaderHeight();   // trunc(1.1 * (H + 3))
I32 ITVIEW_RowHeight();

// Adds n addresses (newest first) to the layout; -1 when the layout could
// not grow (it is then cleared and the fault logged once); 1 when the rows
// belong behind rows that a continuation block took over from the block
// above it, which only a rebuild from the store places right (nothing is
// added then).
int ITVIEW_AppendInsts(ITVIEW_BUILDER* b, I32 n, const U64* addresses, bool fresh, bool continuation, I32 kind,
                       bool dropHaltRow);

ITVIEW_BLOCK* ITVIEW_InsertBlock(I32 index, I32 kind);
void ITVIEW_RemoveBlock(I32 block);
void ITVIEW_Clear();
I32 ITVIEW_GetBlockCount();
ITVIEW_BLOCK* ITVIEW_GetBlock(I32 block);
ITVIEW_SECTION* ITVIEW_GetBlockSection(I32 block, I32 section);
ITVIEW_SECTION* ITVIEW_GetBlockLastSection(I32 block);
I32 ITVIEW_GetBlockSectionInstCount(I32 block, I32 section);
ITVIEW_SECTION* ITVIEW_GetSection(I32 section);
I32 ITVIEW_GetSectionBlock(I32 section);
I32 ITVIEW_GetSectionCount();
I32 ITVIEW_GetInstCount();
I32 ITVIEW_GetSectionFirstInst(I32 section);
I32 ITVIEW_GetSectionInstCount(I32 section);
I32 ITVIEW_GetSectionY(I32 section);
I32 ITVIEW_GetSectionHeight(I32 section);
I32 ITVIEW_GetContentHeight();   // sum of the block heights
// The block holding a layout index (clamped), -1 on an empty layout.
I32 ITVIEW_FindBlockByInst(I64 index);
I32 ITVIEW_FindSection(I64 value, bool byInst);
U64 ITVIEW_GetInstAddr(I64 index);
I64 ITVIEW_GetPosInstIndex(const TRIPLE& p);
int ITVIEW_GetPosKind(const TRIPLE& p);
void ITVIEW_UpdateBlockHeights(I32 block);
void ITVIEW_UpdateAllHeights();
void ITVIEW_UpdateOffsets();
void ITVIEW_RemoveFirstSection(I32 block);
void ITVIEW_DropOldest(I64 n);
// Sets every section's expanded flag.
void ITVIEW_SetAllExpanded(bool expanded);

// Rows and pixels above which the oldest rows leave the layout (the store
// keeps them); 2^31 - 1 unless a test lowers it.
void ITVIEW_SetCapacity(I64 limit);

QString ITVIEW_GetBlockHeaderText(I32 block);
QString ITVIEW_GetSectionName(I32 section);
QString ITVIEW_GetSectionRightText(I32 section);
QString ITVIEW_GetSectionHeaderText(I32 section);
QString ITVIEW_GetTimestampText(I64 storeIndex, bool grouping, bool* estimated);
I64 ITVIEW_GetTimeValue(I64 storeIndex, bool relative, bool* estimated);
QString ITVIEW_FormatTimeValue(I64 value, bool grouping);
I32 ITVIEW_GetTimeColumnWidth(I32 first, I32 last);

// Store messages, as the store's report callback: level 0 error, 1 warning,
// 2 information.
void ITVIEW_ReportStoreMessage(const char* text, int level);
