// interp_test.cpp: the interpreter through the host: values, operators,
// statements, declarations, errors with their positions, limits, and the
// expression oracle (python3 computes the expected values).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStringList>

#include "script/scrhost.h"
#include "script_fixture.h"

using namespace scrtest;

namespace {

// Runs small scripts through the host and compares their results, error texts and side effects
// with what is expected. Load takes a whole script and returns the error text, empty on success;
// RunF builds a function F from declarations and a body, runs it and passes back its value. Native
// calls such as Util.Log and Util.Sleep leave their argument in the shared list logged, which
// SetUp clears once per test, not per table row. TearDown releases the interpreter even when an
// ASSERT has left the test early.
class Interp : public ::testing::Test {
 protected:
  void SetUp() override { logged.clear(); }
  void TearDown() override { SCR_Release(); }
  TEST_ServicesGuard<CMD_SERVICES> cmd{CMD_SetServices, CMD_SERVICES{&FakeApiFunc, nullptr}};
};

// Binary operators have no precedence and apply from left to right: 2 + 3 * 4 is 5 * 4, thus 20,
// and only parentheses give 14. A change that brings in C precedence breaks these rows and the
// meaning of existing scripts.
TEST_F(Interp, ValuesAndStatements) {
  struct Case {
    const char* decls;
    const char* body;
    // Results are 64 bits wide, but a store cuts the value to the declared type: 300 in a U8
    // leaves 44, and 0x12345 in a U16 leaves 0x2345. An int holding -1 reads back as 0xFFFFFFFF
    // and so differs from the 64-bit -1. A function that ends without a return gives -1.
    I64 expected;
  } cases[] = {
      {"", "return 2 + 3 * 4;", 20},
      {"", "return 2 + (3 * 4);", 14},
      {"", "return 10 - 2 - 3;", 5},
      {"int x;", "x = -1; return x == 0xFFFFFFFF;", 1},
      {"int x;", "x = -1; return x == -1;", 0},
      {"", "U8 b; b = 300; return b;", 44},
      {"", "return 1 << 64;", 1},
      {"", "return -8 >> 1;", -4},
      {"", "return 0x8000000000000000 / -1;", INT64_MIN},
      {"", "return -7 / 2;", -3},
      {"", "if (0) { return 5; } return 7;", 7},
      {"", "if (1) return 5; else return 6;", 5},
      {"", "if (0) return 5; else return 6;", 6},
      {"", "", -1},
      {"", "int i; int s; i = 0; s = 0; while (i < 10) { s += i; i += 1; } return s;", 45},
      {"", "int i; i = 0; do { i += 1; } while (i < 5); return i;", 5},
      {"", "int i; i = 9; do { i += 1; } while (0); return i;", 10},
      {"", "U16 a[4]; a[2] = 0x12345; return a[2];", 0x2345},
      {"", "I64 v; v = 5; v <<= 2; v -= 1; v *= 3; v /= 2; v |= 0x100; v ^= 1; v &= 0x1FF; v >>= 1; return v;",
       ((((((5 << 2) - 1) * 3 / 2) | 0x100) ^ 1) & 0x1FF) >> 1},
      {"__constant int C = 0x10 | 0x01;", "return C;", 17},
      {"__constant const unsigned int D = 3 - 1;", "return D;", 2},
      {"__constant int K = Util.Sleep(5);", "return K;", 0},
      {"int g; int Set() { g = 12; return 1; }", "Set(); return g;", 12},
      {"int R(int n) { if (n == 0) { return 0; } return 1 + R(n - 1); }", "return R(150);", 150},
      {"", "return ~0 == -1 && !0 || 0;", 1},
      {"", "return 3 > 2 >= 1 != 0;", 1},
      {"", "Util.Log(\"}\"); return 4;", 4},
      {"char* p;", "return 1;", 1},
      {"int F2(void) { return 2; } int F3() { return 3; }", "return F2() + F3();", 5},
      // a second definition of a name is never reached
      {"int T() { return 1; } int T() { return 2; }", "return T();", 1},
  };
  for (const Case& c : cases) {
    // Reset for each row, so that a value left by the previous script cannot pass for this one's.
    I64 r = 0;
    const int status = RunF(QLatin1String(c.decls), QLatin1String(c.body), &r);
    EXPECT_EQ(status, 0) << c.decls << " | " << c.body << ": " << SCR_GetLastError().toStdString();
    // The row of compound assignments runs through 5, 20, 19, 57, 28, 284, 285, 285 and ends at
    // 142. The recursive R(150) stays below the call depth limit of 200.
    EXPECT_EQ(r, c.expected) << c.decls << " | " << c.body;
  }
}

TEST_F(Interp, AndEvaluatesBothOperands) {
  I64 r = 0;
  ASSERT_EQ(RunF("", "int z; z = 0; if (z && Util.Sleep(7)) { return 1; } return 0;", &r), 0);
  EXPECT_EQ(r, 0);
  // The result is 0 with or without short-circuiting; only the logged 7 shows that the right
  // operand ran although z is 0.
  EXPECT_EQ(logged, QStringList{"7"});
}

// These scripts load and fail only when F runs: a body with an unsupported "for" or x++ is not
// rejected until execution reaches it.
TEST_F(Interp, RunTimeErrors) {
  struct Case {
    const char* decls;
    const char* body;
    const char* error;
  } cases[] = {
      {"", "return 1 / 0;", "division by zero"},
      {"int v;", "v = 5; v /= 0;", "division by zero"},
      {"", "U16 a[4]; a[4] = 1;", "array index out of range"},
      {"", "U16 a[4]; return a[-1];", "array index out of range"},
      {"int x;", "x++;", "expected an identifier"},
      {"", "for (;;) {}", "keyword \"for\" is not yet supported"},
      {"", "else return 1;", "keyword \"else\" is not allowed without \"if\""},
      {"", "return;", "expected a value or an identifier"},
      {"", "return int;", "unexpected identifier \"int\""},
      {"", "int x; x = \"abc\";", "expected a base type"},
      {"", "return 1 + \"abc\";", "expected a base type"},
      {"", "Util.Log(\"abc\" ;", "Expected a ')'"},
      {"", "do { } until (1);", "Missing \"while\" at line 3"},
      {"int R(int n) { return R(n + 1); }", "return R(0);", "maximum script call depth (200) exceeded"},
      {"", "return \"x\nbad\";", "illegal character in string"},
      {"void V;", "V = 1;", "base type size must be at least 1 byte"},
      {"char* p;", "p = 1;", "assignments are allowed for base types only"},
      {"char* p;", "p += 1;", "expected a base type"},
  };
  for (const Case& c : cases) {
    I64 r = 0;
    // A four-element array takes the indexes 0 to 3, so both 4 and -1 must fail, on reading as on
    // writing.
    EXPECT_EQ(RunF(QLatin1String(c.decls), QLatin1String(c.body), &r), -1) << c.body;
    // Only the start is compared, because the message may go on with the position of the error.
    EXPECT_TRUE(SCR_GetLastError().startsWith(QLatin1String(c.error)))
        << c.body << ": " << SCR_GetLastError().toStdString();
    EXPECT_TRUE(SCR_IsFailed());
    // a failed script refuses further calls until it is loaded again
    EXPECT_EQ(SCR_CallFunction("F", 0), -4);
  }
}

TEST_F(Interp, LoadErrorsAndPositions) {
  struct Case {
    const char* text;
    // A null pointer marks a text that must load without an error.
    const char* error;
  } cases[] = {
      {"", "empty file"},
      {"foo;", "unknown identifier \"foo\" at line 1, column 0"},
      {"int F() {\n  Util.Sleep(1);\n    ;\n}", nullptr},  // error at run time, below
      {"int x\nint y;", "Expected a ';' at line 2, column 1"},
      {"/* open", "C-comment has not been closed properly at line 1, column 0"},
      {"int F() {\n  return 1;\n", "unexpected end of file looking for '}' at line 3, column 1"},
      {"int F() return 1;", "expected '{' at line 1, column 0"},
      {"__constant int A = 1; __constant int A = 2;", "Duplicate declaration of identifier"},
      {"__constant foo A = 1;", "Syntax error. Expected base type"},
      {"__constant int A = ;", "Syntax error when parsing value of variable/constant definition"},
      {"__api__ int G() { return 1; }", "a script cannot define a function with the attribute __api__"},
      {"int a[-2];", "invalid array size"},
      {"U64 big[200000];", "out of memory"},
      {"Util.Log(\"x\");", "expected an identifier"},
      {"int F(int a int b) { return a; }", nullptr},  // commas are optional
      {"int F(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10, int p11, "
       "int p12, int p13, int p14, int p15, int p16, int p17, int p18, int p19, int p20, int p21, int p22, "
       "int p23, int p24, int p25, int p26, int p27, int p28, int p29, int p30, int p31, int p32) { return 0; }",
       "more than 32 parameters"},
  };
  // The parameter row declares p0 to p32, which is 33 and one more than allowed. The U64 array
  // asks for 200000 * 8 = 1,600,000 bytes, more than the script heap can give.
  for (const Case& c : cases) {
    const QString error = Load(QLatin1String(c.text));
    if (!c.error) {
      EXPECT_TRUE(error.isEmpty()) << c.text << ": " << error.toStdString();
      continue;
    }
    EXPECT_TRUE(error.startsWith(QLatin1String(c.error))) << c.text << ": " << error.toStdString();
    EXPECT_TRUE(SCR_IsFailed());
    // A failed load leaves no interpreter behind, so the call below returns -1, whereas a script
    // that failed while running still exists and answers -4.
    EXPECT_EQ(SCR_GetContext(), nullptr);
    EXPECT_EQ(SCR_CallFunction("F", 0), -1);
  }
  // Loaded again because the rows after it in the table have replaced this script.
  ASSERT_EQ(Load("int F() {\n  Util.Sleep(1);\n    ;\n}"), QString());
  EXPECT_EQ(SCR_CallFunction("F", 0), -1);
  EXPECT_EQ(SCR_GetLastError(), "expected an identifier at line 3, column 5");
}

// The literal takes 42 bytes with its terminator, so keeping a copy per pass would add up to about
// 1.26 MB. Its storage has to be given back while the loop is still running.
TEST_F(Interp, LiteralsInLoopsDoNotUseUpTheHeap) {
  I64 r = 0;
  ASSERT_EQ(RunF("", "int i; i = 0; while (i < 30000) { Util.Log(\"a rather long literal text that is logged\"); i += 1; }"
                    " return i;",
                &r),
            0)
      << SCR_GetLastError().toStdString();
  EXPECT_EQ(r, 30000);
  EXPECT_EQ(logged.size(), 30000);
}

TEST_F(Interp, EscapedStringsReachTheNativeAsWritten) {
  I64 r = 0;
  // Util.Log takes escaped text: the quote does not end the literal
  ASSERT_EQ(RunF("", "Util.Log(\"say \\\"hi\\\" \\\\ now\"); return 0;", &r), 0) << SCR_GetLastError().toStdString();
  // The backslashes are still there: the interpreter uses them to find the end of the literal but
  // does not resolve the escapes.
  EXPECT_EQ(logged, QStringList{"say \\\"hi\\\" \\\\ now"});
}

TEST_F(Interp, FailedArgumentDropsTheCallOnly) {
  I64 r = 0;
  // the argument's error is reported (the script is failed for later calls),
  // the call is not made, and the function goes on
  EXPECT_EQ(RunF("", "Util.Sleep(nothing); Util.Sleep(3); return 9;", &r), 0);
  EXPECT_EQ(r, 9);
  // Just the 3 is logged, so the call with the unknown name never reached the native.
  EXPECT_EQ(logged, QStringList{"3"});
  EXPECT_TRUE(SCR_IsFailed());
}

// Nested parentheses and blocks must end in a script error; unbounded recursion over 5000 levels
// could exhaust the stack of the whole process.
TEST_F(Interp, DeepNestingFailsCleanly) {
  QString deep = QString(5000, QLatin1Char('(')) + "1" + QString(5000, QLatin1Char(')'));
  I64 r = 0;
  EXPECT_EQ(RunF("", "return " + deep + ";", &r), -1);
  EXPECT_TRUE(SCR_GetLastError().startsWith("script nesting too deep"));
  QString blocks = QString(5000, QLatin1Char('{')) + QString(5000, QLatin1Char('}'));
  EXPECT_EQ(RunF("", blocks, &r), -1);
}

TEST_F(Interp, AgreesWithThePythonOracle) {
  QProcess python;
  python.start("python3", {QStringLiteral(ZELTA_SOURCE_DIR "/tests/script/expr_oracle.py"), "4711", "3000"});
  // Waits without a time limit; the result is also false when python3 cannot be started, which
  // fails the test here.
  ASSERT_TRUE(python.waitForFinished(-1));
  const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3000);
  // The 3000 expressions are loaded in 12 scripts of 250 functions each.
  for (int start = 0; start < lines.size(); start += 250) {
    QString text;
    QList<I64> expected;
    QStringList exprs;
    for (int i = start; i < start + 250 && i < lines.size(); i++) {
      // Each oracle line holds the expression, a tab and its value as a signed decimal number.
      const QStringList parts = lines[i].split('\t');
      exprs << parts[0];
      expected << parts[1].toLongLong();
      // Numbering starts over in each script: expression 250 becomes E0 of the second one, which
      // matches the index used for the calls below.
      text += QStringLiteral("I64 E%1() { return %2; }\n").arg(i - start).arg(parts[0]);
    }
    ASSERT_EQ(Load(text), QString());
    for (int i = 0; i < exprs.size(); i++) {
      I64 r = 0;
      ASSERT_EQ(SCR_CallFunction(QStringLiteral("E%1").arg(i), 0, {}, &r), 0) << exprs[i].toStdString();
      EXPECT_EQ(r, expected[i]) << exprs[i].toStdString();
    }
  }
}

}  // namespace
