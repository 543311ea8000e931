// units.h: unit suffix tables (decimal, time, frequency, size) and the three
// user-chosen digit-block separators shared by all number texts.
#pragma once

#include <QChar>
#include <QString>
#include "foundation/types.h"

enum STR_UNIT_KINDS {
  STR_UNIT_DECIMAL = 1,    // k, M, G, T, P
  STR_UNIT_TIME = 2,       // factors in nanoseconds
  STR_UNIT_FREQUENCY = 3,  // factors in Hz
  STR_UNIT_SIZE = 4,       // factors in bytes (powers of 1000)
};

struct STR_UNIT {
  const char* suffix;  // unit text
  U64 factor;          // value of one unit
};

// Table of a unit kind and its entry count; null and 0 outside 1 to 4.
const STR_UNIT* STR_GetUnitTable(int kind, int* count);

// Separators between hex groups of four, decimal groups of three and binary
// groups. Character code 0 means none. All start as U+2008.
extern QChar STR_HexBlockSeparator;
extern QChar STR_DecBlockSeparator;
extern QChar STR_BinBlockSeparator;
// Current value (0 to 6) of the hexadecimal separator preference; also the
// on/off switch of hexadecimal grouping of value texts. Starts at 1.
extern int STR_HexBlockSeparatorPref;

// Preference value (None=0 .. Tick=6) to its separator character.
QChar STR_SeparatorForPreference(int value);
// Called by the preference handler when a separator preference changes.
void STR_SetBlockSeparators(int hexPref, int decPref, int binPref);

// Factor of the unit suffix at the end of text, 0 when there is none.
U64 STR_GetUnitFactor(const QString& text, int kind);
// The value in the largest fitting unit; decimals -1 means up to nine
// significant digits.
QString STR_FormatWithUnit(U64 value, int decimals, bool isSigned,
                           bool blankBeforeUnit, int kind);
