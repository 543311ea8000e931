// fmt.cpp: the printf engine. Follows ISO C printf with a few deliberate
// differences (32-bit "l", "(null)", '^' engineering exponents, ...).
#include "foundation/text/fmt.h"

#include <climits>
#include <cmath>
#include <cstring>
#include "foundation/text/fmtspec.h"

static const char _DigitsLower[] = "0123456789abcdef";
static const char _DigitsUpper[] = "0123456789ABCDEF";

// Floating-point texts are computed in the widest type at hand: its extra
// bits keep the added half unit from being lost in the last bit of a double.
typedef long double _Real;

// 10^1, 10^2, 10^4 ... 10^256: any power of ten by binary exponentiation.
static const _Real _BinaryPowers[] = {1e1L, 1e2L, 1e4L, 1e8L, 1e16L, 1e32L, 1e64L, 1e128L, 1e256L};

static const U64 _Pow10U64[20] = {
  1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL,
  100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL,
  1000000000000ULL, 10000000000000ULL, 100000000000000ULL,
  1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
  1000000000000000000ULL, 10000000000000000000ULL};

enum {
  _F_LEFT = 0x01, _F_PLUS = 0x02, _F_BLANK = 0x04, _F_ALT = 0x08,
  _F_ZERO = 0x10, _F_GROUP = 0x20, _F_ENG = 0x40,
};

enum { _LEN_NONE, _LEN_HH, _LEN_H, _LEN_LL };

// 10^n for 0 <= n <= 308 from the binary table.
static _Real _Pow10(int n) {
  if (n <= 22 && n >= 0) {
    static const _Real exact[] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L, 1e10L, 1e11L,
                                  1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L};
    return exact[n];
  }
  _Real r = 1.0L;
  for (int i = 0; n && i < 9; i++, n >>= 1) {
    if (n & 1) r *= _BinaryPowers[i];
  }
  if (n) r = HUGE_VAL;
  return r;
}

// v * 10^n for any n; negative n divides, so no reciprocal loses the range.
// Steps of at most 10^308; stops once the value is 0 or infinite, so a huge
// precision costs no more than a small one.
static _Real _Scale10(_Real v, int n) {
  while (n > 308 && v != 0.0 && !std::isinf(v)) {
    v *= _Pow10(308);
    n -= 308;
  }
  while (n < -308 && v != 0.0) {
    v /= _Pow10(308);
    n += 308;
  }
  if (v == 0.0 || std::isinf(v)) return v;
  return n >= 0 ? v * _Pow10(n) : v / _Pow10(-n);
}

static inline void _Put(FMT_OUTPUT* o, int c) {
  if (o->length < o->capacity) {
    bool last = o->length == o->capacity - 1;
    if (o->text) {
      o->text[o->length] = last ? 0 : (char)c;
    } else if (o->wide_text) {
      // Bytes widen as Latin-1.
      o->wide_text[o->length] = last ? 0 : (U16)(U8)c;
    } else if (o->put_char) {
      o->put_char(c, o);
    }
  }
  if (o->length < INT_MAX) o->length++;
}

void FMT_PutChar(FMT_OUTPUT* out, int c) { _Put(out, c); }

void FMT_PutRepeated(int c, int count, FMT_OUTPUT* out) {
  if (count <= 0) return;
  if (out->text && out->length >= 0 && out->length + (I64)count < out->capacity) {
    memset(out->text + out->length, c, count);
    out->length += count;
    return;
  }
  while (count > 0 && out->length < out->capacity) {
    _Put(out, c);
    count--;
  }
  // Beyond the capacity characters are only counted.
  if (count > 0) out->length = (I64)out->length + count > INT_MAX ? INT_MAX : out->length + count;
}

static void _PutStr(FMT_OUTPUT* o, const char* s, int n) {
  if (n <= 0) return;
  if (o->text && o->length >= 0 && o->length + (I64)n < o->capacity) {
    memcpy(o->text + o->length, s, n);
    o->length += n;
    return;
  }
  for (int i = 0; i < n; i++) _Put(o, s[i]);
}

// Digits of v in base, grouped by ',' in threes when group is set, written
// backwards from end; returns the count.
static int _IntDigits(char* end, U64 v, int base, const char* digits, bool group) {
  char* p = end;
  int n = 0;
  if (base == 10) {
    if (v <= 0xFFFFFFFFu) {
      U32 w = (U32)v;
      do {
        if (group && n && n % 3 == 0) *--p = ',';
        *--p = (char)('0' + w % 10);
        w /= 10;
        n++;
      } while (w);
    } else {
      do {
        if (group && n && n % 3 == 0) *--p = ',';
        *--p = (char)('0' + v % 10);
        v /= 10;
        n++;
      } while (v);
    }
  } else {
    int shift = base == 16 ? 4 : 3;
    U64 mask = (U64)base - 1;
    do {
      *--p = digits[v & mask];
      v >>= shift;
    } while (v);
  }
  return (int)(end - p);
}

struct _Spec {
  int flags;
  int width;
  int precision;  // -1: none given
  int length;
  char conv;
};

// Sign/prefix, precision zeros, digits and padding of an integer conversion.
static void _PutNumber(FMT_OUTPUT* o, const _Spec& s, const char* prefix, int prefixLen,
                       const char* digits, int ndigits, int zeros) {
  int pad = s.width - ndigits - zeros - prefixLen;
  if (s.flags & _F_LEFT) {
    _PutStr(o, prefix, prefixLen);
    FMT_PutRepeated('0', zeros, o);
    _PutStr(o, digits, ndigits);
    FMT_PutRepeated(' ', pad, o);
  } else if (s.flags & _F_ZERO) {
    _PutStr(o, prefix, prefixLen);
    FMT_PutRepeated('0', pad, o);
    FMT_PutRepeated('0', zeros, o);
    _PutStr(o, digits, ndigits);
  } else {
    FMT_PutRepeated(' ', pad, o);
    _PutStr(o, prefix, prefixLen);
    FMT_PutRepeated('0', zeros, o);
    _PutStr(o, digits, ndigits);
  }
}

static void _FormatInteger(FMT_OUTPUT* o, _Spec& s, va_list& ap) {
  U64 mag = 0;
  bool negative = false;
  int base = 10;
  const char* digitSet = _DigitsLower;
  char prefix[2];
  int prefixLen = 0;
  switch (s.conv) {
  case 'd':
  case 'i': {
    I64 v;
    if (s.length == _LEN_LL) v = va_arg(ap, long long);
    else v = va_arg(ap, int);
    if (s.length == _LEN_H) v = (short)v;
    else if (s.length == _LEN_HH) v = (signed char)v;
    negative = v < 0;
    mag = negative ? (U64)0 - (U64)v : (U64)v;
    if (negative) prefix[prefixLen++] = '-';
    else if (s.flags & _F_PLUS) prefix[prefixLen++] = '+';
    else if (s.flags & _F_BLANK) prefix[prefixLen++] = ' ';
    break;
  }
  case 'p':
    mag = (U64)(uintptr_t)va_arg(ap, void*);
    base = 16;
    s.precision = 16;
    if (s.flags & _F_ALT) prefix[prefixLen++] = '#';
    break;
  default:
    if (s.length == _LEN_LL) mag = va_arg(ap, unsigned long long);
    else mag = va_arg(ap, unsigned int);
    if (s.length == _LEN_H) mag = (unsigned short)mag;
    else if (s.length == _LEN_HH) mag = (unsigned char)mag;
    if (s.conv == 'o') {
      base = 8;
      if (s.flags & _F_ALT) prefix[prefixLen++] = '0';
    } else if (s.conv == 'x' || s.conv == 'X') {
      base = 16;
      if (s.conv == 'X') digitSet = _DigitsUpper;
      if (s.flags & _F_ALT) {
        prefix[prefixLen++] = '0';
        prefix[prefixLen++] = s.conv;
      }
    }
    break;
  }
  if (s.precision >= 0 && s.conv != 'p') s.flags &= ~_F_ZERO;
  char buf[32];
  char* end = buf + sizeof(buf);
  bool group = (s.flags & _F_GROUP) && base == 10 && s.conv != 'p';
  int n = 0;
  int minDigits = s.precision >= 0 ? s.precision : 1;
  if (!(mag == 0 && minDigits == 0)) n = _IntDigits(end, mag, base, digitSet, group);
  int zeros = minDigits > n ? minDigits - n : 0;
  // The alternate octal form wants one leading zero: precision zeros already give it.
  if (s.conv == 'o' && (s.flags & _F_ALT) && zeros > 0) prefixLen--;
  _PutNumber(o, s, prefix, prefixLen, end - n, n, zeros);
}

static void _FormatString(FMT_OUTPUT* o, const _Spec& s, const char* str) {
  if (!str) str = "(null)";
  int n;
  if (s.precision >= 0) {
    const void* z = memchr(str, 0, (size_t)s.precision);
    n = z ? (int)((const char*)z - str) : s.precision;
  } else {
    size_t len = strlen(str);
    n = len > (size_t)INT_MAX ? INT_MAX : (int)len;
  }
  int pad = s.width - n;
  if (!(s.flags & _F_LEFT)) FMT_PutRepeated(' ', pad, o);
  _PutStr(o, str, n);
  if (s.flags & _F_LEFT) FMT_PutRepeated(' ', pad, o);
}

// Writes up to `count` digits of v (count <= 19), zero-filled on the left.
static void _FixedDigits(char* dst, U64 v, int count) {
  for (int i = count - 1; i >= 0; i--) {
    dst[i] = (char)('0' + v % 10);
    v /= 10;
  }
}

static void _PutPadded(FMT_OUTPUT* o, const _Spec& s, const char* sign, int signLen,
                       const char* body, int bodyLen, int trailingZeros, const char* tail, int tailLen) {
  int pad = s.width - signLen - bodyLen - trailingZeros - tailLen;
  if (!(s.flags & (_F_LEFT | _F_ZERO))) FMT_PutRepeated(' ', pad, o);
  _PutStr(o, sign, signLen);
  if (!(s.flags & _F_LEFT) && (s.flags & _F_ZERO)) FMT_PutRepeated('0', pad, o);
  _PutStr(o, body, bodyLen);
  FMT_PutRepeated('0', trailingZeros, o);
  _PutStr(o, tail, tailLen);
  if (s.flags & _F_LEFT) FMT_PutRepeated(' ', pad, o);
}

// Integer digits of r (r >= 1 has intDigits digits); at most 17 computed.
static int _PutIntegerPart(char* p, _Real r, int intDigits) {
  if (r < 1.0) {
    *p = '0';
    return 1;
  }
  if (intDigits <= 17) {
    U64 ip = (U64)r;
    char tmp[24];
    int n = _IntDigits(tmp + sizeof(tmp), ip, 10, _DigitsLower, false);
    memcpy(p, tmp + sizeof(tmp) - n, n);
    return n;
  }
  U64 lead = (U64)_Scale10(r, -(intDigits - 17));
  if (lead >= _Pow10U64[17]) lead = _Pow10U64[17] - 1;
  _FixedDigits(p, lead, 17);
  memset(p + 17, '0', intDigits - 17);
  return intDigits;
}

// frac (0 <= frac < 1) rounded half up to k decimals (1 <= k <= 16), as an
// integer; *carry tells that it reached one whole.
static U64 _RoundFraction(_Real frac, int k, bool* carry) {
  U64 f = (U64)std::floor(frac * (_Real)_Pow10U64[k] + 0.5L);
  *carry = f >= _Pow10U64[k];
  return *carry ? f - _Pow10U64[k] : f;
}

static void _FormatFloat(FMT_OUTPUT* o, const _Spec& s, double value) {
  bool upper = s.conv == 'E' || s.conv == 'F' || s.conv == 'G';
  char lower = (char)(s.conv | 0x20);
  int P = s.precision >= 0 ? s.precision : 6;
  if (lower == 'g' && P == 0) P = 1;

  if (std::isnan(value) || std::isinf(value)) {
    const char* t;
    if (std::isnan(value)) t = upper ? "NAN" : "nan";
    else if (value < 0) t = upper ? "-INF" : "-inf";
    else if (s.flags & _F_PLUS) t = upper ? "+INF" : "+inf";
    else t = upper ? "INF" : "inf";
    _Spec plain = s;
    plain.precision = -1;
    plain.flags &= _F_LEFT;
    _FormatString(o, plain, t);
    return;
  }

  _Real v = value;
  char sign[1];
  int signLen = 0;
  if (std::signbit(value)) {
    sign[signLen++] = '-';
    v = -v;
  } else if (s.flags & _F_PLUS) {
    sign[signLen++] = '+';
  } else if (s.flags & _F_BLANK) {
    sign[signLen++] = ' ';
  }

  // Decimal exponent and mantissa in [1, 10), before any rounding.
  int X = 0;
  _Real m = 0.0L;
  if (v != 0.0L) {
    X = (int)std::floor(std::log10(value < 0 ? -value : value));
    m = _Scale10(v, -X);
    while (m >= 10.0) { m /= 10.0; X++; }
    while (m < 1.0) { m *= 10.0; X--; }
  }

  bool expForm = lower == 'e' || (lower == 'g' && (X < -4 || X >= P));
  bool alt = (s.flags & _F_ALT) != 0;
  char body[400];
  int n = 0;
  bool carry = false;

  if (!expForm) {
    int D;
    if (lower == 'f') {
      D = P;
    } else {
      D = X >= 15 ? 0 : P - X - 1;
      if (D > 16) D = 16;
      if (!alt) {
        while (D > 0 && std::fmod(std::floor(_Scale10(v, D) + 0.5L), 10.0L) == 0.0L) D--;
      }
    }
    int shown = D < 16 ? D : 16;
    U64 f = 0;
    int k = 0;  // decimals that carry digits; the rest print as '0'
    if (X >= 16) {
      // No decimal is among the 17 significant digits.
      _Real r = v + 0.5L * _Scale10(1.0L, X - 16);
      int intDigits = r >= _Scale10(1.0L, X + 1) ? X + 2 : X + 1;
      if (intDigits > 330) intDigits = 330;
      n = _PutIntegerPart(body, r, intDigits);
    } else {
      // Half a unit of the last computed decimal is added and the rest cut
      // off, on the integer and fraction parts apart so no bit is lost.
      _Real ipart = std::floor(v);
      k = 16 - X;
      if (k > shown) k = shown;
      if (k > 0) f = _RoundFraction(v - ipart, k, &carry);
      else carry = D == 0 && v - ipart >= 0.5L;
      U64 ip = (U64)ipart + (carry ? 1 : 0);
      char tmp[24];
      n = _IntDigits(tmp + sizeof(tmp), ip, 10, _DigitsLower, false);
      memcpy(body, tmp + sizeof(tmp) - n, n);
    }
    if (D > 0 || alt) body[n++] = '.';
    if (k > 0) _FixedDigits(body + n, f, k);
    if (shown > k) memset(body + n + k, '0', shown - k);
    n += shown;
    _PutPadded(o, s, sign, signLen, body, n, D - shown, nullptr, 0);
    return;
  }

  bool eng = (s.flags & _F_ENG) != 0;
  int D = lower == 'g' ? P - 1 : P;
  if (eng) {
    int down = ((X % 3) + 3) % 3;
    X -= down;
    m *= down == 0 ? 1.0L : down == 1 ? 10.0L : 100.0L;
  }
  int k = D < 16 ? D : 16;
  // The k+1 (or, engineering, up to k+3) significant digits as one integer,
  // scaled straight from the value so that exact halves stay exact.
  int lead = eng ? 1 + (int)(m >= 100.0L) + (int)(m >= 10.0L) : 1;
  U64 fi = v == 0.0L ? 0 : (U64)std::floor(_Scale10(v, k - X) + 0.5L);
  if (fi >= _Pow10U64[k + lead]) {
    // Rounded up to the next power: 9.99 -> 1.00e+1, 999.9 -> 1.0e+3.
    if (eng && lead < 3) {
      lead++;
    } else {
      fi = _Pow10U64[k];
      X += eng ? 3 : 1;
    }
  }
  U32 ip = (U32)(fi / _Pow10U64[k]);
  U64 f = fi % _Pow10U64[k];
  if (lower == 'g' && !alt && D > 0) {
    if (D > 16) D = 16;
    k = D;
    while (D > 0 && f % 10 == 0) {
      f /= 10;
      D--;
    }
    k = D;
  }
  n = _IntDigits(body + 8, ip, 10, _DigitsLower, false);
  memmove(body, body + 8 - n, n);
  if (D > 0 || alt) body[n++] = '.';
  if (k > 0) _FixedDigits(body + n, f, k);
  n += k;
  char tail[8];
  int t = 0;
  tail[t++] = upper ? 'E' : 'e';
  tail[t++] = X < 0 ? '-' : '+';
  int ax = X < 0 ? -X : X;
  if (ax >= 100) tail[t++] = (char)('0' + ax / 100);
  tail[t++] = (char)('0' + ax / 10 % 10);
  tail[t++] = (char)('0' + ax % 10);
  _PutPadded(o, s, sign, signLen, body, n, D - k, tail, t);
}

// The engine's flag characters; a switch, since this runs for every
// conversion of every text the program formats.
static int _ReadFlags(const char*& f) {
  int flags = 0;
  for (;; f++) {
    switch (*f) {
    case '-': flags |= _F_LEFT; break;
    case '+': flags |= _F_PLUS; break;
    case ' ': flags |= _F_BLANK; break;
    case '#': flags |= _F_ALT; break;
    case '0': flags |= _F_ZERO; break;
    case '\'': flags |= _F_GROUP; break;
    case '^': flags |= _F_ENG; break;
    default: return flags;
    }
  }
}

int FMT_FormatV(FMT_OUTPUT* out, const char* format, va_list args) {
  va_list ap;
  va_copy(ap, args);
  out->length = 0;
  const char* f = format;
  int result = 0;
  for (;;) {
    const char* lit = f;
    while (*f && *f != '%') f++;
    if (f > lit) _PutStr(out, lit, (int)(f - lit));
    if (!*f) break;
    f++;  // '%'
    _Spec s = {0, 0, -1, _LEN_NONE, 0};
    s.flags = _ReadFlags(f);
    if (*f == '*') {
      int w = va_arg(ap, int);
      if (w < 0) {
        s.flags |= _F_LEFT;
        s.width = w == INT_MIN ? INT_MAX : -w;
      } else {
        s.width = w;
      }
      f++;
    } else if (*f >= '1' && *f <= '9') {
      s.width = FMT_ReadNumber(f);
    }
    if (*f == '.') {
      f++;
      if (*f == '*') {
        int p = va_arg(ap, int);
        s.precision = p < 0 ? -1 : p;
        f++;
      } else {
        s.precision = FMT_ReadNumber(f);
      }
    }
    switch (*f) {
    case 'h':
      f++;
      if (*f == 'h') { f++; s.length = _LEN_HH; } else s.length = _LEN_H;
      break;
    case 'l':
      f++;
      if (*f == 'l') { f++; s.length = _LEN_LL; }
      break;
    case 'j': f++; s.length = _LEN_LL; break;
    case 'L': case 'z': case 't': f++; break;
    default: break;
    }
    s.conv = *f;
    if (!s.conv) {
      result = -1;
      break;
    }
    f++;
    switch (s.conv) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'p':
      _FormatInteger(out, s, ap);
      break;
    case 'c': {
      char c = (char)va_arg(ap, int);
      int pad = s.width - 1;
      if (s.flags & _F_LEFT) {
        _Put(out, c);
        FMT_PutRepeated(' ', pad, out);
      } else {
        FMT_PutRepeated((s.flags & _F_ZERO) ? '0' : ' ', pad, out);
        _Put(out, c);
      }
      break;
    }
    case 's':
      _FormatString(out, s, va_arg(ap, const char*));
      break;
    case 'n': {
      void* p = va_arg(ap, void*);
      if (s.length == _LEN_HH) *(signed char*)p = (signed char)out->length;
      else if (s.length == _LEN_H) *(short*)p = (short)out->length;
      else if (s.length == _LEN_LL) *(I64*)p = out->length;
      else *(int*)p = out->length;
      break;
    }
    case '%':
      _Put(out, '%');
      break;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
      _FormatFloat(out, s, va_arg(ap, double));
      break;
    default:
      break;  // unknown conversions are dropped without taking an argument
    }
  }
  va_end(ap);
  if (out->text && out->length >= 0 && out->length < out->capacity) out->text[out->length] = 0;
  return result < 0 ? -1 : out->length;
}

char* FMT_Print(char* buffer, int capacity, const char* format, ...) {
  FMT_OUTPUT out = {0, capacity, buffer, nullptr, nullptr};
  va_list ap;
  va_start(ap, format);
  FMT_FormatV(&out, format, ap);
  va_end(ap);
  return buffer;
}
