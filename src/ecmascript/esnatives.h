// esnatives.h: the built-in classes (Object, Function, Array, String, Boolean,
// Number, Math, Date, the error types and the global functions).
#pragma once

#include "ecmascript/es.h"

#define ES_NATIVE_CLASS(Cls, text)                                                  \
  class Cls : public ESClass {                                                      \
  public:                                                                           \
    Cls() : ESClass(text) {}                                                        \
    static void Define(Cls* cls, ESContext* cx);                                    \
    void Call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override; \
    ESObject* Construct(ESContext* cx, ESObject* fn, I32 argc, ESValue* args) override;

ES_NATIVE_CLASS(ESNativeObject, "Object")
};
ES_NATIVE_CLASS(ESNativeFunction, "Function")
};
ES_NATIVE_CLASS(ESNativeArray, "Array")
  void Put(ESContext* cx, ESObject* o, ESAtom* name, const ESValue& v) override;
};
ES_NATIVE_CLASS(ESNativeString, "String")
  ESValue Get(ESContext* cx, ESObject* o, ESAtom* name) override;
  void Put(ESContext* cx, ESObject* o, ESAtom* name, const ESValue& v) override;
};
ES_NATIVE_CLASS(ESNativeBoolean, "Boolean")
};
ES_NATIVE_CLASS(ESNativeNumber, "Number")
};
ES_NATIVE_CLASS(ESNativeMath, "Math")
};
ES_NATIVE_CLASS(ESNativeDate, "Date")
};
ES_NATIVE_CLASS(ESNativeGlobal, "global")
  QStringList loadPath;   // folders that load() searches after the working directory
};

class ESNativeError : public ESClass {
public:
  explicit ESNativeError(const char* typeName) : ESClass("Error"), typeName(typeName) {}
  static void Define(ESNativeError* cls, ESContext* cx);
  void Call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;
  ESObject* Construct(ESContext* cx, ESObject* fn, I32 argc, ESValue* args) override;
  virtual void OnInstalled(ESContext* cx) { (void)cx; }
  static ESObject* GetConstructor(ESClass* cls) { return static_cast<ESNativeError*>(cls)->constructor; }

  ESObject* prototype = nullptr;     // prototype object of the error type
  ESObject* constructor = nullptr;   // constructor function object of the error type
  const char* typeName;              // script name of the type ("TypeError")
};

class ESNativeEvalError : public ESNativeError { public: ESNativeEvalError() : ESNativeError("EvalError") {} };
class ESNativeRangeError : public ESNativeError { public: ESNativeRangeError() : ESNativeError("RangeError") {} };
class ESNativeReferenceError : public ESNativeError { public: ESNativeReferenceError() : ESNativeError("ReferenceError") {} };
class ESNativeSyntaxError : public ESNativeError { public: ESNativeSyntaxError() : ESNativeError("SyntaxError") {} };
class ESNativeTypeError : public ESNativeError { public: ESNativeTypeError() : ESNativeError("TypeError") {} };

// Shared by the classes whose new is a plain call of the constructor.
ESObject* ES_ConstructByCall(ESContext* cx, ESObject* fn, I32 argc, ESValue* args);
[[noreturn]] void ES_NotConstructible(ESContext* cx);
[[noreturn]] void ES_BadCall(ESContext* cx);
[[noreturn]] void ES_BadConstruct(ESContext* cx);
// One method of a Define table: its name and declared argument count. A
// table's ids ascend from its first id, in the table's order.
struct ESMethodEntry {
  const char* name;
  I32 argCount;
};
void ES_DefineMethods(ESContext* cx, ESObject* holder, const char* prefix, const ESMethodEntry* entries, size_t count,
                      I32 firstId, ESClass* cls);
template <size_t N>
inline void ES_DefineMethods(ESContext* cx, ESObject* holder, const char* prefix, const ESMethodEntry (&entries)[N],
                             I32 firstId, ESClass* cls) {
  ES_DefineMethods(cx, holder, prefix, entries, N, firstId, cls);
}
ESObject* ES_DefineConstructor(ESContext* cx, ESClass* cls, const char* name, I32 argCount, ESObject* proto);
QString ES_JoinElements(ESContext* cx, ESObject* o, const QString& separator);
// The array put of element i (name: its atom when the caller has one, else null).
void ES_PutArrayElement(ESContext* cx, ESObject* o, U32 i, const ESValue& v, ESAtom* name);

// Date conversions.
class QDateTime;
QDateTime ES_TimeValueToDateTime(double t);
double ES_DateTimeToTimeValue(const QDateTime& dt);
double ES_MakeDate(double year, double month, double day);
double ES_TimeClip(double v);
double ES_YearFromTime(double t);    // the year
double ES_MonthFromTime(double t);   // the month, counted from 0
double ES_DateFromTime(double t);    // the day of the month
