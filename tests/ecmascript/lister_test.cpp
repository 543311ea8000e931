// The instruction lister prints compiled functions in its fixed format.
#include "es_test_util.h"

#include "ecmascript/escode.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <memory>

namespace {

// Feeds each offset the lister returns back in as the next start, so the walk ends only because
// every call moves past the instruction it printed. Replacing the number in the hidden names lets
// the expected texts hold whatever was compiled before.
QString ListUnit(ESContext* cx, const ESCode* u) {
  QStringList lines;
  for (int off = 0; off < u->codeLength;) {
    QString t;
    off = ES_ListInstruction(cx->global, u, off, &t);
    lines << t;
  }
  // Hidden temporaries are numbered program-wide.
  return lines.join(QLatin1Char('\n')).replace(QRegularExpression(QStringLiteral("CG\\d+")), QStringLiteral("CG#"));
}

// Compiles the source in a fresh context and compares the listing of every
// function body, in order of appearance, with the expected texts.
void ExpectListings(const QString& source, const std::vector<QString>& expected) {
  // A fresh context matters because the listings print global slot numbers, and names left by
  // another source would shift them.
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  // The sources passed in only declare functions, so evaluating them compiles the bodies without
  // running any.
  ESCompletion r = cx->Evaluate(QStringLiteral("l.js"), source);
  ASSERT_EQ(r.type, 0);
  // Must stop the test on a mismatch, since the loop below indexes both lists with the same i. An
  // enclosing function comes before the functions nested in it.
  ASSERT_EQ(cx->functions.size(), expected.size());
  for (size_t i = 0; i < cx->functions.size(); i++)
    EXPECT_EQ(ListUnit(cx.get(), cx->functions[i]).toStdString(), expected[i].toStdString()) << "function " << i;
}

// Offsets follow from instruction sizes: GETA takes three bytes, so add has its second GETA at
// 0003, and CALLG takes five, from 0009 to 000e in g. Loops keep their test at the bottom. In h
// the J at 0008 enters at 0018, the step INCL i at 0015 falls into the same test, and JLT returns
// to the body at 000b. A variable used by an inner function changes form: outer stores q with
// PUTLM and the closure reads it with GETW.
TEST(EsLister, CompiledFunctions) {
  ExpectListings(QStringLiteral(
      "function add(a, b) { return a + b; }\n"
      "function g() { var x = 1; x++; return add(1, 2); }\n"
      "function h(n) { var s = 0; for (var i = 0; i < n; i++) s += i; return s; }\n"
      "function outer(p) { var q = 2; return function () { return p + q; }; }\n"
      "function sw(v) { switch (v) { case 1: return 'one'; default: return 'other'; } }\n"
      "function fi(o) { var n = 0; for (var k in o) { if (k == 'x') continue; n++; } return n; }\n"
      "function pr(o, k) { o.a = 1; o[k] += 2; o.c++; delete o.b; return o.m(3) + typeof o; }\n"
      "function big() { return 1.5 + (function () {})(); }\n"), {
    "0000:  GETA\ta\n0003:  GETA\tb\n0006:  ADD\n0007:  RET\n0008:  RETU",
    "0000:  NUM_1\n0001:  PUTL\tx\n0004:  INCL\tx\n0007:  NUM_1\n0008:  NUM_2\n0009:  CALLG\tadd [idx=23], #2\n"
    "000e:  RET\n000f:  RETU",
    "0000:  NUM_0\n0001:  PUTL\ts\n0004:  NUM_0\n0005:  PUTL\ti\n0008:  J\t0018\n000b:  GETL\ts\n000e:  GETL\ti\n"
    "0011:  ADD\n0012:  PUTL\ts\n0015:  INCL\ti\n0018:  GETL\ti\n001b:  GETA\tn\n001e:  JLT\t000b\n0021:  GETL\ts\n"
    "0024:  RET\n0025:  RETU",
    "0000:  NUM_2\n0001:  PUTLM\tq\n0004:  CLOSURE\t#0\n0007:  RET\n0008:  RETU",
    "0000:  GETW\tp\n0003:  GETW\tq\n0006:  ADD\n0007:  RET\n0008:  RETU",
    "0000:  GETA\tv\n0003:  DUP\n0004:  NUM_1\n0005:  IDENTITY\n0006:  JT_DROP\t000d\n0009:  DROP\n000a:  J\t0011\n"
    "000d:  STR\tone\n0010:  RET\n0011:  STR\tother\n0014:  RET\n0015:  RETU",
    "0000:  NUM_0\n0001:  PUTL\tn\n0004:  GETA\to\n0007:  ENUM\n0008:  PUTL\tCG#\n000b:  J\t0021\n000e:  PUTL\tk\n"
    "0011:  GETL\tk\n0014:  STR\tx\n0017:  EQ\n0018:  JF\t001e\n001b:  J\t0021\n001e:  INCL\tn\n0021:  GETL\tCG#\n"
    "0024:  NEXT\t000e\n0027:  GETL\tn\n002a:  RET\n002b:  RETU",
    "0000:  NUM_1\n0001:  GETA\to\n0004:  PUTF\ta\n0007:  NUM_2\n0008:  GETA\to\n000b:  GETA\tk\n000e:  ADDX\n"
    "000f:  DROP\n0010:  GETA\to\n0013:  STR\tc\n0016:  POSTINCP\n0017:  DROP\n0018:  GETA\to\n001b:  STR\tb\n"
    "001e:  DELETEX\n001f:  DROP\n0020:  NUM_3\n0021:  GETA\to\n0024:  CALLF\tm, #1\n0029:  GETA\to\n002c:  TYPEOF\n"
    "002d:  ADD\n002e:  RET\n002f:  RETU",
    "0000:  NUM\t1.5\n0003:  CLOSURE\t#0\n0006:  CALLV\t#0\n0009:  ADD\n000a:  RET\n000b:  RETU",
    "0000:  RETU",
  });
}

// Shows which source forms share code. The statements x and 1 + 2 in e1 leave no instructions,
// o['k'] lists the same GETF as o.k, and s > 1 becomes 1 < s by pushing 1 first and using LT. In
// e1 the name f is the parameter, hence CALLA, while e3 calls the global f through CALLG.
TEST(EsLister, ExpressionAndJumpForms) {
  // F and f are the first globals after the 23 built-ins and the six functions.
  ExpectListings(QStringLiteral(
      "function e1(f) { x; 1 + 2; f() + 1; new F; new F(); }\n"
      "function e2(o, i) { return o['k'] + o.k + o[3] + o[i]; }\n"
      "function e3() { f(1, 2); }\n"
      "function e4(a, b) { while (1) { if (a) break; if (b) break; break; } for (;;) { break; } }\n"
      "function e5() { return {a: 1, 'b': 2, 3: 4,}; }\n"
      "function e6(s) { return s > 1; }\n"), {
    QStringLiteral("0000:  CALLA\tf, #0\n0005:  NUM_1\n0006:  ADD\n0007:  DROP\n0008:  GETG\tF [idx=%1]\n"
                   "000b:  NEWA\t#0\n000e:  DROP\n000f:  RETU").arg(29),
    QStringLiteral("0000:  GETA\to\n0003:  GETF\tk\n0006:  GETA\to\n0009:  GETF\tk\n000c:  ADD\n000d:  GETA\to\n"
                   "0010:  GETF\t3\n0013:  ADD\n0014:  GETA\to\n0017:  GETA\ti\n001a:  GETX\n001b:  ADD\n"
                   "001c:  RET\n001d:  RETU"),
    QStringLiteral("0000:  NUM_1\n0001:  NUM_2\n0002:  CALLG\tf [idx=%1], #2\n0007:  DROP\n0008:  RETU").arg(30),
    // Three breaks chained through their operands, all patched to the loop's
    // end; `for (;;)` jumps to its test, which is a J back to the body.
    QStringLiteral("0000:  NUM_1\n0001:  JF\t001c\n0004:  GETA\ta\n0007:  JF\t000d\n000a:  J\t001c\n"
                   "000d:  GETA\tb\n0010:  JF\t0016\n0013:  J\t001c\n0016:  J\t001c\n0019:  J\t0000\n"
                   "001c:  J\t0022\n001f:  J\t0025\n0022:  J\t001f\n0025:  RETU"),
    QStringLiteral("0000:  NEWOBJ\n0001:  NUM_1\n0002:  INITF\ta\n0005:  NUM_2\n0006:  INITF\tb\n0009:  NUM_4\n"
                   "000a:  INITF\t3\n000d:  RET\n000e:  RETU"),
    QStringLiteral("0000:  NUM_1\n0001:  GETA\ts\n0004:  LT\n0005:  RET\n0006:  RETU"),
  });
}

// Decodes a unit put together by hand, with an unassigned byte at each end. Every expected return
// value is the start of the next instruction: 1, 4, 7 and 8.
TEST(EsLister, OddBytesAndUnnamedGlobals) {
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  ESCode* u = ES_NewCode();
  for (U8 b : {U8(96), U8(OP_GETG), U8(0xFF), U8(0xF0), U8(OP_NUM), U8(1), U8(2), U8(200)}) u->Emit(b, 1);
  // The operand bytes 1 and 2 are read high byte first, giving 1 * 256 + 2 = 258, so the table
  // needs 259 entries for that index to exist.
  u->numbers.resize(259, 0);
  u->numbers[258] = 7;
  QString t;
  // A byte without a mnemonic lists as its offset alone and still advances by one, which keeps a
  // walk over odd bytes moving.
  EXPECT_EQ(ES_ListInstruction(cx->global, u, 0, &t), 1);
  EXPECT_EQ(t.toStdString(), "0000:  ");
  EXPECT_EQ(ES_ListInstruction(cx->global, u, 1, &t), 4);
  // 0xFF and 0xF0 make slot 65520, far above the globals this context has, so the name prints as
  // (null) while the index is kept.
  EXPECT_EQ(t.toStdString(), "0001:  GETG\t(null) [idx=65520]");
  EXPECT_EQ(ES_ListInstruction(cx->global, u, 4, &t), 7);
  EXPECT_EQ(t.toStdString(), "0004:  NUM\t7");
  EXPECT_EQ(ES_ListInstruction(cx->global, u, 7, &t), 8);
  EXPECT_EQ(t.toStdString(), "0007:  ");
  u->Free();
}

// Runs GETG and NEXT by hand on values that are not enumerators: a plain number, an object whose
// index and length are strings, and one whose index is negative.
TEST(EsLister, MalformedEnumeratorIsAFatalError) {
  // NEXT walks only what ENUM made, even when a script overwrote the hidden variable.
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  for (const char* value : {"5", "({index: 'a', length: 'b'})", "({index: -1, length: 2})"}) {
    // Checked before the unit is created, because a failing ASSERT returns at once and would skip
    // the Free below.
    ASSERT_EQ(cx->Evaluate(QString(), QStringLiteral("q = %1").arg(QLatin1String(value))).type, 0);
    ESCode* u = ES_NewCode();
    // The first assignment creates q as the newest global, so it sits in the last slot. Later
    // rounds assign to the same property and the slot stays the same.
    I32 slot = cx->global->propCount - 1;
    for (U8 b : {U8(OP_GETG), U8(slot >> 8), U8(slot & 0xFF), U8(OP_NEXT), U8(0), U8(0), U8(OP_RETU)}) u->Emit(b, 1);
    // Run is called directly so that the C++ exception reaches the test. EXPECT_THROW lets the
    // test go on after a failure, so the unit is still freed.
    EXPECT_THROW(cx->Run(u), ESFatalError) << value;
    u->Free();
  }
}

// The unit is one byte long with no closing RETU, so the run has to end by throwing at that byte.
// Unlike the bad enumerator above, this raises ESException rather than ESFatalError.
TEST(EsLister, UnknownOpcodeRaisesTypeError) {
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  ESCode* u = ES_NewCode();
  u->Emit(OP_INC, 1);
  EXPECT_THROW(cx->Run(u), ESException);
  u->Free();
}

}  // namespace
