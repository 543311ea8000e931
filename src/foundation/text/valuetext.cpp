// valuetext.cpp: target values (raw little-endian bytes of a base type whose
// size the core support plug-in reports) to text and back.
#include "foundation/text/valuetext.h"

#include <cstring>
#include "foundation/app/log.h"
#include "foundation/text/fmt.h"
#include "foundation/text/numformat.h"
#include "foundation/text/numparse.h"
#include "foundation/text/units.h"

static const STR_VALUE_SERVICES* _services = nullptr;

void STR_SetValueServices(const STR_VALUE_SERVICES* services) { _services = services; }
const STR_VALUE_SERVICES* STR_GetValueServices() { return _services; }


static STR_BASE_TYPE_INFO _TypeInfo(U32 context, U32 baseType) {
  STR_BASE_TYPE_INFO info;
  memset(&info, 0, sizeof(info));
  if (_services && _services->baseTypeInfo) _services->baseTypeInfo(context, baseType, &info);
  return info;
}

static void _PutBit(FMT_BITS_OUTPUT* o, char c) {
  if (o->length + 1 < o->capacity && o->length < o->limit) o->buffer[o->length++] = c;
}

static void _PutBits(FMT_BITS_OUTPUT* o, U64 value, int count) {
  for (int i = count - 1; i >= 0; i--) _PutBit(o, (value >> i) & 1 ? '1' : '0');
}

// Sign, exponent, implicit bit and the mantissa in groups that end on byte
// boundaries (the first group is what is left of the top byte).
static int _FormatBits(FMT_BITS_OUTPUT* o, U32 sign, U32 exponent, int expBits, U64 mantissa,
                       int mantBits) {
  if (!o || !o->buffer) return 0;
  _PutBit(o, sign ? '1' : '0');
  _PutBit(o, ' ');
  _PutBits(o, exponent, expBits);
  _PutBit(o, ' ');
  U32 allOnes = (1u << expBits) - 1;
  if (exponent == 0) {
    for (const char* p = "[0.]"; *p; p++) _PutBit(o, *p);
  } else if (exponent != allOnes) {
    for (const char* p = "[1.]"; *p; p++) _PutBit(o, *p);
  }
  int first = mantBits % 8;
  int remaining = mantBits;
  int group = first ? first : 8;
  while (remaining > 0) {
    _PutBits(o, mantissa >> (remaining - group), group);
    remaining -= group;
    if (remaining > 0) _PutBit(o, ' ');
    mantissa &= remaining > 0 ? ((1ULL << remaining) - 1) : 0;
    group = 8;
  }
  // The terminator is stored and counted by the same rule.
  if (o->length + 1 < o->capacity && o->length < o->limit) o->buffer[o->length++] = 0;
  else if (o->capacity > 0) o->buffer[o->length < o->capacity ? o->length : o->capacity - 1] = 0;
  return o->length;
}

int FMT_FormatDoubleBits(FMT_BITS_OUTPUT* out, U32 sign, U32 exponent, U64 mantissa) {
  return _FormatBits(out, sign, exponent & 0x7FF, 11, mantissa & ((1ULL << 52) - 1), 52);
}

int FMT_FormatFloatBits(FMT_BITS_OUTPUT* out, U32 sign, U32 exponent, U32 mantissa) {
  return _FormatBits(out, sign, exponent & 0xFF, 8, mantissa & 0x7FFFFF, 23);
}

static U64 _ReadLE(const U8* bytes, U32 size) {
  U64 v = 0;
  for (U32 i = 0; i < size && i < 8; i++) v |= (U64)bytes[i] << (8 * i);
  return v;
}

static QString _FormatFloatValue(const U8* bytes, U32 size, int base, int digits, bool prefix, bool grouping) {
  if (size == 0) return QString();
  if (size != 4 && size != 8) {
    LOG_GuiFileOnly(QStringLiteral(
        "Core support plugin returns C floating point data type size which is unsupported"));
    return QString();
  }
  U64 raw = _ReadLE(bytes, size);
  switch (base) {
  case 16:
    return STR_FormatHexGrouped(raw, digits, prefix, grouping && STR_HexBlockSeparatorPref != 0, true);
  case 8:
    return STR_FormatCharLiteral(bytes[0]);
  case 2: {
    char buffer[2048];
    buffer[0] = 'b';
    buffer[1] = '\'';
    FMT_BITS_OUTPUT o = {buffer + 2, 2046, 0, 2045};
    if (size == 4) FMT_FormatFloatBits(&o, (U32)(raw >> 31) & 1, (U32)(raw >> 23) & 0xFF, (U32)raw & 0x7FFFFF);
    else FMT_FormatDoubleBits(&o, (U32)(raw >> 63), (U32)(raw >> 52) & 0x7FF, raw & ((1ULL << 52) - 1));
    return QString::fromLatin1(buffer);
  }
  default: {
    // Per-thread scratch text: value texts are also made off the GUI thread.
    thread_local char text[2048];
    if (size == 4) {
      float f;
      memcpy(&f, bytes, 4);
      FMT_Print(text, sizeof(text), "%.*g", 9, (double)f);
    } else {
      double d;
      memcpy(&d, bytes, 8);
      FMT_Print(text, sizeof(text), "%.*g", 17, d);
    }
    return QString::fromLatin1(text);
  }
  }
}

QString STR_FormatTargetValue(const U8* bytes, U32 context, U32 baseType, int base, int digits,
                              bool prefix, bool grouping) {
  if (!bytes) return QString();
  if (base == 0) base = (baseType == 0 || baseType == 15) ? 16 : 10;
  STR_BASE_TYPE_INFO info = _TypeInfo(context, baseType);
  U32 size = info.size;
  bool isSigned = info.isSigned != 0;
  if (baseType == STR_BT_FLOAT || baseType == STR_BT_DOUBLE) {
    return _FormatFloatValue(bytes, size, base, digits, prefix, grouping);
  }
  if (baseType == STR_BT_BOOL) return STR_FormatBinary(bytes[0], 1, false, 0);
  switch (base) {
  case 16: {
    if (size != 1 && size != 2 && size != 4 && size != 8) return QString();
    if (grouping && digits == 0) digits = (int)size * 2;
    return STR_FormatHexGrouped(_ReadLE(bytes, size), digits, prefix,
                                grouping && STR_HexBlockSeparatorPref != 0, true);
  }
  case 10: {
    U64 raw = _ReadLE(bytes, size);
    if (isSigned) {
      switch (size) {
      case 1: return QString::number((int)(I8)raw);
      case 2: return STR_FormatInt32((I16)raw, grouping, true);
      case 4: return STR_FormatInt32((I32)raw, grouping, true);
      case 8: return STR_FormatInt64((I64)raw, grouping);
      default: return QString();
      }
    }
    switch (size) {
    case 1: return QString::number((unsigned)(U8)raw);
    case 2: return STR_FormatInt32((I32)(U16)raw, grouping, true);
    case 4: return STR_FormatUInt32((U32)raw, grouping);
    case 8: return STR_FormatUInt64(raw, grouping);
    default: return QString();
    }
  }
  case 8:
    return STR_FormatCharLiteral(bytes[0]);
  case 2: {
    // At most four bytes, and never more than the value has.
    U32 n = (size >= 1 && size <= 4) ? size : 4;
    return STR_FormatBinary(_ReadLE(bytes, n), digits, prefix, grouping ? 4 : 0);
  }
  default:
    return QString();
  }
}

static QByteArray _LittleEndian(U64 v, int size) {
  QByteArray out(size, 0);
  for (int i = 0; i < size; i++) out[i] = (char)(v >> (8 * i));
  return out;
}

static QByteArray _ParseUnsignedOfSize(const QString& text, int base, U32 size) {
  bool ok = false;
  U64 v = 0;
  switch (size) {
  case 2: v = text.toUShort(&ok, base); break;
  case 4: v = text.toUInt(&ok, base); break;
  case 8: v = text.toULongLong(&ok, base); break;
  default: return QByteArray();
  }
  return ok ? _LittleEndian(v, (int)size) : QByteArray();
}

QByteArray STR_ParseTargetValue(QString text, U32 context, U32 baseType, int base) {
  bool isFloat = baseType == STR_BT_FLOAT || baseType == STR_BT_DOUBLE;
  STR_NormalizeNumberText(text, STR_UNIT_DECIMAL, isFloat);
  if (text.isEmpty()) return QByteArray();
  STR_BASE_TYPE_INFO info = _TypeInfo(context, baseType);
  U32 size = info.size;
  bool ok = false;
  if (baseType == STR_BT_CHAR) {
    int v = text.toInt(&ok, base);
    if (!ok) v = (int)text.toUInt(&ok, base);
    if (!ok || v < -128 || v > 127) return QByteArray();
    return _LittleEndian((U64)v, 1);
  }
  if (baseType == STR_BT_UCHAR) {
    unsigned v = text.toUInt(&ok, base);
    if (!ok || v > 255) return QByteArray();
    return _LittleEndian(v, 1);
  }
  if (baseType == STR_BT_BOOL) {
    unsigned v = text.toUInt(&ok, base);
    if (!ok || v > 1) return QByteArray();
    return _LittleEndian(v, 1);
  }
  if (isFloat) {
    if (size == 8 || size == 4) {
      double d = text.toDouble(&ok);
      if (!ok) return QByteArray();
      QByteArray out((int)size, 0);
      if (size == 8) {
        memcpy(out.data(), &d, 8);
      } else {
        float f = (float)d;
        memcpy(out.data(), &f, 4);
      }
      return out;
    }
    LOG_GuiWarning(QStringLiteral("parsing of floating point types < 4 bytes not yet implemented"));
    return QByteArray();
  }
  if (info.isSigned) {
    switch (size) {
    case 2: {
      int v = text.toInt(&ok, base);
      if (!ok) v = (int)text.toUInt(&ok, base);
      if (!ok || v < -32768 || v > 32767) return QByteArray();
      return _LittleEndian((U64)v, 2);
    }
    case 4: {
      I64 v = text.toInt(&ok, base);
      if (!ok) v = text.toUInt(&ok, base);
      if (!ok || v >= 0x80000000LL) return QByteArray();
      return _LittleEndian((U64)v, 4);
    }
    case 8: {
      U64 v = (U64)text.toLongLong(&ok, base);
      if (!ok) v = text.toULongLong(&ok, base);
      if (!ok) return QByteArray();
      return _LittleEndian(v, 8);
    }
    default:
      break;
    }
  } else if (size == 2 || size == 4 || size == 8) {
    return _ParseUnsignedOfSize(text, base, size);
  }
  // Any other size: the fallback integer type's size, read unsigned.
  U32 fallback = _TypeInfo(context, STR_BT_INT).size;
  return _ParseUnsignedOfSize(text, base, fallback);
}
