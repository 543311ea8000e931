// Limits of the compiler and of the names compiled code uses: nesting counts
// only true nesting, flat lists and chains of any length compile, and no
// amount of run-time data exhausts the names a later compilation needs.
#include "es_test_util.h"

#include "ecmascript/escode.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <memory>
#include <string>

namespace {

QString Repeat(const char* text, int n) {
  QString out;
  for (int i = 0; i < n; i++) out += QString::fromLatin1(text);
  return out;
}

const char* const kTooDeep = "error: SyntaxError: program too deeply nested";

// A program built from an opening text repeated `depth` times, a core, and a
// closing text repeated as often.
struct NestCase {
  const char* what;
  const char* prefix;   // text before the openings
  const char* open;
  const char* core;
  const char* close;
  const char* suffix;   // text after the closings
  int depth;
  const char* expected;
};

const NestCase kNesting[] = {
  {"parentheses", "", "(", "1", ")", "", 999, "1"},
  {"parentheses", "", "(", "1", ")", "", 1000, kTooDeep},
  {"blocks", "", "{", "1", "}", "", 999, "1"},
  {"blocks", "", "{", "1", "}", "", 1000, kTooDeep},
  {"function declarations", "", "function f() {", "", "}", " 1", 1000, "1"},
  {"function declarations", "", "function f() {", "", "}", " 1", 1001, kTooDeep},
  {"function expressions", "var g = ", "function () { return ", "7", "}", "; g", 499, "<<function>>"},
  {"function expressions", "var g = ", "function () { return ", "7", "}", "; g", 500, kTooDeep},
  {"array literals", "", "[", "", "]", ".length", 999, "1"},
  {"array literals", "", "[", "", "]", ".length", 1000, kTooDeep},
  {"calls", "function f(x) { return x; } ", "f(", "2", ")", "", 998, "2"},
  {"calls", "function f(x) { return x; } ", "f(", "2", ")", "", 1000, kTooDeep},
  {"unary minus", "", "- ", "1", "", "", 999, "-1"},
  {"unary minus", "", "- ", "1", "", "", 1000, kTooDeep},
  {"if statements", "var x; ", "if (1) ", "x = 3;", "", " x", 998, "3"},
  {"if statements", "var x; ", "if (1) ", "x = 3;", "", " x", 1000, kTooDeep},
  {"right-nested sums", "", "1 + (", "1", ")", "", 999, "1000"},
  {"right-nested sums", "", "1 + (", "1", ")", "", 1000, kTooDeep},
  {"parentheses far above", "", "(", "1", ")", "", 100000, kTooDeep},
};

QString NestProgram(const NestCase& c) {
  return QString::fromLatin1(c.prefix) + Repeat(c.open, c.depth) + QString::fromLatin1(c.core) +
         Repeat(c.close, c.depth) + QString::fromLatin1(c.suffix);
}

void ExpectNestingTable() {
  for (const NestCase& c : kNesting)
    EXPECT_EQ(ES_RunText(NestProgram(c)).toStdString(), c.expected) << c.what << " at depth " << c.depth;
}

TEST(EsLimits, NestingAtAndAboveTheLimits) { ExpectNestingTable(); }

TEST(EsLimits, NestingLimitsHoldOnASmallStack) {
  // A thread with a quarter of a megabyte of stack compiles the same programs:
  // what its own stack cannot hold is compiled on a larger one.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto run = [](void*) -> void* {
    ExpectNestingTable();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, nullptr), 0);
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
}

TEST(EsLimits, FlatListsAndChainsCompile) {
  QString sw = QStringLiteral("var x = 1499, r; switch (x) {");
  for (int i = 0; i < 1500; i++) sw += QStringLiteral("case %1: r = 'c%1'; break;").arg(i);
  sw += QStringLiteral("} r");
  QString sum = QStringLiteral("1") + Repeat(" + 1", 2999);
  QString text = QStringLiteral("('a'") + Repeat(" + 'a'", 2999) + QStringLiteral(").length");
  QString mixed = QStringLiteral("1") + Repeat(" * 2 - 1", 1500);
  QString statements;
  for (int i = 0; i < 8000; i++) statements += QStringLiteral("x = %1;\n").arg(i);
  QString compares = QStringLiteral("1") + Repeat(" < 2", 2000);
  QString args = QStringLiteral("function n(a) { return a; } n(7, ") + Repeat("1, ", 4000) + QStringLiteral("1)");
  QString elements = QStringLiteral("[") + Repeat("1, ", 4000) + QStringLiteral("1].length");
  struct Case {
    const char* what;
    QString program;
    const char* expected;
  } cases[] = {
    {"switch of 1,500 cases", sw, "c1499"},
    {"+ chain of 3,000 terms", sum, "3000"},
    {"string + chain of 3,000 terms", text, "3000"},
    {"mixed chain", mixed, "-2997"},
    {"8,000 statements", statements, "7999"},
    {"< chain", compares, "true"},
    {"4,002 arguments", args, "7"},
    {"4,001 elements", elements, "4001"},
  };
  for (const Case& c : cases) EXPECT_EQ(ES_RunText(c.program).toStdString(), c.expected) << c.what;
  // Flat code still ends at the size of one unit, with the compiler's error.
  EXPECT_EQ(ES_RunText(QStringLiteral("1") + Repeat(" + 1", 40000)).toStdString(),
            "fatal: compiler error: patch constant too large");
}

// Scripts that fill arrays and objects with more names than an operand can
// count, then a script in a new context with names and literals never seen.
TEST(EsLimits, RunTimeNamesNeverExhaustCompiledNames) {
  long before = -1;
  I32 atomsBefore = -1;
  for (int round = 0; round < 10; round++) {
    {
      std::unique_ptr<ESContext> cx(ES_CreateContext());
      EXPECT_EQ(ES_RunText(QStringLiteral("var a = []; for (var i = 0; i < 66000; i++) a[i] = i; a.length"), cx.get())
                    .toStdString(), "66000");
      EXPECT_EQ(ES_RunText(QStringLiteral("var o = {}; for (var i = 0; i < 70000; i++) o['p' + i] = i; o.p69999"),
                           cx.get()).toStdString(), "69999");
      EXPECT_EQ(ES_RunText(QStringLiteral("var late%1 = {m%1: 'lit%1'}; late%1.m%1").arg(round), cx.get()).toStdString(),
                "lit" + std::to_string(round));
    }
    QString fresh = QStringLiteral("var fresh%1 = {q%1: 'text%1'}; function f%1(x) { return x + 'z%1'; } f%1(fresh%1.q%1)")
                        .arg(round);
    EXPECT_EQ(ES_RunText(fresh).toStdString(), "text" + std::to_string(round) + "z" + std::to_string(round));
    if (round == 1) {
      before = ES_ResidentKiB();
      atomsBefore = ES_AtomCount();
    }
  }
  // The names of a context leave the table with it.
  EXPECT_EQ(ES_AtomCount(), atomsBefore);
#if !defined(__SANITIZE_ADDRESS__)
  long after = ES_ResidentKiB();
  EXPECT_LT(after - before, 4096) << "resident KiB before " << before << " after " << after;
#endif
  (void)before;
}

// A plug-in-like loop: many different small scripts, each in its own context,
// each making a hundred computed names.
TEST(EsLimits, ManySmallScriptsKeepMemoryFlat) {
  auto script = [](int k) {
    return QStringLiteral("var o%1 = {}; for (var i = 0; i < 100; i++) o%1['k%1_' + i] = i * %1; "
                          "var n = 0; for (var p in o%1) n++; o%1['k%1_99'] + n").arg(k);
  };
  long before = -1;
  I32 atomsBefore = -1;
  for (int k = 0; k < 1000; k++) {
    ASSERT_EQ(ES_RunText(script(k)).toStdString(), std::to_string(99 * k + 107)) << k;
    if (k == 99) {
      before = ES_ResidentKiB();
      atomsBefore = ES_AtomCount();
    }
  }
  EXPECT_EQ(ES_AtomCount(), atomsBefore);
#if !defined(__SANITIZE_ADDRESS__)
  long after = ES_ResidentKiB();
  EXPECT_LT(after - before, 2048) << "resident KiB before " << before << " after " << after;
#endif
  (void)before;
}

TEST(EsLimits, NamesSharedByContextsLiveAsLongAsTheirUsers) {
  std::unique_ptr<ESContext> a(ES_CreateContext());
  std::unique_ptr<ESContext> b(ES_CreateContext());
  ASSERT_EQ(ES_RunText(QStringLiteral("var o = {}; o['shared' + 1] = 5; 1"), a.get()).toStdString(), "1");
  ASSERT_EQ(ES_RunText(QStringLiteral("var o = {}; o['shared' + 1] = 6; 1"), b.get()).toStdString(), "1");
  ESAtom* name = ES_FindAtom(QStringLiteral("shared1"));
  ASSERT_NE(name, nullptr);
  a.reset();
  // b still names it; a new context that makes the text meets the same atom.
  EXPECT_EQ(ES_FindAtom(QStringLiteral("shared1")), name);
  EXPECT_EQ(ES_RunText(QStringLiteral("o.shared1 + o['shar' + 'ed1']"), b.get()).toStdString(), "12");
  std::unique_ptr<ESContext> c(ES_CreateContext());
  EXPECT_EQ(ES_RunText(QStringLiteral("var q = {shared1: 2}; q['shared' + 1]"), c.get()).toStdString(), "2");
  b.reset();
  c.reset();
  EXPECT_EQ(ES_FindAtom(QStringLiteral("shared1")), nullptr);
  // A name the host interns stays for the process, also when scripts made it first.
  std::unique_ptr<ESContext> d(ES_CreateContext());
  ES_RunText(QStringLiteral("var o = {}; o['host' + 'Kept'] = 1"), d.get());
  ESAtom* kept = ES_Intern(QStringLiteral("hostKept"));
  EXPECT_TRUE(d->HasOwnProperty(d->global->esClass->Get(d.get(), d->global, ES_Intern(QStringLiteral("o"))).object,
                                kept));
  d.reset();
  EXPECT_EQ(ES_FindAtom(QStringLiteral("hostKept")), kept);
}

TEST(EsLimits, GlobalsBeyondTheSlotOperand) {
  // More global properties than a slot operand reaches: later top-level names
  // are found by name.
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  ASSERT_EQ(ES_RunText(QStringLiteral("for (var i = 0; i < 70000; i++) this['g' + i] = i; g69999"), cx.get())
                .toStdString(), "69999");
  EXPECT_EQ(ES_RunText(QStringLiteral("var later = 5; function f() { later++; return later + g69999; } f()"), cx.get())
                .toStdString(), "70005");
  EXPECT_EQ(ES_RunText(QStringLiteral("later"), cx.get()).toStdString(), "6");
}

TEST(EsLimits, ForInInsideEvalInsideForIn) {
  // The top-level temporaries of the two loops are distinct globals.
  EXPECT_EQ(ES_RunText(QStringLiteral("var s = ''; var o = {a: 1, b: 2}; for (var k in o) if (o.hasOwnProperty(k)) {"
                                      " eval(\"var p = {c: 1}; for (var j in p) if (p.hasOwnProperty(j)) s += j\"); s += k; } s"))
                .toStdString(), "cacb");
}

}  // namespace
