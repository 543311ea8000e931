// ansi.h: the ANSI escape parser of the terminal: removes every complete
// ESC "[" ... sequence from a line and turns the colour ones (final "m")
// into format runs. Any thread; the palette tables are constant.
#pragma once

#include <QColor>
#include <QString>

#include "foundation/types.h"
#include "ui/widgets/formattedtext.h"

// The colour state of one terminal, carried from line to line.
struct ANSI_STATE {
  QColor foreground;          // invalid: the viewer's text colour
  QColor background;          // invalid: the viewer's background
  U8 brightBackground = 0;    // set by 4, cleared by 0, 24 and 100 to 107
  I32 foregroundKind = 0;     // 0 never set, 1 by 30-37, 2 by 90-97, 4 by 38
  I32 backgroundKind = 0;     // 0 never set, 1 by 40-47, 2 by 100-107, 4 by 48
};

// The 16 standard colours (8 to 15 the bright forms of 0 to 7) and the 24
// greys of the 256-colour indices 232 to 255.
extern const QColor ANSI_Palette16[16];
extern const QColor ANSI_GreyRamp[24];

// Removes the sequences of text in place and appends its runs (one more
// run than sequences; runs of length 0 stay).
void ANSI_ParseLine(ANSI_STATE* state, QString* text, FORMAT_RANGES* runs);
// The first complete sequence at or after from: true with its start and
// length; false (length -1) when there is none.
bool ANSI_FindSequence(const QString& text, I32 from, I32* start, I32* length);
// Applies one sequence to the line's colours and the state.
void ANSI_ApplySgr(ANSI_STATE* state, const QString& sequence, QColor* foreground, QColor* background);
// The colour of a 256-colour index; invalid outside 0 to 255.
QColor ANSI_ColorFromIndex(I32 index);
