// numformat.cpp: hexadecimal, binary, decimal, character and percentage
// texts, split into blocks by the user's separators.
#include "foundation/text/numformat.h"

#include <cmath>
#include "foundation/text/cutil.h"
#include "foundation/text/units.h"

// Turns integers, floating-point values, bytes and dates into display text. For numbers the digits
// are produced first and split into blocks, and any prefix stays outside the blocks. Grouped
// decimals are built with commas, which are then swapped for the wanted separator or removed;
// hexadecimal and binary texts insert theirs directly. The block separators are shared settings
// read on each call, so a changed setting shows in the next text made. A null separator leaves the
// digits in one run.
static const char _HexUpper[] = "0123456789ABCDEF";
static const QChar _HalfSpace(0x2008);

// The index check keeps the shift below 64 bits, since a wider shift is undefined; digits 17 to 20
// therefore read as leading zeros.
static inline unsigned _Nibble(U64 value, int index) {
  return index >= 16 ? 0u : (unsigned)((value >> (4 * index)) & 0xF);
}

const char* STR_HexDigitsC(U64 value, int digits, bool prefix) {
  // One buffer per thread: texts are made on the GUI thread and the device
  // thread at the same time.
  thread_local char buffer[24];
  if (digits <= 0) digits = CUTIL_CountHexDigits(value);
  // Twenty digits, "0x" and the terminator take 23 characters, which fits the 24 of the buffer.
  if (digits > 20) digits = 20;
  char* p = buffer;
  if (prefix) {
    *p++ = '0';
    *p++ = 'x';
  }
  for (int i = digits - 1; i >= 0; i--) *p++ = _HexUpper[_Nibble(value, i)];
  *p = 0;
  return buffer;
}

static void _AppendHexGroup(QString& out, U64 value, int firstNibble, int count) {
  for (int i = firstNibble + count - 1; i >= firstNibble; i--) out += QLatin1Char(_HexUpper[_Nibble(value, i)]);
}

QString STR_FormatHexGrouped(U64 value, int digits, bool prefix, bool grouped, bool halfSpaceAllowed) {
  if (!grouped) return QString::fromLatin1(STR_HexDigitsC(value, digits, prefix));
  QChar sep = STR_HexBlockSeparator;
  if (sep == _HalfSpace && !halfSpaceAllowed) sep = QLatin1Char(' ');
  if (digits <= 0) digits = CUTIL_CountHexDigits(value);
  if (digits > 20) digits = 20;
  // Blocks count from the right, so the short group comes first: 10 digits give q = 2 and r = 2,
  // and nibbles 9-8 are written, then 7-4, then 3-0.
  int q = digits / 4, r = digits % 4;
  QString out;
  out.reserve(digits + q + 3);
  if (prefix) out += QLatin1String("0x");
  bool first = true;
  if (r > 0) {
    _AppendHexGroup(out, value, 4 * q, r);
    first = false;
  }
  for (int g = q - 1; g >= 0; g--) {
    if (!first && !sep.isNull()) out += sep;
    _AppendHexGroup(out, value, 4 * g, 4);
    first = false;
  }
  return out;
}

QString STR_FormatMaskedHex(U64 value, U64 mask, bool prefix, bool grouped) {
  if (mask == ~0ULL) {
    return STR_FormatHexGrouped(value, 0, prefix, grouped && STR_HexBlockSeparatorPref != 0, true);
  }
  if (mask == 0) return QString();
  // Counted exactly: a logarithm miscounts near powers of two above 2^53.
  int n = CUTIL_CountHexDigits(value);
  QString digits(n, QLatin1Char('0'));
  // Only as many nibbles as the value has digits are looked at: value 0x12F4 with mask 0xFF0F
  // gives "12X4". A partly masked nibble has no single character to show, so the whole text is
  // given up and a null string returned.
  for (int i = 0; i < n; i++) {
    unsigned m = _Nibble(mask, i);
    QChar c;
    if (m == 0) c = QLatin1Char('X');
    else if (m == 0xF) c = QLatin1Char(_HexUpper[_Nibble(value, i)]);
    else return QString();
    digits[n - 1 - i] = c;
  }
  if (grouped && digits.size() > 7 && !STR_HexBlockSeparator.isNull()) {
    digits.insert(digits.size() - 4, STR_HexBlockSeparator);
  }
  if (prefix) digits.prepend(QLatin1String("0x"));
  return digits;
}

QString STR_FormatBinary(U64 value, int digits, bool prefix, int groupSize) {
  QString bits = QString::number(value, 2);
  bool withPrefix;
  if (digits <= 0) {
    // Without a fixed width, 0 and 1 get no prefix, as they read the same in every base.
    withPrefix = prefix && value > 1;
  } else if (digits == 1) {
    withPrefix = false;
  } else {
    // Padding only lengthens: a value wider than `digits` keeps all its bits.
    if (bits.size() < digits) bits = QString(digits - bits.size(), QLatin1Char('0')) + bits;
    withPrefix = prefix;
  }
  if (groupSize > 0 && !STR_BinBlockSeparator.isNull()) {
    // Working from the right leaves the positions still to come unchanged, and pos > 0 keeps a
    // separator off the front: 8 bits in groups of 4 are split once, at 4.
    for (int pos = bits.size() - groupSize; pos > 0; pos -= groupSize) bits.insert(pos, STR_BinBlockSeparator);
  }
  if (withPrefix) bits.prepend(QLatin1String("b'"));
  return bits;
}

// Decimal digits of the magnitude with ',' every three digits.
static QString _GroupedDecimal(bool negative, U64 magnitude) {
  // Filled from the end backwards. The longest case is 20 digits, 6 commas and a sign, 27
  // characters.
  char buf[40];
  char* p = buf + sizeof(buf);
  int n = 0;
  do {
    if (n && n % 3 == 0) *--p = ',';
    *--p = (char)('0' + magnitude % 10);
    magnitude /= 10;
    n++;
  } while (magnitude);
  if (negative) *--p = '-';
  return QString::fromLatin1(p, (int)(buf + sizeof(buf) - p));
}

static QString _ApplySeparator(QString text, QChar sep) {
  if (sep == QLatin1Char(',')) return text;
  if (sep.isNull()) return text.remove(QLatin1Char(','));
  return text.replace(QLatin1Char(','), sep);
}

static QString _FormatDecimal(bool negative, U64 magnitude, bool grouped, QChar sep) {
  if (!grouped || magnitude < 1000) {
    return negative ? QLatin1Char('-') + QString::number(magnitude) : QString::number(magnitude);
  }
  return _ApplySeparator(_GroupedDecimal(negative, magnitude), sep);
}

QString STR_FormatInt32(I32 value, bool grouped, bool halfSpaceAllowed, QChar separator) {
  QChar sep = separator.isNull() ? STR_DecBlockSeparator : separator;
  if (sep == _HalfSpace && !halfSpaceAllowed) sep = QLatin1Char(' ');
  // Negating as unsigned also works for the smallest value, whose magnitude 2147483648 does not
  // fit an I32.
  U64 mag = value < 0 ? (U64)0 - (U64)(I64)value : (U64)value;
  return _FormatDecimal(value < 0, mag, grouped, sep);
}

QString STR_FormatUInt32(U32 value, bool grouped, QChar separator) {
  QChar sep = separator.isNull() ? STR_DecBlockSeparator : separator;
  return _FormatDecimal(false, value, grouped, sep);
}

QString STR_FormatInt64(I64 value, bool grouped, QChar separator) {
  QChar sep = separator.isNull() ? STR_DecBlockSeparator : separator;
  U64 mag = value < 0 ? (U64)0 - (U64)value : (U64)value;
  return _FormatDecimal(value < 0, mag, grouped, sep);
}

QString STR_FormatUInt64(U64 value, bool grouped, QChar separator) {
  QChar sep = separator.isNull() ? STR_DecBlockSeparator : separator;
  return _FormatDecimal(false, value, grouped, sep);
}

QString STR_FormatDouble(QChar separator, double value) {
  QString text = QString::number(value, 'g', 6);
  // The English grouping of the integer digits; an exponent form is not
  // grouped.
  if (std::fabs(std::trunc(value)) >= 1000.0 && !text.contains(QLatin1Char('e'))) {
    int end = text.indexOf(QLatin1Char('.'));
    if (end < 0) end = text.size();
    int first = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // The sign is not a digit and must not be cut off by a comma: "-123456" gets one at 4, giving
    // "-123,456", and the loop stops at 1.
    for (int pos = end - 3; pos > first; pos -= 3) text.insert(pos, QLatin1Char(','));
  }
  QChar sep = separator.isNull() ? STR_DecBlockSeparator : separator;
  return _ApplySeparator(text, sep);
}

QString STR_FormatCharLiteral(U8 byte) {
  if (byte == 10) return QStringLiteral("'\\n'");
  if (byte == 13) return QStringLiteral("'\\r'");
  if (byte == 0) return QStringLiteral("'\\0'");
  QChar c = QChar::fromLatin1((char)byte);
  if (c.isPrint()) return QLatin1Char('\'') + QString(c) + QLatin1Char('\'');
  char buf[8];
  buf[0] = '\'';
  buf[1] = '\\';
  // Two bits, then three, then three, from the top: 27 gives the digits 0, 3, 3. No terminator is
  // written, so the length 6 is passed on.
  buf[2] = (char)('0' + (byte >> 6));
  buf[3] = (char)('0' + ((byte >> 3) & 7));
  buf[4] = (char)('0' + (byte & 7));
  buf[5] = '\'';
  return QString::fromLatin1(buf, 6);
}

QString STR_FormatPercent(int decimals, float value) {
  QString text = QString::number(value, 'f', decimals) + QLatin1Char('%');
  // Blanks stand in for missing integer digits so that values from 0 to 100 line up: with one
  // decimal "  5.0%", " 50.0%" and "100.0%" are equally long.
  if (value < 10.0f) return QLatin1String("  ") + text;
  if (value < 100.0f) return QLatin1Char(' ') + text;
  return text;
}

QString STR_FormatDateYYMMDD(const QDate& date) {
  return QString::asprintf("%02d%02d%02d", date.year() % 100, date.month(), date.day());
}
