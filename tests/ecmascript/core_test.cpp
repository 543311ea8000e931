// The engine's data model, contexts, errors, lexer and lister, tested through
// their interfaces.
#include "es_test_util.h"

#include "ecmascript/escode.h"
#include "ecmascript/escompiler.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<ESContext> NewContext() { return std::unique_ptr<ESContext>(ES_CreateContext()); }

ESValue Prop(ESContext* cx, ESObject* o, const char* name) {
  return o->esClass->Get(cx, o, ES_Intern(QString::fromLatin1(name)));
}

std::string PropText(ESContext* cx, ESObject* o, const char* name) { return cx->ToString(Prop(cx, o, name)).toStdString(); }

// The error object that ended an evaluation; null when it completed.
ESObject* ErrorOf(ESContext* cx, const QString& name, const QString& text) {
  ESCompletion r = cx->Evaluate(name, text);
  return r.type == ES_COMPLETION_THROW && r.value.kind == ESV_OBJECT ? r.value.object : nullptr;
}

TEST(EsCore, AtomsAreInternedOnce) {
  ES_InitIndexNames();
  ESAtom* a = ES_Intern(QStringLiteral("someName"));
  I32 count = ES_AtomCount();
  EXPECT_EQ(a, ES_Intern(QStringLiteral("someName")));
  EXPECT_EQ(count, ES_AtomCount());
  EXPECT_EQ(ES_AtomAt(a->index), a);
  EXPECT_EQ(ES_IndexName(1023), ES_Intern(QStringLiteral("1023")));
  EXPECT_EQ(ES_IndexName(1024)->text, QStringLiteral("1024"));
}

TEST(EsCore, PutGetDeleteFollowTheRecordRules) {
  auto cx = NewContext();
  ESObject* proto = cx->NewPlainObject();
  ESObject* o = cx->NewPlainObject();
  o->prototype = proto;
  ESAtom* ro = ES_Intern(QStringLiteral("ro"));
  ES_AppendProperty(o, ro, ESP_READONLY | ESP_DONTDELETE, ES_Number(1));
  o->esClass->Put(cx.get(), o, ro, ES_Number(2));
  EXPECT_EQ(Prop(cx.get(), o, "ro").number, 1);          // read-only write is silent
  EXPECT_FALSE(cx->DeleteProperty(o, ro));               // don't-delete refuses
  EXPECT_TRUE(cx->DeleteProperty(o, ES_Intern(QStringLiteral("absent"))));

  ESAtom* inherited = ES_Intern(QStringLiteral("inh"));
  ES_AppendProperty(proto, inherited, ESP_READONLY, ES_Number(5));
  o->esClass->Put(cx.get(), o, inherited, ES_Number(6));
  EXPECT_EQ(Prop(cx.get(), o, "inh").number, 6);         // new own record, prototype untouched
  EXPECT_EQ(Prop(cx.get(), proto, "inh").number, 5);

  ESAtom* p = ES_Intern(QStringLiteral("p"));
  o->esClass->Put(cx.get(), o, p, ES_Number(1));
  I32 before = o->propCount;
  EXPECT_TRUE(cx->DeleteProperty(o, p));
  o->esClass->Put(cx.get(), o, p, ES_Number(2));
  EXPECT_EQ(o->propCount, before + 1);                   // cleared record stays, new one appended
  EXPECT_EQ(o->props[before - 1].name, nullptr);
  EXPECT_EQ(Prop(cx.get(), o, "p").number, 2);
  EXPECT_EQ(Prop(cx.get(), o, "nothing").kind, ESV_UNDEFINED);
}

TEST(EsCore, LargeObjectsKeepTheirRecordOrderAndNames) {
  auto cx = NewContext();
  ESObject* o = cx->NewPlainObject();
  for (int i = 0; i < 300; i++) o->esClass->Put(cx.get(), o, ES_IndexName(i), ES_Number(i));
  EXPECT_TRUE(cx->DeleteProperty(o, ES_IndexName(100)));
  EXPECT_EQ(Prop(cx.get(), o, "100").kind, ESV_UNDEFINED);
  o->esClass->Put(cx.get(), o, ES_IndexName(100), ES_Number(-1));
  EXPECT_EQ(Prop(cx.get(), o, "100").number, -1);
  EXPECT_EQ(o->props[300].name, ES_IndexName(100));
  EXPECT_EQ(Prop(cx.get(), o, "299").number, 299);
}

TEST(EsCore, FreeListRefillsSixtyFourCells) {
  auto cx = NewContext();
  while (cx->freeList) cx->AllocObject();
  cx->AllocObject();
  int free = 0;
  for (ESObject* o = cx->freeList; o; o = o->nextFree) free++;
  EXPECT_EQ(free, 63);
}

TEST(EsCore, DefaultInstallAndDefineFunction) {
  auto cx = NewContext();
  ESClass widget("Widget");
  ESObject* o = widget.Install(cx.get());
  EXPECT_EQ(Prop(cx.get(), cx->global, "Widget").object, o);
  EXPECT_EQ(o->prototype, cx->objectPrototype);
  ESFunctionDesc d{ES_Intern(QStringLiteral("twice")), ES_Intern(QStringLiteral("Widget.twice")), 2, 7, 0, "doubles"};
  ESObject* f = cx->DefineFunction(o, d, cx->functionPrototype, &widget);
  EXPECT_EQ(f->nativeId, 7);
  EXPECT_EQ(Prop(cx.get(), f, "length").number, 2);
  EXPECT_EQ(PropText(cx.get(), f, "help"), "doubles");
  EXPECT_EQ(cx->ToString(f->value).toStdString(), "Widget.twice");
  EXPECT_EQ(ES_RunText(QStringLiteral("Widget.twice(1)"), cx.get()).toStdString(), "undefined");
}

TEST(EsCore, FreshContextGlobalsInDefinitionOrder) {
  auto cx = NewContext();
  QStringList names;
  for (I32 i = 0; i < cx->global->propCount; i++) names << cx->global->props[i].name->text;
  EXPECT_EQ(names.join(QLatin1Char(',')).toStdString(),
            "Object,Boolean,Array,NaN,Infinity,undefined,eval,parseInt,parseFloat,isNaN,isFinite,load,Error,"
            "RangeError,ReferenceError,SyntaxError,TypeError,EvalError,Number,Math,String,Function,Date");
}

TEST(EsCore, ErrorsCarrySourcePosition) {
  auto cx = NewContext();
  ESObject* e = ErrorOf(cx.get(), QStringLiteral("file.js"), QStringLiteral("var a = 1;\nvar b = 2;\nnull.x"));
  ASSERT_TRUE(e);
  EXPECT_EQ(PropText(cx.get(), e, "lineNumber"), "3");
  EXPECT_EQ(PropText(cx.get(), e, "sourceLine"), "null.x");
  EXPECT_EQ(PropText(cx.get(), e, "fileName"), "file.js");
  EXPECT_EQ(e->esClass, cx->errorClass);

  e = ErrorOf(cx.get(), QString(), QStringLiteral("1 +\n\n)"));
  ASSERT_TRUE(e);
  EXPECT_EQ(PropText(cx.get(), e, "name"), "SyntaxError");
  EXPECT_EQ(PropText(cx.get(), e, "lineNumber"), "3");
  EXPECT_EQ(Prop(cx.get(), e, "fileName").kind, ESV_UNDEFINED);

  // Every form of line break counts one line, in code and in comments, and
  // the source line is cut at any of them; a statement ends at each.
  for (const char* nl : {"\n", "\r\n", "\r"}) {
    const QString b = QString::fromLatin1(nl);
    SCOPED_TRACE(QString(b).replace('\r', "CR").replace('\n', "LF").toStdString());
    e = ErrorOf(cx.get(), QStringLiteral("f.js"),
                "var a = 1" + b + "/* one" + b + "two */ var b = 2" + b + "null.x = 1;" + b + "var c;");
    ASSERT_TRUE(e);
    EXPECT_EQ(PropText(cx.get(), e, "lineNumber"), "4");
    EXPECT_EQ(PropText(cx.get(), e, "sourceLine"), "null.x = 1;");
    e = ErrorOf(cx.get(), QString(), "1 +" + b + b + ")");
    ASSERT_TRUE(e);
    EXPECT_EQ(PropText(cx.get(), e, "name"), "SyntaxError");
    EXPECT_EQ(PropText(cx.get(), e, "lineNumber"), "3");
    EXPECT_EQ(PropText(cx.get(), e, "sourceLine"), ")");
    EXPECT_EQ(ES_RunText("var x = 1" + b + "var y = 2" + b + "x + y", cx.get()).toStdString(), "3");
    // A statement ended by the line break is placed on its own line, not on
    // the line of the token read after it.
    for (const char* stmt : {"null.x = 1", "null.f()", "var v = null.x", "v = null.x"}) {
      e = ErrorOf(cx.get(), QString(), "var a = 1;" + b + stmt + b + b + "var c;");
      ASSERT_TRUE(e) << stmt;
      EXPECT_EQ(PropText(cx.get(), e, "lineNumber"), "2") << stmt;
      EXPECT_EQ(PropText(cx.get(), e, "sourceLine"), stmt) << stmt;
    }
  }
}

TEST(EsCore, RaisedErrorsGetOnlyTheSourceFieldsThatExist) {
  auto cx = NewContext();
  cx->sourceName = QStringLiteral("x.js");
  cx->sourceText = QStringLiteral("a\nb");
  for (I32 line : {0, 3}) {   // before the first instruction, and past the text
    cx->line = line;
    try {
      cx->RaiseError(cx->typeErrorClass, QStringLiteral("m"));
      FAIL();
    } catch (const ESException& e) {
      ESObject* o = e.value.object;
      EXPECT_EQ(PropText(cx.get(), o, "fileName"), "x.js");
      EXPECT_EQ(PropText(cx.get(), o, "message"), "m");
      EXPECT_FALSE(cx->HasOwnProperty(o, ES_Intern(QStringLiteral("lineNumber")))) << line;
      EXPECT_FALSE(cx->HasOwnProperty(o, ES_Intern(QStringLiteral("sourceLine")))) << line;
    }
  }
  // An error raised by a built-in carries the position of the call.
  ESObject* e = ErrorOf(cx.get(), QStringLiteral("s.js"), QStringLiteral("var a = 1;\n[1].sort(5)"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->esClass, cx->errorClass);
  EXPECT_EQ(PropText(cx.get(), e, "message"), "Array.prototype.sort argument is not a function");
  EXPECT_EQ(PropText(cx.get(), e, "fileName"), "s.js");
  EXPECT_EQ(PropText(cx.get(), e, "lineNumber"), "2");
  EXPECT_EQ(PropText(cx.get(), e, "sourceLine"), "[1].sort(5)");
}

TEST(EsCore, DeclarationsAndFormalRecords) {
  auto cx = NewContext();
  ASSERT_EQ(cx->Evaluate(QString(), QStringLiteral("function f() { var x; var x; } function g(a, a) {}")).type, 0);
  ASSERT_EQ(cx->functions.size(), 2u);
  const ESCode* f = cx->functions[0];
  EXPECT_EQ(f->localCount, 1);
  ASSERT_EQ(f->names.size(), 1u);
  const ESCode* g = cx->functions[1];
  EXPECT_EQ(g->formalCount, 2);
  ASSERT_EQ(g->names.size(), 2u);
  EXPECT_TRUE(g->names[0].name->text.startsWith(QStringLiteral("CG")));   // the first `a`, hidden
  EXPECT_EQ(g->names[1].name->text, QStringLiteral("a"));
  EXPECT_EQ(g->names[1].flags, ESP_ARGUMENT | ESP_DONTDELETE);
  // An undeclared name at top level becomes a global record holding undefined.
  ASSERT_EQ(cx->Evaluate(QString(), QStringLiteral("typeof neverDeclaredBefore")).type, 0);
  EXPECT_TRUE(cx->HasOwnProperty(cx->global, ES_Intern(QStringLiteral("neverDeclaredBefore"))));
}

TEST(EsCore, EvaluateRestoresRegistersAfterErrors) {
  // A plug-in context serves every call; an error must not leave it shifted.
  auto cx = NewContext();
  ESCompletion r = cx->Evaluate(QStringLiteral("a.js"), QStringLiteral("function f() { with ({}) { return null.x; } } 1"));
  ASSERT_EQ(r.type, 0);
  I32 top = cx->stackTop;
  ESObject* scope = cx->scope;
  for (int i = 0; i < 3; i++) {
    r = cx->Evaluate(QStringLiteral("b.js"), QStringLiteral("var q = [1, 2, 3]; q.length + f()"));
    ASSERT_EQ(r.type, 4);
    EXPECT_EQ(cx->stackTop, top);
    EXPECT_EQ(cx->scope, scope);
    EXPECT_EQ(cx->thisObject, cx->global);
    EXPECT_EQ(cx->callDepth, 0);
  }
  EXPECT_EQ(ES_RunText(QStringLiteral("1 + 1"), cx.get()).toStdString(), "2");
}

TEST(EsCore, NestedEvalKeepsTheCallersSource) {
  auto cx = NewContext();
  ESObject* e = ErrorOf(cx.get(), QStringLiteral("outer.js"), QStringLiteral("eval('1');\nnull.x"));
  ASSERT_TRUE(e);
  EXPECT_EQ(PropText(cx.get(), e, "fileName"), "outer.js");
  EXPECT_EQ(PropText(cx.get(), e, "sourceLine"), "null.x");
  EXPECT_EQ(cx->sourceName, QString());
}

class StoppingContext : public ESContext {
public:
  int asked = 0;
  int allow = 0;
  bool ContinueExecution() override { return ++asked <= allow; }
};

TEST(EsCore, ContinueExecutionStopsTheMachine) {
  std::unique_ptr<StoppingContext> cx(new StoppingContext);
  ES_CreateContext(cx.get());
  cx->allow = 0;
  ESCompletion r = cx->Evaluate(QString(), QStringLiteral("x = 5"));
  EXPECT_EQ(r.type, ES_COMPLETION_NORMAL);
  EXPECT_EQ(cx->global->esClass->Get(cx.get(), cx->global, ES_Intern(QStringLiteral("x"))).kind, ESV_UNDEFINED);
  cx->asked = 0;
  cx->allow = 3;
  r = cx->Evaluate(QString(), QStringLiteral("for (;;) {}"));   // ends instead of spinning
  EXPECT_EQ(r.type, ES_COMPLETION_NORMAL);
  EXPECT_EQ(cx->asked, 4);
}

TEST(EsCore, RunawayRecursionIsAScriptError) {
  static const struct { const char* program; const char* expected; } cases[] = {
    {"function f() { return f(); } f()", "error: RangeError: call stack too deep"},
    {"function f(n) { return [n, n].sort(function (a, b) { f(n + 1); return 0; }); } f(0)",
     "error: RangeError: call stack too deep"},
    {"var o = {valueOf: function () { return o + 1; }}; o + 1", "error: RangeError: call stack too deep"},
    {"function g() { return new Function('return g()')(); } g()", "error: RangeError: call stack too deep"},
    // eval gives undefined for the error raised deep inside it.
    {"function f() { return eval('f()'); } f()", "undefined"},
  };
  auto cx = NewContext();
  for (const auto& c : cases) {
    EXPECT_EQ(ES_RunText(QString::fromLatin1(c.program), cx.get()).toStdString(), c.expected) << c.program;
    EXPECT_EQ(cx->callDepth, 0);
    EXPECT_EQ(cx->evalDepth, 0);
  }
}

TEST(EsCore, OversizedUnitIsACompilerError) {
  QString big;
  for (int i = 0; i < 9000; i++) big += QStringLiteral("x = y + z;\n");
  EXPECT_EQ(ES_RunText(big).toStdString(), "fatal: compiler error: patch constant too large");
}

TEST(EsCore, StackPushesAreChecked) {
  auto cx = NewContext();
  cx->stackTop = cx->stackLimit - 2;
  EXPECT_THROW(cx->Evaluate(QString(), QStringLiteral("[1, 2, 3, 4]")), ESFatalError);
  EXPECT_EQ(cx->stackTop, cx->stackLimit - 2);   // restored on the way out
  cx->stackTop = 0;
  EXPECT_EQ(ES_RunText(QStringLiteral("[1, 2, 3, 4].length"), cx.get()).toStdString(), "4");
}

// Calls nested far deeper than the stack's first part: it grows under the
// running frames, whose arguments and locals keep their values.
TEST(EsCore, StackGrowsUnderRunningFrames) {
  auto cx = NewContext();
  const I32 first = cx->stackSize;
  QString locals;
  for (int i = 0; i < 30; i++) locals += QStringLiteral("var v%1 = n + %1; ").arg(i);
  QString text = QStringLiteral("function f(n) { %1 if (n == 0) return 0; var r = f(n - 1); "
                                "return r + v0 + v29 - 29 - n; } f(900)").arg(locals);
  EXPECT_EQ(ES_RunText(text, cx.get()).toStdString(), "405450");   // 900 * 901 / 2
  EXPECT_GT(cx->stackSize, first);
  EXPECT_LE(cx->stackSize, cx->stackLimit);
}

TEST(EsCore, Conversions) {
  auto cx = NewContext();
  struct NumCase { const char* text; const char* expected; } nums[] = {
    {"", "NaN"}, {"   ", "NaN"}, {" 12 ", "12"}, {"0x1F", "31"}, {"0X1f", "31"}, {"0x", "NaN"},
    {"0x100000000", "NaN"}, {"1e3", "1000"}, {"12abc", "NaN"}, {"-0x10", "NaN"}};
  for (const auto& c : nums)
    EXPECT_EQ(ES_NumberToString(ES_ParseNumberText(QString::fromLatin1(c.text))).toStdString(), c.expected) << c.text;
  EXPECT_EQ(cx->ToUint32(ES_Number(-1)), 4294967295u);
  EXPECT_EQ(cx->ToUint32(ES_Number(-3e9)), static_cast<U32>(4294967296.0 - 3e9));
  EXPECT_EQ(cx->ToUint32(ES_Number(4294967296.5)), 0u);
  EXPECT_EQ(cx->ToInt32(ES_Number(2147483648.0)), -2147483647 - 1);
  EXPECT_EQ(cx->ToUint64(ES_Number(-1)), ~U64(0));
  EXPECT_EQ(cx->ToPropertyName(ES_Number(5)), ES_IndexName(5));
  EXPECT_EQ(cx->ToPropertyName(ES_Number(150))->text, QStringLiteral("150"));
  EXPECT_EQ(cx->ToPropertyName(ES_Number(1.5))->text, QStringLiteral("1.5"));
  EXPECT_EQ(ES_FormatInteger(255, 16), QStringLiteral("ff"));
  EXPECT_EQ(ES_FormatInteger(0, 2), QStringLiteral("0"));
  EXPECT_EQ(ES_FormatInteger(~U64(0), 2), QString(64, QLatin1Char('1')));
  EXPECT_EQ(ES_NumberToString(-7), QStringLiteral("-7"));
  EXPECT_EQ(ES_NumberToString(100000000), QStringLiteral("100000000"));

  ESValue arr;
  cx->Evaluate(QString(), QStringLiteral("q = [1, 'x', 2.5, -1]"));
  arr = cx->global->esClass->Get(cx.get(), cx->global, ES_Intern(QStringLiteral("q")));
  I32 n = 0;
  std::unique_ptr<U32[]> words(cx->ToUint32Array(arr, &n));
  ASSERT_EQ(n, 4);
  EXPECT_EQ(words[0], 1u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[3], 4294967295u);
  EXPECT_EQ(cx->ToStringList(arr).join(QLatin1Char('|')).toStdString(), "1|x|2.5|-1");
  EXPECT_THROW(cx->ToStringList(ES_Number(1)), ESException);
}

TEST(EsCore, LexerTokens) {
  auto cx = NewContext();
  // A token read after a line break is listed negated.
  struct Case { const char* text; std::vector<int> tokens; } cases[] = {
    {"a\n++b", {T_IDENT, -T_INC, T_IDENT, T_EOF}},
    {"x.y", {T_IDENT, '.', T_IDENT, T_EOF}},
    {"a === b !== c >>>= d", {T_IDENT, T_SEQ, T_IDENT, T_SNE, T_IDENT, T_USHREQ, T_IDENT, T_EOF}},
    {"x = 1 // comment", {T_IDENT, '=', T_NUMBER, T_EOF}},
    {"/* open", {T_EOF}},
  };
  for (const auto& c : cases) {
    ESCompiler comp(cx.get());
    comp.currentCode = ES_NewCode();
    comp.source = QString::fromLatin1(c.text);
    comp.sourceLength = comp.source.size();
    std::vector<int> got;
    for (int t = 0; t != T_EOF;) {
      t = comp.NextToken();
      got.push_back(comp.newlineBefore ? -t : t);
    }
    EXPECT_EQ(got, c.tokens) << c.text;
    comp.currentCode->Free();
  }
  ESCompiler comp(cx.get());
  comp.currentCode = ES_NewCode();
  comp.source = QStringLiteral("/* x \n y */ z .5 010 0x1F 0x 1e 2e+ 1e3 08 .5");
  comp.sourceLength = comp.source.size();
  EXPECT_EQ(comp.NextToken(), T_IDENT);
  EXPECT_EQ(comp.line, 2);
  EXPECT_EQ(comp.newlineBefore, 0);
  std::vector<QString> numbers;
  for (int t; (t = comp.NextToken()) != T_EOF;) {
    ASSERT_EQ(t, T_NUMBER);
    numbers.push_back(ES_NumberToString(comp.currentCode->numbers[comp.tokenValue]));
  }
  std::vector<QString> expected = {"0.5", "8", "31", "NaN", "1", "2", "1000", "0", "8", "0.5"};
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(comp.currentCode->numbers.size(), 8u);   // 0.5 and 8 reuse their constants
  comp.currentCode->Free();
}

TEST(EsCore, CodeUnitGrowthAndEncoding) {
  ESCode* c = ES_NewCode();
  c->Emit(1, 1);
  EXPECT_EQ(c->codeCapacity, 200);
  for (int i = 1; i < 201; i++) c->Emit(0, 1);
  EXPECT_EQ(c->codeCapacity, 400);
  ESCode* copy = c->Clone();
  EXPECT_EQ(copy->codeLength, 201);
  EXPECT_NE(copy->code, c->code);
  copy->Free();
  c->Free();
}

}  // namespace
