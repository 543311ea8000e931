// numformat.h: the number texts every window shows: hexadecimal (plain,
// grouped, masked), binary, grouped decimal, character literals, percentages.
#pragma once

#include <QChar>
#include <QDate>
#include <QString>
#include "foundation/types.h"

// "0x" when asked, then `digits` upper-case hex digits (0: the value's own
// count, at most 20). Returned in a per-thread buffer valid until the next
// call on the same thread.
const char* STR_HexDigitsC(U64 value, int digits, bool prefix);
QString STR_FormatHexGrouped(U64 value, int digits, bool prefix, bool grouped,
                             bool halfSpaceAllowed);
// mask: the inverted don't-care mask (nibble F shows the digit, 0 an 'X').
QString STR_FormatMaskedHex(U64 value, U64 mask, bool prefix, bool grouped);
QString STR_FormatBinary(U64 value, int digits, bool prefix, int groupSize);
// A separator of 0 means the decimal block separator.
QString STR_FormatInt32(I32 value, bool grouped, bool halfSpaceAllowed, QChar separator = QChar(0));
QString STR_FormatUInt32(U32 value, bool grouped, QChar separator = QChar(0));
QString STR_FormatInt64(I64 value, bool grouped, QChar separator = QChar(0));
QString STR_FormatUInt64(U64 value, bool grouped, QChar separator = QChar(0));
QString STR_FormatDouble(QChar separator, double value);
// A byte as a C character literal: '\n', '\r', '\0', the character itself
// when printable, else a backslash and three octal digits ('\010' for 8,
// '\200' for 128), as C reads them back.
QString STR_FormatCharLiteral(U8 byte);
QString STR_FormatPercent(int decimals, float value);
QString STR_FormatDateYYMMDD(const QDate& date);
