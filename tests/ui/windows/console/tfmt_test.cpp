// tfmt_test.cpp: the target format-string formatter on a scripted target
// memory: conversions against the host's snprintf, the pinned deviations,
// the argument layouts, failed reads and the output pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ui/windows/console/tfmt.h"

namespace {

// Target memory: regions of bytes; reads outside them fail, a read across a
// region's end gets the bytes up to it.
std::map<U64, std::vector<U8>> _memory;
int _reads = 0;

int _FakeRead(U64 address, U8* destination, U32 count) {
  _reads++;
  for (const auto& r : _memory) {
    if (address < r.first || address >= r.first + r.second.size()) continue;
    const U64 offset = address - r.first;
    const U32 n = (U32)std::min<U64>(count, r.second.size() - offset);
    memcpy(destination, r.second.data() + offset, n);
    return (int)n;
  }
  return -1;
}

const U64 _FORMAT = 0x1000, _ARGS = 0x2000, _STRINGS = 0x8000;

// Arguments laid out as a 32-bit target's va_list: 4-byte slots, 8-byte
// values on 8-byte boundaries. Word 8 (64-bit RISC-V): long and pointers
// are 8 bytes, and every argument fills an 8-byte slot as its register
// held it (an int sign-extended).
struct Args {
  std::vector<U8> bytes;
  bool bigEndian = false;
  int word = 4;
  void Put(U64 v, int size) {
    while (bytes.size() % (size == 8 ? 8 : 4)) bytes.push_back(0xEE);
    for (int i = 0; i < size; i++) bytes.push_back((U8)(v >> (8 * (bigEndian ? size - 1 - i : i))));
  }
  Args& Int(I64 v) {
    if (word == 8) Put((U64)v, 8);
    else Put((U64)v, 4);
    return *this;
  }
  Args& LL(U64 v) { Put(v, 8); return *this; }
  Args& Long(U64 v) { Put(v, word); return *this; }
  Args& Ptr(U64 v) { Put(v, word); return *this; }
  Args& Double(double d) {
    U64 v;
    memcpy(&v, &d, 8);
    Put(v, 8);
    return *this;
  }
  // A 16-byte long double (RISC-V) in its 16-byte aligned slot pair.
  Args& Quad(const std::vector<U8>& q) {
    while (bytes.size() % 16) bytes.push_back(0xEE);
    for (int i = 0; i < 16; i++) bytes.push_back(q[bigEndian ? 15 - i : i]);
    return *this;
  }
};

// A double as the IEEE binary128 value (least significant byte first) that
// holds it exactly.
std::vector<U8> _Quad(double d) {
  U64 bits;
  memcpy(&bits, &d, 8);
  const U64 sign = bits >> 63, exponent = (bits >> 52) & 0x7FF, fraction = bits & ((1ull << 52) - 1);
  U64 high = sign << 63, low = 0;
  if (exponent) {
    high |= (exponent - 1023 + 16383) << 48 | fraction >> 4;
    low = (fraction & 0xF) << 60;
  }
  std::vector<U8> q(16);
  for (int i = 0; i < 8; i++) {
    q[i] = (U8)(low >> (8 * i));
    q[8 + i] = (U8)(high >> (8 * i));
  }
  return q;
}

std::string _out;
std::vector<int> _pieces;

void _Flush(TFMT_OUTPUT* o) {
  const std::string piece(o->buffer, strnlen(o->buffer, (size_t)o->fill));
  _out += piece;
  _pieces.push_back((int)piece.size());
}

void _Configure(int word = 4, bool bigEndian = false) {
  TFMT_Config.read = _FakeRead;
  TFMT_Config.stringLimit = TFMT_STRING_LIMIT;
  TFMT_Config.flags = bigEndian ? TFMT_FLAG_SWAP : 0;
  TFMT_Config.layout = {TFMT_AlignArg, TFMT_SwapArg, 2, 4, word, 8, word, 8, 8, word == 8 ? 8 : 0, false};
}

// Runs a format: the text the terminal got and the result.
struct Result {
  std::string text;
  int result;
};
Result Format(const std::string& format, const Args& args = Args(), int size = 512) {
  _memory[_FORMAT] = std::vector<U8>(format.begin(), format.end());
  _memory[_FORMAT].push_back(0);
  _memory[_ARGS] = args.bytes;
  static char buffer[4096];
  memset(buffer, 0, sizeof buffer);
  TFMT_OUTPUT out = {buffer, size, 0, 0, _Flush};
  _out.clear();
  _pieces.clear();
  const int result = TFMT_Format(&out, _FORMAT, _ARGS);
  return {_out, result};
}

void String(U64 address, const std::string& text) {
  _memory[address] = std::vector<U8>(text.begin(), text.end());
  _memory[address].push_back(0);
}

class Tfmt : public ::testing::Test {
 protected:
  void SetUp() override {
    _memory.clear();
    _Configure();
  }
  void TearDown() override { TFMT_Clear(); }
};

std::string Host(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Host(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  return text;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
TEST_F(Tfmt, IntegersAsTheHostPrintsThem) {
  struct Case {
    const char* format;
    I32 value;
  } cases[] = {{"%d", 0}, {"%d", -1}, {"%d", 2147483647}, {"%d", (I32)0x80000000}, {"%5d", 42}, {"%-5d|", 42},
               {"%05d", -42}, {"%.5d", 42}, {"%8.5d", 42}, {"%#06x", 255}, {"%+d", 5}, {"%+x", 5}, {"% d", 7},
               {"%x", -1}, {"%X", 0xBEEF}, {"%u", -1}, {"%#x", 0x1F}, {"%#X", 0xab}, {"%08X", 0x1234},
               {"%-8x|", 0x1234}, {"%3d", 12345}, {"%+05d", 42}, {"%.3x", 5}, {"%10.4d", -7}};
  for (const Case& c : cases) {
    const Result r = Format(c.format, Args().Int(c.value));
    EXPECT_EQ(r.text, Host(c.format, c.value)) << c.format;
    EXPECT_EQ(r.result, (int)r.text.size()) << c.format;
  }
}

TEST_F(Tfmt, FloatsAsTheHostPrintsThem) {
  struct Case {
    const char* format;
    double value;
  } cases[] = {{"%f", 1.5}, {"%e", 1.5}, {"%g", 0.0001234}, {"%F", 2.25}, {"%E", -3e10}, {"%G", 1e-10},
               {"%8.3f", 3.14159}, {"%-10.2e|", 12345.678}, {"%+.1f", 2.0}, {"%010.3f", -1.5}, {"% g", 42.0}};
  for (const Case& c : cases) EXPECT_EQ(Format(c.format, Args().Double(c.value)).text, Host(c.format, c.value)) << c.format;
  // The long-double form prints the same 8-byte double.
  EXPECT_EQ(Format("%llf", Args().Double(1.5)).text, "1.500000");
}
#pragma GCC diagnostic pop

// Where the target formatter deliberately differs from the host's printf.
TEST_F(Tfmt, PinnedDeviations) {
  String(_STRINGS, "abcdef");
  struct Case {
    const char* format;
    Args args;
    const char* expected;
  } cases[] = {
      {"%+u", Args().Int(5), "+5"},
      {"%-05d", Args().Int(42), "00042"},
      {"%.0d", Args().Int(0), "0"},
      {"%p", Args().Ptr(0x1F), "001f"},
      {"%p", Args().Ptr(0x2000), "2000"},
      {"%10p|", Args().Ptr(0x1F), "001f|"},
      {"%5c", Args().Int(65), "A"},
      {"%-5c|", Args().Int(66), "B|"},
      {"%s", Args().Ptr(0), "(NULL)"},
      {"%10s|", Args().Ptr(0), "(NULL)|"},
      {"%10.3s|", Args().Ptr(_STRINGS), "       abc|"},
      {"%-10.3s|", Args().Ptr(_STRINGS), "abc       |"},
      {"%.0s|", Args().Ptr(_STRINGS), "|"},
      {"%i %o %n", Args().Int(1), "%i %o %n"},
      {"100%%", Args(), "100%"},
      {"%5%|", Args(), "%|"},
      {"%hd", Args().Int(0x1234FFFF), "-1"},
      {"%hhd", Args().Int(0x00008001), "-32767"},
      {"%hu", Args().Int(0x0001FFFF), "65535"},
      {"%ld", Args().Int(-3), "-3"},
      {"%d %lld", Args().Int(1).LL(0x100000000ULL), "1 4294967296"},
      {"%d %f", Args().Int(2).Double(0.5), "2 0.500000"},
      {"%c%c%c", Args().Int('x').Int('y').Int('z'), "xyz"},
      {"abc%", Args(), "abc%"},
      {"%-", Args(), "%"},
      {"%5.", Args(), "%"},
      {"%l", Args(), "%"},
  };
  for (const Case& c : cases) {
    const Result r = Format(c.format, c.args);
    EXPECT_EQ(r.text, c.expected) << c.format;
    EXPECT_EQ(r.result, (int)strlen(c.expected)) << c.format;
  }
}

TEST_F(Tfmt, StarWidthAndPrecision) {
  EXPECT_EQ(Format("%*d|", Args().Int(6).Int(42)).text, "    42|");
  EXPECT_EQ(Format("%.*d|", Args().Int(4).Int(7)).text, "0007|");
  EXPECT_EQ(Format("%*d|", Args().Int(-6).Int(42)).text, "42|");  // no padding
  // A "*" that cannot be read ends the run with the read's result.
  _memory.clear();
  EXPECT_LT(Format("ab%*d", Args()).result, 0);
}

TEST_F(Tfmt, OutputReachesTheTerminalIn511CharacterPieces) {
  const Result r = Format(std::string(600, 'q'));
  EXPECT_EQ(r.result, 600);
  EXPECT_EQ(r.text, std::string(600, 'q'));
  EXPECT_EQ(_pieces, (std::vector<int>{511, 89}));
  // The format is read ahead in 64-byte chunks, not byte by byte.
  _reads = 0;
  Format(std::string(640, 'r'));
  EXPECT_LE(_reads, 12);
}

TEST_F(Tfmt, LongStringsAreCutAtTheLimit) {
  String(_STRINGS, std::string(100001, 's'));
  const Result r = Format("%s|", Args().Ptr(_STRINGS));
  EXPECT_EQ(r.result, 100001);
  EXPECT_EQ(r.text, std::string(100000, 's') + "|");
}

// Widths and precisions beyond the string limit are cut to it: a target
// cannot make the debugger write a billion blanks.
TEST_F(Tfmt, HugeWidthsAreCut) {
  for (const char* f : {"%999999999d", "%.999999999d", "%-999999999d", "%999999999s", "%999999999f"}) {
    String(_STRINGS, "x");
    const Result r = Format(f, Args().Ptr(_STRINGS).Int(0));
    EXPECT_LE(r.result, TFMT_STRING_LIMIT + 64) << f;
    EXPECT_GT(r.result, 0) << f;
  }
}

TEST_F(Tfmt, Errors) {
  static char buffer[16];
  TFMT_OUTPUT out = {buffer, 16, 0, 0, _Flush};
  TFMT_OUTPUT tiny = {buffer, 1, 0, 0, _Flush};
  TFMT_OUTPUT none = {nullptr, 16, 0, 0, _Flush};
  EXPECT_EQ(TFMT_Format(&tiny, _FORMAT, _ARGS), -1);
  EXPECT_EQ(TFMT_Format(&none, _FORMAT, _ARGS), -1);
  EXPECT_EQ(TFMT_Format(nullptr, _FORMAT, _ARGS), -1);
  // Unreadable format.
  EXPECT_EQ(TFMT_Format(&out, 0xDEAD0000, _ARGS), -1);
  TFMT_Config.layout.longSize = 9;
  EXPECT_EQ(TFMT_Format(&out, _FORMAT, _ARGS), -2);
  _Configure();
  TFMT_Config.layout.align = nullptr;
  EXPECT_EQ(TFMT_Format(&out, _FORMAT, _ARGS), -2);
  _Configure();
  TFMT_Config.read = nullptr;
  EXPECT_EQ(TFMT_Format(&out, _FORMAT, _ARGS), -3);
  TFMT_Clear();
  EXPECT_EQ(TFMT_Format(&out, _FORMAT, _ARGS), -2);
}

TEST_F(Tfmt, FailedReads) {
  // An unreadable argument: that conversion writes nothing, the run goes on.
  _memory[_FORMAT] = {};
  Result r = Format("a%db%sc", Args());
  EXPECT_EQ(r.text, "abc");
  // A string that becomes unreadable ends with what was read.
  _memory.clear();
  _memory[_STRINGS] = std::vector<U8>(700, 'k');
  r = Format("[%s]", Args().Ptr(_STRINGS));
  EXPECT_EQ(r.text, "[" + std::string(700, 'k') + "]");
  // A format whose end cannot be read: the good bytes are used, then the
  // run fails (the waiting text is dropped; nothing stale appears).
  _memory.clear();
  _memory[_FORMAT] = std::vector<U8>(100, 'f');  // no NUL, region ends
  TFMT_OUTPUT out;
  static char buffer[512];
  out = {buffer, 512, 0, 0, _Flush};
  _out.clear();
  EXPECT_EQ(TFMT_Format(&out, _FORMAT, _ARGS), -1);
  EXPECT_EQ(out.count, 100);
  EXPECT_EQ(_out, "");
}

// A 64-bit target: long and pointers are 8 bytes, and every argument takes
// an 8-byte slot; smaller values are the slot's low-order part, also on a
// big-endian target.
TEST_F(Tfmt, WordSize8Layout) {
  String(_STRINGS, "wide");
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    _Configure(8, bigEndian);
    Args a;
    a.word = 8;
    a.bigEndian = bigEndian;
    a.Int(1).Long(0x123456789ULL).Int(-2).Ptr(_STRINGS).Ptr(0xABCDEF0123ULL).Int('c').Int(0x12345678).Double(2.5);
    const Result r = Format("%d %lx %d %s %p %c %hx %.1f %u", a.Int(7));
    EXPECT_EQ(r.text, "1 123456789 -2 wide abcdef0123 c 5678 2.5 7");
  }
}

// A big-endian target: every argument's bytes reversed, string bytes not.
TEST_F(Tfmt, BigEndianArguments) {
  _Configure(4, true);
  String(_STRINGS, "text");
  Args a;
  a.bigEndian = true;
  a.Int(-42).Int('Q').LL(0x0102030405060708ULL).Ptr(_STRINGS).Double(1.5).Int(0x1234);
  const Result r = Format("%d %c %llx %s %f %hx", a);
  EXPECT_EQ(r.text, "-42 Q 102030405060708 text 1.500000 0");
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// RISC-V's long double is 16 bytes: read whole from its aligned slot pair
// (64-bit) or through the pointer passed for it (32-bit), by "L" as by
// "ll", and the arguments after it follow it.
TEST_F(Tfmt, QuadLongDoubles) {
  const double values[] = {1.5, -2.25, 3.0e-5, 1e30, 0.0, 123456.789};
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    for (double v : values) {
      // 64-bit: an int's 8-byte slot, then the quad at the next 16-byte boundary.
      _Configure(8, bigEndian);
      TFMT_Config.layout.longDoubleSize = 16;
      Args a;
      a.word = 8;
      a.bigEndian = bigEndian;
      a.Int(7).Quad(_Quad(v)).Int(9);
      EXPECT_EQ(Format("%d %Lf %d", a).text, Host("%d %f %d", 7, v, 9)) << v;
      EXPECT_EQ(Format("%d %.3Le %d", a).text, Host("%d %.3e %d", 7, v, 9)) << v;
      EXPECT_EQ(Format("%d %llg %d", a).text, Host("%d %g %d", 7, v, 9)) << v;
      // 32-bit: a pointer to the quad in its place.
      _Configure(4, bigEndian);
      TFMT_Config.layout.longDoubleSize = 16;
      TFMT_Config.layout.longDoubleByReference = true;
      std::vector<U8> q = _Quad(v);
      if (bigEndian) std::reverse(q.begin(), q.end());
      _memory[_STRINGS] = q;
      Args r;
      r.bigEndian = bigEndian;
      r.Int(7).Ptr(_STRINGS).Int(9);
      EXPECT_EQ(Format("%d %Lf %d", r).text, Host("%d %f %d", 7, v, 9)) << v;
    }
  }
  // An 8-byte long double (ARM) is the double, by "L" too.
  _Configure();
  EXPECT_EQ(Format("%Lf|%d", Args().Double(2.5).Int(3)).text, "2.500000|3");
  // A quad that cannot be read gives nothing; the run goes on.
  _Configure(4);
  TFMT_Config.layout.longDoubleSize = 16;
  TFMT_Config.layout.longDoubleByReference = true;
  EXPECT_EQ(Format("[%Lf]", Args().Ptr(0x70000000)).text, "[]");
}
#pragma GCC diagnostic pop

// Random formats on random memory: no crash, bounded output.
TEST_F(Tfmt, RandomFormatsAreBounded) {
  U32 seed = 99;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  const char alphabet[] = "%%-+ #0123456789.*lhdiuxXpcsfeEgGn%ab";
  for (int round = 0; round < 3000; round++) {
    std::string f;
    const int n = int(next() % 24);
    for (int i = 0; i < n; i++) f += alphabet[next() % (sizeof alphabet - 1)];
    Args a;
    for (int i = 0; i < 8; i++) a.Int((I32)next());
    _memory.clear();
    _memory[0x100] = std::vector<U8>(64, 'm');
    const Result r = Format(f, a);
    ASSERT_LE(r.result, 16 * (TFMT_STRING_LIMIT + 64)) << f;
  }
}
