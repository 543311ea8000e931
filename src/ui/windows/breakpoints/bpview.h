// bpview.h: how the windows present the session's breakpoints: a code
// breakpoint's one-line description of conditions, actions and type with
// the coloured stretches of the labels and values, and the breakpoint icon
// of a source line or code address that the code, symbol, call-stack and
// profile windows show, read from the store whether or not the breakpoint
// window exists.
// Thread rule: GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "foundation/types.h"
#include "proginfo/srcloc.h"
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

// The pixmap of the line's own breakpoint, else of an address breakpoint
// in the line (small); an invalid value when there is none.
QVariant BPVIEW_IconAtSrcLoc(const CSrcLoc& loc);
// The icon of the address (through its source line when asked and there is
// one); derived address records show small.
QVariant BPVIEW_IconAtAddr(U64 address, bool viaSrcLine);
