// The built-in classes define their constructors, methods and constants with
// the names, full names, argument counts and ids of their tables, in order.
#include "es_test_util.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The holder's own properties in creation order: a native function as
// "name/argc#id" (with "=fullName" when its full name is not prefix + name),
// another object as "name{}", a primitive as "name:value".
QString Render(ESContext* cx, ESObject* holder, const QString& prefix) {
  QStringList out;
  for (I32 i = 0; i < holder->propCount; i++) {
    const ESProperty& p = holder->props[i];
    if (!p.name) continue;
    const QString& name = p.name->text;
    if (p.value.kind == ESV_OBJECT && p.value.object->nativeId >= 0) {
      ESObject* f = p.value.object;
      QString full = cx->ToString(f->value);
      QString argc = cx->ToString(f->esClass->Get(cx, f, cx->atomLength));
      out << name + (full == prefix + name ? QString() : QLatin1Char('=') + full) + QLatin1Char('/') + argc +
                 QLatin1Char('#') + QString::number(f->nativeId);
    } else if (p.value.kind == ESV_OBJECT) {
      out << name + QStringLiteral("{}");
    } else if (p.value.kind == ESV_NUMBER) {
      out << name + QLatin1Char(':') + QString::number(p.value.number, 'g', 6);
    } else {
      out << name + QLatin1Char(':') + cx->ToString(p.value);
    }
  }
  return out.join(QLatin1Char(','));
}

TEST(EsBuiltins, DefineTables) {
  static const struct { const char* holder; const char* prefix; const char* expected; } cases[] = {
    {"this", "",
     "Object/1#0,Boolean/1#0,Array/0#0,NaN:nan,Infinity:inf,undefined:undefined,eval/1#1,parseInt/2#2,"
     "parseFloat/1#3,isNaN/1#4,isFinite/1#5,load/1#6,Error/1#0,RangeError=Error/1#0,ReferenceError=Error/1#0,"
     "SyntaxError=Error/1#0,TypeError=Error/1#0,EvalError=Error/1#0,Number/1#0,Math{},String/1#0,Function/1#0,"
     "Date/1#0"},
    {"Object.prototype", "Object.prototype.",
     "constructor=Object/1#0,toString/0#2,toLocaleString/0#3,valueOf/0#4,hasOwnProperty/1#5,isPrototypeOf/1#6,"
     "propertyIsEnumerable/1#7"},
    {"Object", "", "length:1,prototype{}"},
    {"Function.prototype", "Function.prototype.", "constructor=Function/1#0,length:0,toString/0#1"},
    {"Array.prototype", "Array.prototype.",
     "constructor=Array/0#0,length:0,toString/0#2,toLocaleString/0#3,concat/0#4,join/1#5,pop/0#6,push/0#7,"
     "reverse/0#8,shift/0#9,slice/2#10,sort/1#11"},
    {"String", "String.", "length:1,prototype{},fromCharCode/0#1"},
    {"String.prototype", "String.prototype.",
     "constructor=String/1#0,toString/0#2,valueOf/0#3,charAt/1#4,charCodeAt/1#5,concat/0#6,indexOf/2#7,"
     "lastIndexOf/2#8,localeCompare/1#9,match/1#10,replace/2#11,search/1#12,slice/2#13,split/2#14,substring/2#15,"
     "toLowerCase/0#16,toLocaleLowerCase/0#17,toUpperCase/0#18,toLocaleUpperCase/0#19,trim/0#20"},
    {"Number", "Number.",
     "length:1,prototype{},MAX_VALUE:1.79769e+308,MIN_VALUE:4.94066e-324,NaN:nan,NEGATIVE_INFINITY:-inf,"
     "POSITIVE_INFINITY:inf"},
    {"Number.prototype", "Number.prototype.", "constructor=Number/1#0,toString/1#2,toFixed/1#3,valueOf/0#4"},
    {"Boolean.prototype", "Boolean.prototype.", "constructor=Boolean/1#0,length:1,toString/0#1,valueOf/0#2"},
    {"Math", "Math.",
     "abs/1#1,acos/1#2,asin/1#3,atan/1#4,atan2/2#5,ceil/1#6,cos/1#7,exp/1#8,floor/1#9,log/1#10,max/0#11,min/0#12,"
     "pow/2#13,random/0#14,round/1#15,sin/1#16,sqrt/1#17,tan/1#18,E:2.71828,LN10:2.30259,LN2:0.693147,"
     "LOG2E:1.4427,LOG10E:0.434294,PI:3.14159,SQRT1_2:0.707107,SQRT2:1.41421"},
    {"Date.prototype", "Date.prototype.",
     "constructor=Date/1#0,length:7,toString/0#1,toDateString/0#2,toTimeString/0#3,toLocaleString/0#4,"
     "toLocaleDateString/0#5,toLocaleTimeString/0#6,valueOf/0#7,getTime/0#8,getFullYear/0#9,getUTCFullYear/0#10,"
     "getMonth/0#11,getUTCMonth/0#12,getDate/0#13,getUTCDate/0#14,getDay/0#15,getUTCDay/0#16,getHours/0#17,"
     "getUTCHours/0#18,getMinutes/0#19,getUTCMinutes/0#20,getSeconds/0#21,getUTCSeconds/0#22,"
     "getMilliseconds/0#23,getUTCMilliseconds/0#24,getTimezoneOffset/0#25,setTime/1#26,setMilliseconds/1#27,"
     "setUTCMilliseconds/1#28,setSeconds/2#29,setUTCSeconds/2#30,setMinutes/2#31,setUTCMinutes/3#32,"
     "setHours/4#33,setUTCHours/4#34,setDate/1#35,setUTCDate/1#36,setMonth/2#37,setUTCMonth/2#38,"
     "setFullYear/3#39,setUTCFullYear/3#40,toUTCString/0#41"},
    {"Error.prototype", "", "name:Error,message:,constructor=Error/1#0"},
    {"TypeError.prototype", "", "name:TypeError,constructor=Error/1#0"},
    {"RangeError", "", "length:1,prototype{}"},
  };
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  for (const auto& c : cases) {
    ESCompletion r = cx->Evaluate(QString(), QString::fromLatin1(c.holder));
    ASSERT_EQ(r.value.kind, ESV_OBJECT) << c.holder;
    EXPECT_EQ(Render(cx.get(), r.value.object, QString::fromLatin1(c.prefix)).toStdString(), c.expected) << c.holder;
  }
}

TEST(EsBuiltins, PrototypeObjectsAndClasses) {
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  struct { ESObject* proto; ESClass* cls; const char* value; } cases[] = {
    {cx->objectPrototype, cx->objectClass, "undefined"}, {cx->functionPrototype, cx->functionClass, "Function.prototype"},
    {cx->arrayPrototype, cx->arrayClass, "undefined"},   {cx->stringPrototype, cx->stringClass, ""},
    {cx->numberPrototype, cx->numberClass, "0"},         {cx->booleanPrototype, cx->booleanClass, "false"},
    {cx->datePrototype, cx->dateClass, "NaN"},           {cx->global, cx->globalClass, "[object global]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.proto->esClass, c.cls) << c.value;
    EXPECT_EQ(cx->ToString(c.proto->value).toStdString(), c.value);
    EXPECT_EQ(c.proto->prototype, c.proto == cx->objectPrototype ? nullptr : cx->objectPrototype) << c.value;
  }
  static const char* const names[] = {"global", "Array", "Function", "Error", "Error", "Number", "String", "Boolean",
                                      "Error", "Error", "Error", "Error", "Date", "Object", "Math", "activation"};
  ESClass* classes[] = {cx->globalClass, cx->arrayClass, cx->functionClass, cx->errorClass, cx->evalErrorClass,
                        cx->numberClass, cx->stringClass, cx->booleanClass, cx->referenceErrorClass,
                        cx->rangeErrorClass, cx->syntaxErrorClass, cx->typeErrorClass, cx->dateClass,
                        cx->objectClass, cx->mathClass, cx->activationClass};
  for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) EXPECT_STREQ(classes[i]->name, names[i]);
}

TEST(EsBuiltins, FrameRejectsIdsAClassDoesNotImplement) {
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  ESClass* classes[] = {cx->objectClass, cx->functionClass, cx->arrayClass,  cx->stringClass,
                        cx->booleanClass, cx->numberClass,  cx->mathClass,   cx->dateClass,
                        cx->errorClass,   cx->typeErrorClass, cx->globalClass};
  for (ESClass* cls : classes) {
    ESObject* probe = cx->DefineFunction(cx->global, "probe", "probe", 0, 99, cls);
    EXPECT_EQ(ES_RunText(QStringLiteral("probe()"), cx.get()).toStdString(), "error: Error: bad signature in builtin call")
        << cls->name;
    try {
      cx->Construct(probe, 0, nullptr);
      ADD_FAILURE() << cls->name;
    } catch (const ESException& e) {
      EXPECT_EQ(cx->ToString(e.value.object->esClass->Get(cx.get(), e.value.object, ES_Intern(QStringLiteral("message"))))
                    .toStdString(),
                "bad signature in builtin construct")
          << cls->name;
    }
  }
}

}  // namespace
