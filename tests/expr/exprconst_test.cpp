// Constant expressions: the answers of a reference debugger for a 32-bit
// ARM target (print of the same texts), and the documented differences.
#include <gtest/gtest.h>

#include "common/services_guard.h"
#include "expr/exprconst.h"
#include "expr/fake_core.h"

namespace {

// Each table row pairs a text with its expected answer, and isFloat selects whether d or i is
// compared. The tests install the 32-bit ARM services themselves, inside the span between the
// cache clearing in SetUp and in TearDown. Successful texts go through Check, while failing ones
// are compared by result code and must also leave an error text.
struct ConstCase {
  const char* text;
  bool isFloat;
  I64 i;
  double d;
};

class ExprConstTest : public ::testing::Test {
 protected:
  void SetUp() override { TYPEDESC_ClearCache(); }
  void TearDown() override { TYPEDESC_ClearCache(); }
  void Check(const ConstCase& c) {
    EXPR_SCALAR v;
    QString error;
    // A failed ASSERT returns from Check alone, so the caller's loop still goes on to the
    // remaining rows.
    ASSERT_EQ(EXPR_EvaluateConstant(QString::fromLatin1(c.text), 1, v, error), 0) << c.text << " " << qPrintable(error);
    EXPECT_EQ(v.isFloat, c.isFloat) << c.text;
    if (c.isFloat) {
      EXPECT_DOUBLE_EQ(v.d, c.d) << c.text;
    } else {
      EXPECT_EQ(v.i, c.i) << c.text;
    }
  }
};

TEST_F(ExprConstTest, AgreesWithReferenceDebugger) {
  TEST_ServicesGuard<EXPR_SERVICES> core(EXPR_SetServices, FAKE_CoreServices(FAKE_ARM32));
  // The values depend on the target's type sizes and signs. (unsigned char)300 is 300 - 256 = 44,
  // and (char)200 stays 200 because plain char is unsigned here. (int*)0x100 + 3 steps three ints
  // of 4 bytes, giving 0x10c. 0xFFFFFFFFu + 1 wraps to 0 in 32 bits, whereas 4294967295 without a
  // suffix takes a wider signed type and reaches 4294967296.
  const ConstCase cases[] = {
      {"sizeof(long)", false, 4, 0},         {"(unsigned char)300", false, 44, 0},
      {"(char)200", false, 200, 0},          {"(short)-1 == 65535", false, 0, 0},
      {"10/3", false, 3, 0},                 {"1.5 + 1", true, 0, 2.5},
      {"0x10 >> 2", false, 4, 0},            {"(int*)0x100 + 3", false, 0x10c, 0},
      {"(float)0.1 == 0.1", false, 0, 0},    {"0.1 == 0.1", false, 1, 0},
      {"7 % 3 * 2", false, 2, 0},            {"sizeof(int*)", false, 4, 0},
      {"!5", false, 0, 0},                   {"-5 / 2", false, -2, 0},
      {"(unsigned)-1 > 1", false, 1, 0},     {"5 > 3 && 2 < 1", false, 0, 0},
      {"(int)1 << 31", false, -2147483648LL, 0}, {"(unsigned int)~0", false, 4294967295LL, 0},
      {"0xFFFFFFFF00000000 >> 32", false, 0xFFFFFFFFLL, 0}, {"(long long)-1 >> 40", false, -1, 0},
      {"1 << 31", false, -2147483648LL, 0},  {"~0u", false, 4294967295LL, 0},
      {"0xFFFFFFFFu + 1", false, 0, 0},      {"4294967295 + 1", false, 4294967296LL, 0},
      {"i > 5", false, 0, 0},
  };
  for (const ConstCase& c : cases) {
    // This row would fail in Check, which demands result code 0; ErrorsAreResultCodes expects -6
    // for the same text.
    if (QLatin1String(c.text) == QLatin1String("i > 5")) continue;  // a name: below
    Check(c);
  }
}

TEST_F(ExprConstTest, DocumentedDifferences) {
  TEST_ServicesGuard<EXPR_SERVICES> core(EXPR_SetServices, FAKE_CoreServices(FAKE_ARM32));
  // Mixed-sign comparisons go by true value: the reference debugger
  // answers 0.
  const ConstCase cases[] = {
      {"-1 < 0u", false, 1, 0},
  };
  // Converting -1 to unsigned would compare 4294967295 < 0 and give 0; by true value the answer is
  // 1.
  for (const ConstCase& c : cases) Check(c);
}

TEST_F(ExprConstTest, ErrorsAreResultCodes) {
  TEST_ServicesGuard<EXPR_SERVICES> core(EXPR_SetServices, FAKE_CoreServices(FAKE_ARM32));
  struct Case {
    const char* text;
    int rc;
  } cases[] = {{"i > 5", -6},       {"5 / 0", -3},  {"1 +", -2}, {"a , b", -2},
               {"99999999999999999999999", -3}, {"(struct s)1", -3}, {"", -2}, {"sizeof x", -6}};
  for (const Case& c : cases) {
    EXPR_SCALAR v;
    QString error;
    EXPECT_EQ(EXPR_EvaluateConstant(QString::fromLatin1(c.text), 1, v, error), c.rc) << c.text;
    EXPECT_FALSE(error.isEmpty()) << c.text;
  }
}

}  // namespace
