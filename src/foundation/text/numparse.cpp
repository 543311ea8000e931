// numparse.cpp: number texts typed by the user turned into values. Qt's
// C-locale conversions do the work; this layer strips what users add.
#include "foundation/text/numparse.h"

#include <QStringList>
#include <cmath>
#include "foundation/text/units.h"

// Turns typed text into numbers, booleans, address ranges and character codes. Most number parsers
// first test the opening character, then let this function strip separators, the binary marker,
// unit suffixes and trailing C suffixes in place before Qt converts the rest. Any unit factor has
// to be read before that step, because the suffix is gone afterwards. Commas become points before
// separators are removed, or a comma used as separator would take the decimal comma with it. The
// unit loop goes on after a hit, so the table's order matters.
void STR_NormalizeNumberText(QString& text, int kind, bool decimalComma) {
  if (text.isEmpty()) return;
  if (decimalComma) text.replace(QLatin1Char(','), QLatin1Char('.'));
  text.remove(STR_HexBlockSeparator);
  if (STR_DecBlockSeparator != STR_HexBlockSeparator) text.remove(STR_DecBlockSeparator);
  if (STR_BinBlockSeparator != STR_DecBlockSeparator) text.remove(STR_BinBlockSeparator);
  if (text.startsWith(QLatin1String("b'"))) text.remove(QLatin1String("b'"));
  if (!text.isEmpty() && text.at(text.size() - 1).isLetter()) {
    int n = 0;
    const STR_UNIT* t = STR_GetUnitTable(kind, &n);
    for (int i = 0; i < n; i++) {
      QLatin1String suffix(t[i].suffix);
      if (text.endsWith(suffix, Qt::CaseInsensitive)) text.chop(suffix.size());
    }
  }
  for (int i = 0; i < 3 && !text.isEmpty(); i++) {
    QChar c = text.at(text.size() - 1).toLower();
    if (c != QLatin1Char('u') && c != QLatin1Char('l')) break;
    text.chop(1);
  }
}

// First characters a number may start with.
static bool _PassesPreFilter(const QString& text, bool forDouble) {
  // Blanks are refused here, so the parsers trim before they ask. The letters a to f also let the
  // "b'" marker through.
  if (text.isEmpty()) return false;
  QChar c = text.at(0);
  ushort u = c.unicode();
  if ((u >= '0' && u <= '9') || u == 'x' || u == 'X' || (u >= 'a' && u <= 'f') ||
      (u >= 'A' && u <= 'F') || u == '-')
    return true;
  return forDouble && (u == '.' || u == ',' || u == '+');
}

bool STR_IsInteger(const QString& text, bool allowSuffixes) {
  if (!_PassesPreFilter(text, false)) return false;
  bool ok = false;
  text.toULongLong(&ok, 0);
  if (ok) return true;
  if (!allowSuffixes) return false;
  QString copy = text;
  STR_NormalizeNumberText(copy, STR_UNIT_DECIMAL, false);
  // The recursion ends after one level, because the second call no longer allows suffixes.
  return STR_IsInteger(copy, false);
}

bool STR_IsNumber(const QString& text, bool allowSuffixes) {
  if (!_PassesPreFilter(text, false)) return false;
  bool ok = false;
  text.toULongLong(&ok, 0);
  if (ok) return true;
  text.toDouble(&ok);
  if (ok) return true;
  if (!allowSuffixes) return false;
  QString copy = text;
  // Unlike STR_IsInteger, this reads a comma as the decimal point, so "1,5" is tested again as
  // "1.5".
  STR_NormalizeNumberText(copy, STR_UNIT_DECIMAL, true);
  return STR_IsNumber(copy, false);
}

bool STR_IsDouble(const QString& text) {
  if (!_PassesPreFilter(text, true)) return false;
  bool ok = false;
  text.toDouble(&ok);
  return ok;
}

I64 STR_ParseInteger(QString text, int base, bool* ok) {
  if (ok) *ok = false;
  if (text.isEmpty()) return 0;
  // A text of blanks only becomes empty here and is then refused by the pre-filter.
  if (text.at(0) == QLatin1Char(' ')) text = text.trimmed();
  if (!_PassesPreFilter(text, false)) return 0;
  // Must come before the normalization, which cuts the suffix off. A factor of 0 leaves the value
  // unscaled.
  U64 factor = STR_GetUnitFactor(text, STR_UNIT_DECIMAL);
  STR_NormalizeNumberText(text, STR_UNIT_DECIMAL, false);
  bool converted = false;
  I64 result = 0;
  if (base == 2 || base == 16) {
    // Read as unsigned so that all 64 bits can be typed: FFFFFFFFFFFFFFFF in base 16 is accepted
    // and returned as -1.
    U64 v = text.toULongLong(&converted, base);
    U64 product = v;
    if (converted && factor && __builtin_mul_overflow(v, factor, &product)) converted = false;
    result = (I64)product;
  } else {
    // Base 0 lets Qt choose by prefix: "0x10" is 16, "010" is 8 and "10" is 10.
    I64 v = text.toLongLong(&converted, 0);
    I64 product = v;
    if (converted && factor && __builtin_mul_overflow(v, (I64)factor, &product)) converted = false;
    result = product;
  }
  if (!converted) return 0;  // also for a suffix that would overflow 64 bits
  if (ok) *ok = true;
  return result;
}

double STR_ParseDouble(QString text, int kind, bool* ok) {
  if (ok) *ok = false;
  if (text.isEmpty()) return 0.0;
  if (text.at(0) == QLatin1Char(' ')) text = text.trimmed();
  if (text.isEmpty()) return 0.0;
  ushort c = text.at(0).unicode();
  if (!((c >= '0' && c <= '9') || c == '-')) return 0.0;
  U64 factor = STR_GetUnitFactor(text, kind);
  STR_NormalizeNumberText(text, kind, true);
  bool converted = false;
  double v = text.toDouble(&converted);
  // Without `ok` the function goes on with what Qt returned: 0 for a text it can't read, infinity
  // for one that overflows. STR_ParseTimeNs relies on this to saturate.
  if (!converted && ok) return 0.0;
  if (ok) *ok = true;
  return factor ? v * (double)factor : v;
}

I64 STR_ParseTimeNs(const QString& text) {
  double ns = STR_ParseDouble(text, STR_UNIT_TIME, nullptr);
  if (std::isnan(ns)) return 0;
  // Both limits are 2^63 in magnitude. Converting a double outside the I64 range is undefined, so
  // it is clamped before the cast, infinity included.
  if (ns >= 9.2233720368547758e18) return INT64_MAX;
  if (ns <= -9.2233720368547758e18) return INT64_MIN;
  return (I64)ns;
}

bool STR_ParseBool(const QString& text, bool* recognised) {
  static const char* const yes[] = {"true", "on", "1", "0x1", "enabled", "active", "yes"};
  static const char* const no[] = {"false", "off", "0", "0x0", "disabled", "inactive", "no"};
  // Case is ignored but blanks are not: " on" is unrecognised. Since that also returns false, only
  // `recognised` tells it from a real "off".
  QString t = text.toLower();
  for (const char* y : yes) {
    if (t == QLatin1String(y)) {
      if (recognised) *recognised = true;
      return true;
    }
  }
  for (const char* n : no) {
    if (t == QLatin1String(n)) {
      if (recognised) *recognised = true;
      return false;
    }
  }
  if (recognised) *recognised = false;
  return false;
}

bool STR_ParseAddressRange(const QString& text, U64* start, U64* end) {
  U64 s = 0, e = 0;
  bool ok1 = false, ok2 = false;
  if (text.contains(QLatin1Char(','))) {
    QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2) return false;
    s = parts[0].toULongLong(&ok1, 16);
    // The size reads C prefixes while the start is hexadecimal: "1000,0x20" ends at 0x1020, but
    // "1000,20" ends at 0x1014.
    U64 size = parts[1].toULongLong(&ok2, 0);
    e = s + size;
  } else if (text.contains(QLatin1Char('-'))) {
    QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 2) return false;
    s = parts[0].toULongLong(&ok1, 16);
    e = parts[1].toULongLong(&ok2, 16);
  } else {
    return false;
  }
  // The outputs are written only when both halves converted, so a failed call leaves the caller's
  // values untouched.
  if (!ok1 || !ok2) return false;
  if (start) *start = s;
  if (end) *end = e;
  return true;
}

I64 STR_ParseCharLiteral(QString text, bool* ok) {
  if (ok) *ok = false;
  if (text.size() < 3) return -1;
  if (!text.startsWith(QLatin1String("'\\"))) {
    if (text.size() == 3 && text.at(0) == QLatin1Char('\'') && text.at(2) == QLatin1Char('\'')) {
      if (ok) *ok = true;
      // The cast keeps characters above 0x7F positive: 0xE9 gives 233, which can't be confused
      // with the -1 for no literal.
      return (U8)text.at(1).toLatin1();
    }
    return -1;
  }
  // The backslash itself is shown as a plain character literal.
  if (text == QLatin1String("'\\'")) {
    if (ok) *ok = true;
    return '\\';
  }
  if (text == QLatin1String("'\\n'")) {
    if (ok) *ok = true;
    return 10;
  }
  if (text == QLatin1String("'\\r'")) {
    if (ok) *ok = true;
    return 13;
  }
  // Octal digits, as C reads them: at most three, up to \377.
  const QString digits = text.mid(2, text.size() - 3);
  if (digits.isEmpty() || digits.size() > 3) return 0;
  for (QChar d : digits)
    if (d < QLatin1Char('0') || d > QLatin1Char('7')) return 0;
  bool converted = false;
  const I64 v = digits.toLongLong(&converted, 8);
  // Three octal digits can reach 511, so '\400' (256) is refused here although its digits are
  // valid.
  if (!converted || v > 0xFF) return 0;
  if (ok) *ok = true;
  return v;
}

bool STR_IsNeverInNumbers(char16_t c, bool blank) {
  static const struct NEVER_IN_NUMBERS {
    bool is[128] = {};
    NEVER_IN_NUMBERS() {
      // The single quote is left out because the "b'" marker holds one. The table is built once,
      // on the first call.
      for (const char* x = "()[]{};=<>#*&|!?:/\\%^~@$\""; *x; ++x) is[int(*x)] = true;
    }
  } never;
  // The range test comes first, as it keeps the index inside the 128 entries.
  if (c >= 0x80 || !(never.is[c] || (blank && c == u' '))) return false;
  // A separator in force may stand inside a number, since STR_NormalizeNumberText removes it, so
  // it is excepted even if listed above.
  return c != STR_HexBlockSeparator.unicode() && c != STR_DecBlockSeparator.unicode() &&
         c != STR_BinBlockSeparator.unicode();
}
