// tfind.h: the matching behind find in trace: which columns of a trace row
// the look-in choices search, matching an expression inside them forward or
// backward (overlapping matches included), and stepping from row to row in
// the order the trace window shows them. Two caches keep each address's
// item text and source column for one search. GUI thread only.
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include "foundation/types.h"
#include "ui/windows/trace/itview.h"

// Look-in bits.
enum TFIND_LOOK_IN {
  TFIND_LOOK_ADDR = 0x1,
  TFIND_LOOK_ENCODING = 0x2,
  TFIND_LOOK_ASM = 0x4,
  TFIND_LOOK_SOURCE = 0x8,
  TFIND_LOOK_HEADER = 0x10,
};

struct TFIND_RANGE {
  I64 start;
  I64 length;
  bool operator==(const TFIND_RANGE& o) const { return start == o.start && length == o.length; }
};

// The search expression: the text as it stands (regular expression), as a
// Unix wildcard pattern (unanchored), or escaped (whole word: between word
// boundaries); case-sensitive only when asked.
QRegularExpression TFIND_BuildExpression(const QString& text, bool wildcards, bool regexp, bool wholeWord,
                                         bool matchCase);

void TFIND_ClearCaches();
QString TFIND_GetItemText(U64 addr);
I32 TFIND_GetSrcColumn(U64 addr);
QList<TFIND_RANGE> TFIND_GetLineRanges(U64 addr, const QString& text, int mask);
void TFIND_FindInRange(const TRIPLE& p, const QString& text, const QRegularExpression& re, I64 start, I64 length,
                       I64 column, bool backwards, bool firstOnly, QList<TRIPLE>* positions, QList<int>* lengths);
// Header rows (row -1) are searched whole when the header bit is set.
void TFIND_FindInLine(const TRIPLE& p, U64 addr, const QString& text, const QRegularExpression& re, I64 column,
                      bool backwards, bool firstOnly, int mask, QList<TRIPLE>* positions, QList<int>* lengths);
// The next shown row downwards (towards the newest) or upwards; none at the
// end. The column becomes 0 downwards and the largest int upwards.
void TFIND_StepRow(TRIPLE* p, bool upwards);
