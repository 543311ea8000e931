// es.h: the data every part of the script engine works on: values, interned
// names, properties, object cells, function records, classes and contexts.
#pragma once

#include <QString>
#include <QStringList>
#include <QHash>
#include <QSet>
#include <vector>
#include <exception>
#include <cstddef>

#include "foundation/types.h"

struct ESAtom;
struct ESString;
struct ESObject;
struct ESFunction;
struct ESCode;
class ESClass;
class ESContext;

// Value kinds. Kind 6 is never a value; the conversions treat it as a fault.
// Only an array's element vector holds it, to mark a missing element.
enum {
  ESV_UNDEFINED = 0,
  ESV_NULL = 1,
  ESV_BOOLEAN = 2,   // payload is the double 1.0 or 0.0
  ESV_NUMBER = 3,
  ESV_STRING = 4,    // a text owned by the context, not interned
  ESV_OBJECT = 5,
  ESV_HOLE = 6,      // a missing element inside an element vector; never a value
  ESV_ATOM = 7       // an interned text
};

struct ESValue {
  I32 kind;            // one of the ESV_ kinds
  union {
    double number;     // numbers and booleans
    ESString* string;  // ESV_STRING
    ESObject* object;  // ESV_OBJECT
    ESAtom* atom;      // ESV_ATOM
    U64 bits;          // raw payload
  };
};

inline ESValue ES_Undefined() { ESValue v; v.kind = ESV_UNDEFINED; v.bits = 0; return v; }
inline ESValue ES_Null() { ESValue v; v.kind = ESV_NULL; v.bits = 0; return v; }
inline ESValue ES_Number(double d) { ESValue v; v.kind = ESV_NUMBER; v.number = d; return v; }
inline ESValue ES_Boolean(bool b) { ESValue v; v.kind = ESV_BOOLEAN; v.number = b ? 1.0 : 0.0; return v; }
inline ESValue ES_Object(ESObject* o) { ESValue v; v.kind = ESV_OBJECT; v.object = o; return v; }
inline ESValue ES_AtomValue(ESAtom* a) { ESValue v; v.kind = ESV_ATOM; v.atom = a; return v; }
inline bool ES_IsString(const ESValue& v) { return v.kind == ESV_STRING || v.kind == ESV_ATOM; }

// An interned name. Identity of names is identity of these records: one table
// holds every live atom. Lasting atoms (the engine's own names and those a host
// interns) live for the process; names a context makes while it compiles and
// runs scripts are counted by the contexts that use them and leave the table
// with the last of those contexts, so no run-time data fills it for good.
struct ESAtom {
  I32 index;          // position in the list of lasting atoms; -1 for a context's name
  QString text;       // the name
  I32 users;          // contexts using a context's name; -1 for a lasting atom
  ESContext* owner;   // the context that made the name, while it lives
  I64 serial;         // creation order of every atom: for-in enumerates names that are not indexes in this order
  U32 arrayIndex;     // the array index the text spells (0 to 2147483646), else ES_NO_INDEX
};

const U32 ES_NO_INDEX = 0xFFFFFFFFu;
const U32 ES_MAX_ARRAY_INDEX = 2147483646u;

// A text built at run time; owned by its context, reclaimed when unreachable.
// Most texts a script makes are short and 8-bit (words, numbers, single
// characters): up to kShortMax such characters live inline after the header,
// one byte each, in one small allocation (a QString would cost its record,
// its header and two bytes a character). Longer or wider texts hold a
// QString (ESLongString). Texts that `+` builds in the long form share one
// growing buffer: the newest text of a buffer owns its end, and appending to
// it writes the new characters after it in place, so `s += x` does not copy
// s. Older texts of the buffer keep their length and so their text.
struct ESString {
  ESString* next;   // next string of the context's list
  bool marked;      // reachability mark of the string sweep
  bool ownsEnd;     // long form: the buffer's free space after the text may be appended to
  bool isShort;     // the characters follow the header (Latin-1), else the record is an ESLongString
  U8 length;        // short form: characters
  static const int kShortMax = 255;
  // The short form's characters start right after `length`.
  static size_t ShortOffset() { return offsetof(ESString, length) + 1; }
  const char* ShortChars() const { return reinterpret_cast<const char*>(this) + ShortOffset(); }
  char* ShortChars() { return reinterpret_cast<char*>(this) + ShortOffset(); }
};

struct ESLongString : ESString {
  QString text;     // the text
};

inline QString ES_Text(const ESValue& v) {
  if (v.kind == ESV_ATOM) return v.atom->text;
  const ESString* s = v.string;
  if (s->isShort) return QString::fromLatin1(s->ShortChars(), s->length);
  return static_cast<const ESLongString*>(s)->text;
}

inline qsizetype ES_TextLength(const ESValue& v) {
  if (v.kind == ESV_ATOM) return v.atom->text.size();
  const ESString* s = v.string;
  return s->isShort ? s->length : static_cast<const ESLongString*>(s)->text.size();
}

// Equality of two string values' characters, whatever their forms.
bool ES_TextEquals(const ESValue& a, const ESValue& b);

ESAtom* ES_Intern(const QString& text);     // a lasting atom
ESAtom* ES_FindAtom(const QString& text);   // the atom of a text when it exists, else null
ESAtom* ES_IndexName(U32 index);            // a lasting atom: for script data use ESContext::IndexName
void ES_InitIndexNames();                  // makes the names of indexes 0..1023 now, not on first use
ESAtom* ES_AtomAt(I32 index);      // the lasting atom of an index; null outside the list
I32 ES_AtomCount();                // atoms in the table, lasting and contexts' ones

// Property flags.
enum {
  ESP_READONLY = 1,
  ESP_DONTENUM = 2,
  ESP_DONTDELETE = 4,
  ESP_ARGUMENT = 8
};

struct ESProperty {
  ESAtom* name;     // null for a record cleared by delete
  I32 flags;        // ESP_ bits
  ESValue value;    // the value
};

struct ESFunction {
  I32 argCount;     // formal parameters (declared count for natives)
  I32 localCount;   // local variables of the code
  ESCode* code;     // own code unit, null for natives
  ESObject* scope;  // scope node current when the function object was made
  ESContext* owner = nullptr;   // script functions: the context that makes their prototype object
};

// The elements of an array by index, 0 to count - 1, in one block: most arrays
// are dense, and a record with an interned name per element would cost several
// times the value. Missing elements inside the range are ESV_HOLE.
struct ESElements {
  U32 count;        // slots in use; the last one is never a hole
  U32 capacity;     // slots allocated
  U32 live;         // slots that hold an element
  U32 unused;
  ESValue items[1];  // capacity values follow
};

// An object cell. Scope nodes are cells without class whose value holds the
// scope object and whose prototype is the enclosing node. An array keeps its
// elements in `elems` while they are dense enough; an element is held either
// there or in a property record, never in both.
struct ESObject {
  ESObject* prototype;          // null ends the chain
  ESValue value;                // internal value
  ESFunction* callRecord;       // non-null: callable
  ESFunction* constructRecord;  // non-null: usable with new
  ESClass* esClass;             // null only for scope nodes
  ESProperty* props;            // own properties in creation order
  I32 propCount;                // records in use (cleared ones included)
  I32 propCapacity;             // records allocated
  // A free cell has no index and a taken cell no free-list link: the two
  // share a word, as cells never go back to the free list.
  union {
    QHash<ESAtom*, I32>* index;   // name -> record, built once an object grows large
    ESObject* nextFree;           // free list link
  };
  I32 nativeId;                 // function id of native function objects, else -1
  bool namedIndexes;            // a property record has (or had) an array index for a name
  // A script function's own records ("length", then "prototype") are made
  // when one of its own properties is first looked up or added, and the
  // "prototype" record holds ESV_HOLE until that property is looked up: most
  // closures are only called, and the records and the object with its
  // "constructor" would more than double what a closure costs.
  bool lazyPrototype;
  ESElements* elems;            // arrays: the element vector, null until an element is stored
  ESObject* nextObject;         // list of all cells of the context
};

// The own property record of a name. An element the vector holds has no
// record: asked for here, it moves into one, so a caller may change its flags.
ESProperty* ES_FindOwn(ESObject* o, ESAtom* name);
// Appends a record. A record named by an index takes the element's place.
void ES_AppendProperty(ESObject* o, ESAtom* name, I32 flags, const ESValue& value);
void ES_ClearProperty(ESObject* o, I32 recordIndex);
// Room for n records in all, for objects whose size is known when made.
void ES_ReserveProperties(ESObject* o, I32 n);
// Makes the prototype object of a script function whose record is still empty.
void ES_MakePrototype(ESObject* fn, ESProperty* record);
// Makes a script function's own records if they are not made yet; code that
// walks an object's records itself calls it first.
inline void ES_MakeOwnRecords(ESObject* o);
void ES_MakeFunctionRecords(ESObject* fn);
inline void ES_MakeOwnRecords(ESObject* o) {
  if (o->lazyPrototype && o->propCount == 0) ES_MakeFunctionRecords(o);
}
bool ES_HasInChain(ESObject* o, ESAtom* name);
// The value slot of an own property, element or record, without moving an
// element; null when absent. *flags gets the record's flags (0 for an element).
ESValue* ES_OwnValue(ESObject* o, ESAtom* name, I32* flags);

// The element vector. ES_Element gives element i when the vector holds it.
inline ESValue* ES_Element(ESObject* o, U32 i) {
  ESElements* e = o->elems;
  return e && i < e->count && e->items[i].kind != ESV_HOLE ? &e->items[i] : nullptr;
}
// Stores element i in the vector; false when it is not there and the vector
// would grow too sparse (the caller then appends a record).
bool ES_StoreElement(ESObject* o, U32 i, const ESValue& v);
// Removes element i from the vector; false when the vector did not hold it.
bool ES_RemoveElement(ESObject* o, U32 i);
// Bytes this thread has allocated so far for element vectors and property
// records (they live as long as their context). A host that bounds a
// context's memory reads it before and after the context's calls.
I64 ES_TableBytes();

// The class interface. Slot order: destructor, Get, Put, three hooks, the value
// hook, Call, Construct, Install.
class ESClass {
public:
  explicit ESClass(const char* className) : name(className) {}
  virtual ~ESClass();
  virtual ESValue Get(ESContext* cx, ESObject* o, ESAtom* name);
  virtual void Put(ESContext* cx, ESObject* o, ESAtom* name, const ESValue& v);
  virtual bool Hook3() { return false; }
  virtual bool Hook4() { return false; }
  virtual bool Hook5() { return false; }
  virtual void ValueHook(ESContext* cx, ESObject* o, ESAtom* name, ESValue* slot);
  virtual void Call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args);
  virtual ESObject* Construct(ESContext* cx, ESObject* fn, I32 argc, ESValue* args);
  virtual ESObject* Install(ESContext* cx);

  const char* name;   // class name shown by Object.prototype.toString
};

// Activation objects hold the variables of calls whose code needs them by name.
class ESActivation : public ESClass {
public:
  ESActivation() : ESClass("activation") {}
};

// A script error: carries the error object.
struct ESException {
  ESValue value;
};

// An internal fault of the engine.
struct ESFatalError {
  QString message;
};

[[noreturn]] void ES_RaiseStackTooSmall();

// Descriptor of one built-in function.
struct ESFunctionDesc {
  ESAtom* name;          // property name
  ESAtom* fullName;      // qualified name, the function object's internal value
  I32 argCount;          // declared argument count
  I32 id;                // function id the class dispatches on
  I32 isConstructor;     // 1 in a class's constructor entry
  const char* help;      // optional help text
};

// Completion record of Evaluate.
enum { ES_COMPLETION_NORMAL = 0, ES_COMPLETION_THROW = 4 };
struct ESCompletion {
  I32 type;        // ES_COMPLETION_NORMAL, or ES_COMPLETION_THROW: ended by a script error
  ESValue value;   // completion value or error object
  QString text;    // left empty by the engine
};

// ToPrimitive hints.
enum { ES_HINT_NUMBER = 3, ES_HINT_STRING = 4, ES_HINT_DEFAULT = 6 };

class ESNativeError;

class ESContext {
public:
  ESContext();
  virtual ~ESContext();
  virtual bool ContinueExecution() { return true; }

  // Object heap and built-ins.
  ESObject* AllocObject();
  ESObject* NewPlainObject();
  // A script function object over its own code unit, closing over the current
  // scope, with "length" and a fresh "prototype" whose "constructor" is it.
  ESObject* NewScriptFunction(ESCode* code);
  ESObject* DefineFunction(ESObject* target, const ESFunctionDesc& d, ESObject* proto, ESClass* cls);
  ESObject* DefineFunction(ESObject* target, const char* name, const char* fullName, I32 argCount,
                           I32 id, ESClass* cls);
  // A context-owned (not interned) text. Texts the script world no longer
  // reaches are reclaimed when a top-level Evaluate returns and, while a
  // program runs, between instructions when no native or CallWithArgs is under
  // way; a host that keeps one beyond the next Evaluate copies its QString.
  ESValue NewString(const QString& text);
  ESValue NewString(QStringView text);   // the same; a long text is copied
  // left + right as a new text, appended in place when left owns its buffer's end.
  ESValue Concat(const ESValue& left, const QString& right);

  ESCompletion Evaluate(const QString& sourceName, const QString& sourceText);
  [[noreturn]] void RaiseError(ESObject* errorConstructor, const QString& message);
  [[noreturn]] void RaiseError(ESClass* errorClass, const QString& message);

  // Names. A text as a property name for this context: the lasting atom when
  // there is one, else a name the context counts and releases when it goes.
  ESAtom* Intern(const QString& text);
  ESAtom* IndexName(U32 index);
  ESAtom* FindIndexName(U32 index);   // null when no object of the context can hold the index
  QHash<U32, ESAtom*> indexNames;     // names of indexes from 1024 up that the context made

  // Properties. The indexed forms name no index that no object holds: an
  // array's elements are read and written by number.
  void PutIndexedProperty(ESObject* o, U32 index, const ESValue& v);
  ESValue GetIndexedProperty(ESObject* o, U32 index);
  bool HasIndexInChain(ESObject* o, U32 index);   // o or a prototype holds the index
  bool HasOwnProperty(ESObject* o, ESAtom* name);
  bool DeleteProperty(ESObject* o, ESAtom* name);
  bool DeleteIndexedProperty(ESObject* o, U32 index);

  // Conversions and comparisons.
  bool ToBoolean(const ESValue& v);
  void ToNumber(ESValue* slot);
  double NumberOf(const ESValue& v);
  QString ToString(const ESValue& v, int radix = 10);
  void ToObject(ESValue* slot);
  // A Boolean, Number or String object holding a primitive; null for other kinds.
  ESObject* WrapPrimitive(const ESValue& v);
  // The `this` object of a call of a primitive's own native method: a wrapper
  // that goes back to a pool when the call returns (LendWrapper, ReturnWrapper),
  // so method calls on texts and numbers do not make a cell each. A wrapper
  // that reaches script code or gets a property is not used again.
  ESObject* LendWrapper(const ESValue& v);
  void ReturnWrapper(ESObject* o);
  std::vector<ESObject*> wrapperPool;   // lent wrappers by call nesting; null where one was kept
  I32 wrappersLent;                     // wrappers of the pool in use
  void ToPrimitive(ESValue* slot, int hint);
  double ToInteger(const ESValue& v);
  I32 ToInt32(const ESValue& v);
  U32 ToUint32(const ESValue& v);
  U64 ToUint64(const ESValue& v);
  ESAtom* ToPropertyName(const ESValue& v);
  bool StrictEquals(const ESValue& a, const ESValue& b);
  bool LooseEquals(ESValue a, ESValue b);
  bool LessThan(ESValue l, ESValue r, bool orEqual);
  ESObject* NewObject(I32 argc, const ESValue* args);
  ESObject* NewArray(I32 count, const ESValue* values);
  U32* ToUint32Array(const ESValue& v, I32* count);
  QStringList ToStringList(const ESValue& v);

  // Execution.
  void Run(ESCode* unit);
  void CallFunction(ESObject* fn, ESObject* thisObj, I32 argc);
  ESObject* Construct(ESObject* fn, I32 argc, ESValue* args);
  void CallWithArgs(ESObject* fn, ESObject* thisObj, I32 argc, const ESValue* args, ESValue* out);
  ESObject* LookupName(ESAtom* name, ESValue* out);
  ESObject* FindHolder(ESAtom* name);
  void Push(const ESValue& v) {
    if (stackTop >= stackSize) GrowStack(stackTop);
    stack[stackTop++] = v;
  }
  // Makes slot `slot` of the stack usable, growing the usable part of its
  // reservation; raises "virtual machine stack too small" at the limit.
  // Slots already in use never move.
  void GrowStack(I32 slot);

  ESValue tos;                  // result register: a call's result, Evaluate's completion
  ESValue operand;              // scratch register of two-operand instructions
  ESValue* stack;               // value stack: stackLimit slots reserved, made usable as it grows
  I32 stackSize;                // slots usable now
  I32 stackLimit;               // slots the stack may grow to
  I32 stackTop;                 // slots in use
  ESObject* scope;              // innermost scope node, null at top level
  ESObject* objectPrototype;
  ESObject* functionPrototype;
  ESObject* stringPrototype;
  ESObject* numberPrototype;
  ESObject* booleanPrototype;
  ESObject* arrayPrototype;
  ESObject* datePrototype;
  ESObject* global;             // the global object
  ESObject* thisObject;         // `this` of the running code
  ESValue* args;                // first argument slot of the running function
  I32 argCount;                 // argument slots of the running function
  ESClass* globalClass;
  ESClass* arrayClass;
  ESClass* functionClass;
  ESClass* errorClass;
  ESClass* evalErrorClass;
  ESClass* numberClass;
  ESClass* stringClass;
  ESClass* booleanClass;
  ESClass* referenceErrorClass;
  ESClass* rangeErrorClass;
  ESClass* syntaxErrorClass;
  ESClass* typeErrorClass;
  ESClass* dateClass;
  ESClass* objectClass;
  ESClass* mathClass;
  ESClass* activationClass;
  ESObject* allObjects;         // most recently allocated cell
  std::vector<ESObject*> cellBlocks;   // the cells, allocated 64 at a time
  ESObject* freeList;           // next free cell
  I32 line;                     // source line of the running instruction
  QString sourceText;           // text being evaluated
  QString sourceName;           // its name (an error's fileName)
  std::vector<ESCode*> functions;  // compiled bodies of every function literal

  // Beyond the registers above: bookkeeping that keeps a long-lived context
  // bounded and a runaway script from taking the host down.
  ESString* strings;            // context-owned texts
  I32 stringsSinceSweep;        // texts made since the last sweep
  I64 stringBytesSinceSweep;    // bytes of the texts made since the last sweep
  I64 sweepBytes;               // a running program sweeps once this many bytes were made
  I32 pinDepth;                 // native calls and calls from C++ under way: their variables may hold texts
  std::vector<const ESValue*> roots;   // values of enclosing host frames a sweep keeps
  I64 objectCells;              // cells allocated (a sweep walks all of them)
  I32 evalDepth;                // nesting of Evaluate
  I32 callDepth;                // nesting of script and native calls
  I32 maxCallDepth;             // deeper calls raise a RangeError
  I32 stopCountdown;            // instructions until the next stop check
  bool stopped;                 // ContinueExecution answered false
  ESAtom* atomLength;
  ESAtom* atomPrototype;
  ESAtom* atomEval;
  ESAtom* atomArguments;
  ESAtom* atomConstructor;
  ESAtom* atomIndex;
  std::vector<ESAtom*> ownAtoms;   // names this context made
  QSet<ESAtom*> sharedAtoms;       // names made by another context that this one uses too

  void SweepStrings(const ESValue* extraRoot);
  // The stop check for loops inside natives (join over a huge length, a sort
  // with a slow compare): asks ContinueExecution every few hundred steps.
  bool PollStop() {
    if (--stopCountdown <= 0) {
      stopCountdown = 256;
      if (!ContinueExecution()) stopped = true;
    }
    return stopped;
  }
  // Texts longer than this end the script with a RangeError instead of
  // exhausting the host's memory.
  static const int kMaxStringLength = 1 << 26;
  void CheckStringLength(qint64 length);
  I32 StringCount() const;

private:
  ESContext(const ESContext&) = delete;
  ESContext& operator=(const ESContext&) = delete;
};

ESContext* ES_CreateContext(ESContext* cx = nullptr);
// Drops the context's claim on the names it made or shared (its destructor calls it).
void ES_ReleaseAtoms(ESContext* cx);

QString ES_FormatInteger(U64 n, int radix);
QString ES_NumberToString(double v, int radix = 10);
double ES_ParseNumberText(const QString& text);
I32 ES_ClampToInt32(double d);

// The constructor object of an error class (Error, TypeError, ...).
ESObject* ES_ErrorConstructor(ESClass* errorClass);

// Reads a script file into the context (global load()).
bool ES_LoadFile(ESContext* cx, const QString& path, ESCompletion* out);
