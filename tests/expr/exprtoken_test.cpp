// The operator table and its look-up.
#include <gtest/gtest.h>

#include "expr/exprtoken.h"

namespace {

// Text that is no operator gives opId 0, with the other fields zero and the text empty, so a
// caller has to test opId before using the rest.
TEST(ExprToken, LookUpByText) {
  struct Case {
    const char* text;
    U32 opId;
    U8 isBinary;
    U8 leftAssoc;
    // A smaller number binds tighter: :: has 1 and || has 14.
    U32 precedence;
  } cases[] = {
      {"sizeof", 35, 0, 0, 4}, {"++", 1, 0, 1, 2},  {"--", 2, 0, 1, 2},   {"::", 36, 1, 1, 1},
      {"`", 31, 0, 0, 4},      {"$", 34, 1, 1, 3},  {"<=", 25, 1, 1, 8},  {">>", 17, 1, 1, 7},
      {"|", 14, 1, 1, 12},     {"||", 19, 1, 1, 14}, {"[]", 27, 1, 1, 2}, {"'", 6, 0, 0, 4},
      {"a", 0, 0, 0, 0},       {"=", 0, 0, 0, 0},   {"", 0, 0, 0, 0},
  };
  for (int round = 0; round < 2; ++round)  // second round goes through the name cache
    for (const Case& c : cases) {
      const EXPR_TOKEN t = EXPR_TOKEN::FromText(QString::fromLatin1(c.text));
      EXPECT_EQ(t.opId, c.opId) << c.text;
      EXPECT_EQ(t.isBinary, c.isBinary) << c.text;
      EXPECT_EQ(t.leftAssoc, c.leftAssoc) << c.text;
      EXPECT_EQ(t.precedence, c.precedence) << c.text;
      EXPECT_EQ(t.text, c.opId ? QString::fromLatin1(c.text) : QString()) << c.text;
    }
  // A row's index is not its opId: row 12 holds operator 3. An index beyond the table gives null.
  EXPECT_EQ(EXPR_OperatorRow(12)->opId, 3u);
  EXPECT_EQ(EXPR_OperatorRow(38), nullptr);
}

TEST(ExprToken, CopyKeepsIdentityNotRangesOrImage) {
  EXPR_TOKEN t = EXPR_TOKEN::FromText(QStringLiteral("+"));
  // Both range lists and the image are filled first, so finding them empty in the copy shows that
  // copying left them behind.
  for (int i = 0; i < 3; ++i) t.readRanges.append(new ADDR_RANGE{U64(i), 4});
  t.operand.ranges.append(new ADDR_RANGE{0x100, 8});
  static const U8 bytes[8] = {};
  t.operand.buffer = bytes;
  t.operand.bufferSize = 8;
  EXPR_TOKEN copy(t);
  EXPECT_EQ(copy.opId, 7u);
  EXPECT_EQ(copy.text, QStringLiteral("+"));
  EXPECT_TRUE(copy.readRanges.isEmpty());
  EXPECT_EQ(copy.operand.buffer, nullptr);
  EXPECT_TRUE(copy.operand.ranges.isEmpty());
}

}  // namespace
