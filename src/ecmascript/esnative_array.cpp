// esnative_array.cpp: the Array constructor, Array.prototype methods and the
// class Put that keeps "length" in step with the elements.
#include "ecmascript/esnatives.h"

#include <cmath>

// Keeps an array's elements and its length in agreement and runs the script-visible Array
// constructor and methods. A write through ESNativeArray::Put with an index name goes to
// ES_PutArrayElement, which stores the element and raises the length when needed. Define hands out
// the native ids by which Call picks the method. The methods work through indexed access on the
// receiver, take their arguments from a, and leave the result in a[0]. Long loops ask PollStop so
// that they can be ended early.
static U32 _Length(ESContext* cx, ESObject* t) { return cx->ToUint32(t->esClass->Get(cx, t, cx->atomLength)); }

void ES_PutArrayElement(ESContext* cx, ESObject* o, U32 i, const ESValue& v, ESAtom* name) {
  // A record of the index (a host may have made one read-only) keeps its place.
  ESProperty* record = nullptr;
  // The search by name is needed only for an object marked as having named indexes and with no
  // plain element at this index.
  if (o->namedIndexes && !ES_Element(o, i)) {
    if (!name) name = cx->FindIndexName(i);
    if (name) record = ES_FindOwn(o, name);
  }
  if (record) {
    if (!(record->flags & ESP_READONLY)) record->value = v;
  } else if (!ES_StoreElement(o, i, v)) {
    // ES_StoreElement can refuse an index; the value then becomes an ordinary property under the
    // index's name.
    ES_AppendProperty(o, name ? name : cx->IndexName(i), 0, v);
  }
  // Elements at or above the length raise it, also when the write was refused.
  U32 len = cx->ToUint32(o->esClass->ESClass::Get(cx, o, cx->atomLength));
  // Writing index 5 in an array of length 3 makes the length 6. The sum is done in double so that
  // it cannot wrap at 32 bits, and the qualified calls go straight to the base class, past any
  // override.
  if (i >= len) o->esClass->ESClass::Put(cx, o, cx->atomLength, ES_Number(static_cast<double>(i) + 1));
}

void ESNativeArray::Put(ESContext* cx, ESObject* o, ESAtom* name, const ESValue& v) {
  if (name->arrayIndex != ES_NO_INDEX) {
    ES_PutArrayElement(cx, o, name->arrayIndex, v, name);
    return;
  }
  ESClass::Put(cx, o, name, v);
  // The length is stored a second time in converted form, so the text "3" ends up as the number 3.
  if (name == cx->atomLength) ESClass::Put(cx, o, name, ES_Number(cx->ToUint32(v)));
}

void ESNativeArray::Define(ESNativeArray* cls, ESContext* cx) {
  ESObject* proto = cx->arrayPrototype;
  ES_DefineConstructor(cx, cls, "Array", 0, proto);
  cls->Put(cx, proto, cx->atomLength, ES_Number(0));
  static const ESMethodEntry kMethods[] = {
    {"toString", 0}, {"toLocaleString", 0}, {"concat", 0}, {"join", 1}, {"pop", 0},
    {"push", 0}, {"reverse", 0}, {"shift", 0}, {"slice", 2}, {"sort", 1}};
  // Ids run from 2 in table order, toString being 2 and sort 11. Call's switch depends on that
  // order, so a new entry belongs at the end.
  ES_DefineMethods(cx, proto, "Array.prototype.", kMethods, 2, cls);
}

// Element access by number: an element of an array that was never written
// has no name, and reading it must not make one (a single huge "length" would
// otherwise fill the atom table).
static ESValue _Elem(ESContext* cx, ESObject* t, U32 i) { return cx->GetIndexedProperty(t, i); }
static void _DeleteElem(ESContext* cx, ESObject* t, U32 i) { cx->DeleteIndexedProperty(t, i); }
static void _SetElem(ESContext* cx, ESObject* t, U32 i, const ESValue& v) { cx->PutIndexedProperty(t, i, v); }

QString ES_JoinElements(ESContext* cx, ESObject* o, const QString& sep) {
  QString out;
  U32 len = _Length(cx, o);
  for (U32 i = 0; i < len && !cx->PollStop(); i++) {
    if (i > 0) out += sep;
    ESValue e = _Elem(cx, o, i);
    // A null element adds no text but keeps its separator: 1, null, 2 gives "1,,2".
    if (e.kind != ESV_NULL) out += cx->ToString(e);
    // Checked as the text grows, so an oversized result is caught before the loop has built all of
    // it.
    cx->CheckStringLength(out.size());
  }
  return out;
}

static double _Compare(ESContext* cx, ESObject* t, ESObject* fn, const ESValue& v, const ESValue& w) {
  if (!fn) {
    // Without a comparison function the order is that of the texts, which puts 10 before 9.
    QString sv = cx->ToString(v), sw = cx->ToString(w);
    return sv < sw ? -1 : (sw < sv ? 1 : 0);
  }
  ESValue argv[2] = {v, w};
  ESValue r;
  cx->CallWithArgs(fn, t, 2, argv, &r);
  return cx->NumberOf(r);
}

static void _Sort(ESContext* cx, ESObject* t, ESValue cmp) {
  U32 len = _Length(cx, t);
  ESObject* fn = nullptr;
  if (cmp.kind != ESV_UNDEFINED) {
    // Undefined selects the text order; anything else has to be a callable object.
    if (cmp.kind != ESV_OBJECT || !cmp.object->callRecord)
      cx->RaiseError(cx->errorClass, QStringLiteral("Array.prototype.sort argument is not a function"));
    fn = cmp.object;
  }
  // Signed 64-bit indexes let j fall to -1 and end the loop, where an unsigned one would wrap.
  qint64 n = len;
  // An insertion sort over shrinking gaps: 100 elements use gaps 20, 7, 2 and 1. The last pass
  // with gap 1 is the one that guarantees the order.
  for (qint64 gap = (n + 3) / 5;; gap = (gap + 1) / 3) {
    if (gap <= 0 || n <= 1) break;
    for (qint64 j = n - gap - 1; j >= 0 && !cx->PollStop(); j--) {
      ESValue v = _Elem(cx, t, static_cast<U32>(j));
      qint64 p = j + gap;
      qint64 last = -1;
      while (p < n && !cx->PollStop()) {
        ESValue w = _Elem(cx, t, static_cast<U32>(p));
        // Undefined values belong at the end: v stops in front of one, and an undefined v moves
        // past all defined values without a comparison.
        if (w.kind == ESV_UNDEFINED) break;
        if (v.kind != ESV_UNDEFINED) {
          double d = _Compare(cx, t, fn, v, w);
          if (d <= 0) break;
        }
        _SetElem(cx, t, static_cast<U32>(p - gap), w);
        // Remembers the slot just vacated, where v goes in the end. It stays -1 if nothing moved,
        // and then nothing is written.
        last = p;
        p += gap;
      }
      if (last >= 0) {
        // An undefined value is put back as a missing element rather than stored.
        if (v.kind == ESV_UNDEFINED) _DeleteElem(cx, t, static_cast<U32>(last));
        else _SetElem(cx, t, static_cast<U32>(last), v);
      }
    }
    if (gap == 1) break;
  }
}

void ESNativeArray::Call(ESContext* cx, ESObject* fn, ESObject* t, I32 argc, ESValue* a) {
  switch (fn->nativeId) {
  case 0: {
    if (argc == 1 && a[0].kind == ESV_NUMBER) {
      U32 len = cx->ToUint32(a[0]);
      // The conversion has to give back the same number: 3.5 becomes 3 and -1 becomes 4294967295,
      // so both are refused.
      if (static_cast<double>(len) != a[0].number)
        cx->RaiseError(cx->rangeErrorClass, QStringLiteral("bad length in array constructor"));
      ESObject* arr = cx->NewArray(0, nullptr);
      arr->esClass->Put(cx, arr, cx->atomLength, ES_Number(len));
      a[0] = ES_Object(arr);
    } else {
      a[0] = ES_Object(cx->NewArray(argc, a));
    }
    return;
  }
  }
  // The constructor is handled above because it runs without a receiver; the methods below all
  // need one.
  if (!t) ES_BadCall(cx);
  switch (fn->nativeId) {
  case 2: case 3:
    if (t->esClass != cx->arrayClass)
      cx->RaiseError(cx->typeErrorClass, QStringLiteral("Array.prototype.toString requires an array"));
    a[0] = cx->NewString(ES_JoinElements(cx, t, QStringLiteral(",")));
    return;
  case 4: {
    ESObject* r = cx->NewArray(0, nullptr);
    U32 m = 0;
    // Index -1 stands for the receiver, so it is treated like the arguments: [1].concat([2, 3], 4)
    // gives 1, 2, 3, 4.
    for (I32 k = -1; k < argc; k++) {
      ESValue item = k < 0 ? ES_Object(t) : a[k];
      if (item.kind == ESV_OBJECT && item.object->esClass == cx->arrayClass) {
        ESObject* src = item.object;
        U32 len = _Length(cx, src);
        for (U32 i = 0; i < len && !cx->PollStop(); i++) {
          ESValue e = _Elem(cx, src, i);
          if (e.kind != ESV_UNDEFINED) _SetElem(cx, r, m++, e);
        }
      } else {
        _SetElem(cx, r, m++, item);
      }
    }
    a[0] = ES_Object(r);
    return;
  }
  case 5: {
    U32 len = _Length(cx, t);
    if (len == 0) {
      a[0] = ES_AtomValue(ES_Intern(QString()));
      return;
    }
    QString sep = a[0].kind == ESV_UNDEFINED ? QStringLiteral(",") : cx->ToString(a[0]);
    QString out;
    for (U32 i = 0; i < len && !cx->PollStop(); i++) {
      ESValue e = _Elem(cx, t, i);
      if (e.kind == ESV_UNDEFINED || e.kind == ESV_NULL) continue;
      if (i > 0) out += sep;
      out += cx->ToString(e);
      cx->CheckStringLength(out.size());
    }
    // The text lives on with the room its growth left; give that back.
    out.squeeze();
    a[0] = cx->NewString(out);
    return;
  }
  case 6: case 9: {   // pop, shift
    U32 len = _Length(cx, t);
    ESValue r = ES_Undefined();
    if (len > 0) {
      if (fn->nativeId == 6) {
        r = cx->GetIndexedProperty(t, len - 1);
      } else {
        r = _Elem(cx, t, 0);
        // Shifting a, b, c leaves b, c, c; the delete below then removes the doubled last element.
        for (U32 i = 1; i < len && !cx->PollStop(); i++) _SetElem(cx, t, i - 1, _Elem(cx, t, i));
      }
      cx->DeleteIndexedProperty(t, len - 1);
    }
    t->esClass->Put(cx, t, cx->atomLength, ES_Number(len > 0 ? len - 1 : 0));
    a[0] = r;
    return;
  }
  case 7: {
    U32 len = _Length(cx, t);
    for (I32 j = 0; j < argc; j++) cx->PutIndexedProperty(t, len + static_cast<U32>(j), a[j]);
    a[0] = ES_Number(static_cast<double>(len) + argc);
    return;
  }
  case 8: {
    U32 len = _Length(cx, t);
    // Half the length is enough, and with five elements the middle one stays put. Both values are
    // read before either slot is written.
    for (U32 k = 0; k < len / 2 && !cx->PollStop(); k++) {
      U32 hi = len - 1 - k;
      ESValue lower = _Elem(cx, t, k), upper = _Elem(cx, t, hi);
      if (upper.kind == ESV_UNDEFINED) _DeleteElem(cx, t, k);
      else _SetElem(cx, t, k, upper);
      if (lower.kind == ESV_UNDEFINED) _DeleteElem(cx, t, hi);
      else _SetElem(cx, t, hi, lower);
    }
    a[0] = ES_Object(t);
    return;
  }
  case 10: {
    qint64 s = cx->ToInt32(a[0]);
    qint64 len = _Length(cx, t);
    // Negative positions count from the end and are clamped: with length 5, -2 becomes 3 and -9
    // becomes 0.
    qint64 k = s < 0 ? qMax<qint64>(len + s, 0) : qMin<qint64>(s, len);
    qint64 e = a[1].kind == ESV_UNDEFINED ? len : cx->ToInt32(a[1]);
    qint64 fin = e < 0 ? qMax<qint64>(len + e, 0) : qMin<qint64>(e, len);
    ESObject* r = cx->NewArray(0, nullptr);
    for (qint64 i = k; i < fin && !cx->PollStop(); i++) {
      // Missing elements are left out of the copy, while the others keep their distance from the
      // start.
      if (cx->HasIndexInChain(t, static_cast<U32>(i))) _SetElem(cx, r, static_cast<U32>(i - k), _Elem(cx, t, static_cast<U32>(i)));
    }
    a[0] = ES_Object(r);
    return;
  }
  case 11:
    _Sort(cx, t, a[0]);
    a[0] = ES_Object(t);
    return;
  }
  ES_BadCall(cx);
}

ESObject* ESNativeArray::Construct(ESContext* cx, ESObject* fn, I32 argc, ESValue* a) {
  return ES_ConstructByCall(cx, fn, argc, a);
}
