// tfmt.cpp: format-string parsing, argument access and the conversions.
#include "ui/windows/console/tfmt.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/text/fmt.h"

// Expands a printf-style format string read from target memory, with arguments read from there
// too, into the caller's buffer. TFMT_Format runs the loop: _NextChar hands out format characters,
// the specification is parsed into a _SPEC, and a conversion fetches its argument through _Fetch
// and writes through _Put. _RUN carries the two moving addresses and the sizes of one run, while
// TFMT_Config keeps the reader, byte order and layout between runs. The configuration has to be
// filled first, as TFMT_Install does; while it is empty TFMT_Format gives up with -2.
TFMT_CONFIG TFMT_Config = {nullptr, 0, 0, {nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, false}};

namespace {

// The first five come from the flag characters of the format. _NEGATIVE and _UPPER are set by
// _ConvertInteger to tell _PutUnsigned the sign and the digit case.
enum {
  _LEFT = 0x1,
  _PLUS = 0x2,
  _BLANK = 0x4,
  _ALT = 0x8,
  _ZERO = 0x10,
  _NEGATIVE = 0x20,
  _UPPER = 0x40,
};

// A width or precision of -1 means not given, which differs from 0: "%.0s" prints no character,
// "%s" prints the string. longCount is 1 for l and 2 for ll or L.
struct _SPEC {
  U32 flags = 0;
  int width = -1;
  int precision = -1;
  int longCount = 0;
  int shortCount = 0;
};

// The sizes in force for one run (defaults filled in).
struct _SIZES {
  int of[10];  // by TFMT_TYPES
};

// One run: the format read-ahead, the argument address and the sink.
struct _RUN {
  TFMT_OUTPUT* out;
  _SIZES sizes;
  U64 formatAddress;  // address of the next chunk
  U8 chunk[64];
  int chunkFill = 0;  // good bytes in chunk
  int chunkPos = 0;
  U64 argAddress;
  int cap;            // widths and precisions are cut here
};

// One place is kept for the NUL that _Finish writes, so a buffer of 64 is flushed at 63
// characters. Without a flush operation, characters that no longer fit are dropped but still
// counted.
void _Put(TFMT_OUTPUT* out, int c) {
  if (out->fill + 1 < out->size) out->buffer[out->fill++] = (char)c;
  if (out->fill + 1 >= out->size && out->flush) {
    out->flush(out);
    out->fill = 0;
  }
  out->count++;
}

void _PutRepeated(TFMT_OUTPUT* out, int c, int n) {
  for (int i = 0; i < n; i++) _Put(out, c);
}

void _PutText(TFMT_OUTPUT* out, const char* text) {
  while (*text) _Put(out, (U8)*text++);
}

// The next format character, -1 when the format cannot be read.
int _NextChar(_RUN* r) {
  if (r->chunkPos >= r->chunkFill) {
    // A short read is accepted: if 10 of the 64 bytes arrive, those 10 are handed out and the next
    // read starts right behind them. A format that ends just before unreadable memory therefore
    // still works.
    const int n = TFMT_Config.read(r->formatAddress, r->chunk, sizeof r->chunk);
    if (n <= 0) return -1;
    r->chunkFill = n > (int)sizeof r->chunk ? (int)sizeof r->chunk : n;
    r->chunkPos = 0;
    r->formatAddress += (U64)r->chunkFill;
  }
  return r->chunk[r->chunkPos++];
}

// Fetches an argument of a type: its bytes as a little-endian number after
// the swap; the read's result (the size on success).
int _Fetch(_RUN* r, int type, U64* value) {
  // The size must not exceed 8, as the local buffer holds eight bytes; a 16-byte long double goes
  // through _FetchQuad instead.
  const int size = r->sizes.of[type];
  // A value in a wider slot: the whole slot is read as one number and the
  // value is its low-order bytes, whatever the byte order.
  const int slot = TFMT_Config.layout.slotSize == 8 && size > 0 && size < 8 ? 8 : size;
  if (slot > size) r->argAddress = (r->argAddress + 7) & ~(U64)7;
  else TFMT_Config.layout.align(&r->argAddress, type);
  U8 bytes[8] = {};
  const int n = slot > 0 ? TFMT_Config.read(r->argAddress, bytes, (U32)slot) : 0;
  // The address moves on even when the read failed, so a conversion that prints nothing for lack
  // of its argument leaves the following ones in step.
  r->argAddress += (U64)slot;
  if (n < slot) return n < 0 ? n : -1;
  if (slot > size) {
    // Reversing the whole slot brings the low-order bytes to the front: a big-endian int 5 in an
    // 8-byte slot has its 5 in the last byte, which becomes bytes[0].
    if (TFMT_Config.flags & TFMT_FLAG_SWAP) std::reverse(bytes, bytes + slot);
  } else if (TFMT_Config.layout.swap) {
    TFMT_Config.layout.swap(bytes, type);
  }
  U64 v = 0;
  // Bits above the size stay zero. Sign extension is left to _ConvertInteger, which knows the
  // conversion.
  for (int i = size - 1; i >= 0; i--) v = (v << 8) | bytes[i];
  *value = v;
  return size;
}

int _Cap(int v, int cap) { return v > cap ? cap : v; }

// Takes a magnitude; the sign arrives as _NEGATIVE. After the first loop, power is the weight of
// the leading digit, and width and precision count what is left with one digit still owed, hence
// the later comparisons with 1. For 42 in width 5, power becomes 10 and width 4, so three blanks
// precede the digits.
void _PutUnsigned(TFMT_OUTPUT* out, U64 value, unsigned base, _SPEC s, bool precisionGiven) {
  if (base == 16) s.flags &= ~(U32)(_PLUS | _BLANK);
  U64 power = 1;
  // Comparing with value / base keeps power from overflowing near the top of 64 bits. For zero,
  // power stays 1 and one digit is printed.
  while (power <= value / base) {
    power *= base;
    s.width--;
    s.precision--;
  }
  char sign = 0;
  if (s.flags & _NEGATIVE) sign = '-';
  else if (s.flags & _PLUS) sign = '+';
  else if (s.flags & _BLANK) sign = ' ';
  if (sign) s.width--;
  const bool alt = (s.flags & _ALT) && base == 16;
  if (alt) s.width -= 2;
  // Zero padding is turned into a precision so that the zeros follow the sign and the 0x prefix.
  // For 255 in hex with width 8, width is 7 here, which gives six zeros and then ff.
  if ((s.flags & _ZERO) && !precisionGiven) {
    s.precision = s.width;
    s.width = -1;
  }
  if (!(s.flags & _LEFT) && s.width > 1) {
    const int blanks = s.width - (s.precision > 1 ? s.precision : 1);
    if (blanks > 0) {
      _PutRepeated(out, ' ', blanks);
      s.width -= blanks;
    }
  }
  if (sign) _Put(out, sign);
  if (alt) {
    _Put(out, '0');
    _Put(out, (s.flags & _UPPER) ? 'X' : 'x');
  }
  if (s.precision > 1) {
    _PutRepeated(out, '0', s.precision - 1);
    s.width -= s.precision - 1;
  }
  const char* digits = (s.flags & _UPPER) ? "0123456789ABCDEF" : "0123456789abcdef";
  for (; power > 0; power /= base) {
    _Put(out, digits[(value / power) % base]);
    if (power == 1) break;
  }
  if ((s.flags & _LEFT) && s.width > 1) _PutRepeated(out, ' ', s.width - 1);
}

void _ConvertString(_RUN* r, const _SPEC& s) {
  U64 pointer = 0;
  if (_Fetch(r, TFMT_POINTER, &pointer) <= 0) return;
  // A null pointer prints this text without regard to width or precision.
  if (pointer == 0) {
    _PutText(r->out, "(NULL)");
    return;
  }
  // The smaller of the configured limit and the precision wins, and -1 stands for no limit. A
  // limit of 0 skips the read loop altogether.
  int limit = TFMT_Config.stringLimit > 0 ? TFMT_Config.stringLimit : -1;
  if (s.precision >= 0 && (limit < 0 || s.precision < limit)) limit = s.precision;
  // The text is collected before any of it goes out, because right alignment needs its length
  // first.
  QByteArray text;
  U8 chunk[512];
  U64 address = pointer;
  bool done = limit == 0;
  while (!done) {
    const int n = TFMT_Config.read(address, chunk, sizeof chunk);
    if (n <= 0) break;
    for (int i = 0; i < n && !done; i++) {
      const U8 c = chunk[i];
      if (c == 0 || ((TFMT_Config.flags & TFMT_FLAG_PRINTABLE_ONLY) && (c < 0x20 || c > 0x7E))) {
        done = true;
        break;
      }
      text.append((char)c);
      if (limit >= 0 && text.size() >= limit) done = true;
    }
    if (n < (int)sizeof chunk) break;  // the rest could not be read
    address += sizeof chunk;
  }
  const int pad = s.width > text.size() ? s.width - (int)text.size() : 0;
  if (!(s.flags & _LEFT)) _PutRepeated(r->out, ' ', pad);
  for (char c : text) _Put(r->out, (U8)c);
  if (s.flags & _LEFT) _PutRepeated(r->out, ' ', pad);
}

// An IEEE binary128 value (its 16 bytes least significant first) as the
// host's long double: the sign, the exponent and the top 64 bits of the
// fraction, which is all an x87 extended value holds.
long double _QuadValue(const U8* b) {
  U64 low = 0, high = 0;
  for (int i = 7; i >= 0; i--) low = (low << 8) | b[i];
  for (int i = 15; i >= 8; i--) high = (high << 8) | b[i];
  const bool negative = (high >> 63) != 0;
  const int exponent = (int)((high >> 48) & 0x7FFF);
  const U64 top = high & 0xFFFFFFFFFFFFull;  // fraction bits 111..64
  const U64 fraction = (top << 16) | (low >> 48);  // the top 64 fraction bits
  long double v;
  if (exponent == 0x7FFF) {
    // low is tested whole: its lower 48 bits are not in fraction, yet they alone can make the
    // value a NaN.
    v = (top | low) ? NAN : INFINITY;
  } else if (exponent == 0) {
    // Exponent 0 has no implied leading 1 and shares the scale of exponent 1, which is 2^-16382.
    v = ldexpl((long double)fraction, -16382 - 64);
  } else {
    // For 2.5 the stored exponent is 16384 and fraction is 2^62, so this gives (1 + 0.25) * 2^1.
    v = ldexpl(1.0L + ldexpl((long double)fraction, -64), exponent - 16383);
  }
  return negative ? -v : v;
}

// A 16-byte long double argument: from its aligned slot pair, or through
// the pointer passed in its place; false when it cannot be read.
bool _FetchQuad(_RUN* r, long double* value) {
  U64 address = 0;
  if (TFMT_Config.layout.longDoubleByReference) {
    if (_Fetch(r, TFMT_POINTER, &address) <= 0) return false;
  } else {
    // Rounds up to 16: from 0x1008 the value is read at 0x1010, and the next argument is looked
    // for from 0x1020.
    address = (r->argAddress + 15) & ~(U64)15;
    r->argAddress = address + 16;
  }
  U8 bytes[16];
  if (TFMT_Config.read(address, bytes, sizeof bytes) < (int)sizeof bytes) return false;
  if (TFMT_Config.flags & TFMT_FLAG_SWAP) std::reverse(bytes, bytes + sizeof bytes);
  *value = _QuadValue(bytes);
  return true;
}

// Rebuilds the specification for the host's formatter with the width and precision already
// resolved, so a "*" arrives there as a plain number.
void _ConvertDouble(_RUN* r, const _SPEC& s, char conversion) {
  const int type = s.longCount == 2 ? TFMT_LONG_DOUBLE : TFMT_DOUBLE;
  const bool quad = r->sizes.of[type] == 16;
  long double wide = 0;
  double value = 0;
  if (quad) {
    if (!_FetchQuad(r, &wide)) return;
  } else {
    U64 bits = 0;
    if (_Fetch(r, type, &bits) <= 0) return;
    if (r->sizes.of[type] < 5) return;
    memcpy(&value, &bits, sizeof value);
  }
  char format[48];
  int n = 0;
  format[n++] = '%';
  if (s.flags & _LEFT) format[n++] = '-';
  if (s.flags & _PLUS) format[n++] = '+';
  if (s.flags & _BLANK) format[n++] = ' ';
  if (s.flags & _ZERO) format[n++] = '0';
  if (s.width >= 0) n += snprintf(format + n, sizeof format - (size_t)n, "%d", s.width);
  if (s.precision >= 0) n += snprintf(format + n, sizeof format - (size_t)n, ".%d", s.precision);
  // An 8-byte long double prints as the double it is.
  if (quad) format[n++] = 'L';
  format[n++] = conversion;
  format[n] = 0;
  char text[64];
  if (quad) snprintf(text, sizeof text, format, wide);
  else FMT_Print(text, sizeof text, format, value);
  _PutText(r->out, text);
}

// Signed or unsigned integer conversions.
void _ConvertInteger(_RUN* r, _SPEC s, char conversion, bool precisionGiven) {
  int type = TFMT_INT;
  if (s.shortCount) type = TFMT_SHORT;
  else if (s.longCount == 1) type = TFMT_LONG;
  else if (s.longCount >= 2) type = TFMT_LONG_LONG;
  U64 v = 0;
  if (_Fetch(r, type, &v) <= 0) return;
  const int bits = r->sizes.of[type] * 8;
  if (conversion == 'd') {
    // A short 0xFFFE has bit 15 set and becomes -2 in 64 bits; below, that turns into _NEGATIVE
    // and the magnitude 2.
    if (bits < 64 && (v >> (bits - 1)) & 1) v |= ~0ULL << bits;  // sign-extend
    if ((I64)v < 0) {
      s.flags |= _NEGATIVE;
      // Negating as unsigned also works for the lowest 64-bit value, whose magnitude 2^63 does not
      // fit an I64.
      v = 0 - v;
    }
  } else if (bits < 64) {
    v &= (1ULL << bits) - 1;
  }
  if (conversion == 'X') s.flags |= _UPPER;
  _PutUnsigned(r->out, v, conversion == 'd' || conversion == 'u' ? 10 : 16, s, precisionGiven);
}

// Ends a run: the terminating NUL (not counted) and the last flushes.
int _Finish(TFMT_OUTPUT* out) {
  // _Put keeps fill at size - 1 or less, so the NUL has room.
  if (out->fill < out->size) out->buffer[out->fill] = 0;
  if (out->fill > 0 && out->flush) {
    out->flush(out);
    out->fill = 0;
  }
  return out->count;
}

}  // namespace

// Rounds up with a mask, which needs a power of two: 0x1004 becomes 0x1008 for a double and stays
// as it is for an int.
void TFMT_AlignArg(U64* address, int type) {
  if (!address) return;
  int size = 4;
  switch (type) {
    case TFMT_LONG_LONG: case TFMT_DOUBLE: case TFMT_LONG_DOUBLE: size = 8; break;
    case TFMT_LONG: size = TFMT_Config.layout.longSize == 8 ? 8 : 4; break;
    case TFMT_POINTER: size = TFMT_Config.layout.pointerSize == 8 ? 8 : 4; break;
    default: break;
  }
  *address = (*address + (U64)size - 1) & ~(U64)(size - 1);
}

// Characters and sizes other than 2, 4 and 8 are left as they are; _FetchQuad reverses a 16-byte
// value itself.
void TFMT_SwapArg(U8* value, int type) {
  if (!value || !(TFMT_Config.flags & TFMT_FLAG_SWAP)) return;
  const TFMT_ARG_LAYOUT& l = TFMT_Config.layout;
  int size = 0;
  switch (type) {
    case TFMT_SHORT: size = l.shortSize; break;
    case TFMT_INT: size = l.intSize; break;
    case TFMT_LONG: size = l.longSize; break;
    case TFMT_LONG_LONG: size = l.longLongSize; break;
    case TFMT_FLOAT: case TFMT_DOUBLE: size = l.doubleSize; break;
    case TFMT_LONG_DOUBLE: size = l.longDoubleSize; break;
    case TFMT_POINTER: size = l.pointerSize; break;
    default: return;
  }
  if (size != 2 && size != 4 && size != 8) return;
  for (int i = 0; i < size / 2; i++) std::swap(value[i], value[size - 1 - i]);
}

int TFMT_ReadTargetMem(U64 address, U8* destination, U32 count) {
  if (count == 0 || !destination) return 0;
  // Requests below 512 bytes share this static array, so calls must not overlap. The 512-byte
  // chunks of _ConvertString take the heap path.
  static U8 smallStates[512];
  std::vector<U8> heapStates;
  U8* states = smallStates;
  if (count < sizeof smallStates) {
    memset(smallStates, 0, count);
  } else {
    heapStates.assign(count, 0);
    states = heapStates.data();
  }
  const CDevice* device = CDevice::Instance();
  const U32 flags = device ? device->GetMemReadFlags() : 0;
  const int n = CDeviceDataManager::Instance()->ReadMem(address, nullptr, count, 0, 0, flags, destination, states);
  if (n <= 0) return n < 0 ? n : -1;
  // Only the leading bytes that arrived count.
  int good = 0;
  while (good < n && good < (int)count && states[good] == CS_VALID) good++;
  return good > 0 ? good : -1;
}

// Any word size but 8 is treated as 4. A quad long double is passed by pointer with 4-byte words
// and sits in the argument slots with 8-byte words.
void TFMT_Install(int wordSize, bool bigEndian, bool quadLongDouble) {
  TFMT_Config.read = TFMT_ReadTargetMem;
  TFMT_Config.stringLimit = TFMT_STRING_LIMIT;
  TFMT_Config.flags = bigEndian ? TFMT_FLAG_SWAP : 0;
  const int word = wordSize == 8 ? 8 : 4;
  TFMT_Config.layout = {TFMT_AlignArg, TFMT_SwapArg, 2, 4, word, 8, word, 8, quadLongDouble ? 16 : 8,
                        word == 8 ? 8 : 0, quadLongDouble && word == 4};
}

void TFMT_Clear() { TFMT_Config = TFMT_CONFIG{nullptr, 0, 0, {nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, false}}; }

int TFMT_Format(TFMT_OUTPUT* out, U64 formatAddress, U64 argAddress) {
  if (!out || !out->buffer || out->size < 2) return -1;
  // fill is not reset, so text already waiting in the buffer goes out ahead of this run's.
  out->count = 0;
  const TFMT_ARG_LAYOUT& l = TFMT_Config.layout;
  if (!l.align) return -2;
  // This order is local to the two tables and differs from TFMT_TYPES; the assignments to of[]
  // below translate it.
  const int given[7] = {l.shortSize, l.intSize, l.longSize, l.longLongSize, l.pointerSize, l.doubleSize, l.longDoubleSize};
  const int defaults[7] = {2, 4, 4, 8, 4, 8, 8};
  int sizes[7];
  for (int i = 0; i < 7; i++) {
    if (given[i] < 0 || (given[i] > 8 && !(i == 6 && given[i] == 16))) return -2;
    sizes[i] = given[i] ? given[i] : defaults[i];
  }
  if (!TFMT_Config.read) return -3;
  _RUN r;
  r.out = out;
  r.formatAddress = formatAddress;
  r.argAddress = argAddress;
  // Widths and precisions can come from target memory through "*", so they are bounded even when
  // strings have no limit.
  r.cap = TFMT_Config.stringLimit > 0 ? TFMT_Config.stringLimit : TFMT_STRING_LIMIT;
  int* of = r.sizes.of;
  of[TFMT_NONE] = 0;
  of[TFMT_CHAR] = sizes[1];  // a char travels as an int
  of[TFMT_SHORT] = sizes[0];
  of[TFMT_INT] = sizes[1];
  of[TFMT_LONG] = sizes[2];
  of[TFMT_LONG_LONG] = sizes[3];
  of[TFMT_FLOAT] = sizes[5];
  of[TFMT_DOUBLE] = sizes[5];
  of[TFMT_LONG_DOUBLE] = sizes[6];
  of[TFMT_POINTER] = sizes[4];

  for (;;) {
    int c = _NextChar(&r);
    if (c < 0) return -1;
    if (c == 0) return _Finish(out);
    if (c != '%') {
      _Put(out, c);
      continue;
    }
    _SPEC s;
    bool precisionGiven = false;
    // A failed read gives -1, which matches none of the tests below and so reaches the check after
    // the length modifiers.
    c = _NextChar(&r);
    for (;; c = _NextChar(&r)) {
      if (c == '-') s.flags |= _LEFT;
      else if (c == '+') s.flags |= _PLUS;
      else if (c == ' ') s.flags |= _BLANK;
      else if (c == '#') s.flags |= _ALT;
      else if (c == '0') s.flags |= _ZERO;
      else break;
    }
    if (c == '*') {
      U64 v = 0;
      const int n = _Fetch(&r, TFMT_INT, &v);
      if (n <= 0) return n < 0 ? n : -1;
      s.width = _Cap((I32)(U32)v, r.cap);
      c = _NextChar(&r);
    } else if (c >= '1' && c <= '9') {
      s.width = 0;
      while (c >= '0' && c <= '9') {
        // Cutting after each digit keeps a long number from overflowing: with a cap of 100000 the
        // largest intermediate value is 1000009.
        s.width = _Cap(s.width * 10 + (c - '0'), r.cap);
        c = _NextChar(&r);
      }
    }
    if (c == '.') {
      precisionGiven = true;
      s.precision = 0;
      c = _NextChar(&r);
      if (c == '*') {
        U64 v = 0;
        const int n = _Fetch(&r, TFMT_INT, &v);
        if (n <= 0) return n < 0 ? n : -1;
        const I32 p = (I32)(U32)v;
        // A negative precision from the arguments counts as not given, so zero padding applies
        // again.
        s.precision = p < 0 ? -1 : _Cap(p, r.cap);
        if (p < 0) precisionGiven = false;
        c = _NextChar(&r);
      } else {
        while (c >= '0' && c <= '9') {
          s.precision = _Cap(s.precision * 10 + (c - '0'), r.cap);
          c = _NextChar(&r);
        }
      }
    }
    if (c == 'L') {
      // As the C library reads it: long double, or long long for an integer.
      s.longCount = 2;
      c = _NextChar(&r);
    } else if (c == 'l') {
      s.longCount = 1;
      c = _NextChar(&r);
      if (c == 'l') {
        s.longCount = 2;
        c = _NextChar(&r);
      }
    } else if (c == 'h') {
      s.shortCount = 1;
      c = _NextChar(&r);
      if (c == 'h') {
        s.shortCount = 2;
        c = _NextChar(&r);
      }
    }
    if (c < 0) return -1;
    // The format ended inside a specification: "50%" still prints its percent sign.
    if (c == 0) {
      _Put(out, '%');
      return _Finish(out);
    }
    switch (c) {
      case '%': _Put(out, '%'); break;
      case 'd': case 'u': case 'x': case 'X': _ConvertInteger(&r, s, (char)c, precisionGiven); break;
      case 'p': {
        U64 v = 0;
        if (_Fetch(&r, TFMT_POINTER, &v) <= 0) break;
        _SPEC p;
        // Only the flags are taken over from the format. The least number of digits is the
        // pointer's size in bytes, so a 4-byte pointer 0x1F prints as 001f.
        p.flags = s.flags;
        p.precision = of[TFMT_POINTER];
        if (of[TFMT_POINTER] < 8) v &= (1ULL << (of[TFMT_POINTER] * 8)) - 1;
        _PutUnsigned(out, v, 16, p, true);
        break;
      }
      case 'c': {
        U64 v = 0;
        if (_Fetch(&r, TFMT_INT, &v) > 0) _Put(out, (int)(v & 0xFF));
        break;
      }
      case 's': _ConvertString(&r, s); break;
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': _ConvertDouble(&r, s, (char)c); break;
      // An unknown conversion is echoed without its flags and width, and fetches no argument of
      // its own: "%5k" prints "%k".
      default:
        _Put(out, '%');
        _Put(out, c);
        break;
    }
  }
}
