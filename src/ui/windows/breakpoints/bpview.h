// bpview.h: how the breakpoint window presents a code-breakpoint record:
// its one-line description of conditions, actions and type with the
// coloured stretches of the labels and values.
// Thread rule: GUI thread only.
#pragma once

#include <QList>
#include <QString>

#include "foundation/types.h"
#include "state/bprecord.h"

// One coloured stretch of a description text.
struct TEXT_COLOR_RANGE {
  I32 Start;   // character index
  I32 Length;  // characters
  U32 Color;   // RGB
};
typedef QList<TEXT_COLOR_RANGE> TEXT_COLOR_RANGES;

// The record's description; the stretches in other colours than the plain
// text go to *ranges when it is given.
QString BPVIEW_Description(const CBreakpoint& bp, TEXT_COLOR_RANGES* ranges);
