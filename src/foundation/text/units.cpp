// units.cpp: the unit suffix tables with their lookup and formatting, and the
// three digit-block separators.
#include "foundation/text/units.h"

QChar STR_HexBlockSeparator(0x2008);
QChar STR_DecBlockSeparator(0x2008);
QChar STR_BinBlockSeparator(0x2008);
int STR_HexBlockSeparatorPref = 1;

// Order matters: the first suffix the text ends with wins, so "ms" comes
// before "s", "min" before "m", "kHz" before "Hz".
static const STR_UNIT _Decimal[] = {
  {"k", 1000ULL}, {"M", 1000000ULL}, {"G", 1000000000ULL},
  {"T", 1000000000000ULL}, {"P", 1000000000000000ULL}};
static const STR_UNIT _Time[] = {
  {"ns", 1ULL}, {"us", 1000ULL}, {"ms", 1000000ULL}, {"s", 1000000000ULL},
  {"min", 60000000000ULL}, {"m", 60000000000ULL}, {"kSec", 1000000000000ULL},
  {"MSec", 1000000000000000ULL}, {"TSec", 1000000000000000000ULL}, {"h", 3600000000000ULL}};
static const STR_UNIT _Frequency[] = {
  {"kHz", 1000ULL}, {"MHz", 1000000ULL}, {"GHz", 1000000000ULL}, {"Hz", 1ULL}};
static const STR_UNIT _Size[] = {
  {"byte", 1ULL}, {"bytes", 1ULL}, {"kB", 1000ULL}, {"MB", 1000000ULL},
  {"GB", 1000000000ULL}, {"TB", 1000000000000ULL}, {"PB", 1000000000000000ULL}};

const STR_UNIT* STR_GetUnitTable(int kind, int* count) {
  const STR_UNIT* t = nullptr;
  int n = 0;
  switch (kind) {
  case STR_UNIT_DECIMAL: t = _Decimal; n = (int)(sizeof(_Decimal) / sizeof(*_Decimal)); break;
  case STR_UNIT_TIME: t = _Time; n = (int)(sizeof(_Time) / sizeof(*_Time)); break;
  case STR_UNIT_FREQUENCY: t = _Frequency; n = (int)(sizeof(_Frequency) / sizeof(*_Frequency)); break;
  case STR_UNIT_SIZE: t = _Size; n = (int)(sizeof(_Size) / sizeof(*_Size)); break;
  default: break;
  }
  if (count) *count = n;
  return t;
}

QChar STR_SeparatorForPreference(int value) {
  switch (value) {
  case 0: return QChar(0);
  case 2: return QChar(' ');
  case 3: return QChar(',');
  case 4: return QChar(':');
  case 5: return QChar('_');
  case 6: return QChar('\'');
  default: return QChar(0x2008);
  }
}

void STR_SetBlockSeparators(int hexPref, int decPref, int binPref) {
  STR_HexBlockSeparatorPref = hexPref;
  STR_HexBlockSeparator = STR_SeparatorForPreference(hexPref);
  STR_DecBlockSeparator = STR_SeparatorForPreference(decPref);
  STR_BinBlockSeparator = STR_SeparatorForPreference(binPref);
}

U64 STR_GetUnitFactor(const QString& text, int kind) {
  if (text.isEmpty() || !text.at(text.size() - 1).isLetter()) return 0;
  int n = 0;
  const STR_UNIT* t = STR_GetUnitTable(kind, &n);
  for (int i = 0; i < n; i++) {
    if (text.endsWith(QLatin1String(t[i].suffix), Qt::CaseInsensitive)) return t[i].factor;
  }
  return 0;
}

QString STR_FormatWithUnit(U64 value, int decimals, bool isSigned, bool blankBeforeUnit, int kind) {
  U64 a = value;
  if (isSigned && (I64)value < 0) a = 0 - value;
  double ad = (double)a;
  U64 f;
  if (ad < 1e3) f = 1ULL;
  else if (ad < 1e6) f = 1000ULL;
  else if (ad < 1e9) f = 1000000ULL;
  else if (ad < 1e12) f = 1000000000ULL;
  else if (ad < 1e15) f = 1000000000000ULL;
  else f = 1000000000000000ULL;

  int n = 0;
  const STR_UNIT* t = STR_GetUnitTable(kind, &n);
  QString unit;
  bool hasUnit = t != nullptr;
  for (int i = 0; i < n; i++) {
    if (t[i].factor == f) {
      unit = QLatin1String(t[i].suffix);
      break;
    }
  }
  if (hasUnit && unit.isEmpty()) {
    static const char* const defaults[] = {"", "", "s", "Hz", "byte"};
    unit = QLatin1String(defaults[kind]);
  }

  QString number;
  if (a % f == 0) {
    number = isSigned ? QString::number((I64)value / (I64)f) : QString::number(value / f);
  } else {
    double q = isSigned ? (double)(I64)value / (double)f : (double)value / (double)f;
    number = decimals == -1 ? QString::number(q, 'g', 9) : QString::number(q, 'f', decimals);
  }
  if (blankBeforeUnit && hasUnit) number += QLatin1Char(' ');
  return number + unit;
}
