// Tests of the unit tables, number parsing and number formatting.
#include <gtest/gtest.h>

#include <QDate>

#include "foundation/text/numformat.h"
#include "foundation/text/numparse.h"
#include "foundation/text/units.h"

namespace {

const QChar kHalf(0x2008);

// Every test starts from the program's initial separators.
class TextNumbers : public ::testing::Test {
protected:
  void SetUp() override { STR_SetBlockSeparators(1, 1, 1); }
  void TearDown() override { STR_SetBlockSeparators(1, 1, 1); }
};

TEST_F(TextNumbers, UnitFactor) {
  struct Case { const char* text; int kind; U64 factor; } cases[] = {
    {"10ms", 2, 1000000ULL}, {"10 MS", 2, 1000000ULL}, {"10s", 2, 1000000000ULL},
    {"2min", 2, 60000000000ULL}, {"2m", 2, 60000000000ULL}, {"1h", 2, 3600000000000ULL},
    {"5mSec", 2, 1000000000000000ULL}, {"4kb", 4, 1000ULL}, {"5m", 1, 1000000ULL},
    {"3bytes", 4, 1ULL}, {"1.5MHz", 3, 1000000ULL}, {"100", 1, 0}, {"", 1, 0},
    {"0x1F", 1, 0}, {"5k", 0, 0}, {"5k", 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(STR_GetUnitFactor(c.text, c.kind), c.factor) << c.text;
}

TEST_F(TextNumbers, FormatWithUnit) {
  struct Case { U64 v; int dec; bool sgn; bool blank; int kind; const char* expected; } cases[] = {
    {1500, -1, false, true, 3, "1.5 kHz"},
    {2000, -1, false, true, 3, "2 kHz"},
    {999, -1, false, false, 4, "999byte"},
    {1234567, 2, false, true, 4, "1.23 MB"},
    {5000000000ULL, -1, false, true, 2, "5 s"},
    {(U64)(I64)-1500, -1, true, true, 1, "-1.5 k"},
    {12, -1, false, true, 1, "12 "},
    {3000000000000ULL, -1, false, true, 3, "3 Hz"},
    {7, -1, false, true, 0, "7"},
    {1234567891, -1, false, false, 2, "1.23456789s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(STR_FormatWithUnit(c.v, c.dec, c.sgn, c.blank, c.kind), QString::fromUtf8(c.expected)) << c.expected;
  }
}

TEST_F(TextNumbers, SeparatorPreferences) {
  const ushort expected[] = {0, 0x2008, ' ', ',', ':', '_', '\'', 0x2008};
  for (int v = 0; v <= 7; v++) EXPECT_EQ(STR_SeparatorForPreference(v).unicode(), expected[v]) << v;
}

TEST_F(TextNumbers, ParseInteger) {
  struct Case { const char* text; int base; I64 value; bool ok; } cases[] = {
    {"1k", 0, 1000, true}, {"0x10", 0, 16, true}, {"010", 0, 8, true}, {"2M", 0, 2000000, true},
    {"1.5k", 0, 0, false}, {"10UL", 0, 10, true}, {"10ull", 0, 10, true}, {"b'1010", 2, 10, true},
    {"FF", 16, 255, true}, {" 42", 0, 42, true}, {"+5", 0, 0, false}, {"", 0, 0, false},
    {"-12", 0, -12, true}, {"zz", 0, 0, false},
    // Overflow is reported instead of wrapping.
    {"20000000000000000000", 0, 0, false}, {"10000000000000P", 0, 0, false},
    {"10000000000000000k", 0, 0, false}, {"-10000000000000000k", 0, 0, false},
    {"9000000000000k", 0, 9000000000000000LL, true},
  };
  for (const Case& c : cases) {
    bool ok = !c.ok;
    EXPECT_EQ(STR_ParseInteger(c.text, c.base, &ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  STR_SetBlockSeparators(1, 2, 1);
  bool ok = false;
  EXPECT_EQ(STR_ParseInteger("1 000 000", 0, &ok), 1000000);
  EXPECT_TRUE(ok);
  EXPECT_EQ(STR_ParseInteger(QString("1") + kHalf + "000", 0, &ok), 1000) << "hex separator removed too";
}

TEST_F(TextNumbers, ParseDoubleAndTime) {
  struct Case { const char* text; int kind; double value; bool ok; } cases[] = {
    {"1.5ms", 2, 1500000.0, true}, {"2,5", 1, 2.5, true}, {"3 GHz", 3, 3e9, true},
    {".5", 1, 0.0, false}, {"+1", 1, 0.0, false}, {"-2.5k", 1, -2500.0, true}, {"abc", 1, 0.0, false},
  };
  for (const Case& c : cases) {
    bool ok = !c.ok;
    EXPECT_DOUBLE_EQ(STR_ParseDouble(c.text, c.kind, &ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  EXPECT_EQ(STR_ParseTimeNs("1.9ns"), 1);
  EXPECT_EQ(STR_ParseTimeNs("2min"), 120000000000LL);
  EXPECT_EQ(STR_ParseTimeNs("abc"), 0);
  EXPECT_EQ(STR_ParseTimeNs("250"), 250);
  EXPECT_EQ(STR_ParseTimeNs("1e30"), INT64_MAX) << "saturates instead of overflowing";
}

TEST_F(TextNumbers, NumberTests) {
  EXPECT_FALSE(STR_IsInteger("1.5k", true));
  EXPECT_TRUE(STR_IsNumber("1.5k", true));
  EXPECT_TRUE(STR_IsInteger("12", false));
  EXPECT_TRUE(STR_IsInteger("4k", true));
  EXPECT_FALSE(STR_IsInteger("4k", false));
  EXPECT_FALSE(STR_IsNumber(".5", false));
  EXPECT_TRUE(STR_IsDouble(".5"));
  EXPECT_TRUE(STR_IsNumber("2,5", true));
  EXPECT_FALSE(STR_IsNumber("", true));
  EXPECT_FALSE(STR_IsDouble("x"));
}

TEST_F(TextNumbers, NormalizeText) {
  struct Case { const char* in; int kind; bool comma; const char* out; } cases[] = {
    {"10LLU", 1, false, "10"}, {"b'10b'01", 1, false, "1001"}, {"1,5ms", 2, true, "1.5"},
    {"4 kB", 4, false, "4 "}, {"", 1, true, ""}, {"5bytes", 4, false, "5"},
  };
  for (const Case& c : cases) {
    QString t = c.in;
    STR_NormalizeNumberText(t, c.kind, c.comma);
    EXPECT_EQ(t, QString(c.out)) << c.in;
  }
}

TEST_F(TextNumbers, ParseBoolRangeChar) {
  bool rec = false;
  EXPECT_TRUE(STR_ParseBool("Enabled", &rec));
  EXPECT_TRUE(rec);
  EXPECT_FALSE(STR_ParseBool("0x0", &rec));
  EXPECT_TRUE(rec);
  EXPECT_FALSE(STR_ParseBool("maybe", &rec));
  EXPECT_FALSE(rec);
  EXPECT_TRUE(STR_ParseBool("YES", nullptr));

  struct Range { const char* text; bool ok; U64 start, end; } ranges[] = {
    {"0x100,0x20", true, 256, 288}, {"100-1FF", true, 256, 511}, {"100,32", true, 256, 288},
    {"1,2,3", false, 7, 7}, {"100", false, 7, 7}, {"zz-10", false, 7, 7}, {",", false, 7, 7},
  };
  for (const Range& r : ranges) {
    U64 s = 7, e = 7;
    EXPECT_EQ(STR_ParseAddressRange(r.text, &s, &e), r.ok) << r.text;
    EXPECT_EQ(s, r.start) << r.text;
    EXPECT_EQ(e, r.end) << r.text;
  }

  struct Char { const char* text; I64 value; bool ok; } chars[] = {
    {"'A'", 65, true}, {"'\\n'", 10, true}, {"'\\r'", 13, true}, {"'\\027'", 23, true},
    {"'\\010'", 8, true}, {"'\\200'", 128, true}, {"'\\377'", 255, true}, {"'\\101'", 65, true},
    {"'\\000'", 0, true}, {"'\\0'", 0, true}, {"'AB'", -1, false}, {"'\\t'", 0, false},
    {"'\\008'", 0, false}, {"'\\128'", 0, false}, {"'\\400'", 0, false}, {"'\\0101'", 0, false},
    {"''", -1, false}, {"A'B", -1, false},
  };
  for (const Char& c : chars) {
    bool ok = !c.ok;
    EXPECT_EQ(STR_ParseCharLiteral(c.text, &ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
}

TEST_F(TextNumbers, HexTexts) {
  EXPECT_STREQ(STR_HexDigitsC(0x1F, 0, true), "0x1F");
  EXPECT_STREQ(STR_HexDigitsC(0x1F, 4, false), "001F");
  EXPECT_STREQ(STR_HexDigitsC(0, 0, false), "0");
  EXPECT_STREQ(STR_HexDigitsC(0xABCDEF0123456789ULL, 0, false), "ABCDEF0123456789");
  EXPECT_STREQ(STR_HexDigitsC(0x12, 40, false), "00000000000000000012") << "cut to 20 digits";

  struct Case { U64 v; int digits; bool prefix; bool grouped; bool half; QString expected; } cases[] = {
    {0x12345678, 8, true, true, false, "0x1234 5678"},
    {0x12345678, 8, true, true, true, QString("0x1234") + kHalf + "5678"},
    {0xABCDEF, 6, false, true, false, "AB CDEF"},
    {0x1234, 0, false, true, false, "1234"},
    {0x12345, 0, false, true, false, "1 2345"},
    {0x12345, 0, true, false, false, "0x12345"},
    {0x0123456789ABCDEFULL, 16, false, true, false, "0123 4567 89AB CDEF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(STR_FormatHexGrouped(c.v, c.digits, c.prefix, c.grouped, c.half), c.expected) << c.v;
  }
  STR_SetBlockSeparators(5, 1, 1);
  EXPECT_EQ(STR_FormatHexGrouped(0x12345678, 8, true, true, false), "0x1234_5678");
}

TEST_F(TextNumbers, MaskedHex) {
  EXPECT_EQ(STR_FormatMaskedHex(0x1234, 0xFF0F, false, false), "12X4");
  EXPECT_EQ(STR_FormatMaskedHex(0x1234, 0xFF8F, false, false), "");
  EXPECT_EQ(STR_FormatMaskedHex(0, 0xF, false, false), "0");
  EXPECT_EQ(STR_FormatMaskedHex(5, 0, true, false), "");
  EXPECT_EQ(STR_FormatMaskedHex(0x12345678, 0xFFFFFF0F, true, true), QString("0x1234") + kHalf + "56X8");
  EXPECT_EQ(STR_FormatMaskedHex(0xABC, ~0ULL, true, false), "0xABC");
  // Digit counts are exact where logarithms in doubles are not.
  EXPECT_EQ(STR_FormatMaskedHex(0x00FFFFFFFFFFFFFFULL, 0x0FFFFFFFFFFFFFFFULL, false, false), "FFFFFFFFFFFFFF");
  EXPECT_EQ(STR_FormatMaskedHex(0x0100000000000000ULL, 0x0FFFFFFFFFFFFFFFULL, false, false), "100000000000000");
}

TEST_F(TextNumbers, BinaryTexts) {
  const QChar sep = kHalf;
  EXPECT_EQ(STR_FormatBinary(5, 0, true, 0), "b'101");
  EXPECT_EQ(STR_FormatBinary(1, 0, true, 0), "1");
  EXPECT_EQ(STR_FormatBinary(5, 8, true, 4), QString("b'0000") + sep + "0101");
  EXPECT_EQ(STR_FormatBinary(5, 1, true, 0), "101");
  EXPECT_EQ(STR_FormatBinary(0, 1, true, 0), "0");
  EXPECT_EQ(STR_FormatBinary(5, 3, false, 0), "101");
  STR_SetBlockSeparators(1, 1, 0);
  EXPECT_EQ(STR_FormatBinary(5, 8, false, 4), "00000101") << "None inserts nothing";
}

TEST_F(TextNumbers, DecimalTexts) {
  EXPECT_EQ(STR_FormatInt32(-1234567, true, false), "-1 234 567");
  EXPECT_EQ(STR_FormatInt32(-1234567, true, true), QString("-1") + kHalf + "234" + kHalf + "567");
  EXPECT_EQ(STR_FormatInt32(999, true, false), "999");
  EXPECT_EQ(STR_FormatInt32(INT32_MIN, true, false, QChar(',')), "-2,147,483,648");
  EXPECT_EQ(STR_FormatUInt64(18446744073709551615ULL, true, QChar(',')), "18,446,744,073,709,551,615");
  EXPECT_EQ(STR_FormatInt64(INT64_MIN, true, QChar('\'')), "-9'223'372'036'854'775'808");
  EXPECT_EQ(STR_FormatUInt32(1234, false), "1234");
  EXPECT_EQ(STR_FormatUInt32(1234, true), QString("1") + kHalf + "234") << "UInt32 keeps the half space";
  STR_SetBlockSeparators(1, 0, 1);
  EXPECT_EQ(STR_FormatInt32(-1234567, true, false), "-1234567");
  EXPECT_EQ(STR_FormatDouble(QChar(0), 1234567.0), "1.23457e+06");
  EXPECT_EQ(STR_FormatDouble(QChar(0), 123456.0), "123456");
  EXPECT_EQ(STR_FormatDouble(QChar(' '), 123456.0), "123 456");
  EXPECT_EQ(STR_FormatDouble(QChar(' '), 0.5), "0.5");
}

TEST_F(TextNumbers, CharPercentDate) {
  struct Case { U8 b; const char* expected; } cases[] = {
    {65, "'A'"}, {7, "'\\007'"}, {10, "'\\n'"}, {13, "'\\r'"}, {0, "'\\0'"}, {8, "'\\010'"},
    {27, "'\\033'"}, {128, "'\\200'"}, {150, "'\\226'"},
  };
  for (const Case& c : cases) EXPECT_EQ(STR_FormatCharLiteral(c.b), QString(c.expected)) << c.b;
  EXPECT_EQ(STR_FormatCharLiteral(0xE9), QString(QChar(0xE9)).prepend('\'').append('\''));
  EXPECT_EQ(STR_FormatPercent(1, 5.0f), "  5.0%");
  EXPECT_EQ(STR_FormatPercent(1, 50.0f), " 50.0%");
  EXPECT_EQ(STR_FormatPercent(1, 100.0f), "100.0%");
  EXPECT_EQ(STR_FormatPercent(0, -3.0f), "  -3%");
  EXPECT_EQ(STR_FormatDateYYMMDD(QDate(2026, 12, 13)), "261213");
  EXPECT_EQ(STR_FormatDateYYMMDD(QDate(2003, 2, 1)), "030201");
  // Round trip of character literals.
  for (int b = 0; b < 256; b++) {
    bool ok = false;
    EXPECT_EQ(STR_ParseCharLiteral(STR_FormatCharLiteral((U8)b), &ok), b) << b;
    EXPECT_TRUE(ok) << b;
  }
}

}  // namespace
