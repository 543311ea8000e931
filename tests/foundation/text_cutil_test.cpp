// Tests of the procedural text and number helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/text/cutil.h"

namespace {

TEST(TextCutil, ByteReads) {
  const U8 b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The second argument picks the byte order: 0 reads the lowest byte first, 1 the highest byte
  // first.
  EXPECT_EQ(CUTIL_ReadU64(b, 0), 0x0807060504030201ULL);
  EXPECT_EQ(CUTIL_ReadU64(b, 1), 0x0102030405060708ULL);
  EXPECT_EQ(CUTIL_ReadU32(b, 0), 0x04030201u);
  EXPECT_EQ(CUTIL_ReadU32(b, 1), 0x01020304u);
}

TEST(TextCutil, CopiesAndAppends) {
  char buf[8];
  // The size counts the terminator, so 8 leaves room for 7 characters.
  EXPECT_STREQ(CUTIL_StrCopy(buf, "abcdefghij", 8), "abcdefg");
  EXPECT_EQ(CUTIL_StrCopy(nullptr, "x", 4), nullptr);
  strcpy(buf, "keep");
  // Size 0 writes nothing, not even a terminator.
  CUTIL_StrCopy(buf, "x", 0);
  EXPECT_STREQ(buf, "keep");
  // The size is that of the whole buffer, not of the free part: 4 characters are there, so 3 more
  // and the terminator fit.
  CUTIL_StrCat(buf, "123456", 8);
  EXPECT_STREQ(buf, "keep123");
  CUTIL_StrCat(buf, "z", 8);
  EXPECT_STREQ(buf, "keep123") << "already full";
  strcpy(buf, "ab");
  // Here 2 limits the characters taken from the source and 8 is the buffer size; in the next call
  // the buffer is the tighter limit.
  CUTIL_StrNCat(buf, "cdefgh", 2, 8);
  EXPECT_STREQ(buf, "abcd");
  CUTIL_StrNCat(buf, "efghij", 10, 8);
  EXPECT_STREQ(buf, "abcdefg");

  char big[300];
  std::string longText(300, 'q');
  // Returns the length copied, cut at 255, so the target needs 256 bytes; a null source counts as
  // empty.
  EXPECT_EQ(CUTIL_StrCopy255(big, longText.c_str()), 255);
  EXPECT_EQ(strlen(big), 255u);
  EXPECT_EQ(CUTIL_StrCopy255(big, nullptr), 0);

  char* d = CUTIL_StrDup("hi");
  EXPECT_STREQ(d, "hi");
  free(d);
  // Null still yields an allocated empty string, so the caller can free the result without a
  // check.
  d = CUTIL_StrDup(nullptr);
  EXPECT_STREQ(d, "");
  free(d);

  char q[256] = "a b";
  EXPECT_EQ(CUTIL_QuoteInPlace(nullptr, q), 0);
  EXPECT_STREQ(q, "\"a b\"");
  // The two quotes must fit in 256 bytes with the terminator: 253 + 2 + 1 is exactly 256 and
  // succeeds, 254 would need 257 and returns -1 with the text unchanged.
  std::string t254(254, 'x');
  strcpy(q, t254.c_str());
  EXPECT_EQ(CUTIL_QuoteInPlace(nullptr, q), -1);
  EXPECT_EQ(std::string(q), t254);
  std::string t253(253, 'y');
  strcpy(q, t253.c_str());
  EXPECT_EQ(CUTIL_QuoteInPlace(nullptr, q), 0);
  EXPECT_EQ(strlen(q), 255u);
  EXPECT_EQ(CUTIL_QuoteInPlace(nullptr, nullptr), -1);

  // Both kinds of slash separate, and the last one counts whichever kind it is.
  EXPECT_STREQ(CUTIL_FileNameFromPath("C:\\dir/sub\\file.elf"), "file.elf");
  EXPECT_STREQ(CUTIL_FileNameFromPath("file.elf"), "file.elf");
  EXPECT_STREQ(CUTIL_FileNameFromPath(nullptr), "");
}

TEST(TextCutil, SpacesAndDashes) {
  const char* ten = CUTIL_GetSpaces(10);
  EXPECT_STREQ(ten, "          ");
  // Ten blanks come from a constant, eleven from the shared buffer, so this pointer shows other
  // text after the next call that fills the buffer.
  const char* eleven = CUTIL_GetSpaces(11);
  EXPECT_EQ(std::string(eleven), std::string(11, ' '));
  CUTIL_GetDashes(3);
  EXPECT_STREQ(eleven, "---") << "the dashes share the buffer";
  EXPECT_STREQ(ten, "          ") << "constants are not shared";
  EXPECT_STREQ(CUTIL_GetSpaces(0), "");
  // Zero and negative counts both give an empty text.
  EXPECT_STREQ(CUTIL_GetDashes(-4), "");
  // A long count is not cut short.
  EXPECT_EQ(strlen(CUTIL_GetDashes(5000)), 5000u);
}

TEST(TextCutil, Replace) {
  char t[64] = "x &quot;a&quot; y";
  EXPECT_EQ(CUTIL_ReplaceAll(sizeof(t), t, "&quot;", "\""), 0);
  EXPECT_STREQ(t, "x \"a\" y");
  char u[16] = "aaa";
  EXPECT_EQ(CUTIL_ReplaceAll(sizeof(u), u, "a", "ab"), 0);
  EXPECT_STREQ(u, "ababab") << "a replacement is never searched again";
  char v[8] = "abc";
  // Eight characters and a terminator cannot fit in 8 bytes, so this fails even though "zz" does
  // not occur in the text.
  EXPECT_EQ(CUTIL_ReplaceFirst(8, v, "zz", "12345678"), -1) << "checked before searching";
  EXPECT_EQ(CUTIL_ReplaceFirst(8, v, "b", "XYZ"), 0);
  EXPECT_STREQ(v, "aXYZc");
  // Every replacement adds one character. After three the text has 7 and fills the buffer with its
  // terminator, so the fourth "a" stays; the call still returns 0, so success does not mean that
  // all were replaced.
  char w[8] = "aaaa";
  EXPECT_EQ(CUTIL_ReplaceAll(8, w, "a", "bb"), 0);
  EXPECT_STREQ(w, "bbbbbba") << "stops where the next growth would not fit";
  char w2[8] = "ab";
  EXPECT_EQ(CUTIL_ReplaceAll(8, w2, "", "x"), 0);
  EXPECT_STREQ(w2, "ab") << "an empty pattern replaces nothing";
  EXPECT_EQ(CUTIL_ReplaceAll(8, nullptr, "a", "b"), -1);
}

TEST(TextCutil, NumberParsing) {
  // A failed parse leaves the output at its preset 77. Digits end at the first other character, so
  // "12ab" gives 12, and the value wraps at 32 bits: 4294967297 is 2^32 + 1 and gives 1. Signs and
  // leading blanks are refused here, unlike in CUTIL_ParseNumberAdvance below.
  struct Case { const char* text; int rc; U32 value; } cases[] = {
    {"0x", -1, 77}, {"0", 0, 0}, {"12ab", 0, 12}, {"0x1F", 0, 31}, {"-1", -1, 77},
    {" 1", -1, 77}, {"4294967297", 0, 1},
  };
  for (const Case& c : cases) {
    U32 v = 77;
    EXPECT_EQ(CUTIL_ParseNumber(c.text, &v), c.rc) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  const char* cur = "  -0x10,";
  I64 out = 0;
  // Skips blanks, takes the sign and the 0x prefix, and leaves the cursor on the first character
  // not used, here the comma.
  EXPECT_EQ(CUTIL_ParseNumberAdvance(&cur, &out, 0), 0);
  EXPECT_EQ(out, -16);
  EXPECT_EQ(*cur, ',');
  cur = "ff rest";
  // With 1 as last argument the digits are read as hexadecimal without a prefix.
  EXPECT_EQ(CUTIL_ParseNumberAdvance(&cur, &out, 1), 0);
  EXPECT_EQ(out, 255);
  EXPECT_EQ(*cur, ' ');
  const char* bad = "  x";
  out = 5;
  // On failure neither the cursor nor the output moves; the blanks already passed are given back.
  EXPECT_EQ(CUTIL_ParseNumberAdvance(&bad, &out, 0), -1);
  EXPECT_EQ(out, 5);
  EXPECT_STREQ(bad, "  x");

  // Values above 0x7FFFFFFF are held at that limit, while 17 digits are an error that leaves -7 in
  // place. The text "r0, #5" gives 0, not the 5 behind the '#', and a lone "x" counts as zero.
  struct Hex { const char* text; int rc; I64 value; } hex[] = {
    {"#0x1234", 0, 0x1234}, {"r0, #5", 0, 0}, {"zzz", -1, -7}, {"#12345678901234567", -1, -7},
    {"#FFFFFFFF", 0, 0x7FFFFFFF}, {"x", 0, 0},
  };
  for (const Hex& h : hex) {
    I64 v = -7;
    EXPECT_EQ(CUTIL_ParseHexInText(h.text, nullptr, &v), h.rc) << h.text;
    EXPECT_EQ(v, h.value) << h.text;
  }
  // The output may be null when just the result code matters.
  EXPECT_EQ(CUTIL_ParseHexInText("#5", nullptr, nullptr), 0);
}

TEST(TextCutil, Times) {
  // The first flag appends " s" and the third groups the decimals. The second selects the unit:
  // set, the value has 9 decimals and counts nanoseconds; clear, it has 6, so 3600000000 is one
  // hour below.
  EXPECT_STREQ(CUTIL_FormatTime(3723004005006ULL, true, true, true), "1:02:03.004 005 006 s");
  EXPECT_STREQ(CUTIL_FormatTime(59000001ULL, false, false, true), "59.000 001");
  EXPECT_STREQ(CUTIL_FormatTime(61000000002ULL, false, true, false), "01:01.000000002");
  EXPECT_STREQ(CUTIL_FormatTime(3600000000ULL, true, false, false), "1:00:00.000000 s");
  // The limits belong to the narrower side: exactly one minute still has width 13, one nanosecond
  // more needs 16.
  struct W { U64 ns; int w; } widths[] = {
    {0, 13}, {60000000000ULL, 13}, {60000000001ULL, 16}, {3600000000001ULL, 18},
    {36000000000001ULL, 20}, {360000000000001ULL, 21}, {3600000000000001ULL, 22},
  };
  for (const W& w : widths) EXPECT_EQ(CUTIL_GetTimeTextWidth(w.ns), w.w) << w.ns;
}

TEST(TextCutil, CountsFrequenciesSizes) {
  // One digit per started group of four bits, and zero still takes one: 1 << 32 has 33 bits and
  // needs 9.
  struct H { U64 v; int n; } hx[] = {{0, 1}, {15, 1}, {16, 2}, {0xFFFF, 4}, {0xFFFFFFFF, 8},
                                     {1ULL << 32, 9}, {~0ULL, 16}, {1ULL << 60, 16}};
  for (const H& h : hx) EXPECT_EQ(CUTIL_CountHexDigits(h.v), h.n) << h.v;

  char buf[64];
  // A larger unit appears where the value is a whole number of it, as with 2000 and 4000000;
  // 1500000 is printed in Hz.
  struct F { U32 hz; const char* text; } freqs[] = {
    {1500000, "1500000 Hz"}, {1500, "1500 Hz"}, {2000, "2 kHz"}, {4000000, "4 MHz"}, {0, "0 Hz"},
  };
  for (const F& f : freqs) EXPECT_STREQ(CUTIL_FormatFrequency(f.hz, nullptr, buf), f.text);
  strcpy(buf, "untouched");
  // This value returns the constant "0" and leaves the buffer alone, so callers must use the
  // returned pointer and not the buffer they passed.
  EXPECT_STREQ(CUTIL_FormatFrequency(0x80000000u, nullptr, buf), "0");
  EXPECT_STREQ(buf, "untouched");

  // Units are powers of 1024 with at most one decimal, so 1536 is 1.5 KB and 1000 stays in bytes.
  // GB is the largest unit here, which is why 1 << 40 shows as 1024 GB.
  struct S { U64 bytes; const char* text; } sizes[] = {
    {0, "0 Bytes"}, {1, "1 Byte"}, {1000, "1000 Bytes"}, {1536, "1.5 KB"}, {2048, "2 KB"},
    {3ULL << 20, "3 MB"}, {3ULL << 19, "1.5 MB"}, {1610612736ULL, "1.5 GB"}, {1ULL << 40, "1024 GB"},
    {(1ULL << 30) + (1ULL << 29), "1.5 GB"}, {~0ULL, "18446744073709551615 Bytes"},
  };
  for (const S& s : sizes) EXPECT_STREQ(CUTIL_FormatByteSize(s.bytes, buf), s.text) << s.bytes;

  // Sixteen bytes hold the longest result, 15 characters and the terminator: four groups of three
  // digits with three blanks.
  char g[16];
  EXPECT_STREQ(CUTIL_FormatDecimalGrouped(1234567, 0, nullptr, g), "1 234 567");
  EXPECT_STREQ(CUTIL_FormatDecimalGrouped(42, 6, nullptr, g), "    42");
  EXPECT_STREQ(CUTIL_FormatDecimalGrouped(12345678901234ULL, 0, nullptr, g), "345 678 901 234") << "left digits dropped";
  EXPECT_EQ(strlen(CUTIL_FormatDecimalGrouped(1234567890123ULL, 0, nullptr, g)), 15u);
}

TEST(TextCutil, DateTime) {
  char buf[64];
  // Fields out of range are carried upwards: 75 minutes become 11:15, and day 32 of January
  // becomes 1 February.
  CUTIL_DATETIME d = {2024, 1, 32, 10, 75, 0, 0};
  CUTIL_FormatDateTime(buf, sizeof(buf), &d);
  EXPECT_STREQ(buf, "01. Feb 2024 11:15");
  // The carry is written back, so the caller's structure holds the corrected date afterwards.
  EXPECT_EQ(d.month, 2);
  CUTIL_DATETIME e = {2024, 3, 5, 9, 7, 0, 0};
  CUTIL_FormatDateTime(buf, sizeof(buf), &e);
  EXPECT_STREQ(buf, "05. Mar 2024 09:07");
  // One minute too many runs through every field: hour, day, month and year all change.
  CUTIL_DATETIME f = {2023, 12, 31, 23, 60, 0, 0};
  CUTIL_FormatDateTime(buf, sizeof(buf), &f);
  EXPECT_STREQ(buf, "01. Jan 2024 00:00");
}

}  // namespace
