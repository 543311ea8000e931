// displaycmds.h: the Edit commands that change how things are shown:
// display formats of items and windows, application colours and fonts,
// memory zones and refresh rates of items, and copying to the clipboard.
// They reach the windows through the table of windowcmds.h.
// GUI thread only.
#pragma once

#include <QList>
#include <QString>

#include "foundation/types.h"
#include "state/windowcmds.h"

void STATE_EditDisplayFormat();
void STATE_EditColor();
void STATE_EditFont();
void STATE_EditMemZone();
void STATE_EditRefreshRate();
void STATE_EditCopy();

// A colour or font slot by number (base from its prefix) below the count,
// else by its identifier or label, without regard to case; -1 when none.
int STATE_FindNamedSlot(const QString& text, const QList<WINCMD_NAMED_SLOT>& named);
// A colour text: what the window system names (a colour name, #-notation),
// else a number up to 0xFFFFFFFF as ARGB; false when it is neither.
bool STATE_ColorValue(const QString& text, U32* argb);
// A refresh rate text: "off" is 0, else a frequency ("10Hz", "2 kHz") in
// hertz; negative when it is none.
I32 STATE_RefreshRateOf(const QString& text);
