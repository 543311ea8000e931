// escontext.cpp: creation and destruction of script contexts, the object
// heap, context-owned texts, Evaluate and the raising of script errors.
#include "ecmascript/es.h"
#include "ecmascript/escode.h"
#include "ecmascript/escompiler.h"
#include "ecmascript/esnatives.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

static const I32 kStackSlots = 1048576;       // the most a context's value stack holds
static const I32 kStackFirstSlots = 4096;     // usable from the start (64 KiB); more as it is used
static const I32 kSweepAfter = 2048;   // new texts between two sweeps
// A running program sweeps after making this many bytes of texts, or twice what
// the last sweep kept, whichever is more.
static const I64 kMinSweepBytes = 1 << 20;
// What a text costs beyond its characters: its record, the buffer's header and
// the allocator's own words for both.
static const I64 kTextOverhead = static_cast<I64>(sizeof(ESLongString)) + 48;

// The short form's allocation: the header and the characters, never less than
// the header's own size.
static size_t _ShortBytes(qsizetype n) {
  return std::max(sizeof(ESString), ESString::ShortOffset() + static_cast<size_t>(n));
}

// What a text costs: its allocations and the allocator's words for them.
static I64 _ShortCost(qsizetype n) { return static_cast<I64>(_ShortBytes(n)) + 8; }

// Copies a text's characters as Latin-1 into out; false when one is wider.
static bool _Narrow(QStringView text, char* out) {
  const char16_t* p = text.utf16();
  for (qsizetype i = 0, n = text.size(); i < n; i++) {
    if (p[i] > 0xFF) return false;
    out[i] = static_cast<char>(p[i]);
  }
  return true;
}

static void _FreeString(ESString* s) {
  if (s->isShort) free(s);
  else delete static_cast<ESLongString*>(s);
}

static ESValue _StringValue(ESString* s) {
  ESValue v;
  v.kind = ESV_STRING;
  v.string = s;
  return v;
}

// A short text of n characters whose bytes the caller writes.
static ESString* _NewShort(ESString* next, qsizetype n) {
  ESString* s = static_cast<ESString*>(malloc(_ShortBytes(n)));
  if (!s) throw std::bad_alloc();
  s->next = next;
  s->marked = false;
  s->ownsEnd = false;
  s->isShort = true;
  s->length = static_cast<U8>(n);
  return s;
}

void ES_RaiseStackTooSmall() { throw ESFatalError{QStringLiteral("virtual machine stack too small")}; }

// The stack is one reservation of address space for all its slots: pointers
// into it (a call's arguments, a frame's locals) stay valid while it grows,
// and only the part in use takes memory. A context that runs a small
// script pays for one mapping, not for clearing the whole stack.
static ESValue* _ReserveStack() {
  void* p = mmap(nullptr, sizeof(ESValue) * static_cast<size_t>(kStackSlots), PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<ESValue*>(p);
}

void ESContext::GrowStack(I32 slot) {
  if (slot < stackSize) return;
  if (slot >= stackLimit) ES_RaiseStackTooSmall();
  // At least double what is usable, in whole pages, up to the limit.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t want = std::max(static_cast<size_t>(slot) + 1, static_cast<size_t>(stackSize) * 2);
  size_t bytes = (want * sizeof(ESValue) + page - 1) / page * page;
  size_t most = sizeof(ESValue) * static_cast<size_t>(stackLimit);
  if (bytes > most) bytes = most;
  size_t have = sizeof(ESValue) * static_cast<size_t>(stackSize);
  char* base = reinterpret_cast<char*>(stack);
  if (mprotect(base + have, bytes - have, PROT_READ | PROT_WRITE) != 0) ES_RaiseStackTooSmall();
  stackSize = static_cast<I32>(bytes / sizeof(ESValue));
}

ESContext::ESContext() {
  tos = ES_Undefined();
  operand = ES_Undefined();
  stack = nullptr;
  stackSize = 0;
  stackLimit = 0;
  stackTop = 0;
  scope = nullptr;
  objectPrototype = functionPrototype = stringPrototype = numberPrototype = nullptr;
  booleanPrototype = arrayPrototype = datePrototype = nullptr;
  global = thisObject = nullptr;
  args = nullptr;
  argCount = 0;
  globalClass = arrayClass = functionClass = errorClass = evalErrorClass = nullptr;
  numberClass = stringClass = booleanClass = referenceErrorClass = rangeErrorClass = nullptr;
  syntaxErrorClass = typeErrorClass = dateClass = objectClass = mathClass = activationClass = nullptr;
  allObjects = freeList = nullptr;
  line = 0;
  strings = nullptr;
  stringsSinceSweep = 0;
  stringBytesSinceSweep = 0;
  sweepBytes = kMinSweepBytes;
  pinDepth = 0;
  wrappersLent = 0;
  objectCells = 0;
  evalDepth = 0;
  callDepth = 0;
  maxCallDepth = 1000;
  stopCountdown = 0;
  stopped = false;
  atomLength = atomPrototype = atomEval = atomArguments = atomConstructor = atomIndex = nullptr;
}

ESContext* ES_CreateContext(ESContext* cx) {
  if (!cx) cx = new ESContext;
  cx->atomLength = ES_Intern(QStringLiteral("length"));
  cx->atomPrototype = ES_Intern(QStringLiteral("prototype"));
  ES_Intern(QStringLiteral("null"));
  ES_Intern(QStringLiteral("true"));
  ES_Intern(QStringLiteral("false"));
  cx->atomEval = ES_Intern(QStringLiteral("eval"));
  cx->atomArguments = ES_Intern(QStringLiteral("arguments"));
  ES_Intern(QStringLiteral("callee"));
  cx->atomConstructor = ES_Intern(QStringLiteral("constructor"));
  cx->atomIndex = ES_Intern(QStringLiteral("index"));

  cx->objectClass = new ESNativeObject;
  cx->booleanClass = new ESNativeBoolean;
  cx->arrayClass = new ESNativeArray;
  cx->globalClass = new ESNativeGlobal;
  cx->errorClass = new ESNativeError("Error");
  cx->rangeErrorClass = new ESNativeRangeError;
  cx->referenceErrorClass = new ESNativeReferenceError;
  cx->syntaxErrorClass = new ESNativeSyntaxError;
  cx->typeErrorClass = new ESNativeTypeError;
  cx->evalErrorClass = new ESNativeEvalError;
  cx->numberClass = new ESNativeNumber;
  cx->mathClass = new ESNativeMath;
  cx->stringClass = new ESNativeString;
  cx->functionClass = new ESNativeFunction;
  cx->dateClass = new ESNativeDate;
  cx->activationClass = new ESActivation;

  cx->stack = _ReserveStack();
  cx->stackLimit = kStackSlots;
  cx->stackSize = 0;
  cx->stackTop = 0;
  cx->GrowStack(kStackFirstSlots - 1);
  cx->scope = nullptr;
  cx->args = nullptr;
  cx->argCount = 0;

  ESObject* g = cx->AllocObject();
  g->esClass = cx->globalClass;
  g->value = ES_AtomValue(ES_Intern(QStringLiteral("[object global]")));
  cx->global = cx->thisObject = g;

  auto make = [cx](ESObject* proto, ESClass* cls) {
    ESObject* o = cx->AllocObject();
    o->prototype = proto;
    o->esClass = cls;
    return o;
  };
  cx->objectPrototype = make(nullptr, cx->objectClass);
  cx->functionPrototype = make(cx->objectPrototype, cx->functionClass);
  cx->arrayPrototype = make(cx->objectPrototype, cx->arrayClass);
  cx->stringPrototype = make(cx->objectPrototype, cx->stringClass);
  cx->numberPrototype = make(cx->objectPrototype, cx->numberClass);
  cx->booleanPrototype = make(cx->objectPrototype, cx->booleanClass);
  cx->datePrototype = make(cx->objectPrototype, cx->dateClass);
  g->prototype = cx->objectPrototype;

  ESNativeObject::Define(static_cast<ESNativeObject*>(cx->objectClass), cx);
  ESNativeBoolean::Define(static_cast<ESNativeBoolean*>(cx->booleanClass), cx);
  ESNativeArray::Define(static_cast<ESNativeArray*>(cx->arrayClass), cx);
  ESNativeGlobal::Define(static_cast<ESNativeGlobal*>(cx->globalClass), cx);
  ESNativeError::Define(static_cast<ESNativeError*>(cx->errorClass), cx);
  ESNativeError::Define(static_cast<ESNativeError*>(cx->rangeErrorClass), cx);
  ESNativeError::Define(static_cast<ESNativeError*>(cx->referenceErrorClass), cx);
  ESNativeError::Define(static_cast<ESNativeError*>(cx->syntaxErrorClass), cx);
  ESNativeError::Define(static_cast<ESNativeError*>(cx->typeErrorClass), cx);
  ESNativeError::Define(static_cast<ESNativeError*>(cx->evalErrorClass), cx);
  ESNativeNumber::Define(static_cast<ESNativeNumber*>(cx->numberClass), cx);
  ESNativeMath::Define(static_cast<ESNativeMath*>(cx->mathClass), cx);
  ESNativeString::Define(static_cast<ESNativeString*>(cx->stringClass), cx);
  ESNativeFunction::Define(static_cast<ESNativeFunction*>(cx->functionClass), cx);
  ESNativeDate::Define(static_cast<ESNativeDate*>(cx->dateClass), cx);

  ESFunction* fp = new ESFunction{0, 0, nullptr, cx->scope};
  cx->functionPrototype->callRecord = fp;
  cx->functionPrototype->value = ES_AtomValue(ES_Intern(QStringLiteral("Function.prototype")));
  cx->functionClass->Put(cx, cx->functionPrototype, cx->atomLength, ES_Number(0));
  return cx;
}

ESContext::~ESContext() {
  if (stack) munmap(stack, sizeof(ESValue) * static_cast<size_t>(stackLimit));
  ESClass* classes[] = {globalClass, arrayClass, functionClass, errorClass, evalErrorClass, numberClass,
                        stringClass, booleanClass, referenceErrorClass, rangeErrorClass, syntaxErrorClass,
                        typeErrorClass, dateClass, objectClass, mathClass, activationClass};
  for (ESClass* c : classes) delete c;
  // Free cells hold their list link where taken ones hold the index.
  for (ESObject* o = freeList; o;) {
    ESObject* next = o->nextFree;
    o->index = nullptr;
    o = next;
  }
  freeList = nullptr;
  for (ESObject* o = allObjects; o;) {
    ESObject* next = o->nextObject;
    // Units of function literals belong to the context's list, freed below.
    if (o->constructRecord && o->constructRecord != o->callRecord) {
      if (o->constructRecord->code && !o->constructRecord->code->ownedByContext) o->constructRecord->code->Free();
      delete o->constructRecord;
    }
    if (o->callRecord) {
      if (o->callRecord->code && !o->callRecord->code->ownedByContext) o->callRecord->code->Free();
      delete o->callRecord;
    }
    free(o->props);
    free(o->elems);
    delete o->index;
    o = next;
  }
  for (ESObject* block : cellBlocks) delete[] block;
  cellBlocks.clear();
  for (ESCode* c : functions) c->Free();
  functions.clear();
  for (ESString* s = strings; s;) {
    ESString* next = s->next;
    _FreeString(s);
    s = next;
  }
  ES_ReleaseAtoms(this);
}

ESObject* ESContext::AllocObject() {
  if (!freeList) {
    objectCells += 64;
    ESObject* block = new ESObject[64];
    cellBlocks.push_back(block);
    for (int i = 0; i < 64; i++) {
      ESObject* o = &block[i];
      o->prototype = nullptr;
      o->value = ES_Undefined();
      o->callRecord = o->constructRecord = nullptr;
      o->esClass = nullptr;
      o->props = nullptr;
      o->propCount = o->propCapacity = 0;
      o->nativeId = -1;
      o->namedIndexes = false;
      o->lazyPrototype = false;
      o->elems = nullptr;
      o->nextFree = freeList;
      freeList = o;
      o->nextObject = allObjects;
      allObjects = o;
    }
  }
  ESObject* o = freeList;
  freeList = o->nextFree;
  o->nextFree = nullptr;
  return o;
}

ESObject* ESContext::NewPlainObject() {
  ESObject* o = AllocObject();
  o->prototype = objectPrototype;
  o->esClass = objectClass;
  return o;
}

ESObject* ESContext::DefineFunction(ESObject* target, const ESFunctionDesc& d, ESObject* proto, ESClass* cls) {
  ESFunction* rec = new ESFunction{d.argCount, 0, nullptr, nullptr};
  ESObject* f = AllocObject();
  f->prototype = proto;
  f->esClass = cls;
  f->callRecord = rec;
  f->constructRecord = nullptr;
  f->value = ES_AtomValue(d.fullName);
  f->nativeId = d.id;
  cls->Put(this, f, atomLength, ES_Number(d.argCount));
  target->esClass->Put(this, target, d.name, ES_Object(f));
  if (d.help) cls->Put(this, f, ES_Intern(QStringLiteral("help")), ES_AtomValue(ES_Intern(QString::fromLatin1(d.help))));
  return f;
}

ESObject* ESContext::DefineFunction(ESObject* target, const char* name, const char* fullName, I32 argCount,
                                    I32 id, ESClass* cls) {
  ESFunctionDesc d{ES_Intern(QString::fromLatin1(name)), ES_Intern(QString::fromLatin1(fullName)), argCount, id,
                   0, nullptr};
  return DefineFunction(target, d, functionPrototype, cls);
}

// The short form of a text, when it has one.
static bool _MakeShort(ESContext* cx, QStringView text, ESValue* out) {
  qsizetype n = text.size();
  char bytes[ESString::kShortMax];
  if (n > ESString::kShortMax || !_Narrow(text, bytes)) return false;
  ESString* s = _NewShort(cx->strings, n);
  memcpy(s->ShortChars(), bytes, static_cast<size_t>(n));
  cx->strings = s;
  cx->stringsSinceSweep++;
  cx->stringBytesSinceSweep += _ShortCost(n);
  *out = _StringValue(s);
  return true;
}

ESValue ESContext::NewString(QStringView text) {
  ESValue v;
  return _MakeShort(this, text, &v) ? v : NewString(text.toString());
}

// A text record holding a QString, linked in front of next; the caller
// fills its text.
static ESLongString* _NewLong(ESString* next, bool ownsEnd) {
  ESLongString* s = new ESLongString;
  s->next = next;
  s->marked = false;
  s->ownsEnd = ownsEnd;
  s->isShort = false;
  s->length = 0;
  return s;
}

ESValue ESContext::NewString(const QString& text) {
  ESValue v;
  if (_MakeShort(this, text, &v)) return v;
  ESLongString* s = _NewLong(strings, false);
  s->text = text;
  strings = s;
  stringsSinceSweep++;
  stringBytesSinceSweep += static_cast<I64>(text.size()) * 2 + kTextOverhead;
  return _StringValue(s);
}

bool ES_TextEquals(const ESValue& a, const ESValue& b) {
  if (a.kind == ESV_STRING && b.kind == ESV_STRING && a.string->isShort && b.string->isShort)
    return a.string->length == b.string->length &&
           memcmp(a.string->ShortChars(), b.string->ShortChars(), a.string->length) == 0;
  if (ES_TextLength(a) != ES_TextLength(b)) return false;
  return ES_Text(a) == ES_Text(b);
}

ESValue ESContext::Concat(const ESValue& left, const QString& right) {
  qsizetype k = right.size();
  bool owner = left.kind == ESV_STRING && left.string->ownsEnd;
  if (owner) {
    ESLongString* a = static_cast<ESLongString*>(left.string);
    QString::DataPointer& d = a->text.data_ptr();
    // One character more than the text keeps the result terminated like any other.
    if (d.isMutable() && d.freeSpaceAtEnd() > k) {
      char16_t* at = d.data() + d.size;
      if (k > 0) memcpy(at, right.constData(), static_cast<size_t>(k) * sizeof(char16_t));
      at[k] = 0;
      d.d_ptr()->ref();
      a->ownsEnd = false;
      ESLongString* s = _NewLong(strings, true);
      s->text = QString(QString::DataPointer(d.d_ptr(), d.data(), d.size + k));
      strings = s;
      stringsSinceSweep++;
      stringBytesSinceSweep += static_cast<I64>(k) * 2 + static_cast<I64>(sizeof(ESLongString)) + 16;
      return _StringValue(s);
    }
  }
  // A short 8-bit result is written straight into its record.
  if (ES_IsString(left)) {
    qsizetype ln = ES_TextLength(left);
    if (ln + k <= ESString::kShortMax) {
      char bytes[ESString::kShortMax];
      bool narrow = left.kind == ESV_STRING && left.string->isShort;
      if (narrow) memcpy(bytes, left.string->ShortChars(), static_cast<size_t>(ln));
      else narrow = _Narrow(ES_Text(left), bytes);
      if (narrow && _Narrow(right, bytes + ln)) {
        ESString* s = _NewShort(strings, ln + k);
        memcpy(s->ShortChars(), bytes, static_cast<size_t>(ln + k));
        strings = s;
        stringsSinceSweep++;
        stringBytesSinceSweep += _ShortCost(ln + k);
        return _StringValue(s);
      }
    }
  }
  QString ls = ES_IsString(left) ? ES_Text(left) : ToString(left);
  QString joined;
  if (owner) {
    // A text that was itself appended to is likely to be appended to again:
    // its successor gets room to double, so a loop of appends copies each
    // character a bounded number of times.
    joined.reserve((ls.size() + k) * 2 + 16);
    joined.append(ls);
    joined.append(right);
  } else {
    joined = ls + right;
  }
  // Joining with an empty text may give the other text's own buffer, whose end
  // belongs to a longer text: only a buffer made here may be appended to.
  bool fresh = !joined.data_ptr().isShared();
  ESValue v = NewString(joined);
  if (!v.string->isShort) {
    v.string->ownsEnd = fresh;
    stringBytesSinceSweep += static_cast<I64>(joined.capacity() - joined.size()) * 2;
  }
  return v;
}

void ESContext::CheckStringLength(qint64 length) {
  if (length > kMaxStringLength) RaiseError(rangeErrorClass, QStringLiteral("string too long"));
}

I32 ESContext::StringCount() const {
  I32 n = 0;
  for (ESString* s = strings; s; s = s->next) n++;
  return n;
}

static inline void _Mark(const ESValue& v) {
  if (v.kind == ESV_STRING) v.string->marked = true;
}

// Texts are the only values reclaimed while a context lives: everything that
// can still reach one (object cells, the value stack, the registers) is marked,
// the rest freed. Runs only between top-level evaluations, when no native code
// holds a value of its own.
void ESContext::SweepStrings(const ESValue* extraRoot) {
  for (ESObject* o = allObjects; o; o = o->nextObject) {
    _Mark(o->value);
    for (I32 i = 0; i < o->propCount; i++) _Mark(o->props[i].value);
    if (ESElements* e = o->elems)
      for (U32 i = 0; i < e->count; i++) _Mark(e->items[i]);
  }
  for (I32 i = 0; i < stackTop; i++) _Mark(stack[i]);
  _Mark(tos);
  _Mark(operand);
  if (extraRoot) _Mark(*extraRoot);
  for (const ESValue* r : roots) _Mark(*r);
  I64 kept = 0;
  ESString** link = &strings;
  while (*link) {
    ESString* s = *link;
    if (s->marked) {
      s->marked = false;
      if (s->isShort) {
        kept += _ShortCost(s->length);
      } else {
        // A buffer that texts share counts once, with its newest text.
        const QString& text = static_cast<ESLongString*>(s)->text;
        if (s->ownsEnd || !text.data_ptr().isShared()) kept += static_cast<I64>(text.capacity()) * 2;
        kept += kTextOverhead;
      }
      link = &s->next;
    } else {
      *link = s->next;
      _FreeString(s);
    }
  }
  stringsSinceSweep = 0;
  stringBytesSinceSweep = 0;
  sweepBytes = std::max(kMinSweepBytes, 2 * kept);
}

ESCompletion ESContext::Evaluate(const QString& name, const QString& text) {
  // A plug-in context serves many calls; whatever happens inside, the caller
  // finds the registers and the source as it left them.
  struct Saved {
    ESContext* cx;
    I32 stackTop, argCount, callDepth, line;
    ESValue tos, operand;
    ESObject *scope, *thisObject;
    ESValue* args;
    QString sourceName, sourceText;
    ~Saved() {
      cx->stackTop = stackTop;
      cx->argCount = argCount;
      cx->callDepth = callDepth;
      cx->line = line;
      cx->tos = tos;
      cx->operand = operand;
      cx->scope = scope;
      cx->thisObject = thisObject;
      cx->args = args;
      cx->sourceName = sourceName;
      cx->sourceText = sourceText;
      // A stop ends the whole evaluation; the next call from the host starts afresh.
      if (--cx->evalDepth == 0) cx->stopped = false;
    }
  } saved{this, stackTop, argCount, callDepth, line, tos, operand, scope, thisObject, args, sourceName, sourceText};
  if (evalDepth++ == 0) {
    stopped = false;
    stopCountdown = 0;
  }
  // A sweep while the program runs keeps the registers the caller will get back.
  struct Rooted {
    std::vector<const ESValue*>& roots;
    size_t size;
    ~Rooted() { roots.resize(size); }
  } rooted{roots, roots.size()};
  roots.push_back(&saved.tos);
  roots.push_back(&saved.operand);
  ESCompletion result{0, ES_Undefined(), QString()};
  {
    struct UnitGuard {
      ESCode* unit = nullptr;
      ~UnitGuard() { if (unit) unit->Free(); }
    } guard;
    try {
      sourceName = name;
      sourceText = text;
      line = 0;
      // The compiler is gone before the program runs: nested eval and load keep the host stack small.
      guard.unit = ES_CompileProgram(this, text);
      Run(guard.unit);
      result.value = tos;
    } catch (const ESException& e) {
      result.type = ES_COMPLETION_THROW;
      result.value = e.value;
    }
  }
  // Only an evaluation that no script or native call encloses may sweep: an
  // enclosing native may hold texts in its own variables. The sweep walks
  // every cell, so it waits for new texts in proportion.
  if (evalDepth == 1 && callDepth == 0 && stringsSinceSweep >= kSweepAfter + objectCells / 4) {
    // Registers are restored only when `saved` goes; root the caller's ones too.
    ESValue roots[3] = {result.value, saved.tos, saved.operand};
    for (const ESValue& r : roots) _Mark(r);
    SweepStrings(&result.value);
  }
  return result;
}

void ESContext::RaiseError(ESClass* errorClass, const QString& message) {
  RaiseError(ESNativeError::GetConstructor(errorClass), message);
}

// Line n (from 1) of a text whose lines end in LF, CR LF or CR alone, as the
// lexer counts them; false past the text.
static bool _SourceLine(const QString& text, I32 n, QString* out) {
  const QChar* s = text.constData();
  const qsizetype size = text.size();
  qsizetype start = 0;
  for (I32 at = 1; at < n; at++) {
    while (start < size && s[start] != QLatin1Char('\n') && s[start] != QLatin1Char('\r')) start++;
    if (start >= size) return false;
    start += s[start] == QLatin1Char('\r') && start + 1 < size && s[start + 1] == QLatin1Char('\n') ? 2 : 1;
  }
  qsizetype end = start;
  while (end < size && s[end] != QLatin1Char('\n') && s[end] != QLatin1Char('\r')) end++;
  *out = text.mid(start, end - start);
  return true;
}

void ESContext::RaiseError(ESObject* ctor, const QString& message) {
  ESValue msg = NewString(message);
  ESObject* err = Construct(ctor, 1, &msg);
  if (!sourceName.isEmpty())
    err->esClass->Put(this, err, ES_Intern(QStringLiteral("fileName")), NewString(sourceName));
  QString sourceLine;
  if (line > 0 && _SourceLine(sourceText, line, &sourceLine)) {
    err->esClass->Put(this, err, ES_Intern(QStringLiteral("lineNumber")), ES_Number(line));
    err->esClass->Put(this, err, ES_Intern(QStringLiteral("sourceLine")), NewString(sourceLine));
  }
  throw ESException{ES_Object(err)};
}

ESObject* ES_ErrorConstructor(ESClass* errorClass) { return ESNativeError::GetConstructor(errorClass); }

// Arrays and plain objects use the default Get: their indexed reads walk the
// chain by number and name an index only when a record may hold it.
static bool _PlainGet(ESContext* cx, ESObject* o) { return o->esClass == cx->arrayClass || o->esClass == cx->objectClass; }

// The record of index i in o. Only an object that has had a record named by
// an array index is searched for one (names above the array indexes are not
// counted, so they are always searched).
static ESProperty* _IndexRecord(ESContext* cx, ESObject* o, U32 i) {
  if (i <= ES_MAX_ARRAY_INDEX && !o->namedIndexes) return nullptr;
  ESAtom* name = cx->FindIndexName(i);
  return name ? ES_FindOwn(o, name) : nullptr;
}

void ESContext::PutIndexedProperty(ESObject* o, U32 index, const ESValue& v) {
  if (o->esClass == arrayClass && index <= ES_MAX_ARRAY_INDEX) ES_PutArrayElement(this, o, index, v, nullptr);
  else o->esClass->Put(this, o, IndexName(index), v);
}

ESValue ESContext::GetIndexedProperty(ESObject* o, U32 index) {
  if (!_PlainGet(this, o)) return o->esClass->Get(this, o, IndexName(index));
  for (ESObject* p = o; p; p = p->prototype) {
    if (ESValue* e = ES_Element(p, index)) return *e;
    if (ESProperty* r = _IndexRecord(this, p, index)) return r->value;
  }
  return ES_Undefined();
}

bool ESContext::HasIndexInChain(ESObject* o, U32 index) {
  for (ESObject* p = o; p; p = p->prototype)
    if (ES_Element(p, index) || _IndexRecord(this, p, index)) return true;
  return false;
}

bool ESContext::HasOwnProperty(ESObject* o, ESAtom* name) {
  I32 flags;
  return ES_OwnValue(o, name, &flags) != nullptr;
}

bool ESContext::DeleteProperty(ESObject* o, ESAtom* name) {
  if (ES_RemoveElement(o, name->arrayIndex)) return true;
  ESProperty* p = ES_FindOwn(o, name);
  if (!p) return true;
  if (p->flags & ESP_DONTDELETE) return false;
  ES_ClearProperty(o, static_cast<I32>(p - o->props));
  return true;
}

bool ESContext::DeleteIndexedProperty(ESObject* o, U32 index) {
  if (ES_RemoveElement(o, index)) return true;
  if (_PlainGet(this, o)) {
    ESProperty* p = _IndexRecord(this, o, index);
    if (!p) return true;
    if (p->flags & ESP_DONTDELETE) return false;
    ES_ClearProperty(o, static_cast<I32>(p - o->props));
    return true;
  }
  return DeleteProperty(o, IndexName(index));
}
