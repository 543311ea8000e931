// esvalue.cpp: the process-wide atom table, property records and the default
// behaviour of every class.
#include "ecmascript/es.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

// The process-wide atom table, shared by every context. Lookups go by hash:
// nothing depends on an order of the texts, only on the list order.
struct ESAtomTable {
  QHash<QString, ESAtom*> map;   // text -> atom, every live atom
  std::vector<ESAtom*> list;     // lasting atoms in creation order: index i is element i
};
static ESAtomTable* ES_ATOMS;
static I64 _atomSerial;                       // atoms made so far
static ESAtom* _digitTable[1024];             // names of indexes 0..1023 made so far

// Objects with more records than this get a hash index beside their array.
static const I32 kIndexThreshold = 12;
// Most objects hold a handful of properties: they start with room for this
// many, grow one record at a time up to kSmallCapacity, and by half beyond.
// Objects are never reclaimed while their context lives, so slack (a
// five-property object with room for six or eight) would stay for good in
// each of them; a record more at a time costs a reallocation of a few dozen
// bytes only while the object is small.
static const I32 kFirstCapacity = 4;
static const I32 kSmallCapacity = 8;

// The array index a text spells: the canonical decimal text of 0 to
// 2147483646 ("7", not "07", "+7" or "7.0").
static U32 _IndexOfText(const QString& t) {
  int n = t.size();
  if (n == 0 || n > 10) return ES_NO_INDEX;
  U64 v = 0;
  for (int i = 0; i < n; i++) {
    ushort c = t.at(i).unicode();
    if (c < '0' || c > '9') return ES_NO_INDEX;
    if (c == '0' && i == 0 && n > 1) return ES_NO_INDEX;
    v = v * 10 + (c - '0');
  }
  return v > ES_MAX_ARRAY_INDEX ? ES_NO_INDEX : static_cast<U32>(v);
}

static ESAtomTable* _Atoms() {
  if (!ES_ATOMS) ES_ATOMS = new ESAtomTable;
  return ES_ATOMS;
}

static void _MakeLasting(ESAtom* a) {
  std::vector<ESAtom*>& list = ES_ATOMS->list;
  a->index = static_cast<I32>(list.size());
  a->users = -1;
  a->owner = nullptr;
  if (list.size() == list.capacity()) list.reserve(list.size() + list.size() / 2 + 1);
  list.push_back(a);
}

ESAtom* ES_Intern(const QString& text) {
  ESAtomTable* t = _Atoms();
  auto it = t->map.constFind(text);
  if (it != t->map.constEnd()) {
    // A context's name that the host or the engine now names for good stays.
    if (it.value()->users >= 0) _MakeLasting(it.value());
    return it.value();
  }
  ESAtom* a = new ESAtom{-1, text, -1, nullptr, _atomSerial++, _IndexOfText(text)};
  _MakeLasting(a);
  t->map.insert(a->text, a);
  return a;
}

ESAtom* ESContext::Intern(const QString& text) {
  ESAtomTable* t = _Atoms();
  auto it = t->map.constFind(text);
  if (it != t->map.constEnd()) {
    ESAtom* a = it.value();
    if (a->users >= 0 && a->owner != this && !sharedAtoms.contains(a)) {
      sharedAtoms.insert(a);
      a->users++;
    }
    return a;
  }
  ESAtom* a = new ESAtom{-1, text, 1, this, _atomSerial++, _IndexOfText(text)};
  ownAtoms.push_back(a);
  t->map.insert(a->text, a);
  return a;
}

// Array elements name their indexes all the time: the context remembers the
// names it made by number, so a text is built only once per index.
ESAtom* ESContext::IndexName(U32 index) {
  if (index < 1024) return ES_IndexName(index);
  auto it = indexNames.constFind(index);
  if (it != indexNames.constEnd()) return it.value();
  ESAtom* a = Intern(QString::number(index));
  indexNames.insert(index, a);
  return a;
}

ESAtom* ESContext::FindIndexName(U32 index) {
  if (index < 1024 && _digitTable[index]) return _digitTable[index];
  auto it = indexNames.constFind(index);
  if (it != indexNames.constEnd()) return it.value();
  return ES_FindAtom(QString::number(index));
}

static void _Release(ESContext* cx, ESAtom* a) {
  if (a->users < 0) return;   // became lasting meanwhile
  if (a->owner == cx) a->owner = nullptr;
  if (--a->users == 0) {
    ES_ATOMS->map.remove(a->text);
    delete a;
  }
}

void ES_ReleaseAtoms(ESContext* cx) {
  cx->indexNames.clear();
  for (ESAtom* a : cx->ownAtoms) _Release(cx, a);
  for (ESAtom* a : cx->sharedAtoms) _Release(cx, a);
  cx->ownAtoms.clear();
  cx->ownAtoms.shrink_to_fit();
  cx->sharedAtoms.clear();
}

ESAtom* ES_FindAtom(const QString& text) {
  if (!ES_ATOMS) return nullptr;
  return ES_ATOMS->map.value(text, nullptr);
}

void ES_InitIndexNames() {
  for (U32 i = 0; i < 1024; i++) ES_IndexName(i);
}

// The names of small indexes are made on first use: most programs name few
// of them, and a context that made all 1024 at its start would carry them
// (a fifth of its start-up heap) for nothing.
ESAtom* ES_IndexName(U32 index) {
  if (index < 1024) {
    ESAtom*& a = _digitTable[index];
    if (!a) a = ES_Intern(QString::number(index));
    return a;
  }
  return ES_Intern(QString::number(index));
}

ESAtom* ES_AtomAt(I32 index) {
  if (!ES_ATOMS || index < 0 || static_cast<size_t>(index) >= ES_ATOMS->list.size()) return nullptr;
  return ES_ATOMS->list[index];
}

I32 ES_AtomCount() { return ES_ATOMS ? static_cast<I32>(ES_ATOMS->map.size()) : 0; }

static ESProperty* _FindRecord(ESObject* o, ESAtom* name) {
  ES_MakeOwnRecords(o);
  ESProperty* found = nullptr;
  if (o->index) {
    auto it = o->index->constFind(name);
    if (it != o->index->constEnd()) found = &o->props[it.value()];
  } else {
    ESProperty* p = o->props;
    for (I32 i = 0, n = o->propCount; i < n && !found; i++)
      if (p[i].name == name) found = &p[i];
  }
  if (found && o->lazyPrototype && found->value.kind == ESV_HOLE) ES_MakePrototype(o, found);
  return found;
}

ESProperty* ES_FindOwn(ESObject* o, ESAtom* name) {
  if (o->elems && name) {
    if (ESValue* e = ES_Element(o, name->arrayIndex)) {
      ESValue v = *e;
      ES_AppendProperty(o, name, 0, v);   // takes the element out of the vector
      return &o->props[o->propCount - 1];
    }
  }
  return _FindRecord(o, name);
}

ESValue* ES_OwnValue(ESObject* o, ESAtom* name, I32* flags) {
  if (o->elems) {
    if (ESValue* e = ES_Element(o, name->arrayIndex)) {
      *flags = 0;
      return e;
    }
  }
  ESProperty* p = _FindRecord(o, name);
  if (!p) return nullptr;
  *flags = p->flags;
  return &p->value;
}

// Growth of element vectors and property records on this thread.
static thread_local I64 t_esTableBytes = 0;

I64 ES_TableBytes() { return t_esTableBytes; }

void ES_ReserveProperties(ESObject* o, I32 n) {
  if (n <= o->propCapacity) return;
  ESProperty* grown = static_cast<ESProperty*>(realloc(o->props, sizeof(ESProperty) * n));
  if (!grown) throw std::bad_alloc();
  t_esTableBytes += static_cast<I64>(sizeof(ESProperty)) * (n - o->propCapacity);
  o->props = grown;
  o->propCapacity = n;
}

void ES_AppendProperty(ESObject* o, ESAtom* name, I32 flags, const ESValue& value) {
  ES_MakeOwnRecords(o);
  if (name && name->arrayIndex != ES_NO_INDEX) {
    o->namedIndexes = true;
    if (o->elems) ES_RemoveElement(o, name->arrayIndex);
  }
  if (o->propCount >= o->propCapacity) {
    I32 cap = o->propCapacity < kFirstCapacity   ? kFirstCapacity
              : o->propCapacity < kSmallCapacity ? o->propCapacity + 1
                                                 : o->propCapacity + o->propCapacity / 2;
    ESProperty* grown = static_cast<ESProperty*>(realloc(o->props, sizeof(ESProperty) * cap));
    if (!grown) throw std::bad_alloc();
    t_esTableBytes += static_cast<I64>(sizeof(ESProperty)) * (cap - o->propCapacity);
    o->props = grown;
    o->propCapacity = cap;
  }
  I32 at = o->propCount++;
  o->props[at].name = name;
  o->props[at].flags = flags;
  o->props[at].value = value;
  if (o->index) {
    if (name && !o->index->contains(name)) o->index->insert(name, at);
  } else if (o->propCount > kIndexThreshold) {
    o->index = new QHash<ESAtom*, I32>;
    o->index->reserve(o->propCount * 2);
    for (I32 i = 0; i < o->propCount; i++)
      if (o->props[i].name && !o->index->contains(o->props[i].name)) o->index->insert(o->props[i].name, i);
  }
}

void ES_ClearProperty(ESObject* o, I32 at) {
  ESProperty& p = o->props[at];
  if (o->index && p.name) {
    o->index->remove(p.name);
    // Another live record of the same name (activation records may repeat one) takes over.
    for (I32 i = 0; i < o->propCount; i++)
      if (i != at && o->props[i].name == p.name) { o->index->insert(p.name, i); break; }
  }
  p.name = nullptr;
  p.flags = 0;
  p.value = ES_Undefined();
}

bool ES_HasInChain(ESObject* o, ESAtom* name) {
  I32 flags;
  for (; o; o = o->prototype)
    if (ES_OwnValue(o, name, &flags)) return true;
  return false;
}

// Slots grow by half (vectors stay as long as their context, so would a
// doubling's slack); a store beyond the end may leave holes as long as at
// least a quarter of the vector (beyond the first kDenseSlack slots) holds
// elements, so a few far indexes never allocate a huge vector.
static const U32 kDenseSlack = 1024;

bool ES_StoreElement(ESObject* o, U32 i, const ESValue& v) {
  ESElements* e = o->elems;
  if (e && i < e->count) {
    if (e->items[i].kind == ESV_HOLE) e->live++;
    e->items[i] = v;
    return true;
  }
  U32 count = e ? e->count : 0, live = e ? e->live : 0;
  if (i > ES_MAX_ARRAY_INDEX || static_cast<U64>(i) + 1 > 4 * (static_cast<U64>(live) + 1) + kDenseSlack) return false;
  U32 capacity = e ? e->capacity : 0;
  if (i >= capacity) {
    U64 want = std::max<U64>(static_cast<U64>(capacity) + capacity / 2, 8);
    if (want < static_cast<U64>(i) + 1) want = static_cast<U64>(i) + 1;
    if (want > static_cast<U64>(ES_MAX_ARRAY_INDEX) + 1) want = static_cast<U64>(ES_MAX_ARRAY_INDEX) + 1;
    size_t bytes = offsetof(ESElements, items) + sizeof(ESValue) * static_cast<size_t>(want);
    ESElements* grown = static_cast<ESElements*>(realloc(e, bytes));
    if (!grown) throw std::bad_alloc();
    t_esTableBytes += static_cast<I64>(sizeof(ESValue)) * static_cast<I64>(want - capacity);
    if (!e) grown->count = grown->live = grown->unused = 0;
    grown->capacity = static_cast<U32>(want);
    o->elems = e = grown;
  }
  for (U32 k = count; k < i; k++) {
    e->items[k].kind = ESV_HOLE;
    e->items[k].bits = 0;
  }
  e->items[i] = v;
  e->count = i + 1;
  e->live = live + 1;
  return true;
}

bool ES_RemoveElement(ESObject* o, U32 i) {
  ESElements* e = o->elems;
  if (!e || i >= e->count || e->items[i].kind == ESV_HOLE) return false;
  e->items[i].kind = ESV_HOLE;
  e->items[i].bits = 0;
  e->live--;
  while (e->count > 0 && e->items[e->count - 1].kind == ESV_HOLE) e->count--;
  return true;
}

ESClass::~ESClass() {}

ESValue ESClass::Get(ESContext*, ESObject* o, ESAtom* name) {
  I32 flags;
  for (; o; o = o->prototype) {
    if (ESValue* slot = ES_OwnValue(o, name, &flags)) return *slot;
  }
  return ES_Undefined();
}

void ESClass::Put(ESContext*, ESObject* o, ESAtom* name, const ESValue& v) {
  I32 flags;
  if (ESValue* slot = ES_OwnValue(o, name, &flags)) {
    if (!(flags & ESP_READONLY)) *slot = v;
    return;
  }
  ES_AppendProperty(o, name, 0, v);
}

void ESClass::ValueHook(ESContext*, ESObject*, ESAtom*, ESValue* slot) { *slot = ES_Undefined(); }

void ESClass::Call(ESContext*, ESObject*, ESObject*, I32, ESValue* args) { args[0] = ES_Undefined(); }

ESObject* ESClass::Construct(ESContext*, ESObject*, I32, ESValue*) { return nullptr; }

ESObject* ESClass::Install(ESContext* cx) {
  ESObject* o = cx->NewPlainObject();
  cx->global->esClass->Put(cx, cx->global, ES_Intern(QString::fromLatin1(name)), ES_Object(o));
  return o;
}
