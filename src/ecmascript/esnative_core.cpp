// esnative_core.cpp: the common frame of the built-in classes, and the
// Object, Function, Boolean, Number, Math, error and global built-ins.
#include "ecmascript/esnatives.h"
#include "ecmascript/escompiler.h"
#include "foundation/text/fmt.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

// Installs the built-in objects into a context and carries out calls to them. Each Define creates
// its objects and numbers the functions, and the class's Call switches on that number, so the
// order of a method table and the case labels must agree. Arguments come in through a, and the
// result replaces a[0]. Construct accepts just the constructor, id 0, and mostly runs the same
// Call through ES_ConstructByCall; Math and the global object refuse it. Bad calls leave through
// RaiseError, and the code behind it counts on not being reached.
static const double kNaN = std::numeric_limits<double>::quiet_NaN();
static const double kInf = std::numeric_limits<double>::infinity();

// ---- frame ----

void ES_BadCall(ESContext* cx) { cx->RaiseError(cx->errorClass, QStringLiteral("bad signature in builtin call")); }
void ES_BadConstruct(ESContext* cx) { cx->RaiseError(cx->errorClass, QStringLiteral("bad signature in builtin construct")); }
void ES_NotConstructible(ESContext* cx) { ES_BadConstruct(cx); }

ESObject* ES_DefineConstructor(ESContext* cx, ESClass* cls, const char* name, I32 argCount, ESObject* proto) {
  ESFunctionDesc d{ES_Intern(QString::fromLatin1(name)), ES_Intern(QString::fromLatin1(name)), argCount, 0, 1, nullptr};
  ESObject* f = cx->DefineFunction(cx->global, d, cx->functionPrototype, cls);
  // Sharing the call record is what lets the function be used with "new" as well.
  f->constructRecord = f->callRecord;
  cls->Put(cx, f, cx->atomPrototype, ES_Object(proto));
  // Prototype and constructor point at each other, so both objects have to exist by now.
  proto->esClass->Put(cx, proto, cx->atomConstructor, ES_Object(f));
  return f;
}

void ES_DefineMethods(ESContext* cx, ESObject* holder, const char* prefix, const ESMethodEntry* entries, size_t count,
                      I32 firstId, ESClass* cls) {
  for (size_t i = 0; i < count; i++) {
    QByteArray full = QByteArray(prefix) + entries[i].name;
    // Ids follow the table: with firstId 2, the third entry gets 4. Inserting an entry in the
    // middle renumbers all those after it.
    cx->DefineFunction(holder, entries[i].name, full.constData(), entries[i].argCount, firstId + static_cast<I32>(i), cls);
  }
}

ESObject* ES_ConstructByCall(ESContext* cx, ESObject* fn, I32 argc, ESValue* args) {
  // Methods share the class with the constructor but carry other ids, so "new" on a method ends
  // here.
  if (fn->nativeId != 0) ES_BadConstruct(cx);
  // Room for the arguments has to be there before the call uses the script stack.
  if (cx->stackTop + argc >= cx->stackSize) cx->GrowStack(cx->stackTop + argc);
  ESValue r;
  cx->CallWithArgs(fn, nullptr, argc, args, &r);
  // Call may return a primitive, as Number does, while "new" must give an object; the primitive is
  // then wrapped.
  if (r.kind == ESV_OBJECT) return r.object;
  return cx->WrapPrimitive(r);
}

// For functions that may be called with fewer arguments than they read.
static ESValue _Arg(I32 argc, ESValue* a, int i) { return i < argc ? a[i] : ES_Undefined(); }

// ---- Object ----

void ESNativeObject::Define(ESNativeObject* cls, ESContext* cx) {
  ESObject* proto = cx->objectPrototype;
  ES_DefineConstructor(cx, cls, "Object", 1, proto);
  static const ESMethodEntry kMethods[] = {{"toString", 0}, {"toLocaleString", 0}, {"valueOf", 0},
                                           {"hasOwnProperty", 1}, {"isPrototypeOf", 1}, {"propertyIsEnumerable", 1}};
  // The ids run from 2 for toString to 7 for propertyIsEnumerable.
  ES_DefineMethods(cx, proto, "Object.prototype.", kMethods, 2, cls);
}

void ESNativeObject::Call(ESContext* cx, ESObject* fn, ESObject* t, I32 argc, ESValue* a) {
  switch (fn->nativeId) {
  case 0:
    // These two have no object form, so a fresh object takes their place; other values are
    // converted in the slot itself.
    if (a[0].kind == ESV_UNDEFINED || a[0].kind == ESV_NULL) {
      a[0] = ES_Object(cx->NewObject(argc, a));
    } else {
      cx->ToObject(&a[0]);
    }
    return;
  case 2: case 3: {
    const char* n = (t && t->esClass) ? t->esClass->name : "Object";
    a[0] = cx->NewString(QStringLiteral("[object ") + QString::fromLatin1(n) + QStringLiteral("]"));
    return;
  }
  case 4:
    // Wrapper objects give the primitive they hold, other objects give themselves.
    if (t && (t->esClass == cx->stringClass || t->esClass == cx->numberClass || t->esClass == cx->booleanClass))
      a[0] = t->value;
    else
      a[0] = t ? ES_Object(t) : ES_Undefined();
    return;
  case 5:
    a[0] = ES_Boolean(t && cx->HasOwnProperty(t, cx->ToPropertyName(a[0])));
    return;
  case 6: {
    bool r = false;
    if (a[0].kind == ESV_OBJECT) {
      // The walk starts at the prototype, not at the object, so an object does not count as its
      // own prototype.
      for (ESObject* p = a[0].object->prototype; p; p = p->prototype)
        if (p == t) { r = true; break; }
    }
    a[0] = ES_Boolean(r);
    return;
  }
  case 7: {
    I32 flags = 0;
    // Looks at the object's own properties alone; a null slot means there is none, and the answer
    // is false.
    ESValue* slot = t ? ES_OwnValue(t, cx->ToPropertyName(a[0]), &flags) : nullptr;
    a[0] = ES_Boolean(slot && !(flags & ESP_DONTENUM));
    return;
  }
  }
  ES_BadCall(cx);
}

ESObject* ESNativeObject::Construct(ESContext* cx, ESObject* fn, I32 argc, ESValue* a) {
  if (fn->nativeId != 0) ES_BadConstruct(cx);
  // Built directly rather than through Call, so the arguments go to NewObject as they are.
  return cx->NewObject(argc, a);
}

// ---- Function ----

void ESNativeFunction::Define(ESNativeFunction* cls, ESContext* cx) {
  ESObject* proto = cx->functionPrototype;
  ES_DefineConstructor(cx, cls, "Function", 1, proto);
  cls->Put(cx, proto, cx->atomLength, ES_Number(1));
  static const ESMethodEntry kMethods[] = {{"toString", 0}};
  ES_DefineMethods(cx, proto, "Function.prototype.", kMethods, 1, cls);
}

void ESNativeFunction::Call(ESContext* cx, ESObject* fn, ESObject*, I32 argc, ESValue* a) {
  switch (fn->nativeId) {
  case 0: {
    QString params;
    // All arguments but the last are parameters: Function("a", "b", "return a+b") compiles the
    // body with the parameter text "a,b".
    for (I32 i = 0; i + 1 < argc; i++) {
      if (!params.isEmpty()) params += QLatin1Char(',');
      params += cx->ToString(a[i]);
    }
    QString body = cx->ToString(a[argc > 0 ? argc - 1 : 0]);
    a[0] = ES_Object(ES_CompileFunction(cx, params, body));
    return;
  }
  case 1:
    a[0] = ES_AtomValue(ES_Intern(QStringLiteral("<<function>>")));
    return;
  }
  ES_BadCall(cx);
}

ESObject* ESNativeFunction::Construct(ESContext* cx, ESObject* fn, I32 argc, ESValue* a) {
  if (fn->nativeId != 0) ES_BadConstruct(cx);
  return ES_ConstructByCall(cx, fn, argc, a);
}

// ---- Boolean ----

void ESNativeBoolean::Define(ESNativeBoolean* cls, ESContext* cx) {
  ESObject* proto = cx->booleanPrototype;
  ES_DefineConstructor(cx, cls, "Boolean", 1, proto);
  cls->Put(cx, proto, cx->atomLength, ES_Number(1));
  // The prototype is itself a Boolean object, so its own toString and valueOf need a value to work
  // on.
  proto->value = ES_Boolean(false);
  static const ESMethodEntry kMethods[] = {{"toString", 0}, {"valueOf", 0}};
  ES_DefineMethods(cx, proto, "Boolean.prototype.", kMethods, 1, cls);
}

void ESNativeBoolean::Call(ESContext* cx, ESObject* fn, ESObject* t, I32, ESValue* a) {
  switch (fn->nativeId) {
  case 0: a[0] = ES_Boolean(cx->ToBoolean(a[0])); return;
  case 1: case 2:
    // The value slot is meaningful here only for Boolean objects, so a method borrowed by another
    // object is refused.
    if (!t || t->esClass != cx->booleanClass)
      cx->RaiseError(cx->typeErrorClass, QStringLiteral("Boolean.prototype.toString called on non-Boolean object"));
    if (fn->nativeId == 1) a[0] = ES_AtomValue(cx->Intern(cx->ToString(t->value)));
    else a[0] = t->value;
    return;
  }
  ES_BadCall(cx);
}

ESObject* ESNativeBoolean::Construct(ESContext* cx, ESObject* fn, I32 argc, ESValue* a) {
  return ES_ConstructByCall(cx, fn, argc, a);
}

// ---- Number ----

void ESNativeNumber::Define(ESNativeNumber* cls, ESContext* cx) {
  ESObject* proto = cx->numberPrototype;
  ESObject* ctor = ES_DefineConstructor(cx, cls, "Number", 1, proto);
  cls->Put(cx, ctor, ES_Intern(QStringLiteral("MAX_VALUE")), ES_Number(std::numeric_limits<double>::max()));
  // denorm_min is the smallest positive double; min() would give the smallest normalized one,
  // which is far larger.
  cls->Put(cx, ctor, ES_Intern(QStringLiteral("MIN_VALUE")), ES_Number(std::numeric_limits<double>::denorm_min()));
  cls->Put(cx, ctor, ES_Intern(QStringLiteral("NaN")), ES_Number(kNaN));
  cls->Put(cx, ctor, ES_Intern(QStringLiteral("NEGATIVE_INFINITY")), ES_Number(-kInf));
  cls->Put(cx, ctor, ES_Intern(QStringLiteral("POSITIVE_INFINITY")), ES_Number(kInf));
  proto->value = ES_Number(0);
  static const ESMethodEntry kMethods[] = {{"toString", 1}, {"toFixed", 1}, {"valueOf", 0}};
  // Numbering starts at 2, so toString is 2, toFixed 3 and valueOf 4; no function has id 1.
  ES_DefineMethods(cx, proto, "Number.prototype.", kMethods, 2, cls);
}

// Whether x * 10^digits lies exactly halfway between two integers: the exact
// decimal expansion of x (a double's ends within 1,100 places) stops at place
// digits + 1 with a 5.
static bool _IsExactTie(double x, int digits) {
  // The largest double has 309 digits before the point; with the point, 1100 places and the
  // terminator that makes 1411 characters.
  static char text[1500];
  int n = snprintf(text, sizeof(text), "%.1100f", std::fabs(x));
  if (n <= 0 || n >= static_cast<int>(sizeof(text))) return false;
  const char* point = strchr(text, '.');
  if (!point) return false;
  // Points at the first digit that rounding drops. For 2.5 and no digits it is the 5 with zeros
  // after it, a tie. For 1.005 and two digits it is a 4, because the double lies slightly below
  // 1.005.
  const char* at = point + 1 + digits;
  if (*at != '5') return false;
  for (const char* p = at + 1; *p; p++)
    if (*p != '0') return false;
  return true;
}

// toFixed: the system's printf engine rounds halves away from zero as the
// language asks ((2.5).toFixed(0) is 3), where the C library rounds them to
// even. The engine computes at most 17 significant digits, so where it and the
// C library's exact digits differ on anything but a tie, the exact digits stand.
static std::string _FixedText(double x, int digits) {
  // Sized for the number: 1e308 in fixed notation needs more than 300 digits.
  if (x == 0) x = 0;   // -0 prints as 0, as ToString gives it
  // A sign, 309 digits, the point and 20 places need 331 characters and a terminator. Call limits
  // digits to 20, and raising that limit means checking this size again.
  char ours[400];
  FMT_Print(ours, sizeof(ours), "%.*f", digits, x);
  if (!std::isfinite(x)) return ours;   // the engine's "nan", "inf" and "-inf"
  char exact[400];
  snprintf(exact, sizeof(exact), "%.*f", digits, x);
  // The engine's text stands when both agree or when the number is a true half; in the remaining
  // cases the C library's digits are the correct ones.
  if (strcmp(ours, exact) == 0 || _IsExactTie(x, digits)) return ours;
  return exact;
}

void ESNativeNumber::Call(ESContext* cx, ESObject* fn, ESObject* t, I32, ESValue* a) {
  switch (fn->nativeId) {
  case 0:
    // A missing argument gives 0 and is kept away from NumberOf.
    a[0] = a[0].kind == ESV_UNDEFINED ? ES_Number(0) : ES_Number(cx->NumberOf(a[0]));
    return;
  case 2: {
    if (!t || t->esClass != cx->numberClass)
      cx->RaiseError(cx->typeErrorClass, QStringLiteral("Number.prototype.toString called on non-Number object"));
    I32 r = cx->ToInt32(a[0]);
    // A radix of 0 is taken as ten, so this has to come before the range check.
    if (r == 0) r = 10;
    // The digit alphabet has 36 entries: anything else is a script error.
    if (r < 2 || r > 36) cx->RaiseError(cx->rangeErrorClass, QStringLiteral("radix must be between 2 and 36"));
    a[0] = cx->NewString(cx->ToString(t->value, r));
    return;
  }
  case 3: {
    double d = a[0].kind == ESV_UNDEFINED ? 0 : cx->NumberOf(a[0]);
    // NaN fails both comparisons and passes this check; the next line turns it into 0 before the
    // cast, which is undefined for NaN. A fraction is cut off, so 2.9 asks for 2 digits.
    if (d < 0 || d > 20) cx->RaiseError(cx->rangeErrorClass, QStringLiteral("fraction digits should 0 through 20"));
    int digits = std::isnan(d) ? 0 : static_cast<int>(d);
    double x = cx->NumberOf(t ? t->value : ES_Undefined());
    a[0] = cx->NewString(QString::fromLatin1(_FixedText(x, digits).c_str()));
    return;
  }
  case 4:
    if (!t || t->esClass != cx->numberClass)
      cx->RaiseError(cx->typeErrorClass, QStringLiteral("Number.prototype.valueOf called on non-Number object"));
    a[0] = t->value;
    return;
  }
  ES_BadCall(cx);
}

ESObject* ESNativeNumber::Construct(ESContext* cx, ESObject* fn, I32 argc, ESValue* a) {
  return ES_ConstructByCall(cx, fn, argc, a);
}

// ---- Math ----

static unsigned _randomState = 1;   // fixed start: every run gives the same sequence

static int _Random15() {
  // Unsigned arithmetic wraps by definition, which this generator relies on. The first step gives
  // 1103527590, and dividing by 65536 yields 16838 as the first result.
  _randomState = _randomState * 1103515245u + 12345u;
  return static_cast<int>((_randomState / 65536u) % 32768u);
}

void ESNativeMath::Define(ESNativeMath* cls, ESContext* cx) {
  ESObject* m = cx->NewPlainObject();
  // Math is a plain object in the global scope with no constructor function behind it.
  cx->globalClass->Put(cx, cx->global, ES_Intern(QStringLiteral("Math")), ES_Object(m));
  static const ESMethodEntry kFunctions[] = {
    {"abs", 1}, {"acos", 1}, {"asin", 1}, {"atan", 1}, {"atan2", 2}, {"ceil", 1}, {"cos", 1}, {"exp", 1},
    {"floor", 1}, {"log", 1}, {"max", 0}, {"min", 0}, {"pow", 2}, {"random", 0}, {"round", 1}, {"sin", 1},
    {"sqrt", 1}, {"tan", 1}};
  // Ids run from 1 for abs to 18 for tan. Besides the switch, the tests for 5, 11, 12, 13 and 14
  // in Call depend on this order.
  ES_DefineMethods(cx, m, "Math.", kFunctions, 1, cls);
  ESClass* oc = m->esClass;
  oc->Put(cx, m, ES_Intern(QStringLiteral("E")), ES_Number(std::exp(1.0)));
  oc->Put(cx, m, ES_Intern(QStringLiteral("LN10")), ES_Number(std::log(10.0)));
  oc->Put(cx, m, ES_Intern(QStringLiteral("LN2")), ES_Number(std::log(2.0)));
  oc->Put(cx, m, ES_Intern(QStringLiteral("LOG2E")), ES_Number(1 / std::log(2.0)));
  oc->Put(cx, m, ES_Intern(QStringLiteral("LOG10E")), ES_Number(1 / std::log(10.0)));
  oc->Put(cx, m, ES_Intern(QStringLiteral("PI")), ES_Number(3.141592653589793));
  oc->Put(cx, m, ES_Intern(QStringLiteral("SQRT1_2")), ES_Number(std::sqrt(0.5)));
  oc->Put(cx, m, ES_Intern(QStringLiteral("SQRT2")), ES_Number(std::sqrt(2.0)));
}

void ESNativeMath::Call(ESContext* cx, ESObject* fn, ESObject*, I32 argc, ESValue* a) {
  int id = fn->nativeId;
  // max and min take any number of arguments and so are kept apart from the rest. Starting from
  // the opposite infinity lets the first number win; without arguments that infinity is the
  // result.
  if (id == 11 || id == 12) {
    bool isMax = id == 11;
    double r = isMax ? -kInf : kInf;
    for (I32 i = 0; i < argc; i++) {
      double v = cx->NumberOf(a[i]);
      // NaN decides the result at once, and the arguments after it are not converted any more.
      if (std::isnan(v)) {
        r = kNaN;
        break;
      }
      if (isMax ? v > r : v < r) {
        r = v;
      } else if (v == r && v == 0) {
        // Comparison treats 0 and -0 as equal, so the sign bit decides: max(-0, 0) is 0 and min(0,
        // -0) is -0.
        if (isMax) r = (!std::signbit(v) || !std::signbit(r)) ? 0.0 : -0.0;
        else r = (std::signbit(v) || std::signbit(r)) ? -0.0 : 0.0;
      }
    }
    a[0] = ES_Number(r);
    return;
  }
  if (id == 14) {
    // The generator gives 0 to 32767, so the quotient reaches 0 but stays below 1; the first one
    // is 16838 / 32768, about 0.514.
    a[0] = ES_Number(_Random15() / 32768.0);
    return;
  }
  // Checked before the arguments are converted; it also leaves 18 as the one id that reaches the
  // default below.
  if (id < 1 || id > 18) ES_BadCall(cx);
  double x = cx->NumberOf(_Arg(argc, a, 0));
  // Only atan2 and pow have a second argument; for the others it is not converted.
  double y = (id == 5 || id == 13) ? cx->NumberOf(_Arg(argc, a, 1)) : 0;
  double r;
  switch (id) {
  // Negating would miss -0, which is not less than 0, so zero is set explicitly. NaN comes through
  // the last branch unchanged.
  case 1: r = x < 0 ? -x : (x == 0 ? 0.0 : x); break;
  case 2: r = std::acos(x); break;
  case 3: r = std::asin(x); break;
  case 4: r = std::atan(x); break;
  case 5: r = std::atan2(x, y); break;
  case 6: r = std::ceil(x); break;
  case 7: r = std::cos(x); break;
  case 8: r = std::exp(x); break;
  case 9: r = std::floor(x); break;
  case 10: r = std::log(x); break;
  case 13: r = std::pow(x, y); break;
  case 15:
    // Results that round to zero from below keep their sign as -0. Otherwise halves go upward: 2.5
    // gives 3 and -2.5 gives -2.
    if ((x == 0 && std::signbit(x)) || (x >= -0.5 && x < 0)) r = -0.0;
    else r = std::floor(x + 0.5);
    break;
  case 16: r = std::sin(x); break;
  case 17: r = std::sqrt(x); break;
  default: r = std::tan(x); break;
  }
  a[0] = ES_Number(r);
}

ESObject* ESNativeMath::Construct(ESContext* cx, ESObject*, I32, ESValue*) { ES_NotConstructible(cx); }

// ---- errors ----

void ESNativeError::Define(ESNativeError* cls, ESContext* cx) {
  bool base = cls == cx->errorClass;
  ESObject* p = cx->AllocObject();
  // The derived kinds hang below the base error's prototype, so the base class has to be defined
  // before them.
  p->prototype = base ? cx->objectPrototype : static_cast<ESNativeError*>(cx->errorClass)->prototype;
  p->esClass = cls;
  cls->prototype = p;
  cls->Put(cx, p, ES_Intern(QStringLiteral("name")), ES_AtomValue(ES_Intern(QString::fromLatin1(cls->typeName))));
  if (base) cls->Put(cx, p, ES_Intern(QStringLiteral("message")), ES_AtomValue(ES_Intern(QString())));
  ESFunctionDesc d{ES_Intern(QString::fromLatin1(cls->typeName)), ES_Intern(QStringLiteral("Error")), 1, 0, 1, nullptr};
  ESObject* f = cx->DefineFunction(cx->global, d, cx->functionPrototype, cls);
  f->constructRecord = f->callRecord;
  cls->Put(cx, f, cx->atomPrototype, ES_Object(p));
  cls->Put(cx, p, cx->atomConstructor, ES_Object(f));
  // The base class's OnInstalled call comes after this, so it finds prototype and constructor both
  // set.
  cls->constructor = f;
  if (base) cls->OnInstalled(cx);
}

ESObject* ESNativeError::Construct(ESContext* cx, ESObject* fn, I32 argc, ESValue* a) {
  if (fn->nativeId != 0) ES_BadConstruct(cx);
  ESObject* o = cx->AllocObject();
  o->prototype = prototype;
  // Objects of all error kinds carry the base error class; what tells the kinds apart is the
  // prototype set above.
  o->esClass = cx->errorClass;
  // Without an argument no own message is made, and a lookup goes on to the prototypes.
  if (argc > 0 && a[0].kind != ESV_UNDEFINED) o->esClass->Put(cx, o, ES_Intern(QStringLiteral("message")), a[0]);
  return o;
}

void ESNativeError::Call(ESContext* cx, ESObject* fn, ESObject*, I32 argc, ESValue* a) {
  if (fn->nativeId != 0) ES_BadCall(cx);
  // Calling an error function without "new" builds the same object.
  a[0] = ES_Object(Construct(cx, fn, argc, a));
}

// ---- global functions ----

void ESNativeGlobal::Define(ESNativeGlobal* cls, ESContext* cx) {
  ESObject* g = cx->global;
  cls->Put(cx, g, ES_Intern(QStringLiteral("NaN")), ES_Number(kNaN));
  cls->Put(cx, g, ES_Intern(QStringLiteral("Infinity")), ES_Number(kInf));
  cls->Put(cx, g, ES_Intern(QStringLiteral("undefined")), ES_Undefined());
  static const ESMethodEntry kFunctions[] = {{"eval", 1},  {"parseInt", 2}, {"parseFloat", 1},
                                             {"isNaN", 1}, {"isFinite", 1}, {"load", 1}};
  // Ids run from 1 for eval to 6 for load. The prefix is empty because these are called by their
  // bare names.
  ES_DefineMethods(cx, g, "", kFunctions, 1, cls);
}

// The return value says whether a file was found and run, not whether the script succeeded; that
// is in *out, which stays untouched on false.
static bool _OpenAndEvaluate(ESContext* cx, const QString& path, ESCompletion* out) {
  // Devices and pipes never end; a script file is a regular file of sane size.
  QFileInfo info(path);
  if (!info.isFile() || info.size() > ESContext::kMaxStringLength) return false;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = f.readAll();
  // Closed before evaluation, so the handle is not held while the script runs and perhaps loads
  // further files.
  f.close();
  *out = cx->Evaluate(path, QString::fromLatin1(bytes));
  return true;
}

bool ES_LoadFile(ESContext* cx, const QString& path, ESCompletion* out) {
  // The path is tried as given first, then under each loadPath directory in order. The first file
  // that can be run ends the search, even if its script throws.
  if (_OpenAndEvaluate(cx, path, out)) return true;
  ESNativeGlobal* g = static_cast<ESNativeGlobal*>(cx->globalClass);
  for (const QString& dir : g->loadPath)
    if (_OpenAndEvaluate(cx, dir + QLatin1Char('/') + path, out)) return true;
  return false;
}

void ESNativeGlobal::Call(ESContext* cx, ESObject* fn, ESObject*, I32, ESValue* a) {
  switch (fn->nativeId) {
  case 1: {
    ESValue v = a[0];
    if (v.kind == ESV_OBJECT) {
      ESClass* c = v.object->esClass;
      // A wrapped string is evaluated like a plain one. Whatever is not a string after this step
      // is handed back without evaluation.
      if (c == cx->stringClass || c == cx->numberClass || c == cx->booleanClass) v = v.object->value;
    }
    if (!ES_IsString(v)) {
      a[0] = v;
      return;
    }
    QString text = ES_Text(v);
    ESCompletion r = cx->Evaluate(QString(), text);
    // The value counts only when the script completed normally; any other completion gives
    // undefined.
    a[0] = r.type == ES_COMPLETION_NORMAL ? r.value : ES_Undefined();
    return;
  }
  case 2: {
    QString s = cx->ToString(a[0]);
    bool ok = false;
    // Base 0 lets the prefix choose the base, so "0x1F" reads as 31.
    qulonglong v = s.toULongLong(&ok, 0);
    a[0] = ok ? ES_Number(static_cast<double>(v)) : ES_Undefined();
    return;
  }
  case 3: {
    bool ok = false;
    double d = cx->ToString(a[0]).toDouble(&ok);
    a[0] = ok ? ES_Number(d) : ES_Undefined();
    return;
  }
  case 4: a[0] = ES_Boolean(std::isnan(cx->NumberOf(a[0]))); return;
  case 5: {
    double d = cx->NumberOf(a[0]);
    a[0] = ES_Boolean(!(std::isnan(d) || std::isinf(d)));
    return;
  }
  case 6: {
    QString p = cx->ToString(a[0]);
    ESCompletion r;
    bool found = ES_LoadFile(cx, p, &r);
    // Evaluate reports a script's throw as a completion, so it is thrown again here to reach the
    // script that called load. A file that was not found is no error and just gives false.
    if (found && r.type == ES_COMPLETION_THROW) throw ESException{r.value};
    a[0] = ES_Boolean(found);
    return;
  }
  }
  ES_BadCall(cx);
}

ESObject* ESNativeGlobal::Construct(ESContext* cx, ESObject*, I32, ESValue*) { ES_NotConstructible(cx); }
