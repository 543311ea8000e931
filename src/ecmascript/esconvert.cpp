// esconvert.cpp: conversions between value kinds and the comparison algorithms.
#include "ecmascript/es.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

static const double kTwo32 = 4294967296.0;

static void _Fatal(const char* text) { throw ESFatalError{QString::fromLatin1(text)}; }

bool ESContext::ToBoolean(const ESValue& v) {
  switch (v.kind) {
  case ESV_UNDEFINED: case ESV_NULL: return false;
  case ESV_BOOLEAN: case ESV_NUMBER: return !(v.number == 0 || std::isnan(v.number));
  case ESV_STRING: case ESV_ATOM: return ES_TextLength(v) != 0;
  case ESV_OBJECT: return true;
  }
  _Fatal("bad type in toBoolean");
  return false;
}

double ES_ParseNumberText(const QString& raw) {
  QString t = raw.trimmed();
  if (t.isEmpty()) return std::numeric_limits<double>::quiet_NaN();
  if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X"))) {
    bool ok = false;
    qulonglong v = t.mid(2).toULongLong(&ok, 16);
    if (!ok || v > 0xFFFFFFFFull) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(v);
  }
  bool ok = false;
  double d = t.toDouble(&ok);
  return ok ? d : std::numeric_limits<double>::quiet_NaN();
}

void ESContext::ToNumber(ESValue* slot) {
  switch (slot->kind) {
  case ESV_UNDEFINED: *slot = ES_Number(std::numeric_limits<double>::quiet_NaN()); return;
  case ESV_NULL: *slot = ES_Number(0); return;
  case ESV_BOOLEAN: slot->kind = ESV_NUMBER; return;
  case ESV_NUMBER: return;
  case ESV_STRING: case ESV_ATOM: *slot = ES_Number(ES_ParseNumberText(ES_Text(*slot))); return;
  case ESV_OBJECT:
    ToPrimitive(slot, ES_HINT_NUMBER);
    if (slot->kind != ESV_NUMBER) ToNumber(slot);
    return;
  }
  _Fatal("bad type in toNumber");
}

double ESContext::NumberOf(const ESValue& v) {
  if (v.kind == ESV_NUMBER) return v.number;
  ESValue c = v;
  ToNumber(&c);
  return c.number;
}

QString ES_FormatInteger(U64 n, int radix) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (radix < 2 || radix > 36) radix = 10;   // callers check; never read outside the alphabet
  char buf[65];
  int at = 64;
  buf[at] = 0;
  do {
    buf[--at] = kDigits[n % static_cast<unsigned>(radix)];
    n /= static_cast<unsigned>(radix);
  } while (n);
  return QString::fromLatin1(buf + at);
}

QString ES_NumberToString(double v, int radix) {
  if (std::isnan(v)) return QStringLiteral("NaN");
  if (v == 0) return QStringLiteral("0");
  if (std::isinf(v)) return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  if (v == std::floor(v)) {
    double mag = std::fabs(v);
    if (radix == 10) {
      if (mag < 9223372036854775808.0) return QString::number(static_cast<qlonglong>(v));
      // Beyond signed 64 bits the exact decimal expansion of the double.
      int n = snprintf(nullptr, 0, "%.0f", v);
      std::string s(static_cast<size_t>(n) + 1, '\0');
      snprintf(&s[0], s.size(), "%.0f", v);
      s.resize(static_cast<size_t>(n));
      return QString::fromStdString(s);
    }
    QString digits;
    if (mag < 18446744073709551616.0) {
      digits = ES_FormatInteger(static_cast<U64>(mag), radix);
    } else {
      // Repeated division of the exact value; the double holds it exactly.
      static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
      double m = mag;
      while (m >= 1) {
        double q = std::floor(m / radix);
        int d = static_cast<int>(m - q * radix);
        if (d < 0) d = 0;
        if (d >= radix) d = radix - 1;
        digits.prepend(QLatin1Char(kDigits[d]));
        m = q;
      }
    }
    return v < 0 ? QStringLiteral("-") + digits : digits;
  }
  return QString::number(v, 'g', 6);
}

QString ESContext::ToString(const ESValue& v, int radix) {
  switch (v.kind) {
  case ESV_UNDEFINED: return QStringLiteral("undefined");
  case ESV_NULL: return QStringLiteral("null");
  case ESV_BOOLEAN: return v.number == 0 ? QStringLiteral("false") : QStringLiteral("true");
  case ESV_NUMBER: return ES_NumberToString(v.number, radix);
  case ESV_STRING: case ESV_ATOM: return ES_Text(v);
  case ESV_OBJECT: {
    ESValue c = v;
    ToPrimitive(&c, ES_HINT_STRING);
    return ToString(c, 10);
  }
  }
  _Fatal("unknown type in toString");
  return QString();
}

ESObject* ESContext::WrapPrimitive(const ESValue& v) {
  ESObject* proto;
  ESClass* cls;
  switch (v.kind) {
  case ESV_BOOLEAN: proto = booleanPrototype; cls = booleanClass; break;
  case ESV_NUMBER: proto = numberPrototype; cls = numberClass; break;
  case ESV_STRING: case ESV_ATOM: proto = stringPrototype; cls = stringClass; break;
  default: return nullptr;
  }
  ESObject* o = AllocObject();
  o->prototype = proto;
  o->esClass = cls;
  // Wrappers keep a text as it is: interning every text read through a
  // property would grow the process-wide atom table without bound.
  o->value = v;
  return o;
}

// A lent wrapper carries nativeId -2 while it may return to the pool.
static const I32 kLentWrapper = -2;

ESObject* ESContext::LendWrapper(const ESValue& v) {
  size_t at = static_cast<size_t>(wrappersLent);
  if (at == wrapperPool.size()) wrapperPool.push_back(nullptr);
  ESObject* o = wrapperPool[at];
  if (!o) o = wrapperPool[at] = AllocObject();
  wrappersLent++;
  ESObject* proto;
  ESClass* cls;
  switch (v.kind) {
  case ESV_BOOLEAN: proto = booleanPrototype; cls = booleanClass; break;
  case ESV_NUMBER: proto = numberPrototype; cls = numberClass; break;
  default: proto = stringPrototype; cls = stringClass; break;
  }
  o->prototype = proto;
  o->esClass = cls;
  o->value = v;
  o->nativeId = kLentWrapper;
  return o;
}

void ESContext::ReturnWrapper(ESObject* o) {
  wrappersLent--;
  size_t at = static_cast<size_t>(wrappersLent);
  // Kept by script code, or given properties: it stays the object it became.
  if (o->nativeId != kLentWrapper || o->propCount > 0 || o->elems) {
    if (o->nativeId == kLentWrapper) o->nativeId = -1;
    wrapperPool[at] = nullptr;
    return;
  }
  o->value = ES_Undefined();
}

void ESContext::ToObject(ESValue* slot) {
  switch (slot->kind) {
  case ESV_UNDEFINED: RaiseError(typeErrorClass, QStringLiteral("can't convert undefined to an object"));
  case ESV_NULL: RaiseError(typeErrorClass, QStringLiteral("can't convert null to an object"));
  case ESV_OBJECT: return;
  case ESV_BOOLEAN: case ESV_NUMBER: case ESV_STRING: case ESV_ATOM:
    *slot = ES_Object(WrapPrimitive(*slot));
    return;
  }
  _Fatal("unknown type in toObject");
}

void ESContext::ToPrimitive(ESValue* slot, int hint) {
  if (slot->kind != ESV_OBJECT) {
    if (slot->kind == ESV_HOLE || slot->kind > ESV_ATOM || slot->kind < 0) _Fatal("bad type in toPrimitive");
    return;
  }
  ESObject* o = slot->object;
  if (o == global) {
    *slot = NewString(QStringLiteral("[object global]"));
    return;
  }
  bool stringFirst = hint == ES_HINT_STRING || (hint == ES_HINT_DEFAULT && o->esClass == dateClass);
  static ESAtom* valueOfAtom = ES_Intern(QStringLiteral("valueOf"));
  static ESAtom* toStringAtom = ES_Intern(QStringLiteral("toString"));
  ESAtom* order[2] = {stringFirst ? toStringAtom : valueOfAtom, stringFirst ? valueOfAtom : toStringAtom};
  for (ESAtom* name : order) {
    ESValue f = o->esClass ? o->esClass->Get(this, o, name) : ES_Undefined();
    if (f.kind == ESV_OBJECT && f.object->callRecord) {
      ESValue r;
      CallWithArgs(f.object, o, 0, nullptr, &r);
      if (r.kind != ESV_UNDEFINED && r.kind != ESV_OBJECT) {
        *slot = r;
        return;
      }
    }
  }
  RaiseError(typeErrorClass, QStringLiteral("type error: no default value"));
}

double ESContext::ToInteger(const ESValue& v) {
  double d = NumberOf(v);
  if (std::isnan(d)) return 0;
  if (d == 0 || std::isinf(d)) return d;
  return d < 0 ? -std::floor(-d) : std::floor(d);
}

static double _Modulo32(double d) {
  if (std::isnan(d) || d == 0 || std::isinf(d)) return 0;
  double t = d < 0 ? -std::floor(-d) : std::floor(d);
  double m = std::fmod(t, kTwo32);
  if (m < 0) m += kTwo32;
  return m;
}

I32 ESContext::ToInt32(const ESValue& v) {
  return static_cast<I32>(static_cast<U32>(_Modulo32(v.kind == ESV_NUMBER ? v.number : NumberOf(v))));
}

U32 ESContext::ToUint32(const ESValue& v) {
  return static_cast<U32>(_Modulo32(v.kind == ESV_NUMBER ? v.number : NumberOf(v)));
}

U64 ESContext::ToUint64(const ESValue& v) {
  double d = NumberOf(v);
  if (std::isnan(d) || d == 0 || std::isinf(d)) return 0;
  double t = d < 0 ? -std::floor(-d) : std::floor(d);
  const double two64 = 18446744073709551616.0;
  double m = std::fmod(t, two64);
  // Negative values wrap as two's complement; the double cannot hold 2^64 - 1.
  if (m < 0) return U64(0) - static_cast<U64>(-m);
  return static_cast<U64>(m);
}

ESAtom* ESContext::ToPropertyName(const ESValue& v) {
  if (v.kind == ESV_ATOM) return v.atom;
  if (v.kind == ESV_STRING) return Intern(ES_Text(v));
  if (v.kind == ESV_NUMBER && v.number >= 0 && v.number <= 99 && v.number == std::floor(v.number))
    return IndexName(static_cast<U32>(v.number));
  return Intern(ToString(v, 10));
}

static inline int _KindClass(int k) { return k == ESV_ATOM ? ESV_STRING : k; }

static bool _SameKindEquals(const ESValue& a, const ESValue& b) {
  switch (_KindClass(a.kind)) {
  case ESV_UNDEFINED: case ESV_NULL: return true;
  case ESV_BOOLEAN: case ESV_NUMBER: return a.number == b.number;   // NaN compares unequal
  case ESV_STRING:
    if (a.kind == ESV_ATOM && b.kind == ESV_ATOM) return a.atom == b.atom;
    return ES_TextEquals(a, b);
  case ESV_OBJECT: return a.object == b.object;
  }
  return false;
}

bool ESContext::StrictEquals(const ESValue& a, const ESValue& b) {
  if (_KindClass(a.kind) != _KindClass(b.kind)) return false;
  return _SameKindEquals(a, b);
}

bool ESContext::LooseEquals(ESValue a, ESValue b) {
  for (int guard = 0; guard < 8; guard++) {
    int ka = _KindClass(a.kind), kb = _KindClass(b.kind);
    if (ka == kb) return _SameKindEquals(a, b);
    if ((ka == ESV_NULL && kb == ESV_UNDEFINED) || (ka == ESV_UNDEFINED && kb == ESV_NULL)) return true;
    if (ka == ESV_NUMBER && kb == ESV_STRING) { ToNumber(&b); continue; }
    if (ka == ESV_STRING && kb == ESV_NUMBER) { ToNumber(&a); continue; }
    if (ka == ESV_BOOLEAN) { ToNumber(&a); continue; }
    if (kb == ESV_BOOLEAN) { ToNumber(&b); continue; }
    if (kb == ESV_OBJECT && (ka == ESV_STRING || ka == ESV_NUMBER)) { ToPrimitive(&b, ES_HINT_DEFAULT); continue; }
    if (ka == ESV_OBJECT && (kb == ESV_STRING || kb == ESV_NUMBER)) { ToPrimitive(&a, ES_HINT_DEFAULT); continue; }
    return false;
  }
  return false;
}

bool ESContext::LessThan(ESValue l, ESValue r, bool orEqual) {
  if (r.kind == ESV_OBJECT) ToPrimitive(&r, ES_HINT_NUMBER);
  if (l.kind == ESV_OBJECT) ToPrimitive(&l, ES_HINT_NUMBER);
  if (ES_IsString(l) && ES_IsString(r)) {
    if (orEqual) return !(ES_Text(r) < ES_Text(l));
    return ES_Text(l) < ES_Text(r);
  }
  ToNumber(&r);
  ToNumber(&l);
  if (std::isnan(l.number) || std::isnan(r.number)) return false;
  return orEqual ? l.number <= r.number : l.number < r.number;
}

ESObject* ESContext::NewObject(I32 argc, const ESValue* a) {
  ESValue v = argc > 0 ? a[0] : ES_Undefined();
  if (v.kind == ESV_UNDEFINED || v.kind == ESV_NULL) return NewPlainObject();
  if (v.kind == ESV_OBJECT) return v.object;
  ToObject(&v);
  return v.object;
}

ESObject* ESContext::NewArray(I32 count, const ESValue* values) {
  ESObject* a = AllocObject();
  a->prototype = arrayPrototype;
  a->esClass = arrayClass;
  arrayClass->Put(this, a, atomLength, ES_Number(count));
  for (I32 i = 0; i < count; i++) ES_StoreElement(a, static_cast<U32>(i), values[i]);
  return a;
}

U32* ESContext::ToUint32Array(const ESValue& v, I32* count) {
  if (v.kind != ESV_OBJECT || v.object->esClass != arrayClass)
    RaiseError(errorClass, QStringLiteral("array argument expected"));
  ESObject* a = v.object;
  U32 n = ToUint32(a->esClass->Get(this, a, atomLength));
  if (n > (1u << 24)) RaiseError(rangeErrorClass, QStringLiteral("array too long"));
  *count = static_cast<I32>(n);
  if (n == 0) return nullptr;
  U32* out = new U32[n];
  for (U32 i = 0; i < n; i++) out[i] = ToUint32(GetIndexedProperty(a, i));
  return out;
}

QStringList ESContext::ToStringList(const ESValue& v) {
  if (v.kind != ESV_OBJECT || v.object->esClass != arrayClass)
    RaiseError(errorClass, QStringLiteral("array argument expected"));
  ESObject* a = v.object;
  U32 n = ToUint32(a->esClass->Get(this, a, atomLength));
  QStringList out;
  if (n > (1u << 24)) RaiseError(rangeErrorClass, QStringLiteral("array too long"));
  for (U32 i = 0; i < n; i++) out << ToString(GetIndexedProperty(a, i), 10);
  return out;
}

I32 ES_ClampToInt32(double d) {
  if (std::isnan(d)) return 0;
  if (d <= -2147483648.0) return std::numeric_limits<I32>::min();
  if (d >= 2147483647.0) return std::numeric_limits<I32>::max();
  return static_cast<I32>(d);
}
