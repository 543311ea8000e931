// Behaviour that a long-lived plug-in context depends on: jumps out of with
// bodies, property increments, computed callees, and texts built at run time
// that must not pile up in the process-wide atom table.
#include "es_test_util.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

struct FaultCase {
  const char* program;
  const char* expected;
};

TEST(EsFaults, JumpsOutOfWithBodiesRestoreTheScope) {
  static const FaultCase cases[] = {
    {"var o = {a: 1}; for (var i = 0; i < 3; i++) { with (o) { break; } } typeof a", "undefined"},
    {"var o = {a: 1}; for (var i = 0; i < 3; i++) { with (o) { continue; } } typeof a", "undefined"},
    {"var o = {a: 1}, p = {b: 2}; l: while (1) { with (o) { with (p) { break l; } } } typeof a + typeof b", "undefinedundefined"},
    {"var o = {a: 1}; var n = 0; do { with (o) { n++; if (n < 3) continue; } } while (n < 3); typeof a + n", "undefined3"},
    {"var o = {a: 1}; switch (1) { case 1: with (o) { break; } } typeof a", "undefined"},
    {"var o = {a: 1}; with (o) { for (;;) { break; } a }", "undefined"},
    {"var o = {a: 1}; var r; with (o) { for (;;) { break; } r = a; } r", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ES_RunText(QString::fromLatin1(c.program)).toStdString(), c.expected) << c.program;
}

TEST(EsFaults, ContinueInDoWhileTestsTheCondition) {
  EXPECT_EQ(ES_RunText(QStringLiteral("var i = 0; do { i++; continue; } while (i < 5); i")).toStdString(), "5");
  EXPECT_EQ(ES_RunText(QStringLiteral("continue;")).toStdString(),
            "error: SyntaxError: 'continue' not in a 'for' or 'while' loop");
  EXPECT_EQ(ES_RunText(QStringLiteral("function f() { continue; }")).toStdString(),
            "error: SyntaxError: 'continue' not in a 'for' or 'while' loop");
}

TEST(EsFaults, PropertyIncrementsAddressTheProperty) {
  static const FaultCase cases[] = {
    {"var o = {x: 1}; o.x++; o.x", "2"},
    {"var o = {x: 1}; var r = o.x++; r + ':' + o.x", "1:2"},
    {"var o = {x: 1}; var r = ++o.x; r + ':' + o.x", "2:2"},
    {"var a = [5, 6]; var i = 1; var r = a[i]--; r + ':' + a[1]", "6:5"},
    {"var a = [5, 6]; --a[0]; a[0]", "4"},
    {"var o = {x: '4'}; o.x++; o.x", "5"},
    {"var o = {}; o.n++; o.n", "NaN"},
    {"var x = 10; var o = {x: 1}; o.x++; x", "10"},
    {"var o = {x: 1}; with (o) { x++; } o.x", "2"},
  };
  for (const auto& c : cases) EXPECT_EQ(ES_RunText(QString::fromLatin1(c.program)).toStdString(), c.expected) << c.program;
}

TEST(EsFaults, IncrementSurvivesValueOfThatGrowsTheGlobals) {
  // valueOf declares enough globals through eval to move the global records.
  QString program = QStringLiteral(
      "var n = {valueOf: function () { for (var i = 0; i < 300; i++) eval('var grow' + i + ' = ' + i); return 41; }};"
      " n++; n + grow299");
  EXPECT_EQ(ES_RunText(program).toStdString(), "341");
}

TEST(EsFaults, ComputedCalleesAreCalled) {
  static const FaultCase cases[] = {
    {"(function () { return 'iife'; })()", "iife"},
    {"(function (a, b) { return a * b; })(6, 7)", "42"},
    {"function f() { return function () { return 'inner'; }; } f()()", "inner"},
    {"var fs = [function () { return 1; }]; (fs[0])()", "1"},
    {"var n = 0; (function () { n = 5; })(); n", "5"},
    {"(1)()", "error: TypeError: not a function object"},
    {"(function f(n) { return n ? n + f(n - 1) : 0; })(4)", "10"},
  };
  for (const auto& c : cases) EXPECT_EQ(ES_RunText(QString::fromLatin1(c.program)).toStdString(), c.expected) << c.program;
}

// The outcome of a program, and how many atoms it added to the process-wide table.
std::string RunCountingAtoms(ESContext* cx, const QString& program, I32* added) {
  I32 before = ES_AtomCount();
  std::string outcome = ES_RunText(program, cx).toStdString();
  *added = ES_AtomCount() - before;
  return outcome;
}

TEST(EsFaults, BuiltTextsAreNotInterned) {
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  QString program = QStringLiteral(
      "var s = ''; for (var i = 0; i < n; i++) { s += 'k' + i + 'x'; s.toUpperCase(); String(i * 3.5); "
      "[i, 'v' + i].join('-'); (i * 7).toString(16); } s.length");
  ES_RunText(QStringLiteral("n = 1"), cx.get());
  ES_RunText(program, cx.get());   // interns the literals and names once
  ES_RunText(QStringLiteral("n = 500"), cx.get());
  I32 added = -1;
  EXPECT_EQ(RunCountingAtoms(cx.get(), program, &added), "2390");
  EXPECT_EQ(added, 0);
}

TEST(EsFaults, ReadingArrayHolesInternsNoNames) {
  // Names of elements never written would otherwise pile up in the atom table.
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  QString program = QStringLiteral(
      "var a = [1, 2]; a.length = 30000; a.join(); a.slice(0).length + a.reverse().length + a.concat().length + "
      "a.sort().length + (a.toString().length > 0)");
  I32 added = -1;
  EXPECT_EQ(RunCountingAtoms(cx.get(), program, &added), "60005");
  EXPECT_LT(added, 64);
}

TEST(EsFaults, RepeatedStringBuildingKeepsMemoryFlat) {
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  QString program = QStringLiteral(
      "var s = ''; for (var i = 0; i < 40; i++) { s += 'item ' + i + ', '; } s = s + n; n = n + 1; s.length");
  ES_RunText(QStringLiteral("var n = 0"), cx.get());
  for (int i = 0; i < 1000; i++) cx->Evaluate(QString(), program);
  long before = ES_ResidentKiB();
  I32 stringsBefore = cx->StringCount();
  for (int i = 0; i < 10000; i++) {
    ESCompletion r = cx->Evaluate(QString(), program);
    ASSERT_EQ(r.type, 0);
  }
  ASSERT_GT(before, 0);
#if !defined(__SANITIZE_ADDRESS__)
  long after = ES_ResidentKiB();
  // The sanitizer keeps freed blocks in quarantine, so only plain builds measure.
  EXPECT_LT(after - before, 2048) << "resident KiB before " << before << " after " << after;
#endif
  EXPECT_LT(cx->StringCount(), stringsBefore + 4096);
  EXPECT_EQ(ES_RunText(QStringLiteral("n"), cx.get()).toStdString(), "11000");
}

TEST(EsFaults, TextsHeldByNativesSurviveNestedEvaluations) {
  // The host calls a function directly; its sort holds texts in native
  // variables while the compare function evaluates text after text.
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  ESCompletion r = cx->Evaluate(QString(), QStringLiteral(
      "function work() { var a = []; for (var i = 0; i < 50; i++) a[i] = 'v' + (50 - i); "
      "a.sort(function (x, y) { for (var k = 0; k < 40; k++) eval(\"'t' + k + x\"); return x < y ? -1 : 1; }); "
      "return a.join(); }"));
  ASSERT_EQ(r.type, 0);
  ESValue f = cx->global->esClass->Get(cx.get(), cx->global, ES_Intern(QStringLiteral("work")));
  ASSERT_EQ(f.kind, ESV_OBJECT);
  ESValue out;
  cx->CallWithArgs(f.object, cx->global, 0, nullptr, &out);
  QStringList expected;
  for (int i = 0; i < 50; i++) expected << QStringLiteral("v%1").arg(50 - i);
  expected.sort();
  EXPECT_EQ(cx->ToString(out), expected.join(QLatin1Char(',')));
}

TEST(EsFaults, LoadRaisesErrorsOfTheLoadedFileInTheCaller) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString good = dir.filePath(QStringLiteral("good.js"));
  QString bad = dir.filePath(QStringLiteral("bad.js"));
  QFile f1(good);
  ASSERT_TRUE(f1.open(QIODevice::WriteOnly));
  f1.write("function twice(x) { return 2 * x; }\n");
  f1.close();
  QFile f2(bad);
  ASSERT_TRUE(f2.open(QIODevice::WriteOnly));
  f2.write("var a = 1;\nnull.x;\n");
  f2.close();
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  EXPECT_EQ(ES_RunText(QStringLiteral("load('%1') + ':' + twice(4)").arg(good), cx.get()).toStdString(), "true:8");
  ESCompletion r = cx->Evaluate(QStringLiteral("main.js"), QStringLiteral("load('%1')").arg(bad));
  ASSERT_EQ(r.type, 4);
  ESObject* e = r.value.object;
  EXPECT_EQ(cx->ToString(e->esClass->Get(cx.get(), e, ES_Intern(QStringLiteral("fileName")))), bad);
  EXPECT_EQ(cx->ToString(e->esClass->Get(cx.get(), e, ES_Intern(QStringLiteral("lineNumber")))).toStdString(), "2");
  EXPECT_EQ(cx->sourceName, QString());
}

}  // namespace

namespace {

TEST(EsFaults, LongRunningProgramsReclaimTexts) {
  // Each step leaves the previous text behind; a running program sweeps them.
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  long before = ES_ResidentKiB();
  EXPECT_EQ(ES_RunText(QStringLiteral("var s = ''; for (var i = 0; i < 20000; i++) s += 'ab' + (i % 10); s.length"),
                       cx.get()).toStdString(), "60000");
#if !defined(__SANITIZE_ADDRESS__)
  // Kept whole, the intermediate texts would take about 1.2 GB.
  EXPECT_LT(ES_ResidentKiB() - before, 64 * 1024);
#endif
  (void)before;
  // Texts held by the machine while script code runs inside an instruction
  // (here valueOf, called while the right operand waits) survive the sweeps
  // that code's own garbage asks for.
  EXPECT_EQ(ES_RunText(QStringLiteral(
                "var o = {valueOf: function () { var t = ''; for (var i = 0; i < 700; i++) t += "
                "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'; return t.length; }};"
                "var k = 'q'; var r = o + (k + 1); r + (k + 2) + o"), cx.get()).toStdString(),
            "35000q1q235000");
  // A script function the host calls directly, with texts as arguments.
  ASSERT_EQ(ES_RunText(QStringLiteral("function f(a, b) { var t = ''; for (var i = 0; i < 3000; i++) t += a; "
                                      "return t.length + b; } 1"), cx.get()).toStdString(), "1");
  ESObject* f = cx->global->esClass->Get(cx.get(), cx->global, ES_Intern(QStringLiteral("f"))).object;
  ESValue args[2] = {cx->NewString(QString(100, QLatin1Char('z'))), cx->NewString(QStringLiteral("!"))};
  ESValue out;
  cx->CallWithArgs(f, cx->global, 2, args, &out);
  EXPECT_EQ(cx->ToString(out).toStdString(), "300000!");
}

}  // namespace
