// CExpression on the demo firmware against gdb-multiarch on the same ELF
// (static answers: .data and .rodata from the file), the evaluation's error
// codes and texts, data images, tree sharing, the location texts, and
// fuzzed texts that must only give result codes.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/services_guard.h"
#include "common/shell.h"
#include "demo_target.h"
#include "expr/expression.h"
#include "foundation/app/appvars.h"
#include "foundation/text/valuetext.h"

namespace {

class ExpressionTest : public DemoTarget {
 protected:
  // Evaluates a text; the integer value of its result.
  I64 Value(const QString& text, int* rc = nullptr) {
    CExpression e(text);
    const int r = e.Evaluate(CSrcLoc());
    if (rc) *rc = r;
    bool ok = false;
    CSymbol& s = e.GetResult();
    if (s.type.IsIntegral() || s.type.IsEnum() || s.typeTag == 1) return s.GetValueI64(ok);
    return (I64)s.GetValueDouble(ok);
  }
};

// Expressions whose integer value gdb prints from the ELF alone.
TEST_F(ExpressionTest, AgreesWithGdbOnTheProgramFile) {
  if (system("which gdb-multiarch >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdb-multiarch not installed";
  const std::vector<std::string> exprs = {
      "g_initialised", "g_byte", "g_big", "g_origin.x", "g_origin.y", "g_matrix[1][2]", "g_matrix[2][3]",
      "g_shapes[1].vertexCount", "g_shapes[1].vertices[2].y", "g_nodes[1].value", "g_head->value",
      "g_head->next->value", "g_head->next->next->value", "*g_pointer", "**g_pointer_to_pointer", "g_table[3]",
      "g_table[7] + 1", "g_byte + 1", "g_byte * 2", "(unsigned char)(g_byte + 100)", "g_initialised > 5",
      "g_initialised < 5", "g_initialised == 42", "g_initialised<<2", "g_initialised >> 1", "g_big >> 8",
      "g_big & 0xFFFFFFFF", "~g_initialised", "-g_initialised", "!g_initialised", "g_color", "g_status",
      "g_origin.x + g_origin.y", "sizeof(g_shapes)", "sizeof g_origin", "sizeof(int)", "sizeof(Shape)",
      "&g_initialised", "&g_matrix[1][0]", "g_shapes[2].name[0]", "g_message[1]", "g_pointer == &g_initialised",
      "g_table + 2", "&g_shapes[1].origin", "g_nodes[0].next->next->value * 10", "g_initialised % 5",
      "g_initialised / 4", "(short)g_big", "g_scale * 4", "g_ratio * 8", "g_big < 0",
      "g_byte > 100 && g_initialised < 100", "g_byte ^ 0xFF", "(g_initialised | 0x100) & 0x1FF",
      "g_matrix[0][3] - g_matrix[2][0]", "*(g_table + 5)", "g_constants[1] * 1000", "g_head->next == &g_nodes[1]",
      "sizeof(g_matrix[0])", "1 + 1", "2 * 3 + 4", "(1 << 4) | 2", "-5 + 2", "100 / 7"};
  std::string cmd = "gdb-multiarch -batch -nx";
  for (const std::string& x : exprs) cmd += " -ex 'print (long long)(" + x + ")'";
  cmd += " " + m_path + " 2>&1";
  std::vector<std::string> lines;
  for (const std::string& l : testcommon::Lines(testcommon::Shell(cmd)))
    if (l.rfind("$", 0) == 0) lines.push_back(l);
  ASSERT_EQ(lines.size(), exprs.size()) << testcommon::Shell(cmd);
  for (size_t i = 0; i < exprs.size(); i++) {
    const I64 gdb = std::stoll(lines[i].substr(lines[i].find("= ") + 2));
    int rc = 0;
    const I64 ours = Value(QString::fromStdString(exprs[i]), &rc);
    EXPECT_GE(rc, 0) << exprs[i];
    EXPECT_EQ(ours, gdb) << exprs[i];
  }
}

// Length does not bound an expression, nesting does: flat sums of any
// length evaluate left to right, a sum nested 1,001 levels is refused.
TEST_F(ExpressionTest, FlatChainsOfAnyLengthEvaluate) {
  struct Case {
    QString text;
    int rc;  // 0: a value; otherwise the code
    I64 value;
  } cases[] = {
      {QStringLiteral("1") + QStringLiteral(" + 1").repeated(1000), 0, 1001},
      {QStringLiteral("1") + QStringLiteral("+1").repeated(49999), 0, 50000},
      {QStringLiteral("1") + QStringLiteral("+1").repeated(100000), EXPR_ERR_SYNTAX, 0},
      {QStringLiteral("100") + QStringLiteral(" - 1").repeated(1001), 0, -901},
      {QStringLiteral("g_initialised") + QStringLiteral(" + g_initialised").repeated(1000), 0, 42 * 1001},
      {QStringLiteral("2") + QStringLiteral(" * 3 + 1").repeated(2000), 0, 6 + 1999 * 3 + 1},
      {QStringLiteral("1 + (").repeated(1001) + QStringLiteral("1") + QString(1001, QLatin1Char(')')), EXPR_ERR_SYNTAX, 0},
  };
  for (const Case& c : cases) {
    int rc = 0;
    const I64 v = Value(c.text, &rc);
    if (c.rc == 0) {
      EXPECT_GE(rc, 0) << c.text.left(40).toStdString() << " (" << c.text.size() << ")";
      EXPECT_EQ(v, c.value) << c.text.left(40).toStdString();
    } else {
      EXPECT_EQ(rc, c.rc) << c.text.left(40).toStdString();
    }
  }
}

TEST_F(ExpressionTest, FixedTokeniserCasesAndErrors) {
  struct Case {
    const char* text;
    int rc;  // 0: any value count; otherwise the code
    I64 value;
  } cases[] = {
      {"g_initialised > 5", 0, 1}, {"g_initialised>5", 0, 1}, {"g_initialised<<2", 0, 168},
      {"sizeof g_origin", 0, 4},   {"~g_byte", 0, ~(I64)0xA5}, {"0.1 == 0.1", 0, 1},
      {"g_initialised , 3", EXPR_ERR_SYNTAX, 0}, {"g_initialised ? 3", EXPR_ERR_SYNTAX, 0},
      {"no_such_name", EXPR_ERR_UNKNOWN_OPERAND, 0}, {"g_initialised / 0", EXPR_ERR_EVALUATION, 0},
      {"g_origin + 1", EXPR_ERR_EVALUATION, 0}, {"f(x)", EXPR_ERR_SYNTAX, 0}, {"", EXPR_ERR_SYNTAX, 0},
      {"g_head->nothing", EXPR_ERR_EVALUATION, 0}, {"g_initialised << 64", EXPR_ERR_EVALUATION, 0},
      // sizeof of a name that names nothing fails as other operators on it do
      {"sizeof(no_such_name)", EXPR_ERR_EVALUATION, 0}, {"sizeof no_such_name", EXPR_ERR_EVALUATION, 0},
      {"sizeof(struct no_such_tag)", EXPR_ERR_EVALUATION, 0}, {"sizeof(no_such_name) + 1", EXPR_ERR_EVALUATION, 0},
      {"no_such_name + 1", EXPR_ERR_EVALUATION, 0}, {"sizeof(struct Point)", 0, 4}, {"sizeof(int)", 0, 4},
  };
  for (const Case& c : cases) {
    int rc = 0;
    const I64 v = Value(c.text, &rc);
    if (c.rc == 0) {
      EXPECT_GE(rc, 0) << c.text;
      EXPECT_EQ(v, c.value) << c.text;
    } else {
      EXPECT_EQ(rc, c.rc) << c.text;
    }
  }
  CExpression e("g_origin + 1");
  EXPECT_EQ(e.Evaluate(CSrcLoc()), EXPR_ERR_EVALUATION);
  EXPECT_TRUE(e.errorText.startsWith("Error evaluating operator + : left operand has invalid type \"")) << e.errorText.toStdString();
  EXPECT_TRUE(e.errorText.contains("Point")) << e.errorText.toStdString();
  CExpression u("no_such_name");
  EXPECT_EQ(u.Evaluate(CSrcLoc()), EXPR_ERR_UNKNOWN_OPERAND);
  EXPECT_EQ(u.errorText, QStringLiteral("unknown operand"));
  // A failure then a success: the success clears the code and the text.
  CExpression d("g_initialised / g_zeroed[0]");
  EXPECT_EQ(d.Evaluate(CSrcLoc()), EXPR_ERR_EVALUATION);
  EXPECT_EQ(d.resultCode, EXPR_ERR_EVALUATION);
  dev.SetMem(Global("g_zeroed").GetAddress(), {2, 0, 0, 0});
  CDeviceDataManager::Instance()->InvalidateAll();
  EXPECT_EQ(d.Evaluate(CSrcLoc()), 4);
  EXPECT_EQ(d.resultCode, 0);
  EXPECT_TRUE(d.errorText.isEmpty());
  bool ok = false;
  EXPECT_EQ(d.GetResult().GetValueI64(ok), 21);
}

// An operand whose memory cannot be read fails the evaluation with the
// value error, and the result still has the operator's type, which the
// operands' types alone give; a readable one then evaluates in full.
TEST_F(ExpressionTest, AnUnreadableOperandLeavesTheResultItsType) {
  const U64 at = Global("g_accumulator").GetAddress();
  const U64 big = Global("g_big").GetAddress();
  for (U64 i = 0; i < 4; i++) dev.mem.erase(at + i);
  for (U64 i = 0; i < 8; i++) dev.mem.erase(big + i);
  CDeviceDataManager::Instance()->InvalidateAll();
  struct Case {
    const char* text;
    const char* type;
  } cases[] = {{"g_accumulator + 1", "int"}, {"g_accumulator == 5", "int"}, {"-g_accumulator", "long"},
               {"g_big >> 8", "long long"}, {"1u + g_big", "long long"}, {"g_big * 1.5", "double"}};
  for (const Case& c : cases) {
    CExpression e{QString::fromLatin1(c.text)};
    EXPECT_EQ(e.Evaluate(CSrcLoc()), EXPR_ERR_EVALUATION) << c.text;
    EXPECT_TRUE(e.errorText.contains(QStringLiteral("invalid value"))) << c.text << ": " << e.errorText.toStdString();
    EXPECT_EQ(e.GetResult().GetTypeName(1).toStdString(), c.type) << c.text;
    EXPECT_TRUE(e.GetResult().value.isEmpty()) << c.text;
  }
  FillFromProgram(dev);
  CDeviceDataManager::Instance()->InvalidateAll();
  CExpression e(QStringLiteral("g_accumulator + 1"));
  EXPECT_EQ(e.Evaluate(CSrcLoc()), 4);
  EXPECT_EQ(e.GetResult().GetTypeName(1), QStringLiteral("int"));
  bool ok = false;
  EXPECT_EQ(e.GetResult().GetValueI64(ok), 1);
}

TEST_F(ExpressionTest, ReadRangesDataImagesAndSharing) {
  CSymbol g = Global("g_initialised");
  CExpression e("g_initialised");
  EXPECT_EQ(e.Evaluate(CSrcLoc()), 4);
  ASSERT_EQ(e.readRanges.size(), 1);
  EXPECT_EQ(e.readRanges[0].start, g.GetAddress());
  EXPECT_EQ(e.readRanges[0].size, 4u);
  // With a data image covering it, the image's bytes count.
  static const U8 image[4] = {7, 0, 0, 0};
  e.dataImage.ranges.append(new ADDR_RANGE{g.GetAddress(), 4});
  e.dataImage.buffer = image;
  e.dataImage.bufferSize = 4;
  const int reads = dev.directReads;
  EXPECT_EQ(e.Evaluate(CSrcLoc()), 4);
  bool ok = false;
  EXPECT_EQ(e.GetResult().GetValueI64(ok), 7);
  EXPECT_EQ(dev.directReads, reads);
  e.dataImage.ClearRanges();
  // A structure is not read.
  CExpression s("g_origin");
  EXPECT_EQ(s.Evaluate(CSrcLoc()), 0);
  EXPECT_TRUE(s.readRanges.isEmpty());
  // A function gives its address.
  CExpression f("demo_loop_step");
  EXPECT_EQ(f.Evaluate(CSrcLoc()), 8);
  EXPECT_EQ((U64)f.GetResult().GetValueI64(ok) & ~1ull, ELF_GetSymAddr(f.GetResult().handle) & ~1ull);
  // Copies share the tree and the serial number.
  CExpression a("g_byte + 1");
  EXPECT_EQ(a.Evaluate(CSrcLoc()), 4);
  a.GetResult() = CSymbol();
  CExpression* b = new CExpression(a);
  EXPECT_EQ(a.serialNo, b->serialNo);
  CExpression c("1");
  EXPECT_EQ(c.serialNo, a.serialNo + 1);
  EXPECT_EQ(b->Evaluate(CSrcLoc()), 4);
  EXPECT_EQ(a.GetResult().GetValueI64(ok), 0xA6);
  CExpression d = *b;
  delete b;
  EXPECT_EQ(d.GetResult().GetValueI64(ok), 0xA6);
  // A system variable by name.
  APPVAR_Set(VAR_VECTORTABLE_ADDR, 0x123456789LL);
  CExpression v("VAR_VECTORTABLE_ADDR + 1");
  EXPECT_EQ(v.Evaluate(CSrcLoc()), 8);
  EXPECT_EQ(v.GetResult().GetValueI64(ok), 0x12345678ALL);
  APPVAR_Set(VAR_VECTORTABLE_ADDR, 0);
}

TEST_F(ExpressionTest, ResultSymbolsKeepTheirAncestors) {
  CExpression e("g_shapes[1].vertices");
  ASSERT_GE(e.Evaluate(CSrcLoc()), 0);
  CSymbol r = e.GetResult();
  EXPECT_EQ(r.GetExpression(), "(g_shapes[1]).vertices");
  CSymbol& y = r.GetChild(2).GetMemberByName("y");
  y.SetValue(y.ReadValue());
  bool ok = false;
  EXPECT_EQ(y.GetValueI64(ok), 6);
  CExpression p("&g_initialised");
  ASSERT_GE(p.Evaluate(CSrcLoc()), 0);
  EXPECT_EQ(p.GetResult().GetName(), "@g_initialised");
  CSymbol& target = p.GetResult().GetChild(0);
  target.SetValue(target.ReadValue());
  EXPECT_EQ(target.GetValueI64(ok), 42);
}

TEST_F(ExpressionTest, LocationTexts) {
  ELF_SYM_LOC loc;
  I32 size = 0;
  ASSERT_TRUE(EXPR_ResolveLocation("0x200,0x100", loc, size));
  EXPECT_EQ(loc.pieces[0].address, 0x200u);
  EXPECT_EQ(size, 256);
  ASSERT_TRUE(EXPR_ResolveLocation("0x200-0x300", loc, size));
  EXPECT_EQ(size, 256);
  ASSERT_TRUE(EXPR_ResolveLocation("20000000", loc, size));
  EXPECT_EQ(loc.pieces[0].address, 0x20000000u);
  CSymbol s;
  ASSERT_TRUE(EXPR_ResolveLocation("g_initialised", loc, size, &s));
  EXPECT_EQ(size, 4);
  EXPECT_EQ(s.name, "g_initialised");
  EXPECT_TRUE(EXPR_IsAddressExpr("0x1000"));
  EXPECT_TRUE(EXPR_IsAddressExpr("g_pointer"));
  EXPECT_FALSE(EXPR_IsAddressExpr("g_initialised"));
  U64 a = 0;
  EXPECT_EQ(EXPR_EvaluateAddress("g_initialised", a, size), 1);
  EXPECT_EQ(a, Global("g_initialised").GetAddress());
  EXPECT_FALSE(EXPR_ResolveLocation("", loc, size));
  EXPECT_EQ(EXPR_QualifyName("g_initialised", CSrcLoc()), "g_initialised");
  EXPECT_EQ(EXPR_FormatNumericValue(TB_ULLONG, 8, false, 1, 10, false, -5.0), "0");
  EXPECT_EQ(EXPR_FormatNumericValue(0, 4, false, 1, 16, false, 255.0), EXPR_FormatNumericValue(6, 4, false, 1, 16, false, 255.0));
  EXPECT_EQ(EXPR_FormatNumericValue(0, 4, true, 1, 10, false, -5.0), "-5") << "a signed sample keeps its sign";
}

// An integer formatted by its size and sign takes the base type the core
// support answers now: a 16-bit core's answer does not stay for the next
// core, whichever formatted first.
TEST_F(ExpressionTest, IntegersBySizeFollowTheCoreAnsweringNow) {
  {
    TEST_ServicesGuard<STR_VALUE_SERVICES> small(STR_SetValueServices, STR_GetValueServices);
    small->baseTypeInfo = [](U32, U32 code, STR_BASE_TYPE_INFO* info) {
      if (code != 4) return -1;
      info->size = 2;
      info->isSigned = 1;
      return 0;
    };
    EXPECT_EQ(EXPR_FormatNumericValue(0, 2, true, 1, 10, false, -7.0), "-7");
  }
  EXPECT_EQ(EXPR_FormatNumericValue(0, 4, true, 1, 10, false, -7.0), "-7");
  EXPECT_EQ(EXPR_FormatNumericValue(0, 8, true, 1, 10, false, 4.0), "4");
}

// Random token texts, deep nesting and huge numbers give result codes only.
TEST_F(ExpressionTest, FuzzedTextsGiveResultCodes) {
  const char* pieces[] = {"g_initialised", "g_head", "->", "next", ".", "value", "[", "]", "(", ")", "*", "&",
                          "+", "-", "<<", ">>", "~", "!", "sizeof", "(int)", "(char *)", "::", "main.c",
                          "0x", "18446744073709551616", "1e999", "0.5", ",", "?", "g_matrix", "g_pointer", "/",
                          "%", "==", "&&", "||", "g_shapes", "3", "-1", "\t", " "};
  QRandomGenerator rng(12345);
  for (int i = 0; i < 1500; i++) {
    QString t;
    const int n = 1 + (int)rng.bounded(12);
    for (int k = 0; k < n; k++) t += QString::fromLatin1(pieces[rng.bounded((int)(sizeof pieces / sizeof *pieces))]);
    CExpression e(t);
    const int rc = e.Evaluate(CSrcLoc());
    EXPECT_GE(rc, -6) << t.toStdString();
  }
  const QString deep = QString(3000, '(') + "1" + QString(3000, ')');
  CExpression d(deep);
  EXPECT_EQ(d.Evaluate(CSrcLoc()), EXPR_ERR_SYNTAX);
  QString derefs = QString(3000, '*') + "g_pointer";
  CExpression dd(derefs);
  EXPECT_LT(dd.Evaluate(CSrcLoc()), 0);
}

}  // namespace

namespace {

// Where this evaluator deliberately answers apart from gdb.
TEST_F(ExpressionTest, DocumentedDifferencesFromGdb) {
  bool ok = false;
  // A cast of a variable reinterprets its bytes in place: the low word of
  // the double 2.5 is 0 (gdb converts: 2).
  CExpression c("(int)g_scale");
  ASSERT_EQ(c.Evaluate(CSrcLoc()), 4);
  EXPECT_EQ(c.GetResult().GetValueI64(ok), 0);
  // Mixed signs compare by true value (gdb converts to unsigned: 0).
  CExpression s("g_big < 0u");
  ASSERT_EQ(s.Evaluate(CSrcLoc()), 4);
  EXPECT_EQ(s.GetResult().GetValueI64(ok), 1);
}

// Pointer arithmetic steps over the pointee as C (and gdb) does, in either
// order and with either sign; two pointers give their distance in steps.
TEST_F(ExpressionTest, PointerArithmeticStepsOverThePointee) {
  const U64 p = Global("g_initialised").GetAddress();
  const struct {
    const char* text;
    U64 value;
    const char* name;
  } cases[] = {
      {"g_pointer + 2", p + 8, "(g_pointer+2)"},  {"2 + g_pointer", p + 8, "(g_pointer+2)"},
      {"g_pointer - 1", p - 4, "(g_pointer-1)"},  {"g_pointer + -1", p - 4, "(g_pointer-1)"},
      {"(g_pointer + 3) - g_pointer", 3, nullptr}, {"g_pointer - (g_pointer + 3)", (U64)-3, nullptr},
  };
  for (const auto& c : cases) {
    CExpression e(QString::fromLatin1(c.text));
    ASSERT_GE(e.Evaluate(CSrcLoc()), 0) << c.text << ": " << e.errorText.toStdString();
    bool ok = false;
    EXPECT_EQ((U64)e.GetResult().GetValueI64(ok), c.value) << c.text;
    if (c.name) {
      EXPECT_EQ(e.GetResult().GetName(), c.name) << c.text;
    }
  }
}

}  // namespace

// Constant texts evaluate without a program file: a script defines its
// constants before one is open.
TEST(ExpressionWithoutProgram, ConstantTexts) {
  const struct {
    const char* text;
    I64 value;
  } cases[] = {{"1 + 1", 2}, {"2 * 3 + 4", 10}, {"(1 << 4) | 2", 18}, {"-5 + 2", -3}, {"0x10", 16}, {"7", 7}};
  for (const auto& c : cases) {
    CExpression e(QString::fromLatin1(c.text));
    ASSERT_GE(e.Evaluate(CSrcLoc()), 0) << c.text << ": " << e.errorText.toStdString();
    bool ok = false;
    EXPECT_EQ(e.GetResult().GetValueI64(ok), c.value) << c.text;
  }
}
