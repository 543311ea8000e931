// The bounded readers: bytes (values in either byte order, LEB128, texts and
// blocks) and hexadecimal text, each with the first failure that makes every
// later read zero.

#include "foundation/bytes/bytecursor.h"
#include "foundation/bytes/hexcursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(ByteCursor, ValuesInBothByteOrders) {
  const U8 d[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  struct Case { bool msb; int width; U64 pos; U64 value; } cases[] = {
    {false, 1, 0, 0x01}, {false, 2, 0, 0x0201}, {false, 3, 1, 0x040302},
    {false, 4, 0, 0x04030201}, {false, 8, 1, 0x0908070605040302ULL}, {false, 5, 0, 0x0504030201ULL},
    {true, 2, 0, 0x0102}, {true, 4, 2, 0x03040506}, {true, 8, 0, 0x0102030405060708ULL},
    {true, 6, 3, 0x040506070809ULL},
  };
  for (const Case& k : cases) {
    BYTE_CURSOR c = BYTES_Cursor(d, sizeof d, k.pos, k.msb);
    EXPECT_EQ(BYTES_U(&c, k.width), k.value) << "msb " << k.msb << " width " << k.width;
    EXPECT_EQ(c.pos, k.pos + (U64)k.width);
    EXPECT_TRUE(BYTES_Ok(&c));
  }
}

TEST(ByteCursor, FirstOverrunSticksAndLaterReadsAreZero) {
  const U8 d[] = {0xaa, 0xbb, 0xcc};
  BYTE_CURSOR c = BYTES_Cursor(d, sizeof d, 0, false);
  EXPECT_EQ(BYTES_U16(&c), 0xbbaau);
  EXPECT_EQ(BYTES_U32(&c), 0u);          // one byte left: overrun
  EXPECT_FALSE(BYTES_Ok(&c));
  EXPECT_EQ(c.pos, c.size);
  EXPECT_EQ(BYTES_U8(&c), 0u);           // the byte that was left is not read any more
  EXPECT_EQ(BYTES_Uleb(&c), 0u);
  EXPECT_EQ(BYTES_Str(&c), nullptr);
  EXPECT_EQ(BYTES_Bytes(&c, 0), nullptr);
  EXPECT_FALSE(BYTES_Seek(&c, 0));       // a bad cursor stays bad

  struct Bad { const char* what; U64 pos; int width; } bads[] = {
    {"start past the end", 4, 1}, {"width 0", 0, 0}, {"width 9", 0, 9}, {"exact end then read", 3, 1},
  };
  for (const Bad& b : bads) {
    BYTE_CURSOR k = BYTES_Cursor(d, sizeof d, b.pos, false);
    EXPECT_EQ(BYTES_U(&k, b.width), 0u) << b.what;
    EXPECT_FALSE(BYTES_Ok(&k)) << b.what;
  }
  // A null block reads nothing, whatever size it claims.
  BYTE_CURSOR n = BYTES_Cursor(nullptr, 100, 0, false);
  EXPECT_EQ(BYTES_Left(&n), 0u);
  EXPECT_EQ(BYTES_U8(&n), 0u);
  EXPECT_FALSE(BYTES_Ok(&n));
}

TEST(ByteCursor, Leb128) {
  struct Case { std::vector<U8> in; bool isSigned; U64 value; U64 consumed; bool ok; } cases[] = {
    {{0x02}, false, 2, 1, true},
    {{0xe5, 0x8e, 0x26}, false, 624485, 3, true},
    {{0xff, 0xff, 0xff, 0xff, 0x0f}, false, 0xffffffffULL, 5, true},
    {{0x7f}, true, ~0ULL, 1, true},
    {{0x80, 0x7f}, true, (U64)-128, 2, true},
    {{0x3f}, true, 63, 1, true},
    // Eleven bytes: all consumed, only the first nine carry bits.
    {{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xff, 0x01}, false, 1, 11, true},
    // Cut off inside the value: bad, at the end.
    {{0x80, 0x80}, false, 0, 2, false},
    {{0xff}, true, 0, 1, false},
  };
  for (const Case& k : cases) {
    BYTE_CURSOR c = BYTES_Cursor(k.in.data(), k.in.size(), 0, false);
    U64 v = k.isSigned ? (U64)BYTES_Sleb(&c) : BYTES_Uleb(&c);
    EXPECT_EQ(v, k.value) << k.in.size() << (k.isSigned ? " signed" : " unsigned");
    EXPECT_EQ(c.pos, k.consumed);
    EXPECT_EQ(BYTES_Ok(&c), k.ok);
  }
}

TEST(ByteCursor, TextsBlocksAndSeeks) {
  const U8 d[] = {'a', 'b', 0, 'c', 0, 'd', 'e'};
  BYTE_CURSOR c = BYTES_Cursor(d, sizeof d, 0, false);
  EXPECT_STREQ(BYTES_Str(&c), "ab");
  EXPECT_STREQ(BYTES_Str(&c), "c");
  EXPECT_EQ(c.pos, 5u);
  EXPECT_EQ(BYTES_Str(&c), nullptr);     // "de" has no end inside the block
  EXPECT_FALSE(BYTES_Ok(&c));

  BYTE_CURSOR b = BYTES_Cursor(d, sizeof d, 0, false);
  EXPECT_EQ(BYTES_Bytes(&b, 3), d);
  EXPECT_TRUE(BYTES_Skip(&b, 2));
  EXPECT_EQ(BYTES_Left(&b), 2u);
  EXPECT_TRUE(BYTES_Seek(&b, sizeof d));  // the end itself is a place
  EXPECT_TRUE(BYTES_Ok(&b));
  EXPECT_FALSE(BYTES_Seek(&b, sizeof d + 1));
  EXPECT_FALSE(BYTES_Ok(&b));

  BYTE_CURSOR s = BYTES_Cursor(d, sizeof d, 5, false);
  EXPECT_EQ(BYTES_Bytes(&s, 3), nullptr);  // two left
  EXPECT_FALSE(BYTES_Ok(&s));
}

// The hexadecimal reader: digits in groups, the first failure kept with the
// character that caused it, later reads zero, nothing read past the text.
TEST(HexCursor, GroupsAndTheFirstFailureSticks) {
  struct Case {
    const char* text;
    std::vector<size_t> groups;    // digits read per call
    std::vector<U64> values;       // what each call gave
    HEX_STATUS status;
    char offending;
  } cases[] = {
      {"0800ff", {4, 2}, {0x0800, 0xff}, HEX_OK, 0},
      {"DEADbeef", {8}, {0xdeadbeef}, HEX_OK, 0},
      {"ffffffffffffffff", {16}, {~0ULL}, HEX_OK, 0},
      {"12", {1, 1}, {1, 2}, HEX_OK, 0},
      {"12", {3}, {0}, HEX_SHORT, 0},
      {"1234", {2, 4, 2}, {0x12, 0, 0}, HEX_SHORT, 0},   // short, then every read zero
      {"1g34", {2, 2}, {0, 0}, HEX_NOT_A_DIGIT, 'g'},
      {"12x4", {2, 2, 2}, {0x12, 0, 0}, HEX_NOT_A_DIGIT, 'x'},
      {"", {1}, {0}, HEX_SHORT, 0},
      {"12", {0}, {0}, HEX_SHORT, 0},                    // no digits is no read
  };
  for (const Case& k : cases) {
    HEX_CURSOR c(k.text, strlen(k.text));
    std::vector<U64> got;
    for (size_t n : k.groups) got.push_back(c.Digits(n));
    char offending = 'q';
    EXPECT_EQ(c.Finish(&offending), k.status) << k.text;
    EXPECT_EQ(got, k.values) << k.text;
    EXPECT_EQ(offending, k.offending) << k.text;
  }
  // A read stops at the span's end, not at the text's.
  HEX_CURSOR bounded("12345678", 2);
  EXPECT_EQ(bounded.Byte(), 0x12);
  EXPECT_EQ(bounded.Left(), 0u);
  EXPECT_EQ(bounded.Byte(), 0);
  EXPECT_EQ(bounded.Finish(), HEX_SHORT);
}

#ifndef NDEBUG
// A byte cursor that went bad must have its result taken before it ends; a
// good one need not, and a copy takes the duty over from the cursor it was
// made from.
TEST(ByteCursorDeathTest, AnErrorNeverTakenFailsAnAssertion) {
  static const U8 bytes[2] = {1, 2};
  EXPECT_DEATH(
      {
        BYTE_CURSOR c = BYTES_Cursor(bytes, sizeof bytes, 0, false);
        (void)BYTES_U32(&c);
      },
      "never taken");
  EXPECT_DEATH(
      {
        BYTE_CURSOR c = BYTES_Cursor(bytes, sizeof bytes, 0, false);
        (void)BYTES_U32(&c);
        BYTE_CURSOR copy = c;
        (void)copy;
        EXPECT_FALSE(BYTES_Ok(&c));   // the original is no longer the one to check
      },
      "never taken");
  {
    BYTE_CURSOR c = BYTES_Cursor(bytes, sizeof bytes, 0, false);
    EXPECT_EQ(BYTES_U16(&c), 0x0201);   // good, never asked: fine
  }
  {
    BYTE_CURSOR c = BYTES_Cursor(bytes, sizeof bytes, 3, false);   // bad from the start
    BYTE_CURSOR moved;
    moved = c;
    EXPECT_FALSE(BYTES_Ok(&moved));
  }
}

// A cursor whose result nobody looked at is a decoding path that skipped its
// check: where assertions are on, its end says so.
TEST(HexCursorDeathTest, AResultNeverTakenFailsAnAssertion) {
  EXPECT_DEATH(
      {
        HEX_CURSOR c("12", 2);
        (void)c.Byte();
      },
      "never taken");
}
#endif
