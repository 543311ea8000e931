// Tests of the buffer formatter and its extension conversions.
#include <gtest/gtest.h>

#include <string>

#include "foundation/text/fmtx.h"

namespace {

std::string X(const char* format, ...) {
  char buffer[256];
  FMTX_BUFFER out = {buffer, (int)sizeof(buffer), 0};
  va_list ap;
  va_start(ap, format);
  FMTX_Format(&out, format, ap);
  va_end(ap);
  return buffer;
}

struct FmtxCase {
  std::string got;
  const char* expected;
};

TEST(TextFmtx, Conversions) {
  const FmtxCase cases[] = {
    {X("%x", 255), "FF"},
    {X("%08X", 255), "000000FF"},
    {X("%02X", 5), "05"},
    {X("%5d|", -42), "  -42|"},
    {X("%-5d|", 42), "42   |"},
    {X("%05d", -42), "-0042"},
    {X("%08.3d", 5), "00000005"},
    {X("%-6.3d|", 5), "005   |"},
    {X("%.0d", 0), "0"},
    {X("%+d % d", 3, 4), "+3  4"},
    {X("%5c|", 'a'), "a|"},
    {X("%.10s|", "abc"), "       abc|"},
    {X("%-6s|", "abc"), "abc   |"},
    {X("%.2s", "abc"), "ab"},
    {X("%s", (const char*)nullptr), "(null)"},
    {X("%p", (void*)((1ULL << 32) + 5)), "00000005"},
    {X("%o %u", 8, 4000000000u), "10 4000000000"},
    {X("%lu %hd", 7, 8), "7 8"},
    {X("%*d|%-*d|", 3, 1, -3, 2), "  1|2  |"},
    {X("%y%d", 5), "5"},
    {X("100%%"), "100%"},
    {X("ab%"), "ab"},
    {X("%d", (int)0x80000000), "-2147483648"},
  };
  for (const FmtxCase& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(TextFmtx, PercentIReadsItsArgument) {
  // "%i" leaving its argument would make the "%s" read an int as a pointer.
  EXPECT_EQ(X("%i-%s", 12, "ok"), "12-ok");
}

TEST(TextFmtx, CutAndLength) {
  char buf[8];
  EXPECT_EQ(FMTX_Sprintf(buf, sizeof(buf), "%u", 123456789u), 9);
  EXPECT_STREQ(buf, "1234567");
  EXPECT_EQ(FMTX_Sprintf(buf, 1, "abc"), 3);
  EXPECT_STREQ(buf, "");
}

int flushes = 0;
void CountFlush(FMTX_FLUSH*) { flushes++; }

TEST(TextFmtx, FlushHookOnFullBuffer) {
  char buf[4];
  FMTX_BUFFER out = {buf, 4, 0};
  FMTX_FLUSH flush = {nullptr, nullptr, CountFlush};
  flushes = 0;
  EXPECT_EQ(FMTX_PrintUnsigned(&out, &flush, 12345, 10, 0, -1, -1), 5);
  EXPECT_EQ(flushes, 1) << "called once, when the third character filled the buffer";
  EXPECT_EQ(std::string(buf, 3), "123");
}

void Binary(FMTX_BUFFER* out, FMTX_FLUSH* flush, const FMTX_PRIMITIVES* prim, va_list* args,
            int flags, int width, int precision) {
  prim->print_unsigned(out, flush, va_arg(*args, unsigned int), 2, flags, width, precision);
}
void Quoted(FMTX_BUFFER* out, FMTX_FLUSH* flush, const FMTX_PRIMITIVES* prim, va_list* args,
            int, int, int) {
  prim->put_char(out, flush, '"');
  for (const char* s = va_arg(*args, const char*); *s; s++) prim->put_char(out, flush, *s);
  prim->put_char(out, flush, '"');
}
void Never(FMTX_BUFFER*, FMTX_FLUSH*, const FMTX_PRIMITIVES*, va_list*, int, int, int) { FAIL(); }

TEST(TextFmtx, ExtensionConversions) {
  static FMTX_CONVERSION b = {nullptr, Binary, 'b'};
  static FMTX_CONVERSION q = {nullptr, Quoted, 'd'};
  static FMTX_CONVERSION q2 = {nullptr, Never, 'd'};
  FMTX_AddConversion(&b);
  FMTX_AddConversion(&q);
  FMTX_AddConversion(&q2);  // 'd' is taken: the first registration wins
  EXPECT_EQ(X("%08b|%d|%_d", 5, 7, "x"), "00000101|7|\"x\"");
  FMTX_Conversions = nullptr;
}

}  // namespace
