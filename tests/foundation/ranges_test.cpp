// Tests of address-range and memory-block merging, range subtraction, nice
// steps and the text hash.
#include <gtest/gtest.h>

#include <QString>

#include "foundation/data/ranges.h"
#include "foundation/text/str.h"

namespace {

// Writes each range as hexadecimal start+size with blanks between, so {0x100, 0x20} becomes
// "100+20" and an empty list becomes "".
QString Show(const QAddrRanges& r) {
  QStringList parts;
  for (const CAddrRange& a : r) parts << QString("%1+%2").arg(a.start, 0, 16).arg(a.size, 0, 16);
  return parts.join(' ');
}

TEST(DataRanges, Merge) {
  // The gap is the largest hole that is still bridged. The range 100+10 ends at 0x110, so a
  // neighbour at 0x111 stays apart with gap 0 and joins with gap 1, giving size 0x111 + 0x10 -
  // 0x100 = 0x21. In the last row the ends pass 2^64 and are held at the largest U64, hence size
  // f.
  struct Case { QAddrRanges in; U64 gap; const char* out; } cases[] = {
    {{{0x100, 0x10}, {0x110, 0x10}}, 0, "100+20"},
    {{{0x100, 0x10}, {0x111, 0x10}}, 0, "100+10 111+10"},
    {{{0x100, 0x10}, {0x111, 0x10}}, 1, "100+21"},
    {{{0x111, 0x10}, {0x100, 0x10}}, 16, "100+21"},
    {{{0x100, 0x100}, {0x120, 0x10}}, 0, "100+100"},
    {{{0x100, 0x10}}, 0, "100+10"},
    {{}, 0, ""},
    {{{0xFFFFFFFFFFFFFFF0ULL, 0x10}, {0xFFFFFFFFFFFFFFF8ULL, 0x100}}, 0, "fffffffffffffff0+f"},
  };
  // Taken by non-const reference because the merge works in place on c.in.
  for (Case& c : cases) {
    UTIL_MergeAddressRanges(c.in, c.gap);
    EXPECT_EQ(Show(c.in), QString(c.out)) << c.out;
  }
}

TEST(DataRanges, Subtract) {
  // Taking 140..160 out of 100..200 leaves 0x40 bytes in front and 0xa0 behind. With nothing to
  // remove, touching and overlapping input is still merged; overlapping removals act as one, so
  // 110..128 goes in the last row.
  struct Case { QAddrRanges ranges, removed; const char* out; } cases[] = {
    {{{0x100, 0x100}}, {{0x140, 0x20}}, "100+40 160+a0"},
    {{{0x100, 0x10}, {0x110, 0x10}, {0x118, 0x20}}, {}, "100+38"},
    {{{0x100, 0x10}, {0x200, 0x10}}, {{0x0, 0x1000}}, ""},
    // A removed range starting where a range starts leaves no empty piece,
    // neither in the middle nor at the end.
    {{{0x100, 0x10}, {0x200, 0x10}}, {{0x100, 0x10}}, "200+10"},
    {{{0x100, 0x10}}, {{0x100, 0x10}}, ""},
    {{{0x100, 0x10}, {0x200, 0x10}}, {{0x200, 0x8}}, "100+10 208+8"},
    {{{0x100, 0x40}}, {{0x110, 0x10}, {0x118, 0x10}}, "100+10 128+18"},
  };
  for (const Case& c : cases) {
    // Starts with a stray range to show that the result is replaced, not appended to.
    QAddrRanges result = {{1, 1}};
    UTIL_SubtractAddressRanges(result, c.ranges, c.removed);
    EXPECT_EQ(Show(result), QString(c.out)) << c.out;
    for (const CAddrRange& r : result) EXPECT_GT(r.size, 0u);
  }
}

// Fills size from the data and uses one address for both address fields; data2 stays empty.
CMemBlock Block(U64 address, QByteArray data) {
  CMemBlock b;
  b.address = address;
  b.size = (U64)data.size();
  b.virtAddress = address;
  b.data = data;
  return b;
}

TEST(DataRanges, MergeMemBlocks) {
  // Given in reverse order: the merge has to sort before it can see that 0x1000 + 16 meets 0x1010.
  QMemBlocks blocks = {Block(0x1010, QByteArray(16, 'b')), Block(0x1000, QByteArray(16, 'a'))};
  UTIL_MergeMemBlocks(blocks);
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(blocks[0].address, 0x1000u);
  EXPECT_EQ(blocks[0].size, 32u);
  EXPECT_EQ(blocks[0].data, QByteArray(16, 'a') + QByteArray(16, 'b'));
  EXPECT_EQ(blocks[0].virtAddress, 0x1000u);

  // The later block lies inside the first and wins there: bytes 8 to 11 become WXYZ and the four
  // behind them survive. The block at 0x2000 touches nothing and stays separate.
  QMemBlocks inner = {Block(0x1000, QByteArray(16, 'a')), Block(0x1008, "WXYZ"), Block(0x2000, "zz")};
  UTIL_MergeMemBlocks(inner);
  ASSERT_EQ(inner.size(), 2);
  EXPECT_EQ(inner[0].data, QByteArray("aaaaaaaaWXYZaaaa"));
  EXPECT_EQ(inner[1].address, 0x2000u);
  EXPECT_EQ(inner[1].data, QByteArray("zz"));
  EXPECT_TRUE(inner[1].data2.isEmpty());
}

TEST(DataRanges, NiceStepsAndExponent) {
  // Steps are 1, 2 or 5 times a power of ten. A value already on a step is unchanged both ways, so
  // 10 gives 10, while 7 lies between 5 and 10; zero stays zero.
  struct Case { double x; double up, down; } cases[] = {
    {3.7, 5, 2}, {0.3, 0.5, 0.2}, {250, 500, 200}, {1, 1, 1}, {10, 10, 10}, {0, 0, 0}, {7, 10, 5},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(UTIL_RoundToNiceStep(true, c.x), c.up) << c.x;
    EXPECT_DOUBLE_EQ(UTIL_RoundToNiceStep(false, c.x), c.down) << c.x;
  }
  // The exponent is rounded down, so 99 gives 1, and zero gives 0 rather than failing. The top of
  // the 64-bit range, about 1.8e19, gives 19.
  struct E { U64 v; int e; } exps[] = {{0, 0}, {9, 0}, {10, 1}, {99, 1}, {10000000000000000000ULL, 19}, {~0ULL, 19}};
  for (const E& e : exps) EXPECT_EQ(UTIL_DecimalExponent(e.v), e.e) << e.v;
}

TEST(DataRanges, HashString) {
  EXPECT_EQ(UTIL_HashString(""), 5381u);
  // The hash starts at 5381 and takes hash * 33 + character for each byte, modulo 2^32; for "a"
  // that is 177573 + 97.
  EXPECT_EQ(UTIL_HashString("a"), 5381u * 33 + 'a');
  EXPECT_EQ(UTIL_HashString("OnError"), UTIL_HashString("OnError"));
  EXPECT_NE(UTIL_HashString("OnError"), UTIL_HashString("OnErroR"));
  // Bytes above 0x7F count as signed characters.
  EXPECT_EQ(UTIL_HashString(QString(QChar(0xE9))), (5381u * 33 + (U32)-61) * 33 + (U32)-87);
  EXPECT_EQ(UTIL_HashBytes("abc"), UTIL_HashString("abc"));
  // Null gives 0, unlike the empty text, which gives the start value 5381.
  EXPECT_EQ(UTIL_HashBytes(nullptr), 0u);
  // The text goes through the UTF-8 ring like STR_ToUtf8.
  const char* p = STR_ToUtf8("before");
  // Sixteen further conversions bring the ring round to the slot p points at, so text from
  // STR_ToUtf8 must be used or copied before that many calls.
  for (int i = 0; i < 16; i++) UTIL_HashString("filler");
  EXPECT_STREQ(p, "filler");
}

}  // namespace
