// esvm.cpp: the virtual machine: the instruction loop, calls of script and
// native functions, construction and run-time name lookup.
#include "ecmascript/es.h"
#include "ecmascript/escode.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Operands are stored high byte first, so the bytes 1 and 44 read as 300. An operand ranges from 0
// to 65535, which also bounds every jump target.
static inline int _U16(const U8* p) { return (p[0] << 8) | p[1]; }

// Marks a stretch in which C++ variables may hold texts: no sweep runs inside.
struct Pin {
  // A reference to the context's own counter: pins nest, and the destructor lowers the count even
  // when an exception leaves the stretch.
  I32& depth;
  explicit Pin(I32& d) : depth(d) { depth++; }
  ~Pin() { depth--; }
};

// Walks from the innermost scope node outwards; a node's `prototype` is the next outer scope and
// its `value` holds the object to search. The object returned is the one that has the name, which
// OP_CALLW passes on as `this`. A name found nowhere is read from the global object and raises no
// error here.
ESObject* ESContext::LookupName(ESAtom* name, ESValue* out) {
  for (ESObject* node = scope; node; node = node->prototype) {
    ESObject* s = node->value.object;
    // Presence is tested apart from the value, because a property that holds undefined must still
    // hide an outer one of the same name.
    if (ES_HasInChain(s, name)) {
      *out = s->esClass->Get(this, s, name);
      return s;
    }
  }
  *out = global->esClass->Get(this, global, name);
  return global;
}

// The walk of LookupName without the read. An unknown name yields the global object, so a put to
// an undeclared name lands there.
ESObject* ESContext::FindHolder(ESAtom* name) {
  for (ESObject* node = scope; node; node = node->prototype) {
    ESObject* s = node->value.object;
    if (ES_HasInChain(s, name)) return s;
  }
  return global;
}

// Expects the `argc` arguments on top of the stack, the last one uppermost. On return they are
// gone, `stackTop` is back where the first one stood and the result is in `tos`; the caller pushes
// it if it is wanted.
void ESContext::CallFunction(ESObject* fn, ESObject* thisObj, I32 argc) {
  if (stackTop >= stackSize) GrowStack(stackTop);
  ESFunction* rec = fn->callRecord;
  if (!rec) RaiseError(typeErrorClass, QStringLiteral("can only call function objects"));
  // Every formal gets a slot: three formals called with one argument get two undefined values, and
  // `argc` becomes 3. Surplus arguments stay, so five arguments for three formals keep `argc` at
  // 5. Locals are addressed from this final count.
  while (argc < rec->argCount) {
    Push(ES_Undefined());
    argc++;
  }
  if (stackTop >= stackSize) GrowStack(stackTop);   // the result slot of a call without arguments
  // Each script call nests the host's own stack; a runaway recursion ends in a
  // script error long before that stack is exhausted.
  struct Depth {
    I32& d;
    explicit Depth(I32& x) : d(x) { d++; }
    ~Depth() { d--; }
  } depth(callDepth);
  // The count is raised before the test, so `maxCallDepth` nested calls may be active and the next
  // one fails. Natives are counted too, since they branch off below.
  if (callDepth > maxCallDepth) RaiseError(rangeErrorClass, QStringLiteral("call stack too deep"));

  ESValue* base = stack + (stackTop - argc);
  // A native works on the arguments in place and leaves its result in `base[0]`, which exists even
  // without arguments. `thisObject`, `args` and `scope` still belong to the calling script; the
  // native gets its own `this` and arguments as parameters.
  if (fn->nativeId >= 0) {
    Pin pin(pinDepth);
    fn->esClass->Call(this, fn, thisObj, argc, base);
    tos = base[0];
    stackTop = static_cast<I32>(base - stack);
    return;
  }
  ESCode* u = rec->code;
  if (!u) {   // Function.prototype: callable, does nothing
    tos = ES_Undefined();
    stackTop = static_cast<I32>(base - stack);
    return;
  }
  // A lent wrapper that script code sees may be kept there: it is no longer lent.
  if (thisObj && thisObj->nativeId == -2) thisObj->nativeId = -1;
  // The machine has one set of these registers. Each script call keeps the caller's values in C++
  // locals and puts them back after Run, so nested calls need no frame records on the value stack.
  ESObject* savedThis = thisObject;
  ESValue* savedArgs = args;
  I32 savedArgCount = argCount;
  ESObject* savedScope = scope;
  args = base;
  argCount = argc;
  // The scope comes from where the function object was made, not from the caller; this is what
  // lets a closure see the variables around its literal.
  scope = rec->scope;
  I32 locals = u->localCount;
  // Variables that must be reachable by name or outlive the call live in the records of an
  // activation object; otherwise they stay on the stack. Both layouts put arguments first and
  // locals from `argCount` on, so slot numbers mean the same in OP_GETL and OP_GETLM.
  if (u->needsActivation) {
    ESObject* node = AllocObject();
    node->prototype = scope;
    ESObject* act = AllocObject();
    act->esClass = activationClass;
    node->value = ES_Object(act);
    scope = node;
    I32 formals = rec->argCount;
    I32 total = argc + locals;
    // Room for every argument and local is made at once, so the appends below never reallocate. It
    // must come from malloc because ES_AppendProperty grows the block with realloc.
    act->props = static_cast<ESProperty*>(malloc(sizeof(ESProperty) * (total > 0 ? total : 1)));
    act->propCapacity = total > 0 ? total : 1;
    act->propCount = 0;
    for (I32 i = 0; i < argc; i++) {
      // A surplus argument gets a record without a name: lookups cannot find it, but it holds its
      // place so that the numbering of the locals behind it stays right.
      bool named = i < formals && static_cast<size_t>(i) < u->names.size();
      ES_AppendProperty(act, named ? u->names[i].name : nullptr, named ? u->names[i].flags : ESP_DONTENUM, base[i]);
    }
    for (I32 k = 0; k < locals; k++) {
      // The name table lists formals and then locals, whatever was passed. With two formals and
      // three arguments the first local takes its name from entry 2 but lands in record 3, which
      // is `argCount + 0`.
      size_t at = static_cast<size_t>(formals + k);
      if (at < u->names.size()) ES_AppendProperty(act, u->names[at].name, u->names[at].flags, u->names[at].value);
      else ES_AppendProperty(act, nullptr, ESP_DONTENUM, ES_Undefined());
    }
  } else {
    // The locals go directly above the arguments, where `args[argCount + k]` finds them, and start
    // as undefined.
    if (stackTop + locals >= stackSize) GrowStack(stackTop + locals);
    for (I32 i = 0; i < locals; i++) stack[stackTop++] = ES_Undefined();
  }
  thisObject = thisObj;
  Run(u);
  thisObject = savedThis;
  scope = savedScope;
  argCount = savedArgCount;
  args = savedArgs;
  // Drops arguments, locals and anything the body left above them, so a return in the middle of an
  // expression or loop needs no clean-up of its own.
  stackTop = static_cast<I32>(base - stack);
}

// One record serves both calls and `new`, and it captures the scope current at this moment. No
// property is stored yet: `length` and `prototype` come from ES_MakeFunctionRecords, and the
// prototype object only from ES_MakePrototype.
ESObject* ESContext::NewScriptFunction(ESCode* code) {
  ESObject* fo = AllocObject();
  fo->prototype = functionPrototype;
  fo->esClass = functionClass;
  fo->callRecord = fo->constructRecord = new ESFunction{code->formalCount, code->localCount, code, scope, this};
  fo->lazyPrototype = true;
  return fo;
}

// Fills records 0 and 1 directly and sets the count to 2, so it must run before the function has
// any other record. The hole in `prototype` is a marker: _FindRecord meets it while
// `lazyPrototype` is set and has the object made then. A function whose prototype is never looked
// up costs no extra object.
void ES_MakeFunctionRecords(ESObject* fn) {
  ESContext* cx = fn->callRecord->owner;
  ES_ReserveProperties(fn, 2);
  fn->props[0] = ESProperty{cx->atomLength, 0, ES_Number(fn->callRecord->argCount)};
  ESValue later;
  later.kind = ESV_HOLE;
  later.bits = 0;
  fn->props[1] = ESProperty{cx->atomPrototype, 0, later};
  fn->propCount = 2;
}

// Clearing the flag first makes this happen once per function. The put goes to the new object and
// not to `fn`, so `record` still points at a valid record when it is filled at the end.
void ES_MakePrototype(ESObject* fn, ESProperty* record) {
  fn->lazyPrototype = false;
  ESContext* cx = fn->callRecord->owner;
  ESObject* p = cx->NewObject(0, nullptr);
  // Without this the first append would make room for four records, and most prototypes of plain
  // functions would never use them.
  ES_ReserveProperties(p, 1);
  p->esClass->Put(cx, p, cx->atomConstructor, ES_Object(fn));
  record->value = ES_Object(p);
}

// A native class builds its object itself. For a script function the object is made first, handed
// to the function as `this`, and returned unless the function returns an object of its own.
ESObject* ESContext::Construct(ESObject* fn, I32 argc, ESValue* argv) {
  if (fn->esClass && fn->nativeId >= 0) {
    Pin pin(pinDepth);
    ESObject* o = fn->esClass->Construct(this, fn, argc, argv);
    // The default ESClass::Construct returns null, so a class without a constructor of its own
    // ends here in a script error.
    if (!o) RaiseError(errorClass, ToString(fn->value) + QStringLiteral(" failed to generate an object"));
    return o;
  }
  // Reading the property through Get also creates a prototype object that was still pending. If
  // script has replaced it with a non-object, such as a number, the new object inherits from
  // `objectPrototype`.
  ESValue p = fn->esClass ? fn->esClass->Get(this, fn, atomPrototype) : ES_Undefined();
  ESObject* o = AllocObject();
  o->prototype = p.kind == ESV_OBJECT ? p.object : objectPrototype;
  o->esClass = objectClass;
  // The arguments are copied to the top because CallFunction consumes what it finds there. The
  // originals of OP_NEW stay below and are dropped by that instruction.
  if (stackTop + argc >= stackSize) GrowStack(stackTop + argc);
  for (I32 i = 0; i < argc; i++) stack[stackTop++] = argv[i];
  CallFunction(fn, o, argc);
  if (tos.kind == ESV_OBJECT && tos.object) return tos.object;
  return o;
}

// The way into a call for C++ code that has its arguments in an array. `tos` is put back
// afterwards, so a script function run in the middle of an operation does not disturb the result
// already held there. The pin covers that saved value, which may be a text.
void ESContext::CallWithArgs(ESObject* fn, ESObject* thisObj, I32 argc, const ESValue* argv, ESValue* out) {
  if (stackTop + argc >= stackSize) GrowStack(stackTop + argc);
  Pin pin(pinDepth);
  ESValue saved = tos;
  for (I32 i = 0; i < argc; i++) stack[stackTop++] = argv[i];
  CallFunction(fn, thisObj, argc);
  *out = tos;
  tos = saved;
}

// A key that is a number naming an array index: such keys go by number, so an
// array element never needs an interned name.
static inline bool _IndexKey(const ESValue& k, U32* i) {
  // Written as a negated comparison so that NaN is refused too. The upper bound is tested before
  // the cast, since converting a double outside the range of U32 is undefined in C++.
  if (k.kind != ESV_NUMBER || !(k.number >= 0) || k.number > ES_MAX_ARRAY_INDEX) return false;
  U32 n = static_cast<U32>(k.number);
  // Fractions drop out here: 2.5 becomes 2 and differs. Minus zero compares equal to 0 and counts
  // as index 0. A text key such as "7" is not handled here but reaches the same element through
  // its atom's `arrayIndex`.
  if (static_cast<double>(n) != k.number) return false;
  *i = n;
  return true;
}

static ESAtom* _TypeName(int which) {
  // Interned once, on first use. The order must match the numbers OP_TYPEOF computes.
  static ESAtom* names[6] = {ES_Intern(QStringLiteral("undefined")), ES_Intern(QStringLiteral("object")),
                             ES_Intern(QStringLiteral("boolean")), ES_Intern(QStringLiteral("number")),
                             ES_Intern(QStringLiteral("string")), ES_Intern(QStringLiteral("function"))};
  return names[which];
}

// Reads a property of a primitive without making the wrapper object ToObject
// would: nothing can hold the wrapper, so the result is the same.
static bool _GetOfPrimitive(ESContext* cx, ESValue* slot, ESAtom* name) {
  // The search starts at the prototype and calls ESClass::Get by its qualified name, so no
  // override of a derived class takes part. The slot is both input and output.
  ESObject* proto;
  switch (slot->kind) {
  case ESV_STRING: case ESV_ATOM:
    if (name == cx->atomLength) {
      *slot = ES_Number(ES_TextLength(*slot));
      return true;
    }
    proto = cx->stringPrototype;
    break;
  case ESV_NUMBER: proto = cx->numberPrototype; break;
  case ESV_BOOLEAN: proto = cx->booleanPrototype; break;
  // Undefined, null and objects are left untouched for the caller to deal with.
  default: return false;
  }
  *slot = cx->objectClass->ESClass::Get(cx, proto, name);
  return true;
}

// A method of a text, number or boolean that is a native of the primitive's
// own class: such a method keeps no hold of its `this`, which can then be a
// lent wrapper instead of a new cell.
static bool _OwnNativeMethod(ESContext* cx, const ESValue& self, ESAtom* name, ESValue* f) {
  ESClass* own;
  switch (self.kind) {
  case ESV_STRING: case ESV_ATOM: own = cx->stringClass; break;
  case ESV_NUMBER: own = cx->numberClass; break;
  case ESV_BOOLEAN: own = cx->booleanClass; break;
  default: return false;
  }
  // A copy, because the lookup overwrites its slot and the caller still needs the primitive to
  // fill the wrapper.
  ESValue v = self;
  if (!_GetOfPrimitive(cx, &v, name)) return false;
  // A script function that was put on the prototype, or a native of another class, might keep its
  // `this`; those take the ordinary path with a real wrapper.
  if (v.kind != ESV_OBJECT || v.object->nativeId < 0 || v.object->esClass != own) return false;
  *f = v;
  return true;
}

// Leaves the result in `*l`. The right operand is converted before the left one throughout, an
// order that shows when both have conversion methods with effects. The range tests on `op` depend
// on the order in which the opcodes are numbered.
static void _Arith(ESContext* cx, int op, ESValue* l, ESValue r) {
  if (op == OP_ADD) {
    if (l->kind == ESV_NUMBER && r.kind == ESV_NUMBER) {
      l->number += r.number;
      return;
    }
    if (r.kind == ESV_OBJECT) cx->ToPrimitive(&r, ES_HINT_DEFAULT);
    if (l->kind == ESV_OBJECT) cx->ToPrimitive(l, ES_HINT_DEFAULT);
    // Tested only after both conversions, as an object may turn into a text. A text on either side
    // makes it a concatenation: 1 + "2" gives "12".
    if (ES_IsString(*l) || ES_IsString(r)) {
      QString rs = cx->ToString(r);
      qint64 ln = ES_IsString(*l) ? ES_TextLength(*l) : cx->ToString(*l).size();
      // The length is checked before the text is built, and summed in 64 bits so that two long
      // texts cannot overflow the sum.
      cx->CheckStringLength(ln + rs.size());
      // Results stay owned by the context instead of being interned forever.
      *l = cx->Concat(*l, rs);
      return;
    }
    double rn = cx->NumberOf(r);
    double ln = cx->NumberOf(*l);
    *l = ES_Number(ln + rn);
    return;
  }
  if (op <= OP_MOD) {
    double rn = cx->NumberOf(r);
    double ln = cx->NumberOf(*l);
    double v;
    switch (op) {
    case OP_SUB: v = ln - rn; break;
    case OP_MUL: v = ln * rn; break;
    case OP_DIV: v = ln / rn; break;
    // The result takes the sign of the dividend: -7 modulo 3 is -1.
    default: v = std::fmod(ln, rn); break;
    }
    *l = ES_Number(v);
    return;
  }
  U32 rs = 0;
  // Only the low five bits count, so a shift by 33 shifts by 1 and one by -1 shifts by 31. C++
  // leaves shifts of 32 or more undefined.
  if (op >= OP_SHL) rs = static_cast<U32>(cx->ToInt32(r)) & 31;
  switch (op) {
  // The right side is read into a variable first because C++ does not fix the order in which the
  // operands of `&` are evaluated.
  case OP_BITAND: { I32 rv = cx->ToInt32(r); *l = ES_Number(cx->ToInt32(*l) & rv); break; }
  case OP_BITOR: { I32 rv = cx->ToInt32(r); *l = ES_Number(cx->ToInt32(*l) | rv); break; }
  case OP_BITXOR: { I32 rv = cx->ToInt32(r); *l = ES_Number(cx->ToInt32(*l) ^ rv); break; }
  // Shifted as unsigned, then read as signed: 1 shifted by 31 gives -2147483648. Of the two right
  // shifts below, -1 by 0 stays -1 in the signed one and becomes 4294967295 in the unsigned one.
  case OP_SHL: *l = ES_Number(static_cast<I32>(static_cast<U32>(cx->ToInt32(*l)) << rs)); break;
  case OP_SHR: *l = ES_Number(cx->ToInt32(*l) >> rs); break;
  case OP_USHR: *l = ES_Number(cx->ToUint32(*l) >> rs); break;
  }
}

// Runs one unit until it returns or its code ends, and leaves the result in `tos`. The caller must
// have set `args`, `argCount`, `scope` and `thisObject`. Calls recurse through CallFunction. When
// PollStop answers true it returns at once without setting `tos`.
void ESContext::Run(ESCode* u) {
  // Calls count like instructions: a deep call tree asks no more often than a loop.
  if (PollStop()) return;
  const U8* code = u->code;
  const I32 length = u->codeLength;
  ESAtom* const* atoms = u->atoms.data();
  int pc = 0;
#define TOP stack[stackTop - 1]
// Counted in bytes from `pc`, which has already passed the opcode, so a second operand is OPND(2).
// Each case must read its operands before it moves `pc` and must skip them itself; jump operands
// are absolute offsets.
#define OPND(k) _U16(code + pc + (k))
  for (;;) {
    if (PollStop()) return;
    // Between two instructions no C++ variable of the machine holds a text,
    // unless a native or a caller from C++ is under way.
    if (stringBytesSinceSweep > sweepBytes && pinDepth == 0) SweepStrings(nullptr);
    if (pc >= length) {
      tos = ES_Undefined();
      return;
    }
    line = u->lines[pc];
    int op = code[pc++];
    switch (op) {
    case OP_NUM: Push(ES_Number(u->numbers[OPND(0)])); pc += 2; break;
    case OP_NUM_0: case OP_NUM_1: case OP_NUM_2: case OP_NUM_3: case OP_NUM_4:
      Push(ES_Number(op - OP_NUM_0));
      break;
    case OP_NUM_M1: Push(ES_Number(-1)); break;
    case OP_NULL: Push(ES_Null()); break;
    case OP_TRUE: Push(ES_Boolean(true)); break;
    case OP_FALSE: Push(ES_Boolean(false)); break;
    case OP_UNDEFINED: Push(ES_Undefined()); break;
    case OP_THIS: Push(ES_Object(thisObject)); break;
    case OP_STR: Push(ES_AtomValue(atoms[OPND(0)])); pc += 2; break;
    // The stack holds the arguments with the constructor above them. The constructor is popped
    // first, which leaves the arguments on top; they stay there while it runs.
    case OP_NEW: case OP_NEWA: {
      int n = 0;
      if (op == OP_NEWA) {
        n = OPND(0);
        pc += 2;
      }
      ESValue f = TOP;
      if (f.kind != ESV_OBJECT || !f.object->constructRecord)
        RaiseError(typeErrorClass, QStringLiteral("new must be given a constructor object"));
      stackTop--;
      ESObject* o = Construct(f.object, n, stack + stackTop - n);
      stackTop -= n;
      Push(ES_Object(o));
      break;
    }
    case OP_DROP: stackTop--; break;
    case OP_DUP: Push(TOP); break;
    case OP_VOID: TOP = ES_Undefined(); break;
    case OP_TYPEOF: {
      ESValue& v = TOP;
      int which = 0;
      switch (v.kind) {
      case ESV_UNDEFINED: which = 0; break;
      case ESV_NULL: which = 1; break;
      case ESV_BOOLEAN: which = 2; break;
      case ESV_NUMBER: which = 3; break;
      case ESV_STRING: case ESV_ATOM: which = 4; break;
      default: which = v.object->callRecord ? 5 : 1; break;
      }
      v = ES_AtomValue(_TypeName(which));
      break;
    }
    // Replaces the object by an enumerator: a plain object with the names as elements 0, 1 and so
    // on, plus a position and a count. The names are gathered up front, so a property added during
    // the loop is not visited and a deleted one still is.
    case OP_ENUM: {
      ToObject(&TOP);
      std::vector<ESAtom*> names;
      QSet<ESAtom*> seen;
      for (ESObject* o = TOP.object; o; o = o->prototype) {
        if (ESElements* el = o->elems) {
          for (U32 i = 0; i < el->count; i++) {
            if (el->items[i].kind == ESV_HOLE) continue;
            ESAtom* name = IndexName(i);
            // A name already met nearer the start of the prototype chain hides this one and must
            // not be listed twice.
            if (seen.contains(name)) continue;
            seen.insert(name);
            names.push_back(name);
          }
        }
        ES_MakeOwnRecords(o);
        for (I32 i = 0; i < o->propCount; i++) {
          const ESProperty& p = o->props[i];
          if (!p.name || (p.flags & ESP_DONTENUM) || seen.contains(p.name)) continue;
          seen.insert(p.name);
          names.push_back(p.name);
        }
      }
      // Array indexes first, in numeric order, then the other names in the order the names were made.
      std::sort(names.begin(), names.end(), [](ESAtom* a, ESAtom* b) {
        // Names that are no index share one `arrayIndex` value, so the serial decides among them.
        // With "b" made before "a", the names "10", "b", "9", "a" come out as 9, 10, b, a.
        if (a->arrayIndex != b->arrayIndex) return a->arrayIndex < b->arrayIndex;
        return a->serial < b->serial;
      });
      ESObject* e = NewPlainObject();
      for (size_t i = 0; i < names.size(); i++) PutIndexedProperty(e, static_cast<U32>(i), ES_AtomValue(names[i]));
      e->esClass->Put(this, e, atomIndex, ES_Number(0));
      e->esClass->Put(this, e, atomLength, ES_Number(static_cast<double>(names.size())));
      TOP = ES_Object(e);
      break;
    }
    case OP_NEXT: {
      ESValue ev = TOP;
      if (ev.kind != ESV_OBJECT) throw ESFatalError{QStringLiteral("tos isn't a property object")};
      ESObject* e = ev.object;
      ESValue iv = e->esClass->Get(this, e, atomIndex), nv = e->esClass->Get(this, e, atomLength);
      // The enumerator sits in a hidden variable that a script can still name
      // and overwrite; only one that ENUM made is walked.
      if (iv.kind != ESV_NUMBER || nv.kind != ESV_NUMBER || !(iv.number >= 0) || !(nv.number <= 4294967295.0))
        throw ESFatalError{QStringLiteral("tos isn't a property object")};
      double i = iv.number, n = nv.number;
      // With two names, positions 0 and 1 each put a name in place of the enumerator and jump to
      // the operand; at position 2 the enumerator is popped and execution runs on. The enumerator
      // is used up each time, so the loop has to push it again.
      if (!(i < n)) {
        pc += 2;
        stackTop--;
      } else {
        e->esClass->Put(this, e, atomIndex, ES_Number(i + 1));
        TOP = GetIndexedProperty(e, static_cast<U32>(i));
        pc = OPND(0);
      }
      break;
    }
    case OP_CLOSURE: {
      int f = OPND(0);
      pc += 2;
      if (static_cast<size_t>(f) >= u->nested.size()) throw ESFatalError{QStringLiteral("bad function operand")};
      // Every function object of one literal runs the same unit, which the context owns.
      Push(ES_Object(NewScriptFunction(u->nested[f])));
      break;
    }
    case OP_MKARRAY: {
      int n = OPND(0);
      pc += 2;
      ESObject* a = NewArray(0, nullptr);
      ESValue* first = stack + stackTop - n;
      for (int i = 0; i < n; i++) PutIndexedProperty(a, static_cast<U32>(i), first[i]);
      stackTop -= n;
      Push(ES_Object(a));
      break;
    }
    case OP_NEWOBJ: Push(ES_Object(NewPlainObject())); break;
    // The object becomes the innermost scope node, so lookups by name search it and its prototypes
    // before the enclosing scopes. ENDWITH steps back to the node outside it.
    case OP_WITH: {
      ToObject(&TOP);
      ESObject* node = AllocObject();
      node->value = TOP;
      node->prototype = scope;
      scope = node;
      stackTop--;
      break;
    }
    case OP_ENDWITH: if (scope) scope = scope->prototype; break;
    case OP_INITF: {
      // Only the value is popped; the object stays on top for the next initializer.
      ESValue v = stack[--stackTop];
      ESObject* o = TOP.object;
      o->esClass->Put(this, o, atoms[OPND(0)], v);
      pc += 2;
      break;
    }
    case OP_CALLW: case OP_CALLF: case OP_CALLG: case OP_CALLA: case OP_CALLAM: case OP_CALLL:
    case OP_CALLLM: case OP_CALLX: case OP_CALLV: {
      ESValue f;
      // Calls through a slot or a computed function value keep the global object as `this`; the
      // name and property forms replace it.
      ESObject* self = global;
      int n;
      // Gives a borrowed wrapper back when the case is left, by an exception as well. A null
      // object means nothing was borrowed.
      struct Lent {
        ESContext* cx;
        ESObject* o;
        ~Lent() { if (o) cx->ReturnWrapper(o); }
      } lent{this, nullptr};
      if (op == OP_CALLX || op == OP_CALLV) {
        n = OPND(0);
        pc += 2;
        if (op == OP_CALLX) {
          ESAtom* k = ToPropertyName(stack[--stackTop]);
          ToObject(&TOP);
          self = TOP.object;
          stackTop--;
          f = self->esClass->Get(this, self, k);
        } else {
          f = stack[--stackTop];
        }
      } else {
        int a = OPND(0);
        n = OPND(2);
        pc += 4;
        switch (op) {
        case OP_CALLW: self = LookupName(atoms[a], &f); break;
        case OP_CALLF:
          if (_OwnNativeMethod(this, TOP, atoms[a], &f)) {
            self = lent.o = LendWrapper(TOP);
            stackTop--;
            break;
          }
          ToObject(&TOP);
          self = TOP.object;
          stackTop--;
          f = self->esClass->Get(this, self, atoms[a]);
          break;
        // Slot operands index the records directly. That works because ES_ClearProperty blanks a
        // record in place and never moves the ones behind it.
        case OP_CALLG: f = global->props[a].value; break;
        case OP_CALLA: f = args[a]; break;
        case OP_CALLL: f = args[argCount + a]; break;
        case OP_CALLAM: f = scope->value.object->props[a].value; break;
        default: f = scope->value.object->props[argCount + a].value; break;
        }
      }
      if (f.kind != ESV_OBJECT || !f.object->callRecord) RaiseError(typeErrorClass, QStringLiteral("not a function object"));
      CallFunction(f.object, self, n);
      Push(tos);
      break;
    }
    case OP_GETW: {
      ESValue v;
      LookupName(atoms[OPND(0)], &v);
      pc += 2;
      Push(v);
      break;
    }
    case OP_GETF: {
      ESAtom* name = atoms[OPND(0)];
      pc += 2;
      ESValue& v = TOP;
      if (v.kind == ESV_OBJECT) v = v.object->esClass->Get(this, v.object, name);
      else if (!_GetOfPrimitive(this, &v, name)) ToObject(&v);
      break;
    }
    case OP_GETX: {
      ESValue k = stack[--stackTop];
      ESValue& v = TOP;
      U32 i;
      if (v.kind == ESV_OBJECT) {
        ESObject* o = v.object;
        v = _IndexKey(k, &i) ? GetIndexedProperty(o, i) : o->esClass->Get(this, o, ToPropertyName(k));
      } else if (v.kind == ESV_UNDEFINED || v.kind == ESV_NULL) {
        ToObject(&v);
      } else {
        _GetOfPrimitive(this, &v, ToPropertyName(k));
      }
      break;
    }
    case OP_GETG: Push(global->props[OPND(0)].value); pc += 2; break;
    case OP_GETA: Push(args[OPND(0)]); pc += 2; break;
    case OP_GETL: Push(args[argCount + OPND(0)]); pc += 2; break;
    // The activation forms take the innermost scope node to be the activation. Inside a `with`
    // body that node holds the `with` object, so variables there have to go by name.
    case OP_GETAM: Push(scope->value.object->props[OPND(0)].value); pc += 2; break;
    case OP_GETLM: Push(scope->value.object->props[argCount + OPND(0)].value); pc += 2; break;
    case OP_PUTW: {
      ESAtom* name = atoms[OPND(0)];
      pc += 2;
      ESObject* h = FindHolder(name);
      // With the default Put, a name the holder only inherits becomes an own property of the
      // holder; its prototype stays unchanged.
      h->esClass->Put(this, h, name, TOP);
      stackTop--;
      break;
    }
    case OP_PUTF: case OP_PUTX: {
      ESAtom* name;
      if (op == OP_PUTF) {
        name = atoms[OPND(0)];
        pc += 2;
      } else {
        name = nullptr;
      }
      // The stack holds value, object and, for PUTX, key. All are consumed, so an assignment whose
      // value is used needs a copy made beforehand.
      ESValue k = op == OP_PUTX ? stack[--stackTop] : ES_Undefined();
      ESValue o = stack[--stackTop];
      ESValue v = stack[--stackTop];
      if (o.kind != ESV_OBJECT) {
        // A put into a fresh wrapper is lost; only the conversion's errors remain.
        if (o.kind == ESV_UNDEFINED || o.kind == ESV_NULL) ToObject(&o);
        if (!name) ToPropertyName(k);
        break;
      }
      U32 i;
      if (!name && _IndexKey(k, &i)) {
        PutIndexedProperty(o.object, i, v);
        break;
      }
      if (!name) name = ToPropertyName(k);
      o.object->esClass->Put(this, o.object, name, v);
      break;
    }
    case OP_PUTG: global->props[OPND(0)].value = stack[--stackTop]; pc += 2; break;
    case OP_PUTA: args[OPND(0)] = stack[--stackTop]; pc += 2; break;
    case OP_PUTL: args[argCount + OPND(0)] = stack[--stackTop]; pc += 2; break;
    case OP_PUTAM: scope->value.object->props[OPND(0)].value = stack[--stackTop]; pc += 2; break;
    case OP_PUTLM: scope->value.object->props[argCount + OPND(0)].value = stack[--stackTop]; pc += 2; break;
    case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_MOD: case OP_BITAND: case OP_BITOR:
    case OP_BITXOR: case OP_SHL: case OP_SHR: case OP_USHR: {
      ESValue r = stack[--stackTop];
      ESValue& l = TOP;
      // In this switch `continue` goes on to the next instruction, while `break` leads to _Arith,
      // which does the modulo and bit operations even for two numbers.
      if (l.kind == ESV_NUMBER && r.kind == ESV_NUMBER) {
        switch (op) {
        case OP_ADD: l.number += r.number; continue;
        case OP_SUB: l.number -= r.number; continue;
        case OP_MUL: l.number *= r.number; continue;
        case OP_DIV: l.number /= r.number; continue;
        default: break;
        }
      }
      _Arith(this, op, &l, r);
      break;
    }
    // Takes value, object and key, and leaves the new property value. Object and key are resolved
    // once and used for both the read and the write.
    case OP_ADDX: case OP_SUBX: case OP_MULX: case OP_DIVX: case OP_MODX: case OP_BITANDX: case OP_BITORX:
    case OP_BITXORX: case OP_SHLX: case OP_SHRX: case OP_USHRX: {
      ESValue k = stack[--stackTop];
      ESValue ov = stack[--stackTop];
      ESValue& v = TOP;
      ESAtom* name = nullptr;
      U32 idx = 0;
      bool byIndex = _IndexKey(k, &idx);
      if (op == OP_ADDX) {
        if (!byIndex) name = ToPropertyName(k);
        ToObject(&ov);
      } else {
        ToObject(&ov);
        if (!byIndex) name = ToPropertyName(k);
      }
      ESObject* o = ov.object;
      ESValue p = byIndex ? GetIndexedProperty(o, idx) : o->esClass->Get(this, o, name);
      if (op == OP_ADDX) {
        // Here the property, the left operand, is converted first. _Arith does it the other way
        // round, which is why addition is written out here.
        if (p.kind == ESV_OBJECT) ToPrimitive(&p, ES_HINT_DEFAULT);
        ESValue r = v;
        if (r.kind == ESV_OBJECT) ToPrimitive(&r, ES_HINT_DEFAULT);
        if (ES_IsString(p) || ES_IsString(r)) {
          QString vs = ToString(r);
          qint64 pn = ES_IsString(p) ? ES_TextLength(p) : ToString(p).size();
          CheckStringLength(pn + vs.size());
          p = Concat(p, vs);
        } else {
          p = ES_Number(NumberOf(p) + NumberOf(r));
        }
      } else {
        ToNumber(&p);
        ESValue r = v;
        ToNumber(&r);
        // `op - 1` relies on each of these opcodes being numbered right after its plain form.
        _Arith(this, op - 1, &p, r);
      }
      if (byIndex) PutIndexedProperty(o, idx, p);
      else o->esClass->Put(this, o, name, p);
      v = p;
      break;
    }
    case OP_INCG: case OP_INCA: case OP_INCL: case OP_INCM: case OP_INCLM:
    case OP_DECG: case OP_DECA: case OP_DECL: case OP_DECAM: case OP_DECLM: {
      int i = OPND(0);
      pc += 2;
      // Both groups must list global, argument, local, activation argument and activation local in
      // this order, since `base` selects the slot by position.
      int base = op >= OP_DECG ? op - OP_DECG : op - OP_INCG;
      // valueOf may run script that grows the global object or the activation
      // and moves its records, so the slot is found again for the store.
      auto slotOf = [&]() -> ESValue* {
        switch (base) {
        case 0: return &global->props[i].value;
        case 1: return &args[i];
        case 2: return &args[argCount + i];
        case 3: return &scope->value.object->props[i].value;
        default: return &scope->value.object->props[argCount + i].value;
        }
      };
      ESValue v = *slotOf();
      ToNumber(&v);
      v.number += op >= OP_DECG ? -1 : 1;
      *slotOf() = v;
      break;
    }
    case OP_PREINCX: case OP_POSTINCX: case OP_PREDECX: case OP_POSTDECX: {
      ESAtom* name = ToPropertyName(TOP);
      ESValue v;
      LookupName(name, &v);
      double d = NumberOf(v) + ((op == OP_PREINCX || op == OP_POSTINCX) ? 1 : -1);
      // Looked up again because the number conversion may have run script that changed which
      // object holds the name.
      ESObject* h = FindHolder(name);
      h->esClass->Put(this, h, name, ES_Number(d));
      if (op == OP_POSTINCX) d -= 1;
      else if (op == OP_POSTDECX) d += 1;
      TOP = ES_Number(d);
      break;
    }
    case OP_PREINCP: case OP_POSTINCP: case OP_PREDECP: case OP_POSTDECP: {
      ESValue k = stack[--stackTop];
      ESValue& ov = TOP;
      ToObject(&ov);
      ESObject* o = ov.object;
      U32 idx = 0;
      bool byIndex = _IndexKey(k, &idx);
      ESAtom* name = byIndex ? nullptr : ToPropertyName(k);
      // The old value is kept as a number: a property holding "5" becomes 6, and the postfix forms
      // yield 5, not the text.
      double old = NumberOf(byIndex ? GetIndexedProperty(o, idx) : o->esClass->Get(this, o, name));
      double d = old + ((op == OP_PREINCP || op == OP_POSTINCP) ? 1 : -1);
      if (byIndex) PutIndexedProperty(o, idx, ES_Number(d));
      else o->esClass->Put(this, o, name, ES_Number(d));
      TOP = ES_Number((op == OP_PREINCP || op == OP_PREDECP) ? d : old);
      break;
    }
    case OP_DELETEW: {
      ESAtom* name = atoms[OPND(0)];
      pc += 2;
      bool result = false;
      for (ESObject* node = scope; node; node = node->prototype) {
        ESObject* s = node->value.object;
        // Only own properties count, and the first scope object that has one ends the search even
        // if it may not be deleted. ES_FindOwn turns an array element into a record, so there is
        // always one to clear.
        ESProperty* p = ES_FindOwn(s, name);
        if (p) {
          if (!(p->flags & ESP_DONTDELETE)) {
            ES_ClearProperty(s, static_cast<I32>(p - s->props));
            result = true;
          }
          break;
        }
      }
      Push(ES_Boolean(result));
      break;
    }
    case OP_DELETEX: {
      ESValue k = stack[--stackTop];
      ToObject(&TOP);
      ESObject* o = TOP.object;
      U32 idx;
      TOP = ES_Boolean(_IndexKey(k, &idx) ? DeleteIndexedProperty(o, idx) : DeleteProperty(o, ToPropertyName(k)));
      break;
    }
    case OP_LT: case OP_LE: {
      ESValue r = stack[--stackTop];
      ESValue& l = TOP;
      if (l.kind == ESV_NUMBER && r.kind == ESV_NUMBER)
        l = ES_Boolean(op == OP_LT ? l.number < r.number : l.number <= r.number);
      else
        l = ES_Boolean(LessThan(l, r, op == OP_LE));
      break;
    }
    case OP_EQ: case OP_NE: {
      ESValue r = stack[--stackTop];
      ESValue& l = TOP;
      bool eq = LooseEquals(r, l);
      l = ES_Boolean(op == OP_EQ ? eq : !eq);
      break;
    }
    case OP_IDENTITY: {
      ESValue r = stack[--stackTop];
      TOP = ES_Boolean(StrictEquals(r, TOP));
      break;
    }
    case OP_JLT: {
      ESValue r = stack[--stackTop];
      ESValue l = stack[--stackTop];
      bool lt = (l.kind == ESV_NUMBER && r.kind == ESV_NUMBER) ? l.number < r.number : LessThan(l, r, false);
      pc = lt ? OPND(0) : pc + 2;
      break;
    }
    case OP_LOGNOT: TOP = ES_Boolean(!ToBoolean(TOP)); break;
    case OP_BITNOT: TOP = ES_Number(~ToInt32(TOP)); break;
    case OP_POS: ToNumber(&TOP); break;
    case OP_NEG: ToNumber(&TOP); TOP.number = -TOP.number; break;
    case OP_LOGAND: case OP_LOGOR: {
      bool b = ToBoolean(TOP);
      // The deciding value stays on the stack as the result: a false left side of "and" jumps with
      // it in place. Otherwise it is dropped and the right side supplies the result.
      if (b == (op == OP_LOGOR)) {
        pc = OPND(0);
      } else {
        stackTop--;
        pc += 2;
      }
      break;
    }
    case OP_J: pc = OPND(0); break;
    case OP_JT: case OP_JF: {
      bool b = ToBoolean(stack[--stackTop]);
      // One comparison serves both: JT jumps on true, JF on false. The tested value is popped
      // either way.
      pc = (b == (op == OP_JT)) ? OPND(0) : pc + 2;
      break;
    }
    case OP_JT_DROP: {
      bool b = ToBoolean(stack[--stackTop]);
      // On true the value under the condition goes as well; on false it stays for a further test.
      if (b) {
        stackTop--;
        pc = OPND(0);
      } else {
        pc += 2;
      }
      break;
    }
    case OP_RET: tos = stack[--stackTop]; return;
    case OP_RETU: tos = ES_Undefined(); return;
    default:
      // `pc` has already moved past the opcode, hence the step back.
      ES_ListInstruction(global, u, pc - 1);
      fputs("\n", stdout);
      RaiseError(typeErrorClass, QStringLiteral("??"));
    }
  }
#undef TOP
#undef OPND
}
