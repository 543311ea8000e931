// numparse.h: forgiving parsers for numbers typed by the user (separators,
// decimal comma, unit suffixes, C suffixes, "b'" binary prefix, booleans).
#pragma once

#include <QString>
#include "foundation/types.h"

void STR_NormalizeNumberText(QString& text, int kind, bool decimalComma);
bool STR_IsInteger(const QString& text, bool allowSuffixes);
bool STR_IsNumber(const QString& text, bool allowSuffixes);
bool STR_IsDouble(const QString& text);
// Whether no text STR_IsNumber accepts holds c (a source line's brackets,
// operators, quotes; the block separators in force excepted): a text that
// holds one is no number whatever it starts with. With `blank`, a blank
// between words counts too.
bool STR_IsNeverInNumbers(char16_t c, bool blank = false);
// base 2 or 16 read that base; any other base reads C prefixes.
// An out-of-range value is reported as not ok.
I64 STR_ParseInteger(QString text, int base, bool* ok = nullptr);
double STR_ParseDouble(QString text, int kind, bool* ok = nullptr);
I64 STR_ParseTimeNs(const QString& text);
bool STR_ParseBool(const QString& text, bool* recognised = nullptr);
// "start,size" (end = start + size) or "start-end", hexadecimal.
bool STR_ParseAddressRange(const QString& text, U64* start, U64* end);
// A character literal: 'c', '\n', '\r', '\\' or a backslash with octal
// digits (the form STR_FormatCharLiteral writes); -1 for no literal, 0 with
// ok cleared for an escape that is neither.
I64 STR_ParseCharLiteral(QString text, bool* ok = nullptr);
