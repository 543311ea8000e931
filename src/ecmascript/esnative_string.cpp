// esnative_string.cpp: the String constructor, String.prototype methods on
// plain texts (no patterns) and the computed "length" of String objects.
#include "ecmascript/esnatives.h"

#include <QCollator>
#include <QStringTokenizer>

// The computed "length" is that of String objects. The String functions share
// the class; their "length" is their argument count, an ordinary property.
ESValue ESNativeString::Get(ESContext* cx, ESObject* o, ESAtom* name) {
  if (name == cx->atomLength && !o->callRecord) {
    // The length is worked out from the value at each read, so no stored copy can fall out of step
    // with the text.
    if (ES_IsString(o->value)) return ES_Number(static_cast<double>(ES_TextLength(o->value)));
    return ES_Number(0);
  }
  return ESClass::Get(cx, o, name);
}

void ESNativeString::Put(ESContext* cx, ESObject* o, ESAtom* name, const ESValue& v) {
  // The write is dropped silently, with no error, since Get would not read a stored length anyway.
  if (name == cx->atomLength && !o->callRecord) return;
  ESClass::Put(cx, o, name, v);
}

void ESNativeString::Define(ESNativeString* cls, ESContext* cx) {
  ESObject* proto = cx->stringPrototype;
  ESObject* ctor = ES_DefineConstructor(cx, cls, "String", 1, proto);
  proto->value = ES_AtomValue(ES_Intern(QString()));
  cls->Put(cx, proto, cx->atomLength, ES_Number(1));
  static const ESMethodEntry kStatics[] = {{"fromCharCode", 0}};
  // The static method takes id 1 and the prototype table carries on from 2. Call uses one switch
  // for both, so a second static method would have to move every prototype id up by one.
  ES_DefineMethods(cx, ctor, "String.", kStatics, 1, cls);
  static const ESMethodEntry kMethods[] = {
    {"toString", 0}, {"valueOf", 0}, {"charAt", 1}, {"charCodeAt", 1}, {"concat", 0}, {"indexOf", 2},
    {"lastIndexOf", 2}, {"localeCompare", 1}, {"match", 1}, {"replace", 2}, {"search", 1}, {"slice", 2},
    {"split", 2}, {"substring", 2}, {"toLowerCase", 0}, {"toLocaleLowerCase", 0}, {"toUpperCase", 0},
    {"toLocaleUpperCase", 0}, {"trim", 0}};
  ES_DefineMethods(cx, proto, "String.prototype.", kMethods, 2, cls);
}

void ESNativeString::Call(ESContext* cx, ESObject* fn, ESObject* t, I32 argc, ESValue* a) {
  int id = fn->nativeId;
  switch (id) {
  case 0:
    a[0] = cx->NewString(cx->ToString(a[0]));
    return;
  case 1: {
    QString s;
    // Only the low 16 bits count: 65601 is 65536 + 65 and gives "A".
    for (I32 i = 0; i < argc; i++) s += QChar(static_cast<ushort>(cx->ToInt32(a[i]) & 0xFFFF));
    a[0] = cx->NewString(s);
    return;
  }
  case 2: case 3:
    // These two return the stored value as it is, so they insist on the String class. The methods
    // after them convert whatever object they are called on.
    if (!t || t->esClass != cx->stringClass)
      cx->RaiseError(cx->typeErrorClass, id == 2 ? QStringLiteral("String.prototype.toString called on non-String object")
                                                 : QStringLiteral("String.prototype.valueOf called on non-String object"));
    a[0] = t->value;
    return;
  }
  if (id < 4 || id > 20) ES_BadCall(cx);
  QString s = t ? cx->ToString(ES_Object(t)) : QString();
  int len = s.size();
  // a[1] is read before argc is tested, so the caller must supply at least two readable cells even
  // for a call without arguments.
  bool has1 = a[1].kind != ESV_UNDEFINED && argc > 1;
  switch (id) {
  case 4: case 5: {
    double p = cx->ToInteger(a[0]);
    // The range test is done on the double, so an index such as 1e10 is turned away before the
    // cast to int.
    if (p < 0 || p >= len) {
      a[0] = id == 4 ? cx->NewString(QString()) : ES_Number(std::numeric_limits<double>::quiet_NaN());
    } else {
      int i = static_cast<int>(p);
      a[0] = id == 4 ? cx->NewString(QString(s.at(i))) : ES_Number(s.at(i).unicode());
    }
    return;
  }
  case 6: {
    for (I32 i = 0; i < argc; i++) {
      s += cx->ToString(a[i]);
      // Checked after each piece, so that growth stops at the first one that goes over the limit.
      cx->CheckStringLength(s.size());
    }
    a[0] = cx->NewString(s);
    return;
  }
  case 7: {
    QString needle = cx->ToString(a[0]);
    int from = has1 ? ES_ClampToInt32(cx->ToInteger(a[1])) : 0;
    // QString::indexOf counts a negative start from the end of the text, so it is raised to 0
    // first.
    if (from < 0) from = 0;
    a[0] = ES_Number(s.indexOf(needle, from));
    return;
  }
  case 8: {
    QString needle = cx->ToString(a[0]);
    // Without a second argument the start is the largest int, which is then cut down to the
    // length.
    int from = has1 ? ES_ClampToInt32(cx->ToInteger(a[1])) : 2147483647;
    if (from < 0) from = 0;
    if (from > len) from = len;
    a[0] = ES_Number(s.lastIndexOf(needle, from));
    return;
  }
  case 9: {
    static QCollator collator;   // owned here, so that it goes when the program ends
    a[0] = ES_Number(collator.compare(s, cx->ToString(a[0])));
    return;
  }
  case 10: a[0] = ES_Undefined(); return;
  case 11: {
    QString from = cx->ToString(a[0]);
    QString to = cx->ToString(a[1]);
    // Bounds the result before it is built: with len 10, a 2-character from and a 5-character to,
    // the bound is 10 / 2 * 5 + 10 = 35, and the real result has at most 25. The qint64 keeps the
    // product from overflowing int, and the test for an empty from also prevents a division by
    // zero.
    if (!from.isEmpty() && to.size() > from.size())
      cx->CheckStringLength(static_cast<qint64>(len) / from.size() * to.size() + len);
    a[0] = cx->NewString(from.isEmpty() ? s : QString(s).replace(from, to));
    return;
  }
  case 12: a[0] = ES_Number(s.indexOf(cx->ToString(a[0]))); return;
  case 13: case 15: {
    // In 64 bits, len + x cannot overflow even for the lowest 32-bit x.
    qint64 x = ES_ClampToInt32(cx->ToInteger(a[0]));
    qint64 y = has1 ? ES_ClampToInt32(cx->ToInteger(a[1])) : len;
    qint64 from, to;
    if (id == 13) {
      // slice counts negative positions from the end: with length 5, slice(-3) takes from = 2 and
      // to = 5.
      from = x < 0 ? qMax<qint64>(len + x, 0) : qMin<qint64>(x, len);
      to = y < 0 ? qMax<qint64>(len + y, 0) : qMin<qint64>(y, len);
    } else {
      // substring raises negative positions to 0 and swaps reversed ones, so substring(4, 1) reads
      // from 1 to 4. A reversed slice gives an empty text instead.
      x = qBound<qint64>(0, x, static_cast<qint64>(len));
      y = qBound<qint64>(0, y, static_cast<qint64>(len));
      from = qMin(x, y);
      to = qMax(x, y);
    }
    a[0] = cx->NewString(to > from ? s.mid(static_cast<int>(from), static_cast<int>(to - from)) : QString());
    return;
  }
  case 14: {
    const QString sep = cx->ToString(a[0]);
    ESObject* arr = cx->AllocObject();
    arr->prototype = cx->arrayPrototype;
    arr->esClass = cx->arrayClass;
    if (sep.isEmpty()) {
      const QStringList parts = s.split(sep, Qt::KeepEmptyParts);
      for (int i = 0; i < parts.size(); i++) cx->PutIndexedProperty(arr, static_cast<U32>(i), cx->NewString(parts[i]));
    } else {
      // Piece by piece: a list of every piece beside the array would hold
      // a second record per piece at the peak.
      U32 i = 0;
      // Each part is a view into s, so s and sep must stay alive and unchanged during the loop.
      // Empty parts are kept: "a,,b" split at "," gives three elements.
      for (QStringView part : QStringTokenizer{s, sep, Qt::KeepEmptyParts})
        cx->PutIndexedProperty(arr, i++, cx->NewString(part));
    }
    a[0] = ES_Object(arr);
    return;
  }
  case 16: case 17: a[0] = cx->NewString(s.toLower()); return;
  case 18: case 19: a[0] = cx->NewString(s.toUpper()); return;
  case 20: a[0] = cx->NewString(s.simplified()); return;
  }
  // Every id from 4 to 20 returns above; this catches an id that is let through the range check
  // without a case of its own.
  ES_BadCall(cx);
}

ESObject* ESNativeString::Construct(ESContext* cx, ESObject* fn, I32 argc, ESValue* a) {
  if (fn->nativeId != 0) ES_BadConstruct(cx);
  ESObject* o = cx->AllocObject();
  o->prototype = cx->stringPrototype;
  o->esClass = cx->stringClass;
  // The text stored here is what the computed length, toString and valueOf read later.
  o->value = cx->NewString(cx->ToString(argc > 0 ? a[0] : ES_Undefined()));
  return o;
}
