// Tests of the printf engine: its documented cases and deviations, the three
// sinks, and a differential run against the C library's snprintf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <iomanip>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "foundation/text/fmt.h"

namespace {

// Formats into a local buffer and returns a copy, which ends at the terminator the engine writes.
// A negative result is reported together with the format, but the test goes on.
std::string Fmt(const char* format, ...) {
  char buffer[1024];
  FMT_OUTPUT out = {0, (int)sizeof(buffer), buffer, nullptr, nullptr};
  va_list ap;
  va_start(ap, format);
  int n = FMT_FormatV(&out, format, ap);
  va_end(ap);
  EXPECT_GE(n, 0) << format;
  return std::string(buffer);
}

// Gives the engine's raw result, which is the full length of the text and may exceed the capacity,
// or be negative for a broken format. Tests about cutting and errors need this instead of Fmt.
int FmtLen(char* buffer, int capacity, const char* format, ...) {
  FMT_OUTPUT out = {0, capacity, buffer, nullptr, nullptr};
  va_list ap;
  va_start(ap, format);
  int n = FMT_FormatV(&out, format, ap);
  va_end(ap);
  return n;
}

struct Case {
  // Owns its text, because all calls of a table run while the array is built, before the first
  // comparison.
  std::string got;
  const char* expected;
  const char* what;
};

TEST(TextFmt, IntegerCases) {
  // Narrowing keeps the low bits: 70000 - 65536 is 4464, 200 - 256 is -56 and 300 - 256 is 44. For
  // "%#.9o" the value has eight octal digits, so the precision already supplies one zero and '#'
  // adds none; "%#.3o" of 8 has "010" for the same reason. In "%'.12d" the comma is one of the
  // twelve characters.
  const Case cases[] = {
    {Fmt("%-5d|", 42), "42   |", "left"},
    {Fmt("%05d", -42), "-0042", "zero pad after sign"},
    {Fmt("%+d", 0), "+0", "plus"},
    {Fmt("% d", 7), " 7", "blank"},
    {Fmt("%.0d", 0), "", "zero with precision 0"},
    {Fmt("%#x", 0), "0x0", "alt x of zero"},
    {Fmt("%#o", 8), "010", "alt o"},
    {Fmt("%#o", 0), "00", "alt o of zero"},
    {Fmt("%#.9o", 0x257886), "011274206", "alt o: precision zeros give the leading zero"},
    {Fmt("%#.3o", 8), "010", "alt o at its precision"},
    {Fmt("%#.2o", 8), "010", "alt o above its precision"},
    {Fmt("%#06.4o", 8), "  0010", "alt o with width and precision"},
    {Fmt("%#.3o", 0), "000", "alt o of zero with precision"},
    {Fmt("%#X", 255), "0XFF", "alt X"},
    {Fmt("%'d", 1234567), "1,234,567", "grouping"},
    {Fmt("%'llu", 18446744073709551615ULL), "18,446,744,073,709,551,615", "grouping 64-bit"},
    {Fmt("%'.12d", 1234), "00000001,234", "commas count toward the precision"},
    {Fmt("%lx", 0x123456789ULL), "23456789", "l stays 32-bit"},
    {Fmt("%llx", 0x123456789ULL), "123456789", "ll is 64-bit"},
    {Fmt("%jd", (long long)INT64_MIN), "-9223372036854775808", "most negative"},
    {Fmt("%p", (void*)0x1234), "0000000000001234", "pointer"},
    {Fmt("%#p", (void*)0x1234), "#0000000000001234", "alt pointer"},
    {Fmt("%020p", (void*)0x1234), "00000000000000001234", "pointer keeps the zero flag"},
    {Fmt("%hd", 70000), "4464", "h narrows"},
    {Fmt("%hhd", 200), "-56", "hh narrows signed"},
    {Fmt("%hhu", 300), "44", "hh narrows unsigned"},
    {Fmt("%08.3d", 5), "     005", "precision cancels zero"},
    {Fmt("%-8.3x|", 0xab), "0ab     |", "left with precision"},
    {Fmt("%zu %td", 5, 6), "5 6", "z and t accepted"},
    {Fmt("%*d|%-*d|", 4, 1, -4, 2), "   1|2   |", "star width, negative means left"},
    {Fmt("%.*d", -3, 7), "7", "negative star precision means none"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(TextFmt, CharStringPercentCases) {
  const Case cases[] = {
    {Fmt("%.3s", (const char*)nullptr), "(nu", "null cut by precision"},
    {Fmt("%s", (const char*)nullptr), "(null)", "null"},
    {Fmt("%-4c|", 'a'), "a   |", "left char"},
    {Fmt("%03c", 'a'), "00a", "zero pads char"},
    {Fmt("%5%"), "%", "percent ignores width"},
    {Fmt("a%yb"), "ab", "unknown conversion dropped"},
    {Fmt("%y%d", 5), "5", "unknown conversion takes no argument"},
    {Fmt("%05s|", "ab"), "   ab|", "zero has no effect on s"},
    {Fmt("%-6s|", "ab"), "ab    |", "left s"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // The string need not be terminated within the precision.
  const char unterminated[3] = {'x', 'y', 'z'};
  EXPECT_EQ(Fmt("%.3s", unterminated), "xyz");
}

TEST(TextFmt, FloatCases) {
  // Widened to double this is about 0.10000000149, so nine digits reveal the float's error where a
  // double 0.1 would print plainly.
  float f01 = 0.1f;
  // Several rows differ from C on purpose. 0.125 is an exact half and rounds up to 0.13, where C's
  // default rounding gives 0.12. For 999999.7, "%g" sees exponent 5 and picks the fixed form
  // before rounding lifts the value to 1000000. With '^' the exponent is a multiple of three, so
  // 999.99 at one decimal rounds to 1000.0 and moves on to 1.0e+03.
  const Case cases[] = {
    {Fmt("%f", -0.0), "-0.000000", "minus zero"},
    {Fmt("%e", 0.0), "0.000000e+00", "zero e"},
    {Fmt("%.2e", 12345.0), "1.23e+04", "e rounding"},
    {Fmt("%.2f", 0.125), "0.13", "halves round up"},
    {Fmt("%.0f", 2.5), "3", "half to 3"},
    {Fmt("%g", 100000.0), "100000", "g fixed"},
    {Fmt("%g", 1000000.0), "1e+06", "g exponent"},
    {Fmt("%g", 0.0001234), "0.0001234", "g small fixed"},
    {Fmt("%g", 0.00001), "1e-05", "g small exponent"},
    {Fmt("%g", 123456789.0), "1.23457e+08", "g rounds"},
    {Fmt("%g", 0.5), "0.5", "g half"},
    {Fmt("%#g", 0.5), "0.500000", "alt g keeps zeros"},
    {Fmt("%g", 999999.7), "1000000", "form chosen before rounding"},
    {Fmt("%.*g", 17, 0.1), "0.1", "17 digits of 0.1"},
    {Fmt("%.*g", 17, 1.0 / 3), "0.3333333333333333", "16 decimals at most"},
    {Fmt("%.*g", 9, (double)f01), "0.100000001", "float widened"},
    {Fmt("%e", 1e100), "1.000000e+100", "three-digit exponent"},
    {Fmt("%g", 1e-300), "1e-300", "tiny"},
    {Fmt("%.0e", 15.0), "2e+01", "e precision 0"},
    {Fmt("%#.0f", 3.0), "3.", "alt f keeps point"},
    {Fmt("%.20f", 0.1), "0.10000000000000000000", "16 decimals computed"},
    {Fmt("%+f", HUGE_VAL), "+inf", "plus inf"},
    {Fmt("% f", HUGE_VAL), "inf", "blank adds nothing to inf"},
    {Fmt("%5.1f", NAN), "  nan", "nan padded"},
    {Fmt("%-6F|", -HUGE_VAL), "-INF  |", "minus INF left"},
    {Fmt("%+E", -NAN), "NAN", "nan shows no sign"},
    {Fmt("%^.3e", 12000.0), "12.000e+03", "engineering"},
    {Fmt("%^.3e", 0.5), "500.000e-03", "engineering negative"},
    {Fmt("%^.1e", 999.99), "1.0e+03", "engineering carry to the next group"},
    {Fmt("%010.2f", -3.14159), "-000003.14", "zero pad float"},
    {Fmt("%-8.1f|", 2.26), "2.3     |", "left float"},
    {Fmt("%f", 1e20), "100000000000000000000.000000", "17 integer digits then zeros"},
    {Fmt("%G", 1e-10), "1E-10", "capital G"},
    {Fmt("%.3f", 1234.5678), "1234.568", "plain f"},
    {Fmt("%e", DBL_MAX), "1.797693e+308", "largest double"},
    // Exact halves stay exact however large the integer part.
    {Fmt("%.2f", 836993.875), "836993.88", "half of a large value"},
    {Fmt("%.5e", 467265.5), "4.67266e+05", "half in exponent form"},
    {Fmt("%.4f", 676211097933.53516), "676211097933.5352", "sixteen digits"},
    {Fmt("%.2f", 2008998296472563.0), "2008998296472563.00", "no digit beyond the seventeenth"},
    {Fmt("%.3e", 9.9996), "1.000e+01", "carry into the exponent"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // Huge precisions are counted, not computed digit by digit.
  char big[32];
  // One digit, the point, 2000000000 decimals and "e+00" make 2000000006, which still fits an int.
  // The 32-byte buffer keeps the first 31 characters.
  EXPECT_EQ(FmtLen(big, sizeof(big), "%.2000000000e", 1.5), 2000000006);
  EXPECT_EQ(std::string(big), std::string("1.5") + std::string(28, '0'));
  // Subnormals print as ordinary small numbers.
  EXPECT_EQ(Fmt("%.3e", 4.9406564584124654e-324), "4.941e-324");
  // DBL_MIN is the smallest normal double, so the two checks cover both sides of the subnormal
  // border.
  EXPECT_EQ(Fmt("%g", DBL_MIN), "2.22507e-308");
}

TEST(TextFmt, CapacityAndLength) {
  char buf[16];
  memset(buf, 'x', sizeof(buf));
  // The result is the length the whole text needs, as with snprintf; the buffer keeps 3 characters
  // and the terminator. A result not below the capacity therefore means the text was cut.
  EXPECT_EQ(FmtLen(buf, 4, "%s", "hello"), 5);
  EXPECT_STREQ(buf, "hel");
  // Capacity 1 has room for the terminator alone.
  EXPECT_STREQ(FMT_Print(buf, 1, "%s", "hello"), "");
  memset(buf, 'x', sizeof(buf));
  FMT_Print(buf, 0, "%s", "hello");
  EXPECT_EQ(buf[0], 'x') << "capacity 0 leaves the buffer untouched";
  FMT_Print(buf, -3, "abc");
  EXPECT_EQ(buf[0], 'x');
  // A format ending inside a specification: -1, produced text stays.
  memset(buf, 'x', sizeof(buf));
  EXPECT_EQ(FmtLen(buf, sizeof(buf), "abc%"), -1);
  // Three bytes are compared instead of a C string, because after -1 the buffer filled with 'x'
  // need not hold a terminator.
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(FmtLen(buf, sizeof(buf), "abc%-5."), -1);
  EXPECT_STREQ(FMT_Print(buf, sizeof(buf), "ab%ll"), "ab") << "FMT_Print still terminates";
  // Huge padding is counted, not stored.
  EXPECT_EQ(FmtLen(buf, sizeof(buf), "%100000d", 1), 100000);
  // Of 100000 characters, the 16-byte buffer keeps 15 and its terminator.
  EXPECT_EQ(strlen(buf), 15u);
}

TEST(TextFmt, CountConversion) {
  int n = -1;
  // Preset to -1, so a store of the wrong width would show: writing only the low 32 bits would
  // leave the upper half set and ll would not equal 4.
  long long ll = -1;
  signed char hh = -1;
  short h = -1;
  // The stored number is the output so far: 3 after "abc", then 4 after the bar. The conversions
  // themselves print nothing, so the last three agree.
  EXPECT_EQ(Fmt("abc%n|%lln%hhn%hn", &n, &ll, &hh, &h), "abc|");
  EXPECT_EQ(n, 3);
  EXPECT_EQ(ll, 4);
  EXPECT_EQ(hh, 4);
  EXPECT_EQ(h, 4);
}

// The sink is a plain function pointer and cannot capture, so the characters are collected in a
// static string that a test must clear before use.
struct WideSink {
  static std::string seen;
  static void Put(int c, FMT_OUTPUT*) { seen += (char)c; }
};
std::string WideSink::seen;

TEST(TextFmt, OtherSinks) {
  U16 wide[8];
  // Every slot starts as 0xFFFF, so a write past the capacity would be visible in wide[4].
  memset(wide, 0xFF, sizeof(wide));
  // The capacity counts U16 elements, not bytes.
  FMT_OUTPUT w = {0, 4, nullptr, wide, nullptr};
  va_list none;
  // FMT_FormatV takes a va_list, and this variadic lambda builds one for whichever sink it is
  // given.
  auto run = [](FMT_OUTPUT* o, const char* f, ...) {
    va_list ap;
    va_start(ap, f);
    int n = FMT_FormatV(o, f, ap);
    va_end(ap);
    return n;
  };
  (void)none;
  EXPECT_EQ(run(&w, "%s", "ab\xE9zz"), 5);
  EXPECT_EQ(wide[0], 'a');
  // A sign-extended char would give 0xFFE9 here.
  EXPECT_EQ(wide[2], 0xE9) << "bytes widen as Latin-1";
  EXPECT_EQ(wide[3], 0) << "last slot holds the terminator";
  EXPECT_EQ(wide[4], 0xFFFF);

  WideSink::seen.clear();
  // No slot is set aside for a terminator in this mode: with capacity 3 all three calls carry
  // text, and the terminator is not passed on. The result is still the full length of 5.
  FMT_OUTPUT p = {0, 3, nullptr, nullptr, WideSink::Put};
  EXPECT_EQ(run(&p, "%d", 12345), 5);
  EXPECT_EQ(WideSink::seen, "123") << "put_char only while below the capacity";

  // Without any sink the engine just counts; "0001.500" has 8 characters.
  FMT_OUTPUT count = {0, 100, nullptr, nullptr, nullptr};
  EXPECT_EQ(run(&count, "%08.3f", 1.5), 8);

  char b[8] = "xxxxxxx";
  FMT_OUTPUT r = {0, 8, b, nullptr, nullptr};
  FMT_PutRepeated('-', 3, &r);
  // Zero and negative counts add nothing and do not reduce the length.
  FMT_PutRepeated('-', 0, &r);
  FMT_PutRepeated('-', -2, &r);
  EXPECT_EQ(r.length, 3);
  // Compared by length, since FMT_PutRepeated is not expected to terminate the text.
  EXPECT_EQ(std::string(b, 3), "---");
}

// Differential test against snprintf for integer, char and string
// conversions with random flags, widths and precisions. The deliberate
// differences are not generated: apostrophe, '^', l/z/t/j lengths, '#' with a
// zero octal or hex value without precision, '0' with c, precision with c,
// and '#' where C leaves it undefined.
TEST(TextFmt, DifferentialAgainstSnprintf) {
  // The fixed seed repeats the same sequence of formats on every run with the same standard
  // library, so a mismatch can be reproduced.
  std::mt19937 rng(20261214);
  // Both bounds are included, which is why pick(0, 7) reaches all eight letters of convs but not
  // its terminator.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const char convs[] = "diuoxXcs";
  // The empty entry is there three times, so half of the integer formats use plain int.
  const char* const lengths[] = {"", "", "", "hh", "h", "ll"};
  const int kFormats = 12000;
  int compared = 0, mismatches = 0;
  for (int iter = 0; iter < kFormats; iter++) {
    char conv = convs[pick(0, 7)];
    std::string flags;
    for (char fl : std::string("-+ #0")) {
      // Each flag appears with a chance of one in four, so combinations such as '-' with '0' come
      // up too.
      if (pick(0, 3) == 0) flags += fl;
    }
    bool isInt = conv != 'c' && conv != 's';
    if (!isInt || conv == 'd' || conv == 'i' || conv == 'u') flags.erase(std::remove(flags.begin(), flags.end(), '#'), flags.end());
    if (conv == 'c' || conv == 's') flags.erase(std::remove(flags.begin(), flags.end(), '0'), flags.end());

    int starWidth = 0, starPrec = 0;
    std::string width, prec;
    // Values 0, 3 and 4 leave the width out; 1 writes it in the format and 2 passes it as an
    // argument.
    int w = pick(0, 4);
    if (w == 1) width = std::to_string(pick(1, 30));
    else if (w == 2) { width = "*"; starWidth = 1; }
    // Holds the precision that takes effect, with -1 for none; the zero check further down relies
    // on it.
    int precVal = -1;
    int p = conv == 'c' ? 0 : pick(0, 4);
    if (p == 1) { prec = "."; precVal = 0; }
    else if (p == 2) { precVal = pick(0, 25); prec = "." + std::to_string(precVal); }
    else if (p == 3) { prec = ".*"; starPrec = 1; }

    std::string len = isInt ? lengths[pick(0, 5)] : "";
    std::string spec = "%" + flags + width + prec + len + conv;
    std::string format = "<" + spec + ">";

    // A negative star width means left alignment in both libraries, so negative values are drawn
    // on purpose.
    int wArg = pick(-30, 30);
    int pArg = pick(-5, 25);
    // A negative star precision counts as no precision at all.
    if (starPrec) precVal = pArg < 0 ? -1 : pArg;

    long long llv = 0;
    int iv = 0;
    // Random bits alone would seldom hit the edges, so zero, small numbers and the int and long
    // long limits get branches of their own.
    switch (pick(0, 5)) {
    case 0: llv = 0; break;
    case 1: llv = pick(-9, 9); break;
    // The generator yields 32 bits, so subtracting 2^31 covers exactly the range of int.
    case 2: llv = (long long)rng() - (1LL << 31); break;
    case 3: llv = (long long)(((unsigned long long)rng() << 32) | rng()); break;
    case 4: llv = pick(0, 1) ? LLONG_MIN : LLONG_MAX; break;
    default: llv = pick(0, 1) ? INT_MIN : INT_MAX; break;
    }
    // Lengths other than "ll" are read as int, so the argument must be passed as int; a long long
    // would not match the conversion.
    iv = (int)llv;
    bool hasAlt = flags.find('#') != std::string::npos;
    // Octal and hex with '#': C omits the prefix of a zero, the engine
    // prints "00" and "0x0" (also "%#.1o", which is "%#o"; other octal
    // precisions give C's text).
    if (hasAlt && (conv == 'o' || conv == 'x' || conv == 'X')) {
      // The number as printed after narrowing: 256 with "hh" shows as 0 and must count as zero
      // below.
      unsigned long long shown = len == "ll" ? (unsigned long long)llv
                               : len == "h" ? (unsigned short)iv
                               : len == "hh" ? (unsigned char)iv : (unsigned int)iv;
      // Octal zeros with precision 0 or from 2 upwards stay in the comparison, because both sides
      // print the same text there; hex zeros are skipped at any precision.
      if (shown == 0 && (conv != 'o' || precVal < 0 || precVal == 1)) continue;
    }
    std::string str;
    int slen = pick(0, 20);
    // A '%' in the text does no harm, as the string is an argument and not part of the format.
    for (int k = 0; k < slen; k++) str += (char)pick(32, 126);
    char ch = (char)pick(32, 126);

    // Widths reach 30 and precisions 25, so no text comes near 256 characters and cutting plays no
    // part.
    char ours[256], theirs[256];
    int a = 0, b = 0;
    const char* f = format.c_str();
// Macros, because the number and type of the arguments vary, and both formatters must receive
// exactly the same list.
#define BOTH(...) do { a = FmtLen(ours, sizeof(ours), f, __VA_ARGS__); b = snprintf(theirs, sizeof(theirs), f, __VA_ARGS__); } while (0)
// Star arguments come in the order C requires: width, then precision, then the value.
#define BY_STARS(v) \
    if (starWidth && starPrec) BOTH(wArg, pArg, v); \
    else if (starWidth) BOTH(wArg, v); \
    else if (starPrec) BOTH(pArg, v); \
    else BOTH(v)
    if (conv == 's') { BY_STARS(str.c_str()); }
    else if (conv == 'c') { BY_STARS((int)ch); }
    else if (len == "ll") { BY_STARS(llv); }
    else { BY_STARS(iv); }
#undef BY_STARS
#undef BOTH
    compared++;
    // The returned length is compared as well as the text.
    if (a != b || strcmp(ours, theirs) != 0) {
      // The first ten mismatches are shown in full and the rest are counted, so one fault cannot
      // flood the log.
      if (++mismatches <= 10) {
        ADD_FAILURE() << "format " << format << " ours [" << ours << "] " << a << " libc [" << theirs << "] " << b;
      }
    }
  }
  // Guards the skips above: of 12000 formats at most 2000 may be left out, otherwise the test
  // would prove little.
  EXPECT_GE(compared, 10000);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace

namespace {

// True when the exact decimal expansion `digits` (significant digits only)
// is a tie at the rounding position `keep`: a '5' followed by zeros only.
bool IsTie(const std::string& digits, size_t keep) {
  // Here keep is the number of digits retained, so digits[keep] is the first one dropped. For
  // "12500" and keep 2 that is the 5 with zeros behind it, a tie; "12501" is not. A keep beyond
  // the text has nothing to drop.
  if (keep >= digits.size() || digits[keep] != '5') return false;
  return digits.find_first_not_of('0', keep + 1) == std::string::npos;
}

// Significant digits of the exact decimal value of v (v > 0), and its
// decimal exponent, from the C library's exact conversion.
std::string ExactDigits(double v, int* exponent) {
  // One digit, the point, 70 decimals and the exponent fit well within 128 bytes.
  char buf[128];
  snprintf(buf, sizeof(buf), "%.70e", v);
  std::string s(buf);
  size_t e = s.find('e');
  *exponent = atoi(s.c_str() + e + 1);
  // Leaves out the point at index 1. For 12.5 the text "1.2500...e+01" gives digits "12500..." and
  // exponent 1.
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  return digits;
}

// Floating-point conversions against snprintf where the engine's
// deliberate differences do not apply: ties (the engine rounds them up),
// more than 17 significant digits (the engine prints '0' beyond), and g,
// whose form the engine chooses before rounding.
TEST(TextFmt, FloatDifferentialAgainstSnprintf) {
  // The 64-bit generator is needed because one branch below takes 53 random bits from a single
  // draw.
  std::mt19937_64 rng(1214);
  int compared = 0, mismatches = 0;
  for (int iter = 0; iter < 20000; iter++) {
    double v;
    switch (iter % 4) {
    // Four kinds of value: three decimals below a million, small numbers below 0.01, full 53-bit
    // mantissas scaled by 2^-80 to 2^39, and whole numbers from -1000 to 999, which supply the
    // negative ones.
    case 0: v = (double)(rng() % 1000000000) / 1000.0; break;
    case 1: v = (double)(rng() % 100000) * 1e-7; break;
    case 2: v = std::ldexp((double)(rng() >> 11), (int)(rng() % 120) - 80); break;
    default: v = (double)(rng() % 2000) - 1000.0; break;
    }
    // Zero has no significant digits, so the tie check could not judge it.
    if (v == 0.0) continue;
    bool expForm = rng() % 2;
    int prec = (int)(rng() % 12);
    std::string flags;
    if (rng() % 4 == 0) flags += '-';
    if (rng() % 4 == 0) flags += '+';
    if (rng() % 4 == 0) flags += '0';
    if (rng() % 4 == 0) flags += '#';
    std::string width = rng() % 2 ? std::to_string(rng() % 25) : "";
    // A width of "0" would be read as the zero flag, so it is dropped.
    if (width == "0") width.clear();
    std::string format = "[%" + flags + width + "." + std::to_string(prec) + (expForm ? 'e' : 'f') + "]";

    int X = 0;
    // The sign is taken off first, because ExactDigits expects the first character to be a digit.
    std::string digits = ExactDigits(std::fabs(v), &X);
    // The e form keeps one digit before the point and prec after it. The f form keeps X + 1
    // integer digits and prec decimals; for 0.125 with prec 2, X is -1 and keep is 2.
    size_t keep = expForm ? (size_t)prec + 1 : (size_t)(X + 1 + prec);
    // With f, a small value may keep no digit at all: 0.004 at two decimals gives -3 + 1 + 2 = 0.
    // Such cases are skipped, along with those above 17 digits, before keep is used as an index.
    if ((int)keep > 17 || (!expForm && X + 1 + prec <= 0)) continue;
    // For 0.125 at two decimals digits[2] is a 5 followed by zeros, so the engine prints 0.13 and
    // C's default rounding 0.12.
    if (IsTie(digits, keep)) continue;

    char ours[128], theirs[128];
    int a = FmtLen(ours, sizeof(ours), format.c_str(), v);
    int b = snprintf(theirs, sizeof(theirs), format.c_str(), v);
    compared++;
    if (a != b || strcmp(ours, theirs) != 0) {
      if (++mismatches <= 10) {
        // Seventeen digits identify the double exactly, so the failing value can be entered again.
        ADD_FAILURE() << format << " of " << std::setprecision(17) << v << ": ours " << ours << " libc " << theirs;
      }
    }
  }
  // At most half of the 20000 rounds may be skipped, so the filters cannot quietly empty the test.
  EXPECT_GE(compared, 10000);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
