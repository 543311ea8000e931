// Closures: only a function whose variables nested functions name keeps them
// in activation objects; functions that merely read enclosing variables find
// them through their scope chain and make no cells when called.
#include "es_test_util.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Case {
  const char* what;
  const char* script;
  const char* expected;
};

const Case kClosures[] = {
  {"a counter closure",
   "function counter(s) { var n = s; return function (k) { n += k; return n; }; } var c = counter(5); c(1); c(2) + ':' + counter(0)(3)",
   "8:3"},
  {"a variable two functions out",
   "function outer() { var x = 1; function mid() { function inner() { return x++; } return inner; } var f = mid(); f(); return f() + x; } outer()",
   "5"},
  {"variables of two enclosing functions",
   "function f1() { var a = 'a'; return function () { var b = 'b'; return function () { return a + b; }; }; } f1()()()",
   "ab"},
  {"closures in a loop share the variable",
   "function mk() { var fs = []; for (var i = 0; i < 3; i++) fs[i] = function () { return i; }; return fs[0]() + fs[2](); } mk()",
   "6"},
  {"a nested function assigns",
   "function outer() { var x = 1; function set(v) { x = v; } set(9); return x; } outer()",
   "9"},
  {"a nested recursive function",
   "function outer() { var n = 0; function rec(k) { n++; return k < 1 ? n : rec(k - 1); } return rec(5); } outer()",
   "6"},
  {"a closure of a closure",
   "function o() { var v = 3; return function (p) { var v2 = p * v; return function () { return v2 + v; }; }; } o()(2)()",
   "9"},
  {"a global read from a closure",
   "var g = 1; function o() { return function () { return g; }; } o()()",
   "1"},
  {"a function expression updates its parent's variable",
   "function o() { var x = 1; var f = function () { x += 1; return x; }; f(); f(); return x; } o()",
   "3"},
  {"an update through an intermediate function",
   "function a() { var t = 0; function b() { function c() { t += 1; } c(); c(); } b(); return t; } a()",
   "2"},
};

TEST(EsClosures, ClosureTable) {
  for (const Case& c : kClosures)
    EXPECT_EQ(ES_RunText(QString::fromUtf8(c.script)).toStdString(), c.expected) << c.what << ": " << c.script;
}

TEST(EsClosures, CallsOfAClosureMakeNoCells) {
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  EXPECT_EQ(ES_RunText(QStringLiteral("function counter(s) { var n = s; return function (k) { n += k; return n; }; }"
                                      " var c = counter(0); function run(m) { for (var i = 0; i < m; i++) c(1); return c(0); }"
                                      " run(10)"),
                       cx.get())
                .toStdString(),
            "10");
  I64 cells = cx->objectCells;
  EXPECT_EQ(ES_RunText(QStringLiteral("run(20000)"), cx.get()).toStdString(), "20010");
  EXPECT_EQ(cx->objectCells, cells);
}

// A function's own records are made when one of its properties is first
// looked up or added, its prototype object when "prototype" is: it is then
// the same object every time, and every way of reaching them (a read, new,
// a write, delete, enumeration) sees what eager ones would.
TEST(EsClosures, PrototypeObjectsAreMadeWhenFirstUsed) {
  const Case cases[] = {
      {"enumeration order", "function f(){} f.x = 1; var s = ''; for (var k in f) s += k + ','; s",
       "length,prototype,constructor,toString,toLocaleString,valueOf,hasOwnProperty,isPrototypeOf,"
       "propertyIsEnumerable,x,"},
      {"the same object", "function g(){} (g.prototype == g.prototype) + ',' + (g.prototype.constructor == g)",
       "true,true"},
      {"new before any read", "function H(){} var h = new H(); '' + (h.constructor == H)", "true"},
      {"members", "function F(){ this.a = 1; } F.prototype.b = 2; var o = new F(); '' + o.a + o.b", "12"},
      {"methods", "function Q(){} Q.prototype.m = function () { return 7; }; new Q().m()", "7"},
      {"an own property", "function f(){} f.hasOwnProperty('prototype')", "true"},
      {"the length", "function f(a, b){} f.length + ',' + f.hasOwnProperty('length')", "2,true"},
      {"replaced", "function P(){} P.prototype = 5; P.prototype", "5"},
      {"deleted", "function D(){} var del = delete D.prototype; del + typeof D.prototype", "trueundefined"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ES_RunText(QString::fromUtf8(c.script)).toStdString(), c.expected) << c.what << ": " << c.script;
  // Closures nobody asks for their prototype cost one cell each.
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  I64 cells = cx->objectCells;
  EXPECT_EQ(ES_RunText(QStringLiteral("var a = []; for (var i = 0; i < 6400; i++) a[i] = function () { return i; };"
                                      " a[6399]()"),
                       cx.get())
                .toStdString(),
            "6400");
  EXPECT_LE(cx->objectCells - cells, 6400 + 128);
}

}  // namespace
