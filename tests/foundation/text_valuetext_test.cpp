// Tests of target value texts against a small fake base-type table in place
// of a core support plug-in.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/text/units.h"
#include "foundation/text/valuetext.h"
#include "common/services_guard.h"

namespace {

// Base type code -> size and signedness, like an ARM core plug-in reports
// them; context 1 reports a 2-byte floating-point type.
int FakeBaseTypes(U32 context, U32 baseType, STR_BASE_TYPE_INFO* info) {
  struct Row { U32 code; U32 size; U8 isSigned; } rows[] = {
    {1, 1, 1}, {2, 1, 0}, {3, 2, 1}, {4, 2, 0}, {5, 4, 1}, {6, 4, 0}, {7, 4, 1}, {8, 4, 0},
    {9, 8, 1}, {10, 8, 0}, {11, 4, 1}, {12, 8, 1}, {14, 1, 0}, {15, 4, 0}, {0, 4, 0},
  };
  for (const Row& r : rows) {
    if (r.code == baseType) {
      info->size = (context == 1 && (baseType == 11 || baseType == 12)) ? 2 : r.size;
      info->isSigned = r.isSigned;
      return 0;
    }
  }
  return -1;
}

class TextValue : public ::testing::Test {
protected:
  void SetUp() override {
    m_core->baseTypeInfo = FakeBaseTypes;
    STR_SetBlockSeparators(1, 1, 1);
  }
  void TearDown() override { STR_SetBlockSeparators(1, 1, 1); }
  TEST_ServicesGuard<STR_VALUE_SERVICES> m_core{STR_SetValueServices, STR_GetValueServices};
};

const QChar kHalfMark(0x2008);

QString Fmt(const void* bytes, U32 type, int base, int digits = 0, bool prefix = false, bool grouping = false) {
  return STR_FormatTargetValue((const U8*)bytes, 0, type, base, digits, prefix, grouping);
}

TEST_F(TextValue, Integers) {
  I32 m1 = -1;
  U16 u65535 = 65535;
  I8 sc = -5;
  U64 big = 0x0123456789ABCDEFULL;
  U8 b65 = 65, b2 = 2;
  EXPECT_EQ(Fmt(&m1, 5, 10), "-1");
  EXPECT_EQ(Fmt(&m1, 5, 16), "FFFFFFFF");
  EXPECT_EQ(Fmt(&m1, 5, 16, 0, false, true), QString("FFFF") + kHalfMark + "FFFF");
  EXPECT_EQ(Fmt(&m1, 5, 0), "-1") << "default base of an integer is 10";
  EXPECT_EQ(Fmt(&m1, 15, 0), "FFFFFFFF") << "code 15 defaults to hexadecimal";
  EXPECT_EQ(Fmt(&u65535, 4, 10, 0, false, true), QString("65") + kHalfMark + "535");
  EXPECT_EQ(Fmt(&sc, 1, 10), "-5");
  EXPECT_EQ(Fmt(&big, 10, 16, 0, true, true),
            QString("0x0123") + kHalfMark + "4567" + kHalfMark + "89AB" + kHalfMark + "CDEF");
  EXPECT_EQ(Fmt(&big, 9, 10, 0, false, false), "81985529216486895");
  EXPECT_EQ(Fmt(&b65, 2, 8), "'A'");
  EXPECT_EQ(Fmt(&b2, 14, 10), "10") << "bool shows the byte's bits";
  EXPECT_EQ(Fmt(&b65, 2, 2, 0, true, false), "b'1000001");
  EXPECT_EQ(Fmt(&b65, 2, 2, 8, true, true), QString("b'0100") + kHalfMark + "0001");
  EXPECT_EQ(Fmt(&b65, 2, 7), "");
  EXPECT_EQ(STR_FormatTargetValue(nullptr, 0, 5, 10, 0, false, false), "");
  STR_SetBlockSeparators(0, 1, 1);
  EXPECT_EQ(Fmt(&m1, 5, 16, 0, false, true), "FFFFFFFF") << "hex grouping off with None";
}

TEST_F(TextValue, FloatingPoint) {
  float f15 = 1.5f, f01 = 0.1f, f1 = 1.0f, finf = HUGE_VALF;
  double d01 = 0.1, d1 = 1.0;
  EXPECT_EQ(Fmt(&f15, 11, 10), "1.5");
  EXPECT_EQ(Fmt(&d01, 12, 10), "0.1");
  EXPECT_EQ(Fmt(&f01, 11, 10), "0.100000001");
  EXPECT_EQ(Fmt(&f1, 11, 2), "b'0 01111111 [1.]0000000 00000000 00000000");
  EXPECT_EQ(Fmt(&finf, 11, 2), "b'0 11111111 0000000 00000000 00000000");
  EXPECT_EQ(Fmt(&d1, 12, 2),
            "b'0 01111111111 [1.]0000 00000000 00000000 00000000 00000000 00000000 00000000");
  EXPECT_EQ(Fmt(&f1, 11, 16, 0, true, false), "0x3F800000");
  EXPECT_EQ(STR_FormatTargetValue((const U8*)&f1, 1, 11, 10, 0, false, false), "") << "size 2 unsupported";
  m_core->baseTypeInfo = nullptr;
  EXPECT_EQ(Fmt(&f1, 11, 10), "") << "no plug-in: size 0";
}

TEST_F(TextValue, BitFieldRecordLimits) {
  char buf[8];
  FMT_BITS_OUTPUT o = {buf, 8, 0, 5};
  EXPECT_EQ(FMT_FormatFloatBits(&o, 1, 0, 1), 5);
  EXPECT_EQ(std::string(buf, 5), "1 000");
  float denormal;
  U32 bits = 1;
  memcpy(&denormal, &bits, 4);
  EXPECT_EQ(Fmt(&denormal, 11, 2), "b'0 00000000 [0.]0000000 00000000 00000001");
}

TEST_F(TextValue, Parse) {
  auto bytes = [](std::initializer_list<int> l) {
    QByteArray a;
    for (int v : l) a.append((char)v);
    return a;
  };
  float f15 = 1.5f;
  double d25 = 2.5;
  struct Case { const char* text; U32 type; int base; QByteArray expected; } cases[] = {
    {"128", 1, 0, QByteArray()}, {"-128", 1, 0, bytes({0x80})}, {"255", 2, 0, bytes({0xFF})},
    {"256", 2, 0, QByteArray()}, {"2", 14, 0, QByteArray()}, {"1", 14, 0, bytes({1})},
    {"1,5", 11, 0, QByteArray((const char*)&f15, 4)}, {"2.5", 12, 0, QByteArray((const char*)&d25, 8)},
    {"-1", 5, 0, bytes({0xFF, 0xFF, 0xFF, 0xFF})}, {"0x7FFFFFFF", 5, 0, bytes({0xFF, 0xFF, 0xFF, 0x7F})},
    {"0x80000000", 5, 0, QByteArray()}, {"-32768", 3, 0, bytes({0x00, 0x80})},
    {"40000", 3, 0, QByteArray()}, {"65535", 4, 0, bytes({0xFF, 0xFF})}, {"65536", 4, 0, QByteArray()},
    {"FF", 6, 16, bytes({0xFF, 0, 0, 0})}, {"5k", 6, 0, bytes({5, 0, 0, 0})},
    {"0xFFFFFFFFFFFFFFFF", 9, 0, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
    {"b'1010", 6, 2, bytes({10, 0, 0, 0})}, {"", 6, 0, QByteArray()}, {"zz", 6, 0, QByteArray()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(STR_ParseTargetValue(c.text, 0, c.type, c.base).toHex(), c.expected.toHex()) << c.text << " type " << c.type;
  }
  EXPECT_TRUE(STR_ParseTargetValue("1.5", 1, 11, 0).isEmpty()) << "2-byte float unsupported";
}

}  // namespace
