// cutil.cpp: helpers on NUL-terminated 8-bit strings and raw bytes. A null
// argument gets the function's neutral result, never a fault.
#include "foundation/text/cutil.h"

#include <cstdlib>
#include <cstring>
#include <vector>
#include "foundation/text/fmt.h"
#include "foundation/text/fmtx.h"

static const U8 _MonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
static const char* const _MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

U32 CUTIL_ReadU32(const U8* bytes, int bigEndian) {
  if (!bytes) return 0;
  if (bigEndian) return (U32)bytes[0] << 24 | (U32)bytes[1] << 16 | (U32)bytes[2] << 8 | bytes[3];
  return (U32)bytes[3] << 24 | (U32)bytes[2] << 16 | (U32)bytes[1] << 8 | bytes[0];
}

U64 CUTIL_ReadU64(const U8* bytes, int bigEndian) {
  if (!bytes) return 0;
  U64 v = 0;
  for (int i = 0; i < 8; i++) v = v << 8 | bytes[bigEndian ? i : 7 - i];
  return v;
}

char* CUTIL_StrCopy(char* dst, const char* src, U32 size) {
  if (!dst || !src || size == 0) return dst;
  U32 i = 0;
  for (; i + 1 < size && src[i]; i++) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

int CUTIL_StrCopy255(char* dst, const char* src) {
  if (!dst || !src) return 0;
  int i = 0;
  for (; i < 255 && src[i]; i++) dst[i] = src[i];
  dst[i] = 0;
  return i;
}

void CUTIL_StrCat(char* buf, const char* src, U32 size) {
  if (!buf || !src || size == 0) return;
  size_t len = strlen(buf);
  if (len + 1 >= size) return;
  size_t room = size - len - 1;
  size_t i = 0;
  for (; i < room && src[i]; i++) buf[len + i] = src[i];
  buf[len + i] = 0;
}

void CUTIL_StrNCat(char* buf, const char* src, U32 n, U32 size) {
  if (!buf || !src || size == 0) return;
  size_t len = strlen(buf);
  if (len + 1 >= size) return;
  size_t room = size - len - 1;
  if (room > n) room = n;
  size_t i = 0;
  for (; i < room && src[i]; i++) buf[len + i] = src[i];
  buf[len + i] = 0;
}

char* CUTIL_StrDup(const char* src) {
  size_t len = src ? strlen(src) : 0;
  char* copy = (char*)calloc(len + 2, 1);
  if (copy && len) memcpy(copy, src, len);
  return copy;
}

int CUTIL_QuoteInPlace(void*, char* text) {
  if (!text) return -1;
  size_t len = strlen(text);
  if (len > 253) return -1;
  memmove(text + 1, text, len);
  text[0] = '"';
  text[len + 1] = '"';
  text[len + 2] = 0;
  return 0;
}

const char* CUTIL_FileNameFromPath(const char* path) {
  if (!path) return "";
  const char* name = path;
  for (const char* p = path; *p; p++) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

// The one buffer behind long runs of blanks and dashes; per thread, so that
// text views on different threads do not overwrite each other.
static const char* _RepeatedInShared(char c, int n) {
  thread_local std::vector<char> shared;
  try {
    if (shared.size() < (size_t)n + 1) shared.resize((size_t)n + 1);
  } catch (...) {
    return "";
  }
  memset(shared.data(), c, n);
  shared[n] = 0;
  return shared.data();
}

const char* CUTIL_GetSpaces(int n) {
  static const char* const fixed[] = {"", " ", "  ", "   ", "    ", "     ", "      ", "       ",
                                      "        ", "         ", "          "};
  if (n < 1) return "";
  if (n <= 10) return fixed[n];
  return _RepeatedInShared(' ', n);
}

const char* CUTIL_GetDashes(int n) {
  if (n < 1) return "";
  return _RepeatedInShared('-', n);
}

int CUTIL_ReplaceFirst(U32 capacity, char* text, const char* pattern, const char* replacement) {
  if (!text || !pattern || !replacement) return -1;
  I64 tl = (I64)strlen(text), pl = (I64)strlen(pattern), rl = (I64)strlen(replacement);
  if (tl + rl - pl >= (I64)capacity) return -1;
  if (pl == 0) return 0;
  char* at = strstr(text, pattern);
  if (!at) return 0;
  memmove(at + rl, at + pl, (size_t)(tl - (at - text) - pl + 1));
  memcpy(at, replacement, (size_t)rl);
  return 0;
}

int CUTIL_ReplaceAll(U32 capacity, char* text, const char* pattern, const char* replacement) {
  if (!text || !pattern || !replacement) return -1;
  I64 tl = (I64)strlen(text), pl = (I64)strlen(pattern), rl = (I64)strlen(replacement);
  if (tl + rl - pl >= (I64)capacity) return -1;
  if (pl == 0) return 0;
  char* from = text;
  char* at;
  while ((at = strstr(from, pattern)) != nullptr) {
    // Growing replacements stop where the next one would not fit.
    if (tl + rl - pl >= (I64)capacity) break;
    memmove(at + rl, at + pl, (size_t)(tl - (at - text) - pl + 1));
    memcpy(at, replacement, (size_t)rl);
    tl += rl - pl;
    from = at + rl;
  }
  return 0;
}

static int _HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int CUTIL_ParseNumber(const char* text, U32* out) {
  if (!text) return -1;
  U32 v = 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (_HexValue(text[2]) < 0) return -1;
    for (const char* p = text + 2; _HexValue(*p) >= 0; p++) v = v * 16 + (U32)_HexValue(*p);
  } else if (text[0] >= '0' && text[0] <= '9') {
    for (const char* p = text; *p >= '0' && *p <= '9'; p++) v = v * 10 + (U32)(*p - '0');
  } else {
    return -1;
  }
  if (out) *out = v;
  return 0;
}

int CUTIL_ParseNumberAdvance(const char** cursor, I64* out, int hexDefault) {
  if (!cursor || !*cursor) return -1;
  const char* p = *cursor;
  while (*p == '\t' || *p == '\n' || *p == '\r' || *p == ' ') p++;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p++;
  }
  bool hex = hexDefault != 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    hex = true;
    p += 2;
  }
  U64 v = 0;
  const char* digits = p;
  if (hex) {
    for (; _HexValue(*p) >= 0; p++) v = v * 16 + (U64)_HexValue(*p);
  } else {
    for (; *p >= '0' && *p <= '9'; p++) v = v * 10 + (U64)(*p - '0');
  }
  if (p == digits) return -1;
  if (out) *out = negative ? (I64)(0 - v) : (I64)v;
  *cursor = p;
  return 0;
}

static bool _InHexRunSet(char c) { return _HexValue(c) >= 0 || c == 'x' || c == 'X'; }

int CUTIL_ParseHexInText(const char* text, void*, I64* out) {
  if (!text) return -1;
  const char* p = text;
  while (*p && !_InHexRunSet(*p)) p++;
  const char* run = p;
  while (_InHexRunSet(*p)) p++;
  size_t len = (size_t)(p - run);
  if (len == 0 || len > 16) return -1;
  if (!out) return 0;
  const char* q = run;
  if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) q += 2;
  U64 v = 0;
  for (; q < p && _HexValue(*q) >= 0; q++) {
    v = v * 16 + (U64)_HexValue(*q);
    if (v > 0x7FFFFFFFULL) v = 0x7FFFFFFFULL;
  }
  *out = (I64)(I32)v;
  return 0;
}

const char* CUTIL_FormatTime(U64 value, bool withUnit, bool nanoseconds, bool grouped) {
  thread_local char buffer[2048];
  U64 seconds = (U64)((double)value / (nanoseconds ? 1e9 : 1e6));
  unsigned ms, us, ns = 0;
  if (nanoseconds) {
    ns = (unsigned)(value % 1000);
    us = (unsigned)(value / 1000 % 1000);
    ms = (unsigned)(value / 1000000 % 1000);
  } else {
    us = (unsigned)(value % 1000);
    ms = (unsigned)(value / 1000 % 1000);
  }
  U64 minutes = seconds / 60, hours = minutes / 60;
  unsigned s = (unsigned)(seconds % 60), m = (unsigned)(minutes % 60), h = (unsigned)hours;
  const char* sep = grouped ? " " : "";
  const char* unit = withUnit ? " s" : "";
  if (nanoseconds) {
    if (hours) FMT_Print(buffer, sizeof(buffer), "%u:%02u:%02u.%03u%s%03u%s%03u%s", h, m, s, ms, sep, us, sep, ns, unit);
    else if (minutes) FMT_Print(buffer, sizeof(buffer), "%02u:%02u.%03u%s%03u%s%03u%s", m, s, ms, sep, us, sep, ns, unit);
    else FMT_Print(buffer, sizeof(buffer), "%u.%03u%s%03u%s%03u%s", s, ms, sep, us, sep, ns, unit);
  } else {
    if (hours) FMT_Print(buffer, sizeof(buffer), "%u:%02u:%02u.%03u%s%03u%s", h, m, s, ms, sep, us, unit);
    else if (minutes) FMT_Print(buffer, sizeof(buffer), "%02u:%02u.%03u%s%03u%s", m, s, ms, sep, us, unit);
    else FMT_Print(buffer, sizeof(buffer), "%u.%03u%s%03u%s", s, ms, sep, us, unit);
  }
  return buffer;
}

int CUTIL_GetTimeTextWidth(U64 nanoseconds) {
  double v = (double)nanoseconds;
  if (v > 3.6e15) return 22;
  if (v > 3.6e14) return 21;
  if (v > 3.6e13) return 20;
  if (v > 3.6e12) return 18;
  if (v > 6e10) return 16;
  return 13;
}

int CUTIL_CountHexDigits(U64 value) {
  if (value > 0xFFFFFFFFULL) return 8 + CUTIL_CountHexDigits(value >> 32);
  int n = 1;
  while (n < 8 && (value >> (4 * n)) != 0) n++;
  return n;
}

const char* CUTIL_FormatFrequency(U32 hz, void*, char* buffer) {
  if ((I32)hz < 0 || !buffer) return "0";
  if (hz >= 1000 && hz <= 999999 && hz % 1000 == 0) FMTX_Sprintf(buffer, 20, "%u %s", hz / 1000, "kHz");
  else if (hz >= 1000000 && hz % 1000000 == 0) FMTX_Sprintf(buffer, 20, "%u %s", hz / 1000000, "MHz");
  else FMTX_Sprintf(buffer, 20, "%u %s", hz, "Hz");
  return buffer;
}

char* CUTIL_FormatByteSize(U64 bytes, char* buffer) {
  if (!buffer) return buffer;
  const U64 KiB = 1ULL << 10, MiB = 1ULL << 20, GiB = 1ULL << 30;
  // Whole units and tenths, without overflowing bytes * 10.
  auto tenths = [](U64 b, int shift) {
    U64 mask = (1ULL << shift) - 1;
    return (long long)(((b & mask) * 10) >> shift);
  };
  if (bytes == 0) FMT_Print(buffer, 64, "%d Bytes", 0);
  else if (bytes % GiB == 0) FMT_Print(buffer, 64, "%lld GB", (long long)(bytes >> 30));
  else if (bytes % (GiB / 2) == 0 && bytes >= GiB) FMT_Print(buffer, 64, "%lld.%lld GB", (long long)(bytes >> 30), tenths(bytes, 30));
  else if (bytes % MiB == 0) FMT_Print(buffer, 64, "%lld MB", (long long)(bytes >> 20));
  else if (bytes % (MiB / 2) == 0 && bytes >= MiB) FMT_Print(buffer, 64, "%lld.%lld MB", (long long)(bytes >> 20), tenths(bytes, 20));
  else if (bytes % KiB == 0) FMT_Print(buffer, 64, "%lld KB", (long long)(bytes >> 10));
  else if (bytes % (KiB / 2) == 0 && bytes >= KiB) FMT_Print(buffer, 64, "%lld.%lld KB", (long long)(bytes >> 10), tenths(bytes, 10));
  else FMT_Print(buffer, 64, "%llu Byte%s", (unsigned long long)bytes, bytes == 1 ? "" : "s");
  return buffer;
}

char* CUTIL_FormatDecimalGrouped(U64 value, int width, void*, char* buffer) {
  if (!buffer) return buffer;
  memset(buffer, 0, 16);
  int d = 1;
  for (U64 v = value; v >= 10; v /= 10) d++;
  if (width == 0) width = d + (d - 1) / 3;
  int W = width < 15 ? width : 15;
  int written = 0;
  for (int i = W - 1; i >= 0; i--) {
    if ((W - i) % 4 == 0 || written == d) {
      buffer[i] = ' ';
    } else {
      buffer[i] = (char)('0' + value % 10);
      value /= 10;
      written++;
    }
  }
  return buffer;
}

int CUTIL_FormatDateTime(char* buffer, int size, CUTIL_DATETIME* date) {
  if (!buffer || !date) return 0;
  while (date->minute >= 60) {
    date->minute -= 60;
    date->hour++;
  }
  while (date->hour > 23) {
    date->hour -= 24;
    date->day++;
  }
  int monthIndex = date->month == 0 ? 0 : (date->month - 1) % 12;
  int length = _MonthLengths[monthIndex];
  while (date->day > length) {
    date->day -= length;
    date->month++;
  }
  while (date->month > 12) {
    date->month -= 12;
    date->year++;
  }
  const char* name = _MonthNames[date->month == 0 ? 0 : date->month - 1];
  return FMTX_Sprintf(buffer, size, "%02u. %s %4u %02u:%02u", (unsigned)date->day, name,
                      (unsigned)date->year, (unsigned)date->hour, (unsigned)date->minute);
}
