// Value operators: C's result types (promotions, usual arithmetic
// conversions, values wrapped to the result's width), division by zero,
// comparisons.
#include <gtest/gtest.h>

#include <cmath>

#include "common/services_guard.h"
#include "expr/exprtoken.h"
#include "expr/exprvalue.h"
#include "expr/fake_core.h"

namespace {

class ExprValueTest : public ::testing::Test {
 protected:
  void SetUp() override { TYPEDESC_ClearCache(); }
  void TearDown() override { TYPEDESC_ClearCache(); }
  EXPR_SCALAR I(U32 code, I64 v) { return EXPR_IntScalar(CTypeDesc(1, code), v); }
  EXPR_SCALAR F(U32 code, double v) { return EXPR_FloatScalar(CTypeDesc(1, code), v); }
};

TEST_F(ExprValueTest, IntegerOperators) {
  TEST_ServicesGuard<EXPR_SERVICES> core(EXPR_SetServices, FAKE_CoreServices(FAKE_ARM32));
  // Dividing this by -1 has no representable result and is undefined in C++ on the host, so the
  // operator has to handle it apart; the row expects the value to wrap back to itself.
  const I64 min64 = std::numeric_limits<I64>::min();
  struct Case {
    const char* name;
    const char* op;
    EXPR_SCALAR l, r;
    int rc;
    // Compared only in rows that fail. There it is 1, and the right operand is at fault: a zero
    // divisor, or a shift count equal to the promoted left type's width. The 1 in the unary rows
    // is not read.
    U32 bad;
    // Comparisons and logical operators give 5 whatever their operands. A shift takes the promoted
    // type of its left operand alone, so uchar<<ll gives 5 and not 9.
    U32 code;  // result base code
    // A 32-bit unsigned result is held zero-extended, so 3u-5u is 0xFFFFFFFE, while a 64-bit
    // unsigned one keeps its bits in the signed field, so 3ull-5u reads as -2. In -1/2u the left
    // side first becomes 0xFFFFFFFF, and half of that is 0x7FFFFFFF.
    I64 value;
  } cases[] = {
      {"7/2", "/", I(5, 7), I(5, 2), 0, 0, 5, 3},
      {"-7/2", "/", I(5, -7), I(5, 2), 0, 0, 5, -3},
      {"-7%2", "%", I(5, -7), I(5, 2), 0, 0, 5, -1},
      {"5/0", "/", I(5, 5), I(5, 0), -3, 1, 0, 0},
      {"5%0", "%", I(5, 5), I(5, 0), -3, 1, 0, 0},
      {"min/-1", "/", I(9, min64), I(9, -1), 0, 0, 9, min64},
      {"3u-5u", "-", I(6, 3), I(6, 5), 0, 0, 6, 0xFFFFFFFELL},
      {"3ull-5u", "-", I(10, 3), I(6, 5), 0, 0, 10, -2},
      {"intmin/-1", "/", I(5, -2147483648LL), I(5, -1), 0, 0, 5, -2147483648LL},
      {"-1/2u", "/", I(5, -1), I(6, 2), 0, 0, 6, 0x7FFFFFFFLL},
      {"0xFFFFFFFFu+1", "+", I(6, 0xFFFFFFFFLL), I(5, 1), 0, 0, 6, 0},
      {"long+int", "+", I(7, 1), I(5, 1), 0, 0, 5, 2},
      {"ll+uint", "+", I(9, -1), I(6, 1), 0, 0, 9, 0},
      {"ull/2", "/", I(10, -2), I(10, 2), 0, 0, 10, 0x7fffffffffffffffLL},
      {"1<<31", "<<", I(5, 1), I(5, 31), 0, 0, 5, -2147483648LL},
      {"1u<<31", "<<", I(6, 1), I(6, 31), 0, 0, 6, 0x80000000LL},
      {"long<<1", "<<", I(7, 1), I(5, 1), 0, 0, 7, 2},
      {"uchar<<ll", "<<", I(2, 1), I(9, 4), 0, 0, 5, 16},
      {"1<<32", "<<", I(5, 1), I(5, 32), -3, 1, 0, 0},
      {"1ll<<40", "<<", I(9, 1), I(5, 40), 0, 0, 9, 1LL << 40},
      {"1ll<<64", "<<", I(9, 1), I(5, 64), -3, 1, 0, 0},
      {"mask64", "&", I(10, 0x1234567800000000LL), I(10, -1), 0, 0, 10, 0x1234567800000000LL},
      {"-8>>1", ">>", I(5, -8), I(5, 1), 0, 0, 5, -4},
      {"0x80000000u>>4", ">>", I(6, 0x80000000LL), I(5, 4), 0, 0, 6, 0x08000000LL},
      {"ucharFF+1", "+", I(2, 0xFF), I(5, 1), 0, 0, 5, 0x100},
      {"ull>1", ">", I(10, -1), I(5, 1), 0, 0, 5, 1},
      {"-1<0u", "<", I(5, -1), I(6, 0), 0, 0, 5, 1},
      {"-1==max", "==", I(5, -1), I(10, -1), 0, 0, 5, 0},
      {"2^53+1", "!=", I(9, (1LL << 53) + 1), I(9, 1LL << 53), 0, 0, 5, 1},
      {"0||0", "||", I(5, 0), I(5, 0), 0, 0, 5, 0},
      {"~0", "~", I(5, 0), EXPR_SCALAR(), 0, 1, 5, -1},
      {"~0u", "~", I(6, 0), EXPR_SCALAR(), 0, 1, 6, 0xFFFFFFFFLL},
      {"~uchar5", "~", I(2, 5), EXPR_SCALAR(), 0, 1, 5, -6},
      {"~0ull", "~", I(10, 0), EXPR_SCALAR(), 0, 1, 10, -1},
      {"-5u", "'", I(6, 5), EXPR_SCALAR(), 0, 1, 6, 0xFFFFFFFBLL},
      {"-5ull", "'", I(10, 5), EXPR_SCALAR(), 0, 1, 10, -5},
      {"!0", "!", I(5, 0), EXPR_SCALAR(), 0, 1, 5, 1},
      {"-uchar5", "'", I(2, 5), EXPR_SCALAR(), 0, 1, 5, -5},
  };
  for (const Case& c : cases) {
    EXPR_SCALAR out;
    // A value no row expects, so a failure that forgets to set it is noticed.
    U32 bad = 99;
    const int rc = EXPR_ApplyValueOperator(EXPR_TOKEN::FromText(QLatin1String(c.op)).opId, c.l, c.r, out, bad);
    EXPECT_EQ(rc, c.rc) << c.name;
    if (rc != 0) {
      EXPECT_EQ(bad, c.bad) << c.name;
      // After a failure the result is not examined.
      continue;
    }
    EXPECT_FALSE(out.isFloat) << c.name;
    EXPECT_EQ(out.type.baseType, c.code) << c.name;
    EXPECT_EQ(out.i, c.value) << c.name;
  }
}

TEST_F(ExprValueTest, FloatingOperators) {
  TEST_ServicesGuard<EXPR_SERVICES> core(EXPR_SetServices, FAKE_CoreServices(FAKE_ARM32));
  struct Case {
    const char* name;
    const char* op;
    EXPR_SCALAR l, r;
    // The wider floating type wins: float with int stays 11, float with double becomes 12. The %
    // row goes beyond C, which has no remainder operator for floating operands.
    U32 code;
    double value;
  } cases[] = {
      {"int+double", "+", I(5, 1), F(12, 0.5), 12, 1.5},
      {"double+int", "+", F(12, 0.5), I(5, 1), 12, 1.5},
      {"float+int", "+", F(11, 0.5), I(5, 1), 11, 1.5},
      {"float+double", "+", F(11, 0.5), F(12, 0.1), 12, 0.5 + 0.1},
      {"7.5%2", "%", F(12, 7.5), I(5, 2), 12, 1.5},
      {"7/0.0", "/", F(12, 7.0), F(12, 0.0), 12, INFINITY},
      {"-double", "'", F(12, 2.5), EXPR_SCALAR(), 12, -2.5},
  };
  for (const Case& c : cases) {
    EXPR_SCALAR out;
    U32 bad = 0;
    ASSERT_EQ(EXPR_ApplyValueOperator(EXPR_TOKEN::FromText(QLatin1String(c.op)).opId, c.l, c.r, out, bad), 0)
        << c.name;
    EXPECT_TRUE(out.isFloat) << c.name;
    EXPECT_EQ(out.type.baseType, c.code) << c.name;
    EXPECT_DOUBLE_EQ(out.d, c.value) << c.name;
  }
  EXPR_SCALAR out;
  U32 bad = 0;
  // Unlike integer division by zero, which gives -3, the floating one succeeds and yields NaN, or
  // infinity for 7/0.0.
  ASSERT_EQ(EXPR_ApplyValueOperator(EXPR_OP_DIV, F(12, 0.0), F(12, 0.0), out, bad), 0);
  EXPECT_TRUE(std::isnan(out.d));
  // NaN compares unequal even to itself, so != has to give 1.
  ASSERT_EQ(EXPR_ApplyValueOperator(EXPR_OP_NE, F(12, NAN), F(12, NAN), out, bad), 0);
  EXPECT_EQ(out.i, 1);
  // 0.5 counts as true; cutting it to an integer before the test would make it 0 and the result
  // wrong.
  ASSERT_EQ(EXPR_ApplyValueOperator(EXPR_OP_LAND, F(12, 0.5), I(5, 2), out, bad), 0);
  EXPECT_EQ(out.i, 1);
  ASSERT_EQ(EXPR_ApplyValueOperator(EXPR_OP_LNOT, F(11, 0.0), EXPR_SCALAR(), out, bad), 0);
  EXPECT_EQ(out.i, 1);
  // A parenthesis has an operator id but computes no value, so it gives -1, distinct from the -3
  // for bad operands.
  EXPECT_EQ(EXPR_ApplyValueOperator(EXPR_OP_LPAREN, I(5, 1), I(5, 1), out, bad), -1);
}

}  // namespace
